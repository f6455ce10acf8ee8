#include "DisplayTestSupport.hpp"

#include "platform/display/Text.hpp"

#include <algorithm>
#include <vector>

using namespace platform;

namespace {

class TextTest : public displaytest::DisplayFixture {
  protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        start(400, 100, 400, 100);
    }
};

std::string fileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

TEST_F(TextTest, MeasuredWidthGrowsWithTheTextAndFollowsSetText) {
    auto t = newText({nullptr, "a", 0, 0, 0, kSystemFont, 20, TextAlign::Left});
    double w1 = t->width();
    t->setText("ab");
    double w2 = t->width();
    t->setText("abc abc");
    double w3 = t->width();
    EXPECT_GT(w1, 0);
    EXPECT_LT(w1, w2);
    EXPECT_LT(w2, w3);
    EXPECT_EQ(t->numLines(), 1);
    double h = t->height();
    t->setFontSize(40);
    EXPECT_GT(t->width(), w3 * 1.8);
    EXPECT_GT(t->height(), h * 1.8);
    t->setText("");
    EXPECT_EQ(t->width(), 0);
}

TEST_F(TextTest, WrapsWithinItsWidthAndAligns) {
    auto one = newText({nullptr, "word", 0, 0, 0, kSystemFont, 16, TextAlign::Left});
    auto t = newText({nullptr, "word word word word", 0, 0, 100, kSystemFont, 16, TextAlign::Right});
    EXPECT_DOUBLE_EQ(t->width(), 100);
    EXPECT_GE(t->numLines(), 2);
    EXPECT_NEAR(t->height(), one->height() * t->numLines(), 1);
    for (const auto& r : t->runs())
        EXPECT_LE(r.x + r.width, 100.5);
    // Right alignment: every line ends at the right edge.
    for (const auto& r : t->runs())
        EXPECT_NEAR(r.x + r.width, 100, 1);
    // A word longer than the box is cut rather than overflowing.
    auto longWord =
        newText({nullptr, "abcdefghijklmnopqrstuvwxyz", 0, 0, 50, kSystemFont, 16, TextAlign::Left});
    EXPECT_GE(longWord->numLines(), 3);
    EXPECT_LE(longWord->textWidth(), 50);
}

TEST_F(TextTest, ScriptsTheFontLacksFallBackToFacesThatHaveThem) {
    struct Case {
        const char* text;
        const char* face;
    };
    // DejaVuSans.ttf stands in for the display font here, so Latin and Arabic stay in it.
    for (Case c : {Case{"Hello", "DejaVuSans.ttf"}, Case{"مرحبا", "DejaVuSans.ttf"},
                   Case{"한글", "NanumGothic.ttf"}, Case{"这说", "DroidSansFallbackFull.ttf"}}) {
        auto t = newText({nullptr, c.text, 0, 0, 0, "Fonts/DejaVuSans.ttf", 16, TextAlign::Left});
        ASSERT_FALSE(t->runs().empty()) << c.text;
        EXPECT_EQ(fileName(t->runs()[0].fontPath), c.face) << c.text;
        EXPECT_GT(t->width(), 5) << c.text;
    }
    // A missing font falls back to the system's DejaVu Sans and still measures.
    auto missing = newText({nullptr, "Hello", 0, 0, 0, "NoSuchFont", 16, TextAlign::Left});
    EXPECT_EQ(missing->runs()[0].fontPath, kLastResortFont);
    EXPECT_GT(missing->width(), 5);
    // A font name resolves with or without its extension.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", root / "Display.ttf");
    auto named = newText({nullptr, "Hi", 0, 0, 0, "Display", 16, TextAlign::Left});
    EXPECT_EQ(fileName(named->runs()[0].fontPath), "Display.ttf");
}

