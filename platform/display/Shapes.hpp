#pragma once
#include "platform/display/DisplayObject.hpp"
#include "platform/display/Paint.hpp"
#include "platform/display/Resources.hpp"

#include <algorithm>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;

namespace platform {

/// A vector shape with a fill and an outline, drawn anti-aliased (cairo) into a cached texture; plain
/// axis-aligned boxes of a colour or a repeating picture go straight to the renderer.
class ShapeObject : public DisplayObject {
  public:
    Paint fill = Paint::solid({1, 1, 1, 1}); ///< white unless set
    Paint stroke;                            ///< no outline unless set
    double strokeWidth = 0;                  ///< outline width in content units, centred on the edge

    /// Fills with a colour (components from 0 to 1).
    void setFillColor(double r, double g, double b, double a = 1) { fill = Paint::solid({r, g, b, a}); }
    /// Fills with a grey level.
    void setFillColor(double grey) { setFillColor(grey, grey, grey, 1); }
    /// Fills with a colour.
    void setFillColor(const Color& c) { fill = Paint::solid(c); }
    /// Fills with a two-colour gradient.
    void setFillGradient(const Color& from, const Color& to, Paint::Direction d = Paint::Direction::Down);
    /// Fills with a picture; false (with a warning, and no fill) when it is missing.
    bool setFillImage(const std::string& path, BaseDir base = BaseDir::Resource, bool repeat = false);
    /// Outlines with a colour; an outline of width 0 becomes 1 wide.
    void setStrokeColor(double r, double g, double b, double a = 1);
    /// Outlines with a grey level.
    void setStrokeColor(double grey) { setStrokeColor(grey, grey, grey, 1); }
    /// Outlines with a two-colour gradient.
    void setStrokeGradient(const Color& from, const Color& to, Paint::Direction d = Paint::Direction::Down);
    /// Sets the width; the shape is drawn again.
    void setWidth(double w) override;
    /// Sets the height; the shape is drawn again.
    void setHeight(double h) override;

    /// Draws fill and outline.
    void draw(Renderer& renderer, const Affine& world, double opacity) const override;
    /// The geometry with the outline's reach around it.
    Bounds drawnBox() const override {
        const Box g = geometryBox();
        const double m = std::max(strokeWidth, 1.0) / 2 + 1;
        return {g.x0 - m, g.y0 - m, g.x1 + m, g.y1 + m};
    }

    /// Times the cached texture was redrawn (tests).
    int rasterCount() const { return rasterCount_; }
    /// The texture drawn last (for a tiled shape its newest tile; tests); null before the first draw.
    const std::shared_ptr<Texture>& texture() const { return raster_; }

  protected:
    /// The geometry's own extent in local units, before the outline.
    struct Box {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    virtual Box geometryBox() const { return {0, 0, width(), height()}; }
    /// Adds the outline path in local units.
    virtual void tracePath(cairo_t* cr) const = 0;
    /// True when the shape is its own box (a rectangle), which allows the direct paths.
    virtual bool isBox() const { return false; }
    virtual bool closed() const { return true; }
    /// Invalidates the cached texture after a change of geometry.
    void changed() { ++revision_; }

  private:
    bool rasterise(double sx, double sy, const Box& region) const;
    mutable std::shared_ptr<Texture> raster_;
    mutable double rasterSx_ = 0, rasterSy_ = 0, boxX_ = 0, boxY_ = 0, boxW_ = 0, boxH_ = 0;
    mutable long rasterRevision_ = -1;
    mutable Paint rasterFill_, rasterStroke_;
    mutable double rasterStrokeWidth_ = 0;
    mutable int rasterCount_ = 0;
    struct Tile {
        int i, j;
        std::shared_ptr<Texture> texture;
        double x, y, w, h;
    };
    mutable std::vector<Tile> tiles_;
    // The tiles being made at a new scale after a zoom, and that scale (0: none under way).
    mutable std::vector<Tile> nextTiles_;
    mutable double nextSx_ = 0, nextSy_ = 0;
    long revision_ = 0;
};

/// A rectangle.
class RectObject : public ShapeObject {
  protected:
    void tracePath(cairo_t* cr) const override;
    bool isBox() const override { return true; }
};

/// A rectangle with rounded corners.
class RoundedRectObject : public ShapeObject {
  public:
    /// The corner radius in content units.
    double cornerRadius() const { return radius_; }
    /// Sets the corner radius.
    void setCornerRadius(double r);

  protected:
    void tracePath(cairo_t* cr) const override;

  private:
    double radius_ = 0;
};

/// A circle; touches count only inside the circle.
class CircleObject : public ShapeObject {
  public:
    /// The radius in content units.
    double radius() const { return width() / 2; }
    /// Sets the radius.
    void setRadius(double r);
    /// True inside the shape itself, not just its box.
    bool hitTest(double cx, double cy) const override;

  protected:
    void tracePath(cairo_t* cr) const override;
};

/// A closed polygon, its box around its vertices; touches count only inside the outline.
class PolygonObject : public ShapeObject {
  public:
    /// Vertices as x, y pairs in any frame: the polygon is centred on the middle of their bounds.
    void setVertices(const std::vector<double>& xy);
    /// The vertices relative to the box's top-left corner.
    const std::vector<double>& vertices() const { return points_; }
    /// True inside the shape itself, not just its box.
    bool hitTest(double cx, double cy) const override;
    /// The offset of the vertices' frame to the box corner (so vertex v lies at v - origin locally).
    double originX() const { return originX_; }
    double originY() const { return originY_; }

  protected:
    void tracePath(cairo_t* cr) const override;

  private:
    std::vector<double> points_;
    double originX_ = 0, originY_ = 0;
};

/// An open polyline of one stroke; its position is its first point.
class LineObject : public ShapeObject {
  public:
    /// A white line 1 unit wide.
    LineObject();
    /// Adds a point, in the same frame as the points the line was made with.
    void append(double px, double py);
    /// The points relative to the first one.
    const std::vector<double>& points() const { return points_; }
    /// The extent of the points across.
    double width() const override;
    /// The extent of the points down.
    double height() const override;
    /// True inside the shape itself, not just its box.
    bool hitTest(double cx, double cy) const override;
    /// The box around the points in content coordinates.
    Bounds contentBounds() const override;

  protected:
    friend std::shared_ptr<LineObject> newLine(Group*, double, double, double, double);
    Box geometryBox() const override;
    void tracePath(cairo_t* cr) const override;
    bool closed() const override { return false; }
    bool usesAnchor() const override { return false; }

  private:
    std::vector<double> points_;
    double firstX_ = 0, firstY_ = 0;
};

/// A w x h rectangle centred on (x, y) in `parent` (when given).
std::shared_ptr<RectObject> newRect(Group* parent, double x, double y, double w, double h);
/// A rounded rectangle of corner radius r centred on (x, y).
std::shared_ptr<RoundedRectObject> newRoundedRect(Group* parent, double x, double y, double w, double h,
                                                  double r);
/// A circle of radius r centred on (x, y).
std::shared_ptr<CircleObject> newCircle(Group* parent, double x, double y, double r);
/// A polygon of x, y vertex pairs, the middle of their bounds at (x, y).
std::shared_ptr<PolygonObject> newPolygon(Group* parent, double x, double y,
                                          const std::vector<double>& vertices);
/// A line from (x1, y1) to (x2, y2); more points with `append`.
std::shared_ptr<LineObject> newLine(Group* parent, double x1, double y1, double x2, double y2);

} // namespace platform
