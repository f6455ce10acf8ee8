/*
 * Fixed-table checks of the small text and lookup helpers that the rest of the game calls. The
 * timer, URL and split tests are pure calls that compare a returned string or list with a literal.
 * The asset-name test needs the fixture instead, because the lookup reads the chosen car and
 * driver from shared globals and logs a warning when an index has no asset.
 */
#include "Classes/Utils.hpp"

#include "GameTestEnv.hpp"

namespace game::test {

using UtilsTest = GameTest;

// Digits past the shown precision are cut, not rounded: 59999 ms reads 59.99 and never 60.00.
// Times below zero read as zero.
TEST(Utils, TimerStringTable) {
    struct Case {
        double ms;
        bool high;
        const char* text;
    };
    const Case cases[] = {
        {0, false, " 0.00"},       {5230, false, " 5.23"},       {9990, false, " 9.99"},
        {15230, false, "15.23"},   {59999, false, "59.99"},      {60000, false, "1:00.00"},
        {65230, false, "1:05.23"}, {3600000, false, "60:00.00"}, {65230, true, "1:05.230"},
        {5007, true, " 5.007"},    {59999.9, true, "59.999"},    {1234.56, false, " 1.23"},
        {-5, false, " 0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getTimerString(c.ms, c.high), c.text) << c.ms << " " << c.high;
}

// A lone newline becomes CR LF, and a backslash comes out as an encoded hyphen.
TEST(Utils, UrlEncodeTable) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"Speedy Car", "Speedy+Car"},
        {"a-b", "a%2Db"},
        {"a\\b", "a%2Db"},
        {"line\nnext", "line%0D%0Anext"},
        {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},
        {"v1.5 & 100%", "v1.5+%26+100%25"},
        {"  ", "++"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncode(std::string_view(c.in)), c.out) << c.in;
    EXPECT_EQ(urlEncode(std::optional<std::string>{}), std::nullopt);
    EXPECT_EQ(urlEncode(std::optional<std::string>{"a b"}), "a+b");
}

TEST(Utils, SplitKeepsEmptyPiecesAndTheRest) {
    using V = std::vector<std::string>;
    EXPECT_EQ(split("ok-3-17-Speedy", "-"), (V{"ok", "3", "17", "Speedy"}));
    EXPECT_EQ(split("Speedy", "-"), V{"Speedy"});
    EXPECT_EQ(split("a--b-", "-"), (V{"a", "", "b", ""}));
    EXPECT_EQ(split("", "-"), V{""});
    EXPECT_EQ(split("a-b", ""), V{"a-b"});
}

TEST_F(UtilsTest, AssetNamesOfCarsAndDrivers) {
    EXPECT_EQ(getAssetName("car"), "icecream");
    EXPECT_EQ(getAssetName("driver"), "cat");
    // Without an index argument the lookup follows these globals; an explicit index overrides
    // them.
    carIndex = 3;
    driverIndex = 5;
    EXPECT_EQ(getAssetName("car"), "firetruck");
    EXPECT_EQ(getAssetName("vehicle"), "firetruck") << "any type but driver is a car";
    EXPECT_EQ(getAssetName("driver"), "dino");
    EXPECT_EQ(getAssetName("car", 6), "sled");
    EXPECT_EQ(getAssetName("driver", 4), "fireman");
    EXPECT_EQ(getAssetName("car", 7), "");
    EXPECT_EQ(getAssetName("driver", 0), "");
    EXPECT_TRUE(logged("!WARN: [Game] No asset for"));
}

} // namespace game::test
