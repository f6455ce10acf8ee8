#include "DisplayTestSupport.hpp"

#include "platform/core/Clock.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/Log.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Renderer.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Snapshot.hpp"
#include "platform/display/Text.hpp"

#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

using namespace platform;
using displaytest::rgb;

namespace {

class DisplayTest : public displaytest::DisplayFixture {};

std::vector<char> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene of the screenshot test, on a 200 x 100 content area drawn one unit to one pixel.
void buildScene(const std::filesystem::path& root) {
    displaytest::writePng(root / "Resource/Images/bar.png", 20, 10, {{0, 0, 20, 10, 0xffffff00}});
    // A 10 x 10 tile: its left half white, its right half magenta.
    displaytest::writePng(root / "Resource/Images/tile.png", 10, 10,
                          {{0, 0, 5, 10, 0xffffffff}, {5, 0, 5, 10, 0xffff00ff}});
    Group& stage = display().stage();
    newRect(&stage, 30, 30, 40, 40)->setFillColor(1, 0, 0);
    auto rr = newRoundedRect(&stage, 100, 30, 40, 30, 8);
    rr->setFillColor(0, 0, 1);
    rr->setStrokeColor(0, 1, 0);
    rr->strokeWidth = 4;
    auto bar = newImage(&stage, "Resource/Images/bar.png");
    bar->x = 160;
    bar->y = 30;
    bar->rotation = 90;
    auto strip = newRect(&stage, 40, 80, 60, 20);
    strip->setFillImage("Resource/Images/tile.png", BaseDir::Resource, true);
    strip->fill.scaleX = 10.0 / 60;
    strip->fill.scaleY = 10.0 / 20;
    auto half = newRect(&stage, 110, 80, 20, 20);
    half->setFillColor(1, 0, 0);
    half->alpha = 0.5;
    auto text = newText({&stage, "Hi", 160, 80, 0, kSystemFont, 16, TextAlign::Left});
    text->setFillColor(1, 1, 1);
}

} // namespace

TEST_F(DisplayTest, ScreenshotOfASmallSceneHasItsKeyPixelsAndIsStable) {
    start(200, 100, 200, 100);
    buildScene(root);
    auto shot = root / "a.png";
    ASSERT_TRUE(display().saveScreenshot(shot.string()));
    Display& d = display();
    // Red rect 10..50 on both axes.
    EXPECT_EQ(d.pixel(30, 30), rgb(255, 0, 0));
    EXPECT_EQ(d.pixel(10, 10), rgb(255, 0, 0));
    EXPECT_EQ(d.pixel(49, 49), rgb(255, 0, 0));
    EXPECT_EQ(d.pixel(9, 30), rgb(0, 0, 0));
    EXPECT_EQ(d.pixel(50, 30), rgb(0, 0, 0));
    // Rounded rect 80..120 x 15..45: blue inside, the 4-wide green outline across its top edge, and the
    // corner of the box outside the rounded corner stays black.
    EXPECT_EQ(d.pixel(100, 30), rgb(0, 0, 255));
    EXPECT_EQ(d.pixel(100, 15), rgb(0, 255, 0));
    EXPECT_EQ(d.pixel(100, 44), rgb(0, 255, 0));
    EXPECT_EQ(d.pixel(79, 14), rgb(0, 0, 0));
    // The 20 x 10 bar turned upright: 155..165 x 20..40.
    EXPECT_EQ(d.pixel(160, 22), rgb(255, 255, 0));
    EXPECT_EQ(d.pixel(160, 37), rgb(255, 255, 0));
    EXPECT_EQ(d.pixel(151, 30), rgb(0, 0, 0));
    EXPECT_EQ(d.pixel(168, 30), rgb(0, 0, 0));
    // Repeating 10-unit tiles centred on the strip 10..70 x 70..90: copies start at x = 15 + 10k.
    for (int period : {0, 10, 20, 30}) {
        EXPECT_EQ(d.pixel(17 + period, 75), rgb(255, 255, 255)) << period;
        EXPECT_EQ(d.pixel(22 + period, 85), rgb(255, 0, 255)) << period;
    }
    // Half-transparent red over black.
    std::uint32_t h = d.pixel(110, 80);
    EXPECT_NEAR(double(h >> 16), 127.5, 1.0);
    EXPECT_EQ(h & 0xffff, 0u);
    // The text: white ink somewhere inside its box, nothing right of it.
    int ink = 0;
    for (int y = 70; y < 90; ++y)
        for (int x = 145; x < 175; ++x)
            ink += d.pixel(x, y) == rgb(255, 255, 255);
    EXPECT_GT(ink, 10);
    EXPECT_EQ(d.pixel(195, 80), 0u);

    // Byte-identical from run to run.
    auto again = root / "b.png";
    ASSERT_TRUE(display().saveScreenshot(again.string()));
    EXPECT_EQ(readFile(shot), readFile(again));
}

TEST_F(DisplayTest, TextureFillThroughTheShapePathRepeatsLikeTheDirectPath) {
    start(100, 40, 100, 40);
    displaytest::writePng(root / "tile.png", 10, 10, {{0, 0, 5, 10, 0xffffffff}, {5, 0, 5, 10, 0xffff00ff}});
    // A polygon is always drawn through cairo; the same tiling as a rect must come out.
    auto poly = newPolygon(&display().stage(), 50, 20, {0, 0, 60, 0, 60, 20, 0, 20});
    poly->setFillImage((root / "tile.png").string(), BaseDir::Resource, true);
    poly->fill.scaleX = 10.0 / 60;
    poly->fill.scaleY = 10.0 / 20;
    display().render();
    for (int period : {0, 10, 20}) {
        EXPECT_EQ(display().pixel(27 + period, 15), rgb(255, 255, 255)) << period;
        EXPECT_EQ(display().pixel(32 + period, 15), rgb(255, 0, 255)) << period;
    }
    // Moving the texture by half a copy swaps the halves.
    poly->fill.x = 0.5;
    display().render();
    EXPECT_EQ(display().pixel(27, 15), rgb(255, 0, 255));
    EXPECT_EQ(display().pixel(32, 15), rgb(255, 255, 255));
}

