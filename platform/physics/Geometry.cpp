/*
 * Cleans point lists and cuts closed outlines into convex pieces small enough for a Box2D polygon.
 * decomposeConvex leads: cleanPolygon welds, straightens and orients the outline, a convex one
 * within the vertex limit passes straight through, and others must pass isSimple before they are
 * split into triangles and merged again. Those inner steps work on indices into the cleaned
 * outline, so shared edges are matched exactly and not by coordinates. Triangulation and merging
 * read a positive turn as convex, so they need the counter-clockwise order that cleanPolygon sets.
 */
#include "platform/physics/Geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace platform::physics {

namespace {

// Twice the signed area of the triangle o, a, b: positive when the turn is counter-clockwise in
// the points' own coordinates, zero on a line. For (0,0), (4,0), (4,3) it gives 4 * 3 - 0 * 4 =
// 12.
double cross(const Vec2& o, const Vec2& a, const Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double distance(const Vec2& a, const Vec2& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool usable(const Vec2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < kMaxCoordinate &&
           std::abs(p.y) < kMaxCoordinate;
}

/// How far `v` stands off the line through `a` and `c`, signed by the turn a -> v -> c.
double turnOffset(const Vec2& a, const Vec2& v, const Vec2& c) {
    double chord = distance(a, c);
    // When the neighbours coincide there is no line to measure from, so the plain distance stands
    // in and carries no turn sign.
    if (chord <= 0) return distance(a, v);
    // The cross product is chord times height, so dividing leaves pixels: (0,0), (5,2), (10,0)
    // gives -20 / 10 = -2, a clockwise turn.
    return cross(a, v, c) / chord;
}

/// Drops vertices that lie on the line through their neighbours until none is left.
void dropCollinear(Polygon& p) {
    bool changed = true;
    // Each removal changes the lines its neighbours are measured against, so the scan starts over
    // after one. It stops below 3 points, and callers must check the size that is left.
    while (changed && p.size() >= 3) {
        changed = false;
        for (std::size_t i = 0; i < p.size() && p.size() >= 3; ++i) {
            const Vec2& a = p[(i + p.size() - 1) % p.size()];
            const Vec2& c = p[(i + 1) % p.size()];
            if (std::abs(turnOffset(a, p[i], c)) < kCollinearDistance) {
                p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                break;
            }
        }
    }
}

// A bounding-box test, which answers the question only for a p already known to lie on the line
// through a and b.
bool onSegment(const Vec2& a, const Vec2& b, const Vec2& p) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool segmentsTouch(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    // In a proper crossing the ends of each segment lie strictly on opposite sides of the other. A
    // zero means an end on the other's line, which the next test settles by extent, so a mere
    // touch counts too.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    return (d1 == 0 && onSegment(c, d, a)) || (d2 == 0 && onSegment(c, d, b)) ||
           (d3 == 0 && onSegment(a, b, c)) || (d4 == 0 && onSegment(a, b, d));
}

/// True when p lies inside or on the counter-clockwise triangle a, b, c.
bool inTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& p) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

using Piece = std::vector<std::size_t>; // indices into the cleaned outline

/// Ear clipping of a simple counter-clockwise outline; empty when no ear can be found.
std::vector<Piece> triangulate(const Polygon& p) {
    std::vector<std::size_t> left(p.size());
    for (std::size_t i = 0; i < p.size(); ++i)
        left[i] = i;
    std::vector<Piece> triangles;
    // Each round takes one index out of left or gives up, so the loop ends. Clipping changes the
    // neighbours of the corners beside the ear, hence the fresh scan from the start.
    while (left.size() > 3) {
        bool clipped = false;
        std::size_t n = left.size();
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t ia = left[(k + n - 1) % n], ib = left[k], ic = left[(k + 1) % n];
            const Vec2 &a = p[ia], &b = p[ib], &c = p[ic];
            double offset = turnOffset(a, b, c);
            if (std::abs(offset) < kCollinearDistance) {
                // A vertex that became collinear adds no area: drop it and go on.
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
                clipped = true;
                break;
            }
            if (offset < 0) continue; // reflex
            bool empty = true;
            for (std::size_t j : left) {
                if (j == ia || j == ib || j == ic) continue;
                // inTriangle counts the border, so a vertex at the same place as a corner would
                // block the ear.
                if (p[j] == a || p[j] == b || p[j] == c) continue;
                if (inTriangle(a, b, c, p[j])) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            triangles.push_back({ia, ib, ic});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
            clipped = true;
            break;
        }
        if (!clipped) return {};
    }
    if (left.size() == 3 && std::abs(turnOffset(p[left[0]], p[left[1]], p[left[2]])) >= kCollinearDistance)
        triangles.push_back({left[0], left[1], left[2]});
    return triangles;
}

bool convexIndices(const Polygon& p, const Piece& piece) {
    std::size_t n = piece.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2& a = p[piece[(i + n - 1) % n]];
        const Vec2& b = p[piece[i]];
        const Vec2& c = p[piece[(i + 1) % n]];
        // The small allowance keeps rounding at a straight joint from reading as a reflex turn.
        if (turnOffset(a, b, c) < -1e-9) return false;
    }
    return true;
}

/// Joins two pieces along a shared edge when the result stays convex and small enough.
bool tryMerge(const Polygon& p, const Piece& first, const Piece& second, Piece& out) {
    std::size_t n = first.size(), m = second.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t a = first[i], b = first[(i + 1) % n];
        for (std::size_t j = 0; j < m; ++j) {
            // Both pieces run counter-clockwise, so they pass their common edge in opposite
            // directions. With first 0, 1, 2 and second 0, 2, 3 the edge is 2-0, and the join
            // comes out as 0, 1, 2, 3.
            if (second[j] != b || second[(j + 1) % m] != a) continue;
            // first: ... a b ...; second: ... b a ... Walk first from b round to a, then second past a to b.
            Piece merged;
            for (std::size_t k = 0; k < n; ++k)
                merged.push_back(first[(i + 1 + k) % n]);
            for (std::size_t k = 2; k < m; ++k)
                merged.push_back(second[(j + k) % m]);
            if (!convexIndices(p, merged)) return false;
            Piece trimmed;
            for (std::size_t k = 0; k < merged.size(); ++k) {
                const Vec2& pa = p[merged[(k + merged.size() - 1) % merged.size()]];
                const Vec2& pc = p[merged[(k + 1) % merged.size()]];
                if (std::abs(turnOffset(pa, p[merged[k]], pc)) >= kCollinearDistance)
                    trimmed.push_back(merged[k]);
            }
            // Near-straight vertices are left out of the count but stay in the result: another
            // piece may still share an edge that ends there, and edges are matched by index.
            if (trimmed.size() > static_cast<std::size_t>(kMaxPolygonVertices)) return false;
            out = std::move(merged);
            return true;
        }
    }
    return false;
}

} // namespace

