#pragma once
#include "platform/physics/Geometry.hpp"

#include <cstdint>
#include <span>

namespace platform::physics {

/// Traces the outer outline of the largest opaque region of an RGBA image (4 bytes a pixel, rows
/// from the top) with marching squares and simplifies it (Ramer-Douglas-Peucker, `tolerance` pixels
/// of allowed deviation). A pixel is opaque when its alpha is above `alphaThreshold`. The points
/// are in image pixels relative to the image centre, y down; empty when nothing is opaque or the
/// buffer does not match its size. The outline may be concave: polygon fixtures split it.
Polygon traceOutline(std::span<const std::uint8_t> rgba, int width, int height, std::uint8_t alphaThreshold,
                     double tolerance);

/// Ramer-Douglas-Peucker simplification of a closed outline.
Polygon simplifyClosed(const Polygon& outline, double tolerance);

} // namespace platform::physics