TEST_F(DisplayTest, ContentAreaStretchesToEveryWindowSize) {
    start(400, 200, 200, 100);
    struct Case {
        int w, h;
        double px, py, cx, cy;
    };
    for (Case c : {Case{400, 200, 400, 200, 200, 100}, Case{400, 200, 100, 50, 50, 25},
                   Case{800, 300, 400, 150, 100, 50}, Case{300, 300, 150, 30, 100, 10},
                   Case{1000, 100, 0, 100, 0, 100}}) {
        display().setWindowSize(c.w, c.h);
        ASSERT_EQ(display().pixelWidth(), c.w);
        double cx, cy;
        display().screenToContent(c.px, c.py, cx, cy);
        EXPECT_DOUBLE_EQ(cx, c.cx) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(cy, c.cy) << c.w << "x" << c.h;
    }
    // The drawing follows: a rect over the right half of the content covers the right half of the target.
    display().setWindowSize(300, 60);
    newRect(&display().stage(), 150, 50, 100, 100)->setFillColor(0, 1, 0);
    display().render();
    EXPECT_EQ(display().pixel(149, 30), 0u);
    EXPECT_EQ(display().pixel(150, 30), rgb(0, 255, 0));
    EXPECT_EQ(display().pixel(299, 59), rgb(0, 255, 0));
}

TEST_F(DisplayTest, ImageVariantFollowsTheContentScale) {
    for (const char* f : {"a.png", "a@2x.png", "a@4x.png", "b.png", "b@2x.png", "c.png", "d@2x.png"})
        displaytest::writePng(root / f, 4, 4, {});
    struct Case {
        const char* file;
        double scale;
        const char* chosen;
        double factor;
    };
    for (Case c :
         {Case{"a.png", 1, "a.png", 1}, Case{"a.png", 1.49, "a.png", 1}, Case{"a.png", 1.5, "a@2x.png", 2},
          Case{"a.png", 2.99, "a@2x.png", 2}, Case{"a.png", 3, "a@4x.png", 4},
          Case{"a.png", 4.2, "a@4x.png", 4}, Case{"b.png", 3.5, "b@2x.png", 2}, Case{"c.png", 3, "c.png", 1},
          Case{"d.png", 1, "d@2x.png", 2}, Case{"e.png", 2, "", 1}}) {
        ImageVariant v = chooseImageVariant((root / c.file).string(), c.scale);
        std::string expect = *c.chosen ? (root / c.chosen).string() : "";
        EXPECT_EQ(v.path, expect) << c.file << " at " << c.scale;
        EXPECT_EQ(v.factor, c.factor) << c.file << " at " << c.scale;
    }
    EXPECT_TRUE(imageExists("d.png"));
    EXPECT_FALSE(imageExists("e.png"));
    // Lookups are remembered, but a picture that turns up later (an installed pack) is still found.
    displaytest::writePng(root / "e.png", 4, 4, {{0, 0, 4, 4, 0xff0000ff}});
    EXPECT_TRUE(imageExists("e.png"));
}

TEST_F(DisplayTest, ImageKeepsItsContentSizeWhateverVariantIsDrawn) {
    displaytest::writePng(root / "p.png", 20, 10, {{0, 0, 20, 10, 0xff0000ff}});
    displaytest::writePng(root / "p@2x.png", 40, 20, {{0, 0, 40, 20, 0xff00ff00}});
    start(400, 200, 200, 100); // 2 pixels per unit: the "@2x" file
    auto img = newImage(&display().stage(), "p.png");
    EXPECT_EQ(newImageRect(nullptr, "p.png", 5, 5)->texture(), img->texture()); // one texture per file
    EXPECT_DOUBLE_EQ(img->width(), 20);
    EXPECT_DOUBLE_EQ(img->height(), 10);
    img->x = 100;
    img->y = 50;
    display().render();
    EXPECT_EQ(display().pixel(200, 100), rgb(0, 255, 0));
    EXPECT_EQ(display().pixel(181, 91), rgb(0, 255, 0));
    EXPECT_EQ(display().pixel(178, 100), 0u);
    // A rect filled with the picture once shows the same file.
    auto filled = newRect(&display().stage(), 30, 30, 20, 10);
    ASSERT_TRUE(filled->setFillImage("p.png"));
    display().render();
    EXPECT_EQ(display().pixel(60, 60), rgb(0, 255, 0));
    EXPECT_EQ(display().pixel(39, 60), 0u);
}

TEST_F(DisplayTest, MissingPicturesGiveObjectsThatDrawNothing) {
    start(100, 100, 100, 100);
    auto img = newImage(&display().stage(), "Resource/Images/nothing.png");
    ASSERT_NE(img, nullptr);
    EXPECT_FALSE(img->loaded());
    auto sized = newImageRect(&display().stage(), "nothing.png", 30, 20);
    EXPECT_DOUBLE_EQ(sized->width(), 30);
    auto sheet = newImageSheet("nothing.png", ImageSheet::Options::grid(10, 10, 4));
    EXPECT_FALSE(sheet->loaded());
    auto frame = newImage(&display().stage(), sheet, 2);
    auto sprite = newSprite(&display().stage(), sheet);
    sprite->play();
    auto rect = newRect(&display().stage(), 50, 50, 20, 20);
    EXPECT_FALSE(rect->setFillImage("nothing.png"));
    display().render();
    EXPECT_EQ(display().pixel(50, 50), 0u);
}

TEST_F(DisplayTest, SheetFramesAndSpritesShowTheirPartOfThePicture) {
    // Four 10 x 10 frames side by side: red, green, blue, white.
    displaytest::writePng(root / "sheet.png", 40, 10,
                          {{0, 0, 10, 10, 0xffff0000},
                           {10, 0, 10, 10, 0xff00ff00},
                           {20, 0, 10, 10, 0xff0000ff},
                           {30, 0, 10, 10, 0xffffffff}});
    start(100, 100, 100, 100);
    auto sheet = newImageSheet("sheet.png", ImageSheet::Options::grid(10, 10, 4));
    ASSERT_EQ(sheet->numFrames(), 4);
    auto third = newImage(&display().stage(), sheet, 3);
    third->x = 20;
    third->y = 20;
    auto sprite = newSprite(&display().stage(), sheet, {{"all", 1, 4, 400, 0}});
    sprite->x = 60;
    sprite->y = 60;
    sprite->play();
    display().render();
    EXPECT_EQ(display().pixel(20, 20), rgb(0, 0, 255));
    EXPECT_EQ(display().pixel(60, 60), rgb(255, 0, 0));
    platform::clock().advance(250); // frame 3 of 4 at 100 ms each
    display().render();
    EXPECT_EQ(sprite->frame(), 3);
    EXPECT_EQ(display().pixel(60, 60), rgb(0, 0, 255));
    // A frame described past the picture's edge shows the part that exists, in its place.
    ImageSheet::Options past;
    past.frames = {{35, 5, 10, 10}};
    auto over = newImage(&display().stage(), newImageSheet("sheet.png", past), 1);
    over->x = 80;
    over->y = 20;
    over->alpha = 0.5;
    display().render();
    EXPECT_EQ(display().pixel(76, 16), rgb(128, 128, 128));
    EXPECT_EQ(display().pixel(79, 19), rgb(128, 128, 128));
    EXPECT_EQ(display().pixel(81, 16), 0u);
    EXPECT_EQ(display().pixel(79, 21), 0u);
}

