/*
 * Turns the alpha channel of an image into a simplified polygon round its largest opaque region.
 * traceOutline labels the regions by flood fill, walks the border of the largest along pixel
 * corners, thins the corners with simplifyClosed and moves the result to the image centre. The
 * walk relies on the labels, so its handling of diagonal pixels has to agree with the 4-connected
 * fill. An outline that still touches itself after thinning is replaced by its convex hull.
 */
#include "platform/physics/Outline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>

namespace platform::physics {

namespace {

constexpr long long kMaxPixels = 4096LL * 4096LL;

// Measures to the endless line through a and b, not to the segment between them; when both are the
// same point, to that point.
double lineDistance(const Vec2& a, const Vec2& b, const Vec2& p) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::hypot(dx, dy);
    if (len == 0) return std::hypot(p.x - a.x, p.y - a.y);
    return std::abs(dx * (a.y - p.y) - dy * (a.x - p.x)) / len;
}

/// Keeps the points of [first, last] that deviate more than tolerance; first and last themselves are
/// added by the caller.
void simplifyRange(const Polygon& pts, std::size_t first, std::size_t last, double tolerance, Polygon& out) {
    // An explicit stack keeps deep outlines off the call stack.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{first, last}};
    std::vector<char> keep(pts.size(), 0);
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        double best = -1;
        std::size_t index = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            double d = lineDistance(pts[a], pts[b], pts[i]);
            if (d > best) {
                best = d;
                index = i;
            }
        }
        // With no point between a and b, best stays -1 and the range is finished. Otherwise the
        // farthest point is kept and becomes an end of both halves.
        if (best > tolerance) {
            keep[index] = 1;
            stack.push_back({a, index});
            stack.push_back({index, b});
        }
    }
    // The stack handles ranges out of order, so points are only flagged above and copied here in
    // outline order.
    for (std::size_t i = first + 1; i < last; ++i)
        if (keep[i]) out.push_back(pts[i]);
}

} // namespace

Polygon simplifyClosed(const Polygon& outline, double tolerance) {
    if (outline.size() <= 3 || tolerance <= 0) return outline;
    // Split the loop at the point farthest from the first, and simplify both halves.
    std::size_t far = 0;
    double best = -1;
    for (std::size_t i = 1; i < outline.size(); ++i) {
        double d = std::hypot(outline[i].x - outline[0].x, outline[i].y - outline[0].y);
        if (d > best) {
            best = d;
            far = i;
        }
    }
    Polygon loop(outline);
    // The start point is repeated so that the second half has an end to run to. It is not added to
    // the output again, as the polygon closes by itself.
    loop.push_back(outline[0]);
    Polygon out{loop[0]};
    simplifyRange(loop, 0, far, tolerance, out);
    out.push_back(loop[far]);
    simplifyRange(loop, far, loop.size() - 1, tolerance, out);
    return out;
}