TEST_F(TextTest, ArabicRunsRightToLeft) {
    // An Arabic paragraph with a Latin word: the Latin run stands left of the Arabic one that starts it.
    auto mixed = newText({nullptr, "ا ABC", 0, 0, 0, kSystemFont, 20, TextAlign::Left});
    const TextObject::Run* first = nullptr;
    const TextObject::Run* latin = nullptr;
    for (const auto& r : mixed->runs()) {
        if (r.first == 0) first = &r;
        if (r.first <= 2 && r.last >= 4) latin = &r;
    }
    ASSERT_TRUE(first && latin);
    EXPECT_TRUE(first->rtl);
    EXPECT_FALSE(latin->rtl);
    EXPECT_GT(first->x, latin->x);

    // Pixels: alef (tall) followed by tatweels (a low stroke): the tall stroke must be drawn at the right.
    auto t = newText({&display().stage(), "اــــــ", 200, 50, 0, kSystemFont, 40, TextAlign::Left});
    t->setFillColor(1, 1, 1);
    display().render();
    int x0 = 400, x1 = -1, y0 = 100, y1 = -1;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            if (display().pixel(x, y) & 0xff) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    ASSERT_GT(x1, x0 + 20);
    int highLeft = 0, highRight = 0, mid = (x0 + x1) / 2;
    for (int y = y0; y < y0 + (y1 - y0) / 3; ++y)
        for (int x = x0; x <= x1; ++x)
            if (display().pixel(x, y) & 0xff) (x < mid ? highLeft : highRight)++;
    EXPECT_GT(highRight, 0);
    EXPECT_EQ(highLeft, 0);
}

TEST_F(TextTest, EmbossedTextDrawsItsHighlightAndShadowBesideTheText) {
    // A full block glyph shows the offsets on its edges.
    auto t = newEmbossedText({&display().stage(), "\u2588", 200, 50, 0, kSystemFont, 40, TextAlign::Left});
    t->setFillColor(1, 0, 0);
    t->setEmbossColor({0, 1, 0, 1}, {0, 0, 1, 1});
    display().render();
    // Scan a row through the middle: blue just left of the red block, green just right of it.
    int firstRed = -1, lastRed = -1;
    for (int x = 0; x < 400; ++x)
        if (display().pixel(x, 50) == displaytest::rgb(255, 0, 0)) {
            if (firstRed < 0) firstRed = x;
            lastRed = x;
        }
    ASSERT_GT(lastRed, firstRed + 5);
    auto ch = [](std::uint32_t p, int sh) { return int((p >> sh) & 255); };
    std::uint32_t left = display().pixel(firstRed - 1, 50), right = display().pixel(lastRed + 1, 50);
    EXPECT_GT(ch(left, 0), 100); // the shadow is blue
    EXPECT_LT(ch(left, 8), 20);
    EXPECT_GT(ch(right, 8), 100); // the highlight is green
    EXPECT_LT(ch(right, 0), 20);
    // Plain again: nothing beside the block.
    t->clearEmboss();
    display().render();
    EXPECT_EQ(display().pixel(lastRed + 2, 50), 0u);
}

TEST_F(TextTest, TextMadeBeforeTheDisplayIsDrawnSharpAtItsScale) {
    display().shutdown();
    auto t = newText({nullptr, "Sharp", 0, 0, 0, kSystemFont, 20, TextAlign::Left});
    ASSERT_NE(t->texture(), nullptr);
    int before = t->texture()->pixelWidth();
    double width = t->width();
    start(800, 200, 200, 50); // four pixels per unit
    display().stage().insert(t);
    t->x = 100;
    t->y = 25;
    display().render();
    EXPECT_NEAR(t->texture()->pixelWidth(), 4.0 * before, 0.1 * before);
    EXPECT_NEAR(t->width(), width, 0.1 * width);
}

TEST_F(TextTest, TurnedEmbossedTextKeepsItsCopiesApart) {
    auto t = newEmbossedText({&display().stage(), "\u2588", 200, 50, 0, kSystemFont, 40, TextAlign::Left});
    t->setFillColor(1, 0, 0);
    t->setEmbossColor({0, 1, 0, 1}, {0, 0, 1, 1});
    t->rotation = 90;
    auto column = [] { return displaytest::pixels(200, 0, 1, 100); };
    display().render();
    auto first = column();
    display().render();
    display().render(); // by now the turned copies are kept
    // Kept copies and straight sampling round an edge's blend apart by a level at most.
    EXPECT_LE(displaytest::worstChannelDiff(column(), first), 2);
}