TEST_F(DisplayTest, HitTestsFollowTheShape) {
    start(100, 100, 100, 100);
    Group& stage = display().stage();
    auto circle = newCircle(&stage, 50, 50, 20);
    auto box = newRect(&stage, 50, 50, 40, 40);
    EXPECT_TRUE(circle->hitTest(50, 50));
    EXPECT_TRUE(circle->hitTest(69, 50));
    // The corner of the circle's box is outside the circle but inside the rect.
    EXPECT_FALSE(circle->hitTest(32, 32));
    EXPECT_TRUE(box->hitTest(32, 32));
    EXPECT_FALSE(box->hitTest(71, 50));
    // A triangle pointing right: its lower-left part only.
    auto tri = newPolygon(&stage, 0, 0, {0, 0, 40, 20, 0, 40});
    tri->x = 20;
    tri->y = 20; // box 0..40 around (20, 20)
    EXPECT_TRUE(tri->hitTest(5, 20));
    EXPECT_FALSE(tri->hitTest(35, 5));
    // Turned and scaled with its group.
    auto g = newGroup(&stage);
    g->x = 50;
    g->rotation = 90;
    g->xScale = 2;
    auto c2 = newCircle(g.get(), 10, 0, 5);
    EXPECT_TRUE(c2->hitTest(50, 20)); // (10, 0) scaled by 2 and turned a quarter: (0, 20)
    EXPECT_FALSE(c2->hitTest(70, 0));
    // Shrunk to nothing (a button popping in from scale 0), no shape is under any point.
    auto line = newLine(&stage, 10, 10, 90, 90);
    for (DisplayObject* o :
         {static_cast<DisplayObject*>(circle.get()), static_cast<DisplayObject*>(box.get()),
          static_cast<DisplayObject*>(tri.get()), static_cast<DisplayObject*>(line.get())}) {
        o->xScale = 0;
        EXPECT_FALSE(o->hitTest(90, 5)) << o->name;
        EXPECT_FALSE(o->hitTest(50, 50)) << o->name;
    }
}

TEST_F(DisplayTest, RemovedObjectsAreNotDrawn) {
    start(100, 100, 100, 100);
    auto g = newGroup(&display().stage());
    auto a = newRect(g.get(), 25, 50, 20, 20);
    a->setFillColor(1, 0, 0);
    auto b = newCircle(g.get(), 75, 50, 10);
    b->setFillColor(0, 1, 0);
    display().render();
    ASSERT_EQ(display().pixel(25, 50), rgb(255, 0, 0));
    ASSERT_EQ(display().pixel(75, 50), rgb(0, 255, 0));
    a->removeSelf();
    display().render();
    EXPECT_EQ(display().pixel(25, 50), 0u);
    EXPECT_EQ(display().pixel(75, 50), rgb(0, 255, 0));
    g->removeSelf();
    display().render();
    EXPECT_EQ(display().pixel(75, 50), 0u);
    EXPECT_TRUE(b->removed() == false || b->parent() == g.get());
}

TEST_F(DisplayTest, OffScreenObjectsAreSkipped) {
    start(100, 100, 100, 100);
    for (int i = 0; i < 10; ++i)
        newRect(&display().stage(), 300 + i * 10, 50, 10, 10);
    auto shown = newCircle(&display().stage(), 50, 50, 10);
    display().render();
    EXPECT_EQ(display().renderer()->stats().skipped, 10);
    EXPECT_EQ(display().renderer()->stats().drawn, 1);
}

namespace {
// A 10 x 10 object that notes its name when it is drawn.
struct Probe : DisplayObject {
    std::vector<std::string>* drawn = nullptr;
    void draw(Renderer&, const Affine&, double) const override { drawn->push_back(name); }
};
std::shared_ptr<Probe> probe(Group& g, std::vector<std::string>& drawn, const std::string& name, double x,
                             double y, bool fixed) {
    auto p = std::make_shared<Probe>();
    p->drawn = &drawn;
    p->name = name;
    p->setWidth(10);
    p->setHeight(10);
    p->x = x;
    p->y = y;
    p->setFixedInPlace(fixed);
    g.insert(p);
    return p;
}
} // namespace

TEST_F(DisplayTest, ACullingGroupDrawsTheFixedChildrenInViewAndEveryOtherInOrder) {
    start(100, 100, 100, 100);
    auto g = newGroup(&display().stage());
    g->setCulling(true);
    std::vector<std::string> drawn;
    auto render = [&] {
        drawn.clear();
        display().render();
        return drawn;
    };
    auto a = probe(*g, drawn, "a", 50, 50, true);
    auto far = probe(*g, drawn, "far", 5000, 50, true);
    auto b = probe(*g, drawn, "b", 60, 60, true);
    probe(*g, drawn, "loose", 3000, 3000, false);
    using Names = std::vector<std::string>;
    EXPECT_EQ(render(), (Names{"a", "b", "loose"}));

    // Once the index is made: a child that starts to move is drawn wherever it goes, late-comers keep
    // their place in the order, removed ones go.
    far->setFixedInPlace(false);
    far->x = 40;
    probe(*g, drawn, "first", 20, 20, true);
    g->insert(0, g->remove(g->children().back().get()));
    b->removeSelf();
    EXPECT_EQ(render(), (Names{"first", "a", "far", "loose"}));
    auto mover = probe(*g, drawn, "mover", 5000, 5000, true);
    transitions().to(mover, {.values = {{Property::Y, 50}}, .time = 100});
    EXPECT_FALSE(mover->fixedInPlace());

    // The group itself moves and turns: what comes into view is drawn, what leaves is not.
    auto right = probe(*g, drawn, "right", 4000, 4000, true);
    g->x = -3950;
    g->y = -3950;
    EXPECT_EQ(render(), (Names{"far", "loose", "mover", "right"}));
    g->rotation = 45;
    g->x = g->y = 50;
    g->xScale = g->yScale = 0.001; // zoomed far out: everything is in view
    EXPECT_EQ(render(), (Names{"first", "a", "far", "loose", "mover", "right"}));
    transitions().cancel(mover.get());
}