Polygon traceOutline(std::span<const std::uint8_t> rgba, int width, int height, std::uint8_t alphaThreshold,
                     double tolerance) {
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels) return {};
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    if (rgba.size() < w * h * 4) return {};

    // Label 4-connected opaque regions and keep the largest (the first one found on a tie).
    std::vector<int> label(w * h, 0);
    int bestLabel = 0;
    std::size_t bestSize = 0, bestStart = 0;
    int next = 0;
    std::deque<std::size_t> queue;
    for (std::size_t start = 0; start < w * h; ++start) {
        if (label[start] != 0 || rgba[start * 4 + 3] <= alphaThreshold) continue;
        ++next;
        std::size_t size = 0;
        // A pixel is labelled when it is queued, not when it is taken out, so it enters the queue
        // once and size counts it once.
        label[start] = next;
        queue.push_back(start);
        while (!queue.empty()) {
            std::size_t i = queue.front();
            queue.pop_front();
            ++size;
            std::size_t x = i % w, y = i / w;
            auto visit = [&](std::size_t j) {
                if (label[j] == 0 && rgba[j * 4 + 3] > alphaThreshold) {
                    label[j] = next;
                    queue.push_back(j);
                }
            };
            // Without the column checks, i - 1 and i + 1 would run on into the neighbouring row.
            if (x > 0) visit(i - 1);
            if (x + 1 < w) visit(i + 1);
            if (y > 0) visit(i - w);
            if (y + 1 < h) visit(i + w);
        }
        if (size > bestSize) {
            bestSize = size;
            bestLabel = next;
            bestStart = start;
        }
    }
    if (bestSize == 0) return {};

    // Positions outside the image count as empty, so a region that reaches the image edge still
    // has a closed border.
    auto solid = [&](long long x, long long y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        return label[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)] == bestLabel;
    };

    // Marching squares round the region, starting at the top-left corner of its first pixel in
    // scan order, which always lies on the outer boundary.
    const long long sx = static_cast<long long>(bestStart % w), sy = static_cast<long long>(bestStart / w);
    long long x = sx, y = sy;
    int dx = 0, dy = 0, prevDx = 0, prevDy = 0;
    Polygon corners;
    // Four directions at each of the (width + 1) * (height + 1) pixel corners: a bound that ends
    // the walk even if it never meets its start.
    const long long limit = 4LL * (width + 1) * (height + 1);
    for (long long steps = 0; steps <= limit; ++steps) {
        // The bits are the four pixels round the corner (x, y): 1 upper left, 2 upper right, 4
        // lower left, 8 lower right. The walk keeps the region on its left; a single pixel at 0, 0
        // gives states 8, 2, 1, 4 and corners (0,0), (0,1), (1,1), (1,0).
        int state = (solid(x - 1, y - 1) ? 1 : 0) | (solid(x, y - 1) ? 2 : 0) | (solid(x - 1, y) ? 4 : 0) |
                    (solid(x, y) ? 8 : 0);
        switch (state) {
        case 1:
        case 5:
        case 13:
            dx = 0;
            dy = -1;
            break;
        case 2:
        case 3:
        case 7:
            dx = 1;
            dy = 0;
            break;
        case 4:
        case 12:
        case 14:
            dx = -1;
            dy = 0;
            break;
        case 8:
        case 10:
        case 11:
            dx = 0;
            dy = 1;
            break;
        case 6: // diagonal pair: turn so that the two pixels stay apart, as in the labelling
            if (prevDy == -1) {
                dx = -1;
                dy = 0;
            } else {
                dx = 1;
                dy = 0;
            }
            break;
        // The other diagonal pair: arriving rightwards means the upper-left pixel was being
        // followed, so the walk turns up round it; otherwise it goes down along the lower-right
        // one.
        case 9:
            if (prevDx == 1) {
                dx = 0;
                dy = -1;
            } else {
                dx = 0;
                dy = 1;
            }
            break;
        default:
            return {}; // cannot happen on a boundary
        }
        // A corner is stored only where the direction changes, so a straight run costs one point.
        if (dx != prevDx || dy != prevDy) corners.push_back({static_cast<double>(x), static_cast<double>(y)});
        prevDx = dx;
        prevDy = dy;
        x += dx;
        y += dy;
        if (x == sx && y == sy) break;
    }
    if (corners.size() > 1 && corners.front() == corners.back()) corners.pop_back();

    Polygon outline = simplifyClosed(corners, std::max(tolerance, 0.0));
    // Pixels that meet at a diagonal make the walk pass one corner twice, and thinning can bring
    // edges together. The hull gives up the hollows to get an outline that can be split.
    if (outline.size() >= 3 && !isSimple(outline)) outline = convexHull(outline);
    for (Vec2& p : outline) {
        p.x -= width / 2.0;
        p.y -= height / 2.0;
    }
    return outline;
}

} // namespace platform::physics
