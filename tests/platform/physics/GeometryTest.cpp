/*
 * Checks how outlines are cut into convex pieces and how corners and chains are cleaned, first on
 * hand-made shapes and then on random ones. Outlines go through decomposeConvex, whose result is
 * judged by its pieces and by a problem text that stays empty on success. A shared helper checks
 * winding, corner count, corner origin and total area. The random test makes its own looser area
 * check, against the cleaned outline instead of the raw one.
 */
#include "platform/physics/Geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

using namespace platform::physics;

namespace {

/// A piece's vertices all lie inside (or on) the outline, and each is one of its corners.
void expectPiecesTile(const Polygon& outline, const Decomposition& d) {
    // A fatal assertion leaves this helper but not the test that called it, so the caller goes on
    // with its next line.
    ASSERT_TRUE(d.problem.empty()) << d.problem;
    double sum = 0;
    for (const Polygon& piece : d.pieces) {
        EXPECT_TRUE(isConvex(piece));
        EXPECT_GE(piece.size(), 3u);
        EXPECT_LE(piece.size(), static_cast<std::size_t>(kMaxPolygonVertices));
        // Strictly positive means counter-clockwise with some area, whichever way the outline
        // itself was wound.
        EXPECT_GT(signedArea2(piece), 0);
        // Corners are looked up by equality, so the decomposition has to pass them through
        // unchanged; a recomputed corner would fail here.
        for (const Vec2& v : piece)
            EXPECT_NE(std::find(outline.begin(), outline.end(), v), outline.end());
        sum += area(piece);
    }
    // Pieces made of the outline's corners that add up to its area cover it without overlap.
    EXPECT_NEAR(sum, area(outline), area(outline) * 1e-9);
}

// Corners alternate between the two radii at equal angles, which makes every inner one a notch
// when inner is small enough. With 6 points there are 12 corners, 30 degrees apart.
Polygon star(int points, double outer, double inner) {
    Polygon p;
    for (int i = 0; i < 2 * points; ++i) {
        double a = i * std::numbers::pi / points;
        double r = i % 2 ? inner : outer;
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

} // namespace

TEST(PhysicsGeometry, ConcaveTwelvePointOutlineSplitsIntoConvexPiecesOfTheSameArea) {
    Polygon twelve = star(6, 100, 40);
    ASSERT_EQ(twelve.size(), 12u);
    // The same shape wound the other way must pass too, since callers may give either winding.
    Polygon reversed(twelve.rbegin(), twelve.rend());
    for (const Polygon& outline : {twelve, reversed}) {
        Decomposition d = decomposeConvex(outline);
        expectPiecesTile(outline, d);
        // A simple polygon of n corners cuts into n - 2 triangles, here 12 - 2 = 10.
        EXPECT_GT(d.pieces.size(), 1u);
        EXPECT_LT(d.pieces.size(), 10u); // merged, not left as the 10 triangles
    }
    // A comb: deep notches, collinear runs along the spine.
    Polygon comb{{0, 0},    {100, 0},  {100, 100}, {80, 100}, {80, 30},  {60, 30},
                 {60, 100}, {40, 100}, {40, 30},   {20, 30},  {20, 100}, {0, 100}};
    expectPiecesTile(comb, decomposeConvex(comb));
}

TEST(PhysicsGeometry, ConvexOutlinesStayWholeUnlessTheyHaveTooManyCorners) {
    Polygon square{{0, 0}, {0, 10}, {10, 10}, {10, 0}}; // clockwise in its own axes
    Decomposition d = decomposeConvex(square);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].size(), 4u);
    EXPECT_GT(signedArea2(d.pieces[0]), 0); // turned round to counter-clockwise

    // Twenty corners 18 degrees apart close one turn. A cut puts its two end corners into both
    // neighbours, so 4 pieces share 20 + 2 * 3 = 26 corners.
    Polygon circle;
    for (int i = 0; i < 20; ++i)
        circle.push_back(
            {50 * std::cos(i * 0.1 * std::numbers::pi), 50 * std::sin(i * 0.1 * std::numbers::pi)});
    Decomposition round = decomposeConvex(circle);
    expectPiecesTile(circle, round);
    EXPECT_LE(round.pieces.size(), 4u);
}