TEST_F(DisplayTest, ShapeTexturesAreReusedUntilTheShapeChanges) {
    start(100, 100, 100, 100);
    auto r = newRoundedRect(&display().stage(), 50, 50, 40, 20, 5);
    r->rotation = 30;
    display().render();
    display().render();
    EXPECT_EQ(r->rasterCount(), 1);
    r->rotation = 60; // turning does not redraw the texture
    display().render();
    EXPECT_EQ(r->rasterCount(), 1);
    r->setFillColor(0, 0, 1);
    display().render();
    EXPECT_EQ(r->rasterCount(), 2);
    r->setWidth(60);
    display().render();
    EXPECT_EQ(r->rasterCount(), 3);
}

TEST_F(DisplayTest, SnapshotDrawsItsGroupWithAGreyscaleFilterOnlyWhenInvalidated) {
    start(100, 100, 100, 100);
    auto snap = newSnapshot(&display().stage(), 40, 40);
    snap->x = 50;
    snap->y = 50;
    newRect(&snap->group(), 0, 0, 20, 20)->setFillColor(1, 0, 0);
    snap->setFilter(Filter::greyscale());
    display().render();
    // Red in Rec. 601 luma: 0.299 * 255.
    EXPECT_EQ(display().pixel(50, 50), rgb(76, 76, 76));
    EXPECT_EQ(display().pixel(35, 35), 0u);
    display().render();
    EXPECT_EQ(snap->redrawCount(), 1);
    newRect(&snap->group(), -15, -15, 5, 5)->setFillColor(0, 0, 1);
    display().render();
    EXPECT_EQ(display().pixel(35, 35), 0u); // not yet invalidated
    snap->invalidate();
    display().render();
    EXPECT_EQ(snap->redrawCount(), 2);
    EXPECT_EQ(display().pixel(35, 35), rgb(29, 29, 29));
    // Half-transparent content keeps its colour: white at 0.5 over black reads mid-grey, not darker.
    auto ghost = newRect(&snap->group(), 12, 12, 6, 6);
    ghost->setFillColor(1, 1, 1, 0.5);
    snap->invalidate();
    display().render();
    EXPECT_NEAR(double(display().pixel(63, 63) & 0xff), 127.5, 1.5);
}

TEST_F(DisplayTest, GreyPicturesDrawEveryKindOfContentInLumaAndTellWhatTheyCouldNotGrey) {
    // What a snapshot greys piece by piece on GL: pictures, repeated fills and plain boxes alike.
    displaytest::writePng(root / "Resource/Images/red.png", 10, 10, {{0, 0, 10, 10, 0xffff0000}});
    start(100, 100, 100, 100);
    Group& stage = display().stage();
    newRect(&stage, 15, 15, 10, 10)->setFillColor(1, 0, 0);
    auto picture = newImageRect(&stage, "Resource/Images/red.png", 10, 10);
    picture->x = 45;
    picture->y = 15;
    auto tiled = newRect(&stage, 75, 15, 10, 10);
    tiled->setFillImage("Resource/Images/red.png", BaseDir::Resource, true);
    Renderer& r = *display().renderer();
    r.setGreyPictures(true);
    display().render();
    EXPECT_FALSE(r.greyMissed());
    r.setGreyPictures(false);
    for (int x : {15, 45, 75}) EXPECT_EQ(display().pixel(x, 15), rgb(76, 76, 76)) << "at x " << x;
    display().render();
    EXPECT_EQ(display().pixel(45, 15), rgb(255, 0, 0)); // the picture itself is untouched
    // A faded group drawn flat brings its own texture, which cannot be greyed as it is drawn.
    auto faded = newGroup(&stage);
    faded->flattenWhenFaded = true;
    faded->alpha = 0.5;
    newRect(faded.get(), 50, 70, 10, 10)->setFillColor(0, 0, 1);
    r.setGreyPictures(true);
    display().render();
    EXPECT_TRUE(r.greyMissed());
    r.setGreyPictures(false);
}

TEST(TextureVisibleRows, BandsHoldEveryVisibleTexelWithAMarginAndOnlyWhereTheySpareMuch) {
    // A 96 x 64 picture: a 4-row line that steps down by 16 rows each band of 32 columns.
    auto picture = [](std::uint32_t background, bool line) {
        SurfacePtr s = newSurface(96, 64);
        SDL_FillRect(s.get(), nullptr, background);
        for (int b = 0; line && b < 3; ++b) {
            SDL_Rect r{b * Texture::kBand, 10 + 16 * b, Texture::kBand, 4};
            SDL_FillRect(s.get(), &r, 0xff00ff00);
        }
        return std::make_unique<Texture>(std::move(s));
    };
    auto stepped = picture(0, true);
    const auto& rows = stepped->visibleRows();
    ASSERT_EQ(rows.size(), 3u);
    // Each band also takes in the two columns of its neighbours, and two rows either side.
    EXPECT_EQ(rows[0], std::make_pair(8, 31));
    EXPECT_EQ(rows[1], std::make_pair(8, 47));
    EXPECT_EQ(rows[2], std::make_pair(24, 47));
    EXPECT_TRUE(picture(0xff0000ff, false)->visibleRows().empty()); // opaque: nothing to leave out
    EXPECT_TRUE(picture(0x01000000, false)->visibleRows().empty()); // faint but visible everywhere
    auto blank = picture(0, false);
    ASSERT_EQ(blank->visibleRows().size(), 3u);
    for (auto [top, bottom] : blank->visibleRows()) EXPECT_GT(top, bottom);
    // A change to the pixels is seen at the next ask.
    SDL_FillRect(blank->surface(), nullptr, 0xff000000);
    blank->touch();
    EXPECT_TRUE(blank->visibleRows().empty());
}