double signedArea2(const Polygon& polygon) {
    double sum = 0;
    for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
        const Vec2& a = polygon[i];
        const Vec2& b = polygon[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

double area(const Polygon& polygon) {
    return std::abs(signedArea2(polygon)) / 2;
}

bool isConvex(const Polygon& polygon) {
    std::size_t n = polygon.size();
    if (n < 3) return false;
    bool positive = false, negative = false;
    for (std::size_t i = 0; i < n; ++i) {
        double c = cross(polygon[i], polygon[(i + 1) % n], polygon[(i + 2) % n]);
        if (c > 0) positive = true;
        if (c < 0) negative = true;
    }
    // Either winding passes, as only a mix of signs fails; a zero turn sets neither flag.
    return !(positive && negative);
}

bool isSimple(const Polygon& polygon) {
    std::size_t n = polygon.size();
    if (n < 3) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 &a = polygon[i], &b = polygon[(i + 1) % n];
        for (std::size_t j = i + 1; j < n; ++j) {
            if (j == i + 1 || (i == 0 && j == n - 1)) continue; // neighbours share a vertex
            if (segmentsTouch(a, b, polygon[j], polygon[(j + 1) % n])) return false;
        }
    }
    return true;
}

Polygon convexHull(Polygon points) {
    std::sort(points.begin(), points.end(),
              [](const Vec2& a, const Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3) return points;
    Polygon hull(2 * points.size());
    std::size_t k = 0;
    for (const Vec2& p : points) {
        // Popping on zero as well drops points along a hull edge, so points all on one line end as
        // just their two extremes.
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    // The way back starts at the second-last point, as the last is already in. The bound t keeps
    // the finished lower chain from being popped.
    for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The way back ends on the first point again, so the repeat is cut off.
    hull.resize(k - 1);
    return hull;
}

Polygon cleanPolygon(const Polygon& polygon) {
    Polygon p = cleanChain(polygon, true);
    dropCollinear(p);
    // Area is measured after welding and straightening, since both can shrink the outline or leave
    // fewer than 3 points.
    if (p.size() < 3 || area(p) < kMinArea) return {};
    if (signedArea2(p) < 0) std::reverse(p.begin(), p.end());
    return p;
}

Decomposition decomposeConvex(const Polygon& polygon) {
    Decomposition result;
    Polygon p = cleanPolygon(polygon);
    if (p.empty()) {
        result.problem = "fewer than 3 distinct points or no area";
        return result;
    }
    if (isConvex(p) && p.size() <= static_cast<std::size_t>(kMaxPolygonVertices)) {
        result.pieces.push_back(std::move(p));
        return result;
    }
    if (!isSimple(p)) {
        result.problem = "its edges cross";
        return result;
    }
    std::vector<Piece> pieces = triangulate(p);
    if (pieces.empty()) {
        result.problem = "it cannot be split into convex pieces";
        return result;
    }
    // Hertel-Mehlhorn: drop a diagonal whenever the two pieces beside it make one convex piece.
    bool merged = true;
    // Pieces shift after a merge, so the search begins again from the first pair; j is above i, so
    // erasing j leaves i in place. Each merge removes one piece, which bounds the loop.
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < pieces.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < pieces.size() && !merged; ++j) {
                Piece joined;
                if (tryMerge(p, pieces[i], pieces[j], joined)) {
                    pieces[i] = std::move(joined);
                    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    for (const Piece& piece : pieces) {
        Polygon out;
        for (std::size_t index : piece)
            out.push_back(p[index]);
        // The straight vertices kept for edge matching can go now that merging is done.
        dropCollinear(out);
        if (out.size() >= 3 && area(out) > 1e-3) result.pieces.push_back(std::move(out));
    }
    if (result.pieces.empty()) result.problem = "it cannot be split into convex pieces";
    return result;
}

Polygon cleanChain(const Polygon& points, bool closed) {
    Polygon out;
    out.reserve(points.size());
    for (const Vec2& v : points) {
        if (!usable(v)) continue;
        // The distance runs from the last point kept, not the last one read, so a slow drift is
        // not lost: of x = 0, 0.3, 0.6 the middle one goes and 0.6 stays.
        if (!out.empty() && distance(out.back(), v) < kWeldDistance) continue;
        out.push_back(v);
    }
    // The start point is kept and the tail gives way, so the outline still begins at its first
    // kept point.
    if (closed)
        while (out.size() >= 2 && distance(out.front(), out.back()) < kWeldDistance)
            out.pop_back();
    return out;
}

} // namespace platform::physics
