#pragma once
#include "platform/display/Affine.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Group;
class DisplayObject;
class Renderer;
class TextureHandle;

/// A touch as the display tree sees it, in content units.
struct TouchEvent {
    enum class Phase { Began, Moved, Ended, Cancelled };
    Phase phase = Phase::Began;
    int id = 0;                      ///< finger; the mouse is finger 0
    double x = 0, y = 0;             ///< current position
    double xStart = 0, yStart = 0;   ///< where this touch began
    DisplayObject* target = nullptr; ///< the object the event is delivered to
};

/// A key as the game sees it: "back" is the Android back key (Escape on the desktop).
struct KeyEvent {
    enum class Phase { Down, Up };
    Phase phase = Phase::Down;
    std::string keyName;
};

/// The base of the typed records the game attaches to display objects (a map object's type and
/// properties, a car part's identity); read back with std::dynamic_pointer_cast.
struct ObjectRecord {
    virtual ~ObjectRecord() = default;
};

/// Returns true when the handler took the touch: propagation stops there.
using TouchHandler = std::function<bool(const TouchEvent&)>;

/// How an object's pixels combine with what lies beneath: normal alpha blending, adding (glows, dust)
/// or multiplying (shade). Children of a group drawn in another mode inherit it.
enum class BlendMode { Normal, Add, Multiply };

/// The properties a transition can animate.
enum class Property { X, Y, Rotation, XScale, YScale, Alpha, Width, Height };

/// A node of the display tree. Objects belong to their parent group: removing an object (or its group,
/// or its scene) ends its part in the tree, and anything else that refers to it should hold a
/// `std::weak_ptr`, which reads as empty once the object is gone.
class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
  public:
    virtual ~DisplayObject();

    // Transform and look, in the parent's coordinates (content units, y down, degrees clockwise).
    double x = 0, y = 0;
    double rotation = 0;
    double xScale = 1, yScale = 1;
    double alpha = 1;
    double anchorX = 0.5, anchorY = 0.5; ///< which point of the object's own box stands at (x, y)
    bool isVisible = true;
    bool isHitTestable = false; ///< take touches even while invisible or fully transparent
    std::string name;           ///< for logs and tests only
    BlendMode blendMode = BlendMode::Normal;
    std::shared_ptr<ObjectRecord> record; ///< the game's own facts about this object

    /// The object's own box width (the natural size for images and text).
    virtual double width() const { return width_; }
    /// The box height in content units.
    virtual double height() const { return height_; }
    /// Sets the box width (shapes redraw, images stretch).
    virtual void setWidth(double w) { width_ = w; }
    /// Sets the box height.
    virtual void setHeight(double h) { height_ = h; }

    /// Reads a property a transition can animate.
    double get(Property p) const;
    /// Writes such a property (alpha is kept within 0..1).
    void set(Property p, double v);

    /// The group holding this object, or null once removed (or for the stage).
    Group* parent() const { return parent_; }
    /// Takes the object out of its group; it is not drawn and gets no touches afterwards.
    void removeSelf();
    /// True once removed from the tree (an object never added counts as not removed).
    bool removed() const { return removed_; }

    /// This object's transform in its parent's coordinates, with the anchor applied.
    Affine localTransform() const;
    /// Object-local to content coordinates through every ancestor.
    Affine contentTransform() const;
    /// An object-local point in content coordinates.
    void localToContent(double lx, double ly, double& cx, double& cy) const;
    /// A content point in object-local coordinates (not a number when the object is scaled to nothing).
    void contentToLocal(double cx, double cy, double& lx, double& ly) const;
    /// The axis-aligned bounds in content coordinates: xMin, yMin, xMax, yMax.
    struct Bounds {
        double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    };
    /// The axis-aligned box around the object in content coordinates.
    virtual Bounds contentBounds() const;
    /// The box, in the object's own coordinates, that its drawing stays within.
    virtual Bounds drawnBox() const { return {0, 0, width(), height()}; }

    /// An object that stays where it was put (a level's ground, a tile): a culling group draws it only
    /// when it reaches the target. Anything that moves such an object later must clear this first
    /// (bodies that follow an object and transitions that move it do so themselves).
    bool fixedInPlace() const { return fixed_; }
    void setFixedInPlace(bool fixed);

    /// True when the content point lies on this object (its own box unless a shape says otherwise).
    virtual bool hitTest(double cx, double cy) const;

    /// Touch listener; returning true stops propagation to the objects behind.
    TouchHandler onTouch;
    /// Tap listener (a touch that began and ended on the object without moving far).
    std::function<bool(const TouchEvent&)> onTap;

    /// Draws the object with the given content-to-screen transform and inherited alpha.
    virtual void draw(Renderer& renderer, const Affine& world, double opacity) const;

    /// The world alpha the object is drawn with (its own times every ancestor's).
    double contentAlpha() const;
    /// Visible for drawing and hit-testing through every ancestor.
    bool visibleInTree() const;

  protected:
    /// Groups place their children by their own origin and ignore anchors.
    virtual bool usesAnchor() const { return true; }
    double width_ = 0, height_ = 0;

  private:
    friend class Group;
    Group* parent_ = nullptr;
    bool removed_ = false;
    bool fixed_ = false;
    std::int64_t order_ = 0; ///< rises with the place among the siblings
};