TEST_F(DisplayTest, BlurSpreadsAnEdgeOnce) {
    displaytest::writePng(root / "edge.png", 40, 20,
                          {{0, 0, 20, 20, 0xff000000}, {20, 0, 20, 20, 0xffffffff}});
    start(40, 20, 40, 20);
    auto img = newImage(&display().stage(), "edge.png");
    img->x = 20;
    img->y = 10;
    display().render();
    EXPECT_EQ(display().pixel(19, 10), 0u);
    img->setFilter(Filter::blur(12, 12));
    display().render();
    std::uint32_t left = display().pixel(18, 10) & 0xff, right = display().pixel(21, 10) & 0xff;
    EXPECT_GT(left, 20u);
    EXPECT_LT(right, 235u);
    EXPECT_LT(left, right);
    // Far from the edge the picture stays as it was.
    EXPECT_EQ(display().pixel(1, 10), 0u);
    EXPECT_EQ(display().pixel(38, 10), rgb(255, 255, 255));
    // Absurd sizes blur the whole picture, at once.
    img->setFilter(Filter::blur(1e12, std::numeric_limits<double>::quiet_NaN()));
    display().render();
    EXPECT_GT(display().pixel(2, 10) & 0xff, 80u);
    EXPECT_LT(display().pixel(37, 10) & 0xff, 175u);
}

TEST_F(DisplayTest, TurnedPicturesStayPutFromFrameToFrameAndFollowMoves) {
    displaytest::writePng(root / "arrow.png", 30, 12,
                          {{0, 0, 30, 12, 0xffff0000}, {20, 0, 10, 12, 0xff00ffff}});
    start(120, 80, 120, 80);
    newRect(&display().stage(), 60, 40, 120, 80)->setFillColor(0.5);
    auto img = newImage(&display().stage(), "arrow.png");
    img->x = 40;
    img->y = 40;
    img->rotation = 30;
    img->alpha = 0.8;
    auto grab = [](int dx) { return displaytest::pixels(20 + dx, 20, 40, 40); };
    const auto near = displaytest::worstChannelDiff;
    display().render();
    auto first = grab(0);
    EXPECT_EQ(display().pixel(40, 40), rgb(230, 26, 26)); // red at 0.8 over grey 128: 229.6
    for (int frame = 0; frame < 3; ++frame) {
        display().render();
        EXPECT_LE(near(first, grab(0)), 2) << frame;
    }
    img->x += 30;
    display().render();
    EXPECT_LE(near(first, grab(30)), 2);
    img->rotation = 120; // a new turn is drawn as such
    display().render();
    EXPECT_GT(near(first, grab(30)), 100);
}

TEST_F(DisplayTest, NegativeScalesMirrorPictures) {
    displaytest::writePng(root / "lr.png", 20, 20, {{0, 0, 10, 20, 0xffff0000}, {10, 0, 10, 20, 0xff0000ff}});
    start(100, 40, 100, 40);
    auto plain = newImage(&display().stage(), "lr.png");
    plain->x = 20;
    plain->y = 20;
    auto mirrored = newImage(&display().stage(), "lr.png");
    mirrored->x = 50;
    mirrored->y = 20;
    mirrored->xScale = -1;
    auto upside = newImage(&display().stage(), "lr.png");
    upside->x = 80;
    upside->y = 20;
    upside->yScale = -1;
    display().render();
    EXPECT_EQ(display().pixel(14, 20), rgb(255, 0, 0));
    EXPECT_EQ(display().pixel(26, 20), rgb(0, 0, 255));
    EXPECT_EQ(display().pixel(44, 20), rgb(0, 0, 255));
    EXPECT_EQ(display().pixel(56, 20), rgb(255, 0, 0));
    EXPECT_EQ(display().pixel(74, 20), rgb(255, 0, 0));
    EXPECT_EQ(display().pixel(86, 20), rgb(0, 0, 255));
}

TEST_F(DisplayTest, AddBlendingBrightensWhatLiesBeneath) {
    displaytest::writePng(root / "glow.png", 10, 10, {{0, 0, 10, 10, 0xff404040}});
    start(60, 20, 60, 20);
    newRect(&display().stage(), 30, 10, 60, 20)->setFillColor(0.5, 0.25, 0);
    auto normal = newImage(&display().stage(), "glow.png");
    normal->x = 10;
    normal->y = 10;
    auto added = newImage(&display().stage(), "glow.png");
    added->x = 30;
    added->y = 10;
    added->blendMode = BlendMode::Add;
    auto turned = newImage(&display().stage(), "glow.png");
    turned->x = 50;
    turned->y = 10;
    turned->rotation = 45;
    turned->blendMode = BlendMode::Add;
    display().render();
    EXPECT_EQ(display().pixel(10, 10), rgb(64, 64, 64));
    EXPECT_EQ(display().pixel(30, 10), rgb(128 + 64, 64 + 64, 64));
    EXPECT_EQ(display().pixel(50, 10), rgb(128 + 64, 64 + 64, 64));
}

