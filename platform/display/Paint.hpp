#pragma once
#include "platform/display/Renderer.hpp"

#include <memory>
#include <string>

namespace platform {

/// How a shape's inside or outline is painted: a colour, a two-colour gradient or a picture.
struct Paint {
    enum class Kind { None, Solid, Gradient, Image };
    /// Where a gradient runs from its first colour to its second.
    enum class Direction { Down, Up, Right, Left };
    Kind kind = Kind::None;
    Color color;  ///< the solid colour, or the gradient's first colour
    Color color2; ///< the gradient's second colour
    Direction direction = Direction::Down;
    std::shared_ptr<Texture> texture; ///< the picture of an image fill (null: paints nothing)
    double textureFactor = 1;         ///< the picture's pixels per content unit ("@2x" = 2)
    bool repeat = false;              ///< repeat wrap: copies tile the shape; else the edges stretch out
    /// One copy of the picture spans scaleX x the shape's width (and scaleY x its height), centred on the
    /// shape; x and y move the picture right and down by that many whole copies.
    double scaleX = 1, scaleY = 1, x = 0, y = 0;

    bool operator==(const Paint&) const = default;
    /// A solid colour.
    static Paint solid(const Color& c) {
        Paint p;
        p.kind = Kind::Solid;
        p.color = c;
        return p;
    }
    /// A two-colour gradient.
    static Paint gradient(const Color& from, const Color& to, Direction d) {
        Paint p;
        p.kind = Kind::Gradient;
        p.color = from;
        p.color2 = to;
        p.direction = d;
        return p;
    }
    /// Nothing: the part is not drawn.
    static Paint none() { return {}; }
};

} // namespace platform
