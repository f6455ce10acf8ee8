/*
 * Checks the exact text LOGGER writes, which calls it lets through, and what it keeps for the
 * device log. The tests log through the shared LOGGER and read the result from the fixture's
 * captured lines, from LASTLOG() or from getLogString(). Levels are set globally or per tag, and a
 * tag's own level wins. Because LOGGER and the platform sink are shared, tests that switch the
 * simulator flag or install the sink undo that themselves.
 */
#include "Classes/Logger.hpp"

#include "GameTestEnv.hpp"

#include <nlohmann/json.hpp>
#include <regex>

namespace game::test {

using LoggerTest = GameTest;

TEST_F(LoggerTest, LineIsPrefixTagValuesAndSourceSuffix) {
    // Must stay directly above the log call: it works out that call's line number for the suffix
    // check.
    int line = __LINE__ + 1;
    LOGGER.log("App", "Ready", 3, 0.5, true);
    ASSERT_EQ(lines.size(), 1u);
    std::string expected = "LOG  : [App] Ready 3 0.5 true [" + std::string(__FILE__) + ":";
    EXPECT_EQ(lines[0].substr(0, expected.size()), expected);
    EXPECT_TRUE(lines[0].ends_with(":" + std::to_string(line) + "]")) << lines[0];
    EXPECT_NE(lines[0].find("LoggerTest_LineIsPrefixTagValuesAndSourceSuffix_Test::TestBody"),
              std::string::npos);
    EXPECT_EQ(LOGGER.LASTLOG(), lines[0]);

    // A single argument is the message, and the tag falls back to _global.
    LOGGER.warning("Careful");
    EXPECT_TRUE(lines.back().starts_with("!WARN: [_global] Careful [")) << lines.back();
    // An empty optional ends the output: it and every value after it are left out. The null string
    // below does the same.
    LOGGER.error("Game", "x", std::optional<int>{}, "not shown");
    EXPECT_TRUE(lines.back().starts_with("!ERR : [Game] x [")) << lines.back();
    LOGGER.error("Game", "y", static_cast<const char*>(nullptr), "not shown");
    EXPECT_TRUE(lines.back().starts_with("!ERR : [Game] y [")) << lines.back();
}

TEST_F(LoggerTest, TablesRenderOneFieldPerLine) {
    // The string holds a quote and a newline, which must come out escaped so that a field stays on
    // one line. Keys come out sorted because nlohmann's default object is an ordered map, and
    // array elements are numbered from 1.
    nlohmann::json t = {
        {"name", "Sp\"ee\ndy"}, {"gems", 5}, {"on", false}, {"car", {{"id", 3}}}, {"gem", {true}}};
    LOGGER.log("Game", "state", t);
    // Table addresses change from run to run, so each is replaced by T. The next line cuts the
    // source suffix at the last bracket.
    std::string out = std::regex_replace(lines.at(0), std::regex("table: 0x[0-9a-f]+"), "T");
    out = out.substr(0, out.rfind('['));
    EXPECT_EQ(out, "LOG  : [Game] state  T {\n"
                   "    [car] => T {\n"
                   "           [id] => (number) 3\n"
                   "    }\n"
                   "    [gem] => T {\n"
                   "           [1] => (boolean) true\n"
                   "    }\n"
                   "    [gems] => (number) 5\n"
                   "    [name] => (string) \"Sp\\\"ee\\ndy\"\n"
                   "    [on] => (boolean) false\n"
                   "}\n");
}

TEST_F(LoggerTest, GlobalAndTagLevelsFilter) {
    LOGGER.log("Game", "first");
    LOGGER.debug("Game", "hidden");
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_NE(LOGGER.LASTLOG().find("first"), std::string::npos);

    LOGGER.setLogLevel(LogLevel::Error);
    // Promo's own level beats the stricter global one, so its dump is shown, while Ads follows the
    // global level and shows only the error.
    LOGGER.setLogLevel(LogLevel::Dump, "Promo");
    LOGGER.dump("Promo", "shown");
    LOGGER.log("Ads", "hidden");
    LOGGER.error("Ads", "shown too");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("DUMP : [Promo] shown"));
    EXPECT_TRUE(lines[2].starts_with("!ERR : [Ads] shown too"));

    // The tag is a std::string here and a literal above. C++ converts a literal to bool before
    // std::string, so both tag forms must stay distinct from the bool form below, which also
    // clears the levels set per tag.
    LOGGER.setLogLevel(LogLevel::Error, std::string("Game"));
    LOGGER.setLogLevel(LogLevel::Log, true);
    lines.clear();
    LOGGER.printLogLevels();
    EXPECT_EQ(lines, std::vector<std::string>{"Current LOG LEVELS:\n\tcategory: _global level: log"});
    EXPECT_NE(LOGGER.LASTLOG().find("shown too"), std::string::npos) << "the table print is no log line";
}

TEST_F(LoggerTest, DeviceLogIsNewestFirstBoundedAndOffInTheSimulator) {
    LOGGER.log("A", "one");
    LOGGER.log("A", "two");
    EXPECT_EQ(LOGGER.getLogString(), "LOG  : [A] two \nLOG  : [A] one \nBegin device log (not in simulator)");
    // The last value logged is kDeviceLogLines + 4, seen as 2004 below, so the limit is 2000 and
    // the oldest lines fall out.
    for (size_t i = 0; i < Logger::kDeviceLogLines + 5; ++i)
        LOGGER.log("A", i);
    std::string log = LOGGER.getLogString();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), long(Logger::kDeviceLogLines));
    EXPECT_TRUE(log.starts_with("LOG  : [A] 2004 \n"));

    // A table's lines count too.
    LOGGER.log("A", "table", nlohmann::json{{"a", 1}, {"b", 2}});
    log = LOGGER.getLogString();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), long(Logger::kDeviceLogLines));

    LOGGER.reset();
    LOGGER.setSimulator(true);
    LOGGER.log("A", "one");
    EXPECT_EQ(LOGGER.getLogString(), "Begin device log (not in simulator)");
    LOGGER.setSimulator(false);
}

// Only a whole folder named game or platform is cut, so mygame leaves the path as it is. Function
// names lose their return type, outer namespace and arguments.
TEST_F(LoggerTest, ShortPathsKeepThePartAfterTheSourceFolder) {
    EXPECT_EQ(displaySourcePath("/work/repo/game/Classes/UserData.cpp", true), "Classes/UserData.cpp");
    EXPECT_EQ(displaySourcePath("/work/repo/platform/fs/Files.cpp", true), "fs/Files.cpp");
    EXPECT_EQ(displaySourcePath("/home/me/mygame/x.cpp", true), "/home/me/mygame/x.cpp");
    EXPECT_EQ(displaySourcePath("/work/repo/game/Classes/UserData.cpp", false),
              "/work/repo/game/Classes/UserData.cpp");
    EXPECT_EQ(displayFunctionName("void game::UserData::load()"), "UserData::load");
    EXPECT_EQ(displayFunctionName("int {anonymous}::f(int)"), "f");
    EXPECT_EQ(displayFunctionName(""), "?");
}

TEST_F(LoggerTest, PlatformLinesArriveUnderTheirTag) {
    installPlatformLogSink();
    platform::logWarning("Files", "disk full");
    platform::logDebug("Files", "not at LOG");
    // Removed before the checks, because a failing ASSERT leaves the test at once and would keep
    // the sink installed.
    platform::setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "!WARN: [Files] disk full [platform]");
}

} // namespace game::test