TEST_F(DisplayTest, HugeShapesAreDrawnAroundThePartInView) {
    start(100, 40, 100, 40);
    displaytest::writePng(root / "tile.png", 10, 10, {{0, 0, 5, 10, 0xffffffff}, {5, 0, 5, 10, 0xffff00ff}});
    // A 20000 x 40 strip of 10-unit tiles, its left end on the screen's left edge; copies are centred on
    // the strip, so they start at x = 5 + 10k.
    auto strip = newPolygon(&display().stage(), 10000, 20, {0, 0, 20000, 0, 20000, 40, 0, 40});
    strip->setFillImage((root / "tile.png").string(), BaseDir::Resource, true);
    strip->fill.scaleX = 10.0 / 20000;
    strip->fill.scaleY = 10.0 / 40;
    auto tileAt = [](int x) { return display().pixel(x, 20); };
    display().render();
    ASSERT_NE(strip->texture(), nullptr);
    EXPECT_LE(strip->texture()->pixelWidth(), 520); // a tile, not the whole strip
    EXPECT_EQ(tileAt(12), rgb(255, 0, 255));
    EXPECT_EQ(tileAt(17), rgb(255, 255, 255));
    strip->x -= 5; // half a tile: still inside what was drawn
    display().render();
    EXPECT_EQ(strip->rasterCount(), 2); // the tile in view and the next one, made ahead of the scroll
    EXPECT_EQ(tileAt(12), rgb(255, 255, 255));
    strip->x -= 445; // the view spans the second and third tiles: the pattern runs on across their edge at 512
    display().render();
    EXPECT_EQ(strip->rasterCount(), 3);        // the third tile; the fourth lies past the margin made ahead
    EXPECT_EQ(tileAt(59), rgb(255, 255, 255)); // 509.5
    EXPECT_EQ(tileAt(62), rgb(255, 0, 255));   // 512.5
    EXPECT_EQ(tileAt(61), rgb(255, 0, 255));   // 511.5, across the seam
    strip->x -= 6560;                          // far along: new tiles around the new view, the tiles continue
    display().render();
    EXPECT_EQ(strip->rasterCount(), 6);
    EXPECT_EQ(tileAt(12), rgb(255, 0, 255));
    EXPECT_EQ(tileAt(17), rgb(255, 255, 255));
}

// A level's terrain is tens of thousands of pixels long, past what the rasteriser's picture coordinates
// hold: the far end of a long picture fill is drawn as well as its start.
TEST_F(DisplayTest, TheFarEndOfAVeryLongPictureFillIsDrawnToo) {
    start(200, 80, 100, 40);
    // A fine picture (the @4x one on a phone): 4 pixels per unit.
    displaytest::writePng(root / "tile.png", 256, 256,
                          {{0, 0, 128, 256, 0xffffffff}, {128, 0, 128, 256, 0xffff00ff}});
    auto map = newGroup(&display().stage());
    map->xScale = map->yScale = 0.674;
    // A sloping top, like a track's, 24000 units long, filled with copies 64 units wide.
    auto strip = newPolygon(map.get(), 0, 0, {0, 10, 24000, 0, 24000, 40, 0, 40});
    strip->anchorX = strip->anchorY = 0;
    strip->setFillImage((root / "tile.png").string(), BaseDir::Resource, true);
    strip->fill.scaleX = 64.0 / 24000;
    strip->fill.scaleY = 64.0 / 40;
    for (double at : {0.0, 9000.0, 17000.0, 20500.0, 23900.0}) {
        map->x = -at * map->xScale;
        display().render();
        const std::uint32_t p = display().pixel(40, 40);
        EXPECT_TRUE(p == rgb(255, 255, 255) || p == rgb(255, 0, 255)) << at << " " << std::hex << p;
    }
}

TEST_F(DisplayTest, TurnedShapesShowTheirNewLookAfterAChange) {
    start(100, 100, 100, 100);
    auto r = newRoundedRect(&display().stage(), 50, 50, 40, 30, 4);
    r->rotation = 30;
    r->setFillColor(1, 0, 0);
    for (int i = 0; i < 3; ++i)
        display().render(); // long enough to be kept turned
    EXPECT_EQ(display().pixel(50, 50), rgb(255, 0, 0));
    for (double c : {0.0, 1.0, 0.0}) {
        r->setFillColor(0, c, 1 - c);
        display().render();
        EXPECT_EQ(display().pixel(50, 50), rgb(0, int(c * 255), int((1 - c) * 255))) << c;
        display().render();
        EXPECT_EQ(display().pixel(50, 50), rgb(0, int(c * 255), int((1 - c) * 255))) << c;
    }
}

TEST_F(DisplayTest, PicturesOfTheDocumentsFolderComeFromTheFilesLayer) {
    platform::fs::setDataDir(root / "data");
    displaytest::writePng(platform::fs::baseDir(BaseDir::Documents) / "pack/car.png", 8, 8,
                          {{0, 0, 8, 8, 0xff00ff00}});
    EXPECT_TRUE(imageExists("pack/car.png", BaseDir::Documents));
    EXPECT_FALSE(imageExists("pack/car.png", BaseDir::Resource));
    start(20, 20, 20, 20);
    auto img = newImage(&display().stage(), "pack/car.png", BaseDir::Documents);
    img->x = 10;
    img->y = 10;
    display().render();
    EXPECT_EQ(display().pixel(10, 10), rgb(0, 255, 0));
}

TEST_F(DisplayTest, TheBackgroundColourShowsWhereNothingIsDrawn) {
    start(40, 20, 40, 20);
    display().render();
    EXPECT_EQ(display().pixel(5, 5), rgb(0, 0, 0));
    display().setBackgroundColor(1, 1, 1);
    display().render();
    EXPECT_EQ(display().pixel(5, 5), rgb(255, 255, 255));
}

TEST_F(DisplayTest, AFlattenedGroupFadesAsOnePictureSoNothingBeneathItsTopShowsThrough) {
    // A white screen; on it a faded "scene": a red backdrop and a blue box standing on it.
    start(80, 20, 40, 10);
    newRect(&display().stage(), 20, 5, 40, 10)->setFillColor(1, 1, 1);
    auto scene = newGroup(&display().stage());
    newRect(scene.get(), 20, 5, 40, 10)->setFillColor(1, 0, 0);
    newRect(scene.get(), 30, 5, 20, 10)->setFillColor(0, 0, 1);
    scene->alpha = 0.5;
    auto near = [](std::uint32_t p, std::uint32_t want) {
        for (int sh : {16, 8, 0})
            if (std::abs(int((p >> sh) & 0xFF) - int((want >> sh) & 0xFF)) > 2) return false;
        return true;
    };

    display().render();
    const std::uint32_t blueOverRed = display().pixel(60, 10);
    EXPECT_GT((blueOverRed >> 16) & 0xFF, 100u) << "piece by piece, the red backdrop shows through the box";

    scene->flattenWhenFaded = true;
    display().render();
    EXPECT_TRUE(near(display().pixel(60, 10), rgb(128, 128, 255))) << "half blue, half the white screen";
    EXPECT_TRUE(near(display().pixel(10, 10), rgb(255, 128, 128)));
    // Moved, the picture is composed where the group stands.
    scene->x = 4;
    display().render();
    EXPECT_EQ(display().pixel(4, 10), rgb(255, 255, 255));
    EXPECT_TRUE(near(display().pixel(40, 10), rgb(255, 128, 128)));
    EXPECT_TRUE(near(display().pixel(52, 10), rgb(128, 128, 255)));
    scene->alpha = 1;
    display().render();
    EXPECT_EQ(display().pixel(60, 10), rgb(0, 0, 255));
}

