/*
 * Traces the opaque pixels of small drawn images into polygons centred on the image, and checks
 * area, corner count and simplicity. The Image helper paints alpha into a byte buffer and hands it
 * to traceOutline. One outline goes further, through decomposeConvex and into a World as static
 * ground that must catch a falling box. Unusable sizes and buffers must give an empty polygon.
 */
#include "platform/physics/Outline.hpp"
#include "platform/physics/World.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace platform::physics;

namespace {

// An image of four bytes a pixel, stored row by row, that starts fully transparent. Nothing checks
// the coordinates, so callers must stay inside w by h.
struct Image {
    int w, h;
    std::vector<std::uint8_t> rgba;
    Image(int width, int height)
        : w(width), h(height), rgba(static_cast<std::size_t>(width * height * 4), 0) {}
    // Alpha is the fourth byte of a pixel. In an image 10 wide, pixel (4, 4) has it at (4 * 10 +
    // 4) * 4 + 3 = 179.
    void set(int x, int y, std::uint8_t alpha = 255) {
        rgba[static_cast<std::size_t>((y * w + x) * 4 + 3)] = alpha;
        rgba[static_cast<std::size_t>((y * w + x) * 4)] = 200; // colour plays no part
    }
    // The end column and row are left out, so fill(5, 5, 55, 45) covers 50 by 40 pixels. Alpha 0
    // erases what was drawn before.
    void fill(int x0, int y0, int x1, int y1, std::uint8_t alpha = 255) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                set(x, y, alpha);
    }
    Polygon trace(double tolerance, std::uint8_t threshold = 0) const {
        return traceOutline(rgba, w, h, threshold, tolerance);
    }
};

} // namespace

TEST(PhysicsOutline, TracesTheOpaqueOutlineCentredOnTheImage) {
    Image disc(100, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            if (std::hypot(x + 0.5 - 50, y + 0.5 - 40) < 30) disc.set(x, y);
    Polygon outline = disc.trace(1.0);
    EXPECT_GT(outline.size(), 8u);
    EXPECT_LT(outline.size(), 60u); // simplified, not every pixel step
    EXPECT_NEAR(area(outline), std::numbers::pi * 30 * 30, 0.04 * std::numbers::pi * 30 * 30);
    // The far corner of a pixel can lie half a diagonal, about 0.71, beyond its centre, so 30.71
    // is the limit before simplifying; the rest is slack for that.
    for (const Vec2& p : outline)
        EXPECT_LE(std::hypot(p.x, p.y), 31.5);
    EXPECT_TRUE(isSimple(outline));
}

TEST(PhysicsOutline, ConcaveShapeKeepsItsAreaThroughTracingAndSplitting) {
    Image u(60, 50);
    u.fill(5, 5, 55, 45);
    u.fill(20, 5, 40, 35, 0); // a notch from the top: a U
    u.fill(0, 0, 3, 3, 90);   // below the threshold: ignored
    u.fill(57, 47, 59, 49);   // a smaller island: not the largest region
    Polygon outline = u.trace(0.5, 100);
    double pixels = 50 * 40 - 20 * 30;
    // The U has only straight sides, so simplifying must not cost any area: 2000 - 600 = 1400.
    EXPECT_DOUBLE_EQ(area(outline), pixels);
    Decomposition d = decomposeConvex(outline);
    ASSERT_TRUE(d.problem.empty());
    double sum = 0;
    for (const Polygon& piece : d.pieces)
        sum += area(piece);
    EXPECT_NEAR(sum, pixels, 1e-6);

    // As a body, the U holds a box in its notch.
    World world(0, 30);
    BodyDef ground;
    ground.type = BodyType::Static;
    ground.x = 100;
    ground.y = 100;
    ground.fixtures = {{Shape::polygon(outline), 1, 0.3, 0, false, {}}};
    auto body = world.createBody(ground);
    ASSERT_TRUE(body->hasFixture(0));
    BodyDef boxDef;
    boxDef.x = 100;
    boxDef.y = 60;
    boxDef.fixtures = {{Shape::box(10, 10), 1, 0.3, 0, false, {}}};
    auto box = world.createBody(boxDef);
    for (int i = 0; i < 180; ++i)
        world.step();
    EXPECT_NEAR(box->position().y, 100 + 10 - 5, 1.0); // notch floor at image y 35, centre at 25
}

TEST(PhysicsOutline, BadOrEmptyImagesGiveNoOutline) {
    Image empty(10, 10);
    EXPECT_TRUE(empty.trace(1).empty());
    Image one(10, 10);
    one.set(4, 4);
    // With no tolerance a single pixel comes out as its full unit square.
    EXPECT_EQ(area(one.trace(0)), 1.0);
    // A size of 11 by 10 needs 440 bytes, and the buffer holds 400.
    EXPECT_TRUE(traceOutline(one.rgba, 11, 10, 0, 1).empty()); // buffer too short for the size
    EXPECT_TRUE(traceOutline(one.rgba, -1, 10, 0, 1).empty());
    EXPECT_TRUE(traceOutline({}, 0, 0, 0, 1).empty());
    // Pixels meeting only at corners: still a usable outline.
    Image checker(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0 || y == 0) checker.set(x, y);
    Polygon outline = checker.trace(0.5);
    EXPECT_GE(outline.size(), 3u);
    // Where pixels touch at a corner, the traced border could meet itself, which would make the
    // outline unfit for splitting.
    EXPECT_TRUE(isSimple(outline));
}