TEST_F(TextTest, AbsurdSizesGiveATextureNoLargerThanTheLines) {
    // A short label in a box far wider than the screen: its texture holds the label only.
    auto plain = newText({nullptr, "OK", 0, 0, 0, kSystemFont, 16, TextAlign::Left});
    for (TextAlign align : {TextAlign::Left, TextAlign::Center, TextAlign::Right}) {
        auto wide = newText({nullptr, "OK", 0, 0, 1e7, kSystemFont, 16, align});
        EXPECT_DOUBLE_EQ(wide->width(), 1e7);
        ASSERT_NE(wide->texture(), nullptr);
        EXPECT_EQ(wide->texture()->pixelWidth(), plain->texture()->pixelWidth());
        double expectedX = align == TextAlign::Left ? 0 : align == TextAlign::Center ? 5e6 : 1e7;
        EXPECT_NEAR(wide->runs()[0].x + (align == TextAlign::Left ? 0 : wide->runs()[0].width), expectedX,
                    align == TextAlign::Center ? plain->width() : 1);
    }
    // Font sizes past any screen are held to a size that still draws; nonsense sizes to the smallest.
    auto huge = newText({nullptr, "OK", 0, 0, 0, kSystemFont, 1e12, TextAlign::Left});
    EXPECT_GT(huge->width(), plain->width() * 50);
    EXPECT_LT(huge->width(), 20000);
    auto nan = newText({nullptr, "OK", 0, 0, 0, kSystemFont, std::nan(""), TextAlign::Left});
    EXPECT_LT(nan->width(), plain->width());
    // A line too long for any texture measures but is not drawn.
    auto endless = newText({nullptr, std::string(20000, 'x'), 0, 0, 0, kSystemFont, 16, TextAlign::Left});
    EXPECT_GT(endless->width(), 20000);
    EXPECT_EQ(endless->texture(), nullptr);
}

// The race clock is composed from pictures of its characters: it must look exactly as the laid-out text
// would, in the HUD's monospaced font and in the system font.
TEST_F(TextTest, ComposedDigitsLookExactlyAsTheLaidOutText) {
    std::filesystem::create_symlink(std::filesystem::path(BRUMMO_RESOURCE_DIR) / "RobotoMono-Regular.ttf",
                                    root / "RobotoMono-Regular.ttf");
    auto pixels = [](const std::shared_ptr<TextObject>& t) {
        std::vector<std::uint32_t> out;
        SDL_Surface* s = t->texture() ? t->texture()->surface() : nullptr;
        if (!s) return out;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                out.push_back(reinterpret_cast<const std::uint32_t*>(
                    static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch)[x]);
        return out;
    };
    for (const char* font : {"RobotoMono-Regular", kSystemFont})
        for (double size : {12.0, 17.5})
            for (TextAlign align : {TextAlign::Left, TextAlign::Right})
                for (const char* text :
                     {" 0.00", "12.34", "1:05.67", "59.99", "10:00.01", "-3/4 +7", "Zeit 1.00"}) {
                    SCOPED_TRACE(std::string(font) + " " + std::to_string(size) + " '" + text + "'");
                    TextOptions o{nullptr, text, 0,    0, align == TextAlign::Right ? 150.0 : 0.0,
                                  font,    size, align};
                    auto laid = newText(o);
                    auto composed = newText(o);
                    composed->composeFromGlyphs(true);
                    EXPECT_DOUBLE_EQ(composed->width(), laid->width());
                    EXPECT_DOUBLE_EQ(composed->height(), laid->height());
                    EXPECT_DOUBLE_EQ(composed->textWidth(), laid->textWidth());
                    ASSERT_EQ(composed->runs().size(), laid->runs().size());
                    EXPECT_DOUBLE_EQ(composed->runs()[0].x, laid->runs()[0].x);
                    EXPECT_EQ(composed->texture()->pixelWidth(), laid->texture()->pixelWidth());
                    EXPECT_TRUE(pixels(composed) == pixels(laid));
                    EXPECT_EQ(composed->composedFromGlyphs(),
                              std::string(text).find_first_not_of("0123456789.: ") == std::string::npos);
                }
}
