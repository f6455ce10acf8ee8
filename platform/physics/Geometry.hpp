#pragma once
#include <string>
#include <vector>

namespace platform::physics {

/// A point or vector in content units (pixels, y down).
struct Vec2 {
    double x = 0, y = 0;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

using Polygon = std::vector<Vec2>;

/// Points closer than this (pixels) count as one; well above Box2D's own weld distance.
inline constexpr double kWeldDistance = 0.5;
/// A vertex nearer than this (pixels) to the line through its neighbours is dropped as collinear.
inline constexpr double kCollinearDistance = 0.1;
/// Outlines of less area than this (square pixels) are dropped as degenerate.
inline constexpr double kMinArea = 1.0;
/// Coordinates beyond this (pixels) are refused as garbage.
inline constexpr double kMaxCoordinate = 1.0e6;
/// Box2D's limit on polygon vertices.
inline constexpr int kMaxPolygonVertices = 8;

/// Twice the signed area by the shoelace sum; positive when the points turn counter-clockwise in
/// their own coordinates (clockwise as drawn on a y-down screen).
double signedArea2(const Polygon& polygon);
/// Absolute area.
double area(const Polygon& polygon);
/// True when every turn goes the same way (collinear turns allowed).
bool isConvex(const Polygon& polygon);
/// True when no two non-neighbouring edges touch or cross.
bool isSimple(const Polygon& polygon);
/// The convex hull, counter-clockwise in the points' own coordinates.
Polygon convexHull(Polygon points);

/// A closed outline without non-finite or huge points, repeated points and collinear vertices,
/// counter-clockwise in its own coordinates; empty when fewer than 3 points or too little area remain.
Polygon cleanPolygon(const Polygon& polygon);

/// Result of checking an outside outline before it becomes Box2D polygons.
struct Decomposition {
    std::vector<Polygon> pieces; ///< convex, at most 8 vertices, counter-clockwise in input coordinates
    std::string problem;         ///< why the outline was dropped (empty when pieces were made)
};
/// Splits a closed outline into convex pieces of at most 8 vertices (ear clipping, then merging
/// neighbours while they stay convex); degenerate or self-crossing outlines give no pieces.
Decomposition decomposeConvex(const Polygon& polygon);

/// A chain's points without non-finite or huge points and with neighbours closer than the weld
/// distance merged (the closing pair too when `closed`).
Polygon cleanChain(const Polygon& points, bool closed);

} // namespace platform::physics