TEST_F(DisplayTest, PicturesAboveThePixelLimitAreRefusedBeforeTheyAreDecoded) {
    start(100, 100, 100, 100);
    std::vector<std::string> warnings;
    platform::setLogSink(
        [&](platform::LogLevel, std::string_view, std::string_view m) { warnings.emplace_back(m); });
    auto refused = [&](const std::string& name) {
        for (auto& w : warnings)
            if (w.find("image refused") != std::string::npos && w.find(name) != std::string::npos)
                return true;
        return false;
    };

    // The header readers agree with the pictures' real sizes.
    displaytest::writePng(root / "small.png", 64, 48, {});
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 48, 32, SDL_PIXELFORMAT_ARGB8888);
    IMG_SaveJPG(s, (root / "small.jpg").string().c_str(), 80);
    SDL_SaveBMP(s, (root / "small.bmp").string().c_str());
    SDL_FreeSurface(s);
    for (const char* name : {"small.png", "small.jpg", "small.bmp"}) {
        std::int64_t w = 0, h = 0;
        EXPECT_TRUE(readPictureSize((root / name).string(), w, h)) << name;
        EXPECT_EQ(w, 64) << name;
        EXPECT_EQ(h, 48) << name;
    }

    // 20000 x 20000 would take 1.6 GB once decoded: only its header is ever read.
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x06\0\0\0", 29);
    std::ofstream(root / "huge.png", std::ios::binary) << huge << std::string(4, '\0');
    EXPECT_FALSE(newImage(&display().stage(), "huge.png")->loaded());
    EXPECT_TRUE(refused("huge.png"));

    EXPECT_TRUE(newImage(&display().stage(), "small.png")->loaded());
    setMaxPicturePixels(64 * 48 - 1);
    EXPECT_FALSE(newImage(&display().stage(), "small.jpg")->loaded());
    EXPECT_TRUE(refused("small.jpg"));
    setMaxPicturePixels(0); // back to the default
    EXPECT_EQ(maxPicturePixels(), kDefaultMaxPicturePixels);
    platform::setLogSink({});
}

// A race zooms all the time: a picture at a size it has not held is stretched straight into the screen,
// and only a size that holds for a second frame is scaled once and kept. Both ways look the same.
TEST_F(DisplayTest, APictureStretchedStraightIntoTheScreenLooksAsItsKeptCopyDoes) {
    start(100, 100, 100, 100);
    display().setBackgroundColor(0, 0, 1);
    // Red and green halves, a white border, and a half-transparent corner over the blue background.
    displaytest::writePng(root / "pic.png", 40, 40,
                          {{0, 0, 40, 40, 0xffffffff},
                           {2, 2, 18, 36, 0xffff0000},
                           {20, 2, 18, 36, 0xff00ff00},
                           {30, 30, 10, 10, 0x80000000}});
    auto img = newImageRect(&display().stage(), "pic.png", 70, 70);
    img->x = 50;
    img->y = 50;
    auto shot = [] { return displaytest::pixels(0, 0, 100, 100); };
    display().render();
    auto& stats = display().renderer()->stats();
    EXPECT_EQ(stats.scaled, 0);
    EXPECT_EQ(stats.sampledPixels, 70 * 70);
    const auto straight = shot();
    display().render();
    EXPECT_EQ(stats.scaled, 1) << "the size held: kept";
    EXPECT_EQ(stats.sampledPixels, 0);
    const auto kept = shot();
    EXPECT_LE(displaytest::worstChannelDiff(kept, straight), 2);
    EXPECT_EQ(display().pixel(30, 50), rgb(255, 0, 0));
    EXPECT_EQ(display().pixel(70, 40), rgb(0, 255, 0));
    EXPECT_EQ(display().pixel(10, 10), rgb(0, 0, 255)); // outside the picture
    display().render();
    EXPECT_EQ(stats.scaled, 0) << "and reused";
    // Zooming: a new size each frame is never scaled whole, and the picture stays in place.
    for (int size = 71; size < 76; ++size) {
        img->setWidth(size);
        img->setHeight(size);
        display().render();
        EXPECT_EQ(stats.scaled, 0);
        EXPECT_EQ(display().pixel(30, 50), rgb(255, 0, 0));
        EXPECT_EQ(display().pixel(70, 40), rgb(0, 255, 0));
    }
}

// Where a picture is bare, whole bands of it are left out of what is blended, and a picture with nothing to
// show is not drawn at all; what shows is what the whole picture gives, at every size and turn, straight
// in and from kept copies.
TEST_F(DisplayTest, TheBareBandsOfAPictureAreLeftOutWithoutChangingWhatShows) {
    // Half-transparent steps across three bands, an opaque block and a faint one over band edges. The
    // faint twin is the same over a field of alpha 1, which leaves nothing out.
    std::vector<displaytest::Patch> patches{{0, 6, 20, 3, 0xa0ff0000},   {20, 12, 20, 3, 0xa0ff0000},
                                            {40, 20, 20, 3, 0xa0ff0000}, {60, 30, 20, 3, 0xa0ff0000},
                                            {80, 40, 16, 3, 0xa0ff0000}, {28, 44, 8, 8, 0xff00ff00},
                                            {62, 50, 6, 10, 0x80ffffff}};
    displaytest::writePng(root / "bare.png", 96, 64, patches);
    patches.insert(patches.begin(), {0, 0, 96, 64, 0x01000000});
    displaytest::writePng(root / "faint.png", 96, 64, patches);
    displaytest::writePng(root / "blank.png", 96, 64, {});
    start(240, 160, 240, 160);
    display().setBackgroundColor(0, 0, 1);
    auto& stats = display().renderer()->stats();
    auto shot = [] { return displaytest::pixels(0, 0, 240, 160); };
    struct Case {
        double w, h, rotation;
    };
    for (const Case c : {Case{96, 64, 0}, Case{131, 87, 0}, Case{61, 45, 0}, Case{203, 139, 0},
                         Case{96, 64, 30}, Case{120, 80, -50}}) {
        std::vector<std::uint32_t> shots[2][2]; // bare or faint; straight in, then from the kept copy
        std::int64_t trimmed = 0;
        for (int faint : {0, 1}) {
            auto img = newImageRect(&display().stage(), faint ? "faint.png" : "bare.png", c.w, c.h);
            img->x = 120.3;
            img->y = 80.6;
            img->rotation = c.rotation;
            for (int frame : {0, 1}) {
                display().render();
                if (!faint) trimmed += stats.trimmedPixels;
                shots[faint][frame] = shot();
            }
            img->removeSelf();
        }
        const std::string what = std::to_string(int(c.w)) + "x" + std::to_string(int(c.h)) + " turned " +
                                 std::to_string(int(c.rotation));
        EXPECT_GT(trimmed, 0) << what;
        for (int frame : {0, 1})
            EXPECT_LE(displaytest::worstChannelDiff(shots[0][frame], shots[1][frame]), 3)
                << what << " frame " << frame;
    }
    auto blank = newImageRect(&display().stage(), "blank.png", 131, 87);
    blank->x = 120;
    blank->y = 80;
    display().render();
    EXPECT_EQ(stats.drawn, 0);
    EXPECT_EQ(stats.skipped, 1);
    EXPECT_EQ(display().pixel(120, 80), rgb(0, 0, 255));
}