/// A group of display objects, drawn in insertion order (later on top).
class Group : public DisplayObject {
  public:
    /// An empty group; its origin is its position.
    Group();
    ~Group() override;
    /// Appends a child on top, taking it from any group it was in.
    void insert(std::shared_ptr<DisplayObject> child);
    /// Inserts at index (0 = bottom).
    void insert(std::size_t index, std::shared_ptr<DisplayObject> child);
    /// Removes a child; returns it so the caller may keep it alive.
    std::shared_ptr<DisplayObject> remove(DisplayObject* child);
    /// Removes every child.
    void removeAll();
    /// Moves a child on top of its siblings.
    void toFront(DisplayObject* child);
    /// Moves a child behind its siblings.
    void toBack(DisplayObject* child);
    /// Number of children.
    std::size_t numChildren() const { return children_.size(); }
    /// The children, bottom first.
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
    /// The child at index i, or null past the end.
    DisplayObject* child(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }

    /// A group has no box of its own: its bounds are its children's.
    Bounds contentBounds() const override;
    /// The width of the children's bounds.
    double width() const override;
    /// The height of the children's bounds.
    double height() const override;
    /// A group itself is never hit; its children are.
    bool hitTest(double, double) const override { return false; }
    /// Draws the visible children in order.
    void draw(Renderer& renderer, const Affine& world, double opacity) const override;

    /// Draws only the children that reach the target: those fixed in place are found through an index of
    /// where they lie, so that a group of many (a level's layer) costs what its visible part costs.
    void setCulling(bool on);
    bool culling() const { return culling_; }

    /// Reorders the children by `before`, keeping the order of equal ones.
    void sortChildren(const std::function<bool(const DisplayObject&, const DisplayObject&)>& before);

    /// When set, the group drawn partly transparent is first composed at full opacity into one picture
    /// of the whole target and that picture is faded, so its children never show through each other.
    bool flattenWhenFaded = false;

  protected:
    bool usesAnchor() const override { return false; }

  private:
    friend class DisplayObject;
    struct CullIndex;
    void drawChildren(Renderer& renderer, const Affine& world, double opacity) const;
    void drawOne(Renderer& renderer, const Affine& world, double opacity, DisplayObject& child) const;
    /// The children that may reach the target's pixels, in order; false when every child may.
    bool visibleChildren(const Affine& world, const Renderer& renderer,
                         std::vector<std::shared_ptr<DisplayObject>>& out) const;
    void renumber();
    void unfix(DisplayObject& child);
    std::vector<std::shared_ptr<DisplayObject>> children_;
    bool culling_ = false;
    mutable std::unique_ptr<CullIndex> index_; ///< built at the first culled draw, then kept up
    mutable std::shared_ptr<TextureHandle> composed_; ///< the picture a faded flattened group is drawn into
    mutable int composedW_ = 0, composedH_ = 0;
};

/// Makes a group and inserts it into `parent` when one is given.
std::shared_ptr<Group> newGroup(Group* parent = nullptr);

} // namespace platform
