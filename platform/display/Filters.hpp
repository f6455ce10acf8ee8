#pragma once
#include <SDL_surface.h>

namespace platform {

/// A picture effect computed once on the CPU when it is set (or when a snapshot is redrawn).
struct Filter {
    enum class Kind { None, Greyscale, Blur };
    Kind kind = Kind::None;
    double blurX = 0, blurY = 0; ///< Gaussian blur size in content units, across and down
    bool operator==(const Filter&) const = default;
    /// Luminance grey, alpha kept.
    static Filter greyscale() { return {Kind::Greyscale}; }
    /// A Gaussian blur of the given size (about three standard deviations) in each direction.
    static Filter blur(double sizeX, double sizeY) { return {Kind::Blur, sizeX, sizeY}; }
};

/// The weights of a colour's luminance grey, in thousandths of red, green and blue.
inline constexpr int kLumaRed = 299, kLumaGreen = 587, kLumaBlue = 114;

/// The luminance grey of a colour whose channels run from 0 to 1.
inline double luma(double r, double g, double b) {
    return (kLumaRed * r + kLumaGreen * g + kLumaBlue * b) / 1000.0;
}

/// Applies the filter in place to an ARGB8888 surface of `pixelsPerUnit` pixels per content unit.
void applyFilter(SDL_Surface* s, const Filter& f, double pixelsPerUnit);

} // namespace platform