// After a zoom, a terrain's tiles are made again at the new scale a few a frame, the old ones drawn
// meanwhile: no frame redraws a whole screen of tiles, and none shows a hole.
TEST_F(DisplayTest, AZoomedTerrainMovesToItsNewScaleAFewTilesAFrame) {
    start(800, 400, 800, 400);
    displaytest::writePng(root / "ground.png", 16, 16, {{0, 0, 16, 16, 0xff804020}});
    auto world = newGroup(&display().stage());
    auto ground = newPolygon(world.get(), 10000, 200, {0, 0, 20000, 0, 20000, 400, 0, 400});
    ASSERT_TRUE(ground->setFillImage("ground.png", BaseDir::Resource, true));
    ground->fill.scaleX = 16.0 / 20000;
    ground->fill.scaleY = 16.0 / 400;
    auto& stats = display().renderer()->stats();
    display().render();
    EXPECT_GE(stats.rastered, 6) << "the first view is made at once";
    display().render();
    world->xScale = world->yScale = 1.6; // zoomed in, past the raster's scale
    int frames = 0;
    do {
        display().render();
        ++frames;
        EXPECT_LE(stats.rastered, 3) << "frame " << frames;
        for (int x : {5, 400, 795})
            for (int y : {5, 200, 395})
                EXPECT_EQ(display().pixel(x, y), rgb(128, 64, 32)) << x << ", " << y << " in frame " << frames;
    } while (stats.rastered > 0 && frames < 20);
    EXPECT_GT(frames, 2) << "spread over frames";
    EXPECT_LT(frames, 20) << "and then done";
    const int made = ground->rasterCount();
    display().render();
    display().render();
    EXPECT_EQ(ground->rasterCount(), made) << "a still view makes nothing";
}

// A terrain about to scroll into view has its tiles made ahead, a few a frame, so the frame it appears
// in makes none, and it shows whole.
TEST_F(DisplayTest, ATerrainComingIntoViewHasItsTilesMadeAhead) {
    start(800, 400, 800, 400);
    displaytest::writePng(root / "ground.png", 16, 16, {{0, 0, 16, 16, 0xff804020}});
    // 8000 x 400, its top 50 below the screen, wider than the screen: one row of five tiles meets the view.
    auto ground = newPolygon(&display().stage(), 3000, 650, {0, 0, 8000, 0, 8000, 400, 0, 400});
    ASSERT_TRUE(ground->setFillImage("ground.png", BaseDir::Resource, true));
    ground->fill.scaleX = 16.0 / 8000;
    ground->fill.scaleY = 16.0 / 400;
    auto& stats = display().renderer()->stats();
    int frames = 0;
    do {
        display().render();
        ++frames;
        EXPECT_LE(stats.rastered, 3) << "frame " << frames;
        EXPECT_NE(display().pixel(400, 395), rgb(128, 64, 32)) << "not yet in view";
    } while (stats.rastered > 0 && frames < 10);
    EXPECT_GE(ground->rasterCount(), 4) << "a screen's width of tiles made before it shows";
    EXPECT_LT(frames, 10);
    ground->y -= 100;
    display().render();
    EXPECT_EQ(stats.rastered, 0) << "the tiles in view were ready";
    for (int x : {5, 400, 795})
        EXPECT_EQ(display().pixel(x, 395), rgb(128, 64, 32)) << x;
    ground->x -= 2000; // far along at once: the tiles now in view are made in this frame, no hole
    display().render();
    for (int x : {5, 400, 795})
        EXPECT_EQ(display().pixel(x, 395), rgb(128, 64, 32)) << x << " after the jump";
}

// A headless run that takes no screenshot never draws: it must not pay for a screen of pixels.
TEST_F(DisplayTest, AHeadlessScreenIsMadeOnlyWhenSomethingDrawsOnIt) {
    start(1138, 640, 569, 320);
    auto box = newRect(&display().stage(), 50, 50, 20, 20);
    box->setFillColor(1, 0, 0);
    auto label = newText({&display().stage(), "12.34", 100, 100, 0, kSystemFont, 12, TextAlign::Left});
    EXPECT_GT(label->width(), 0);
    EXPECT_EQ(display().pixelWidth(), 1138);
    EXPECT_DOUBLE_EQ(display().renderScale(), 2);
    EXPECT_EQ(display().pixel(100, 100), 0u);
    EXPECT_FALSE(display().screenAllocated()) << "measuring, sizes and reads make no screen";
    display().render();
    EXPECT_TRUE(display().screenAllocated());
    EXPECT_EQ(display().pixel(100, 100), rgb(255, 0, 0));
    display().setWindowSize(200, 100);
    EXPECT_FALSE(display().screenAllocated());
    EXPECT_EQ(display().pixelWidth(), 200);
    display().render();
    EXPECT_TRUE(display().screenAllocated());
    EXPECT_EQ(display().pixel(17, 15), rgb(255, 0, 0)); // the content area stretched to the new size
}
