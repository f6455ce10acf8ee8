#pragma once
#include "platform/display/DisplayObject.hpp"
#include "platform/display/Renderer.hpp"
#include "platform/display/Resources.hpp"

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class TextAlign { Left, Center, Right };

struct TextFace;

/// What `newText` makes: the text, where, how wide before it wraps (0: no wrap), font and size.
struct TextOptions {
    Group* parent = nullptr;
    std::string text;
    double x = 0, y = 0;
    double width = 0; ///< wrap width in content units; 0 keeps each paragraph on one line
    std::string font = kSystemFont;
    double fontSize = 14;
    TextAlign align = TextAlign::Left;
};

/// A text in one font with fallback faces for scripts it lacks, laid out in visual order (bidi) and
/// shaped per run; drawn from a cached texture, tinted by its fill colour.
class TextObject : public DisplayObject {
  public:
    /// The text (UTF-8).
    const std::string& text() const { return options_.text; }
    /// Changes the text and lays it out again.
    void setText(const std::string& text);
    /// Changes the font size and lays it out again.
    void setFontSize(double size);
    /// The font size in content units.
    double fontSize() const { return options_.fontSize; }
    /// Changes the font and lays it out again.
    void setFont(const std::string& font);
    /// Changes the alignment of the lines within the text's box.
    void setAlign(TextAlign align);
    /// Embossed look: a highlight copy one unit right and down and a shadow copy one unit left and up,
    /// both behind the text.
    void setEmbossColor(const Color& highlight, const Color& shadow);
    /// Back to plain text.
    void clearEmboss() { embossed_ = false; }
    /// True while embossed.
    bool embossed() const { return embossed_; }
    /// The colour of the text (black unless set).
    void setFillColor(double r, double g, double b, double a = 1) { color_ = {r, g, b, a}; }
    /// Sets a grey text colour.
    void setFillColor(double grey) { setFillColor(grey, grey, grey, 1); }
    /// The text colour.
    const Color& fillColor() const { return color_; }
    /// The box: the wrap width when one is set, else the widest line; the lines' total height.
    double width() const override {
        measure();
        return width_;
    }
    /// The lines' total height.
    double height() const override {
        measure();
        return height_;
    }
    /// A text's box follows its text; width and height cannot be set.
    void setWidth(double) override {}
    /// Ignored: a text's height follows its lines.
    void setHeight(double) override {}
    /// The widest line's measured width in content units.
    double textWidth() const {
        measure();
        return textWidth_;
    }
    /// The laid-out text's texture (white coverage; tinted when drawn); null for an empty text.
    const std::shared_ptr<Texture>& texture() const {
        rasterise();
        return raster_;
    }
    /// Number of laid-out lines.
    int numLines() const {
        measure();
        return lines_;
    }

    /// A piece of one line in one face and direction, placed in content units from the box's left edge.
    struct Run {
        int line = 0;
        std::size_t first = 0, last = 0; ///< code point indices in the text (inclusive)
        double x = 0, width = 0;
        bool rtl = false;
        std::string fontPath;
    };
    /// The laid-out runs in visual order, line by line.
    const std::vector<Run>& runs() const {
        rasterise();
        return runs_;
    }

    /// Composes the text from pictures of its characters drawn once per font and size, instead of laying
    /// it out anew at each change (a clock's digits): the same look where the font sets those characters
    /// side by side, as it does digits and their separators. Other texts are laid out as usual.
    void composeFromGlyphs(bool on) {
        composed_ = on;
        invalidate();
    }
    /// True when the text as drawn now was composed from glyphs.
    bool composedFromGlyphs() const {
        rasterise();
        return fromGlyphs_;
    }

    /// Draws the text (and its embossed copies) from its texture.
    void draw(Renderer& renderer, const Affine& world, double opacity) const override;

  private:
    friend std::shared_ptr<TextObject> newText(const TextOptions& options);
    // Text is laid out only when something asks for its size or draws it, and only after a change:
    // a clock set every frame but never drawn costs nothing.
    void invalidate() { measured_ = rastered_ = false; }
    void measure() const { if (!measured_) const_cast<TextObject*>(this)->layout(false); }
    void rasterise() const { if (!rastered_) const_cast<TextObject*>(this)->layout(true); }
    void layout(bool draw);
    bool layoutFromGlyphs(bool draw, const TextFace& face, int pt, int lineSkip);
    bool measured_ = false, rastered_ = false, composed_ = false, fromGlyphs_ = false;
    TextOptions options_;
    Color color_{0, 0, 0, 1};
    bool embossed_ = false;
    Color highlight_{1, 1, 1, 1}, shadow_{0, 0, 0, 1};
    std::shared_ptr<Texture> raster_;
    double scale_ = 1;   // texture pixels per content unit
    double rasterX_ = 0; // where the texture's left edge stands in the box, content units
    double textWidth_ = 0;
    int lines_ = 0;
    std::vector<Run> runs_;
};

/// A text object inserted into `options.parent` when given, centred on (x, y).
std::shared_ptr<TextObject> newText(const TextOptions& options);

/// A text with the embossed look (white highlight, black shadow) unless colours are set later.
std::shared_ptr<TextObject> newEmbossedText(const TextOptions& options);

/// Closes the fonts the texts opened (at display shutdown).
void closeFonts();

} // namespace platform