TEST(PhysicsGeometry, DegenerateOutlinesGiveNoPieces) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        Polygon outline;
    };
    // A refusal must show in both ways: no pieces and a stated problem. The far-away case has
    // finite corners, but products such as 1e300 * 1e300 overflow to infinity.
    for (const Case& c : {
             Case{"empty", {}},
             Case{"two points", {{0, 0}, {10, 10}}},
             Case{"one point repeated", {{5, 5}, {5, 5}, {5.2, 5.1}, {5, 5}}},
             Case{"collinear", {{0, 0}, {10, 10}, {20, 20.05}, {30, 30}}},
             Case{"tiny", {{0, 0}, {0.6, 0}, {0.6, 0.6}}},
             Case{"bow tie", {{0, 0}, {40, 40}, {40, 0}, {0, 40}}},
             Case{"not numbers", {{nan, 0}, {10, nan}, {nan, nan}}},
             Case{"far away", {{1e300, 0}, {0, 1e300}, {1e300, 1e300}}},
         }) {
        Decomposition d = decomposeConvex(c.outline);
        EXPECT_TRUE(d.pieces.empty()) << c.name;
        EXPECT_FALSE(d.problem.empty()) << c.name;
    }
    // Near-repeated and collinear corners are cleaned away, not taken as a reason to drop.
    Decomposition cleaned =
        decomposeConvex({{0, 0}, {50, 0}, {100, 0.01}, {100, 100}, {100.1, 100}, {0, 100}});
    ASSERT_EQ(cleaned.pieces.size(), 1u);
    // Six corners go in. (50, 0) lies about 0.005 off the line between its neighbours and (100.1,
    // 100) is 0.1 from the corner before it, which leaves four.
    EXPECT_EQ(cleaned.pieces[0].size(), 4u);
}

TEST(PhysicsGeometry, ChainsLoseRepeatedAndUnusablePoints) {
    const double inf = std::numeric_limits<double>::infinity();
    Polygon line{{0, 0}, {0.1, 0}, {10, 0}, {inf, 3}, {20, 0}, {20, 0.2}, {0.2, 0.1}};
    // As an open line the last point stays, because the kept point before it is (20, 0). Closed,
    // it also neighbours (0, 0), about 0.22 away, and goes as a repeat.
    EXPECT_EQ(cleanChain(line, false), (Polygon{{0, 0}, {10, 0}, {20, 0}, {0.2, 0.1}}));
    EXPECT_EQ(cleanChain(line, true), (Polygon{{0, 0}, {10, 0}, {20, 0}}));
}

TEST(PhysicsGeometry, RandomOutlinesNeverGiveUnusablePieces) {
    // The seed is fixed and the engine's numbers are used without a library distribution, so the
    // same outlines come up wherever the test runs.
    std::mt19937 rng(7);
    auto unit = [&] { return static_cast<double>(rng() % 10000) / 10000.0; };
    int split = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        int n = 3 + static_cast<int>(rng() % 18);
        double scale = std::array{0.5, 5.0, 100.0, 2000.0}[rng() % 4];
        bool starShaped = rng() % 2 == 0; // simple outlines; the others mostly cross themselves
        Polygon outline;
        for (int i = 0; i < n; ++i) {
            if (starShaped) {
                // Angles rise steadily round the centre and the radius stays between 0.2 and 1.2
                // times the scale, so the outline cannot cross itself.
                double a = 2 * std::numbers::pi * i / n, r = scale * (0.2 + unit());
                outline.push_back({r * std::cos(a), r * std::sin(a)});
            } else {
                outline.push_back({unit() * scale, unit() * scale});
            }
        }
        Decomposition d = decomposeConvex(outline);
        if (d.pieces.empty()) continue;
        ++split;
        // Cleaning may itself change the area, so the pieces are compared with the cleaned
        // outline.
        Polygon clean = cleanPolygon(outline);
        double sum = 0, perimeter = 0;
        for (const Polygon& piece : d.pieces) {
            ASSERT_TRUE(isConvex(piece));
            ASSERT_GE(piece.size(), 3u);
            ASSERT_LE(piece.size(), static_cast<std::size_t>(kMaxPolygonVertices));
            sum += area(piece);
        }
        for (std::size_t k = 0; k < clean.size(); ++k)
            perimeter += std::hypot(clean[k].x - clean[(k + 1) % clean.size()].x,
                                    clean[k].y - clean[(k + 1) % clean.size()].y);
        // Only corners within the collinear tolerance of their neighbours may be shaved off.
        EXPECT_NEAR(sum, area(clean), perimeter * kCollinearDistance) << "outline " << iter;
    }
    // Refused outlines are skipped above, so this makes sure that more than a third of the 3000
    // were really checked.
    EXPECT_GT(split, 1000);
}
