/*
 * Checks how launch settings become data: command-line words into options, options into a device
 * profile, and script text into commands sorted by frame. The parsers report trouble in what they
 * return, so the tests read an error string or a warnings list and expect no exception. A bad
 * command line fails as a whole, while a bad script line is dropped and the rest is kept. The last
 * test pins the built-in profiles that the device options start from and the Device object that
 * carries one.
 */
#include "platform/core/Options.hpp"
#include "platform/core/Device.hpp"

#include <gtest/gtest.h>

using namespace platform;

TEST(Options, AFullCommandLineIsRead) {
    // Values come both as the next word and after an equals sign, as in --screenshot-at=120, so
    // both forms go through one parse.
    auto r = parseOptions({"--headless",
                           "--frames",
                           "300",
                           "--screenshot",
                           "out.png",
                           "--screenshot-at=120",
                           "--device",
                           "iphone",
                           "--locale",
                           "de_DE",
                           "--screen",
                           "1334x750",
                           "--market",
                           "none",
                           "--platform",
                           "ios",
                           "--simulator",
                           "--data-dir",
                           "/tmp/d",
                           "--scene",
                           "Scenes.GameScene",
                           "--params",
                           R"({"levelId": 3})",
                           "--set",
                           "levelId=3",
                           "--set",
                           R"(name="x=y")",
                           "--input",
                           "run.txt",
                           "--server",
                           "http://127.0.0.1:8080",
                           "--open-urls",
                           "--seed",
                           "42"});
    ASSERT_TRUE(r.ok()) << r.error;
    const Options& o = r.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 300u);
    EXPECT_EQ(o.screenshotPath, "out.png");
    EXPECT_EQ(o.screenshotAt, 120u);
    EXPECT_EQ(o.scene, "Scenes.GameScene");
    EXPECT_EQ(o.paramsJson, R"({"levelId": 3})");
    ASSERT_EQ(o.sets.size(), 2u);
    // The value is kept as JSON text and not converted, so 3 stays the string "3".
    EXPECT_EQ(o.sets[0], (std::pair<std::string, std::string>{"levelId", "3"}));
    // The split is at the first equals sign: name="x=y" gives name and "x=y", with the JSON quotes
    // still on.
    EXPECT_EQ(o.sets[1], (std::pair<std::string, std::string>{"name", "\"x=y\""}));
    EXPECT_EQ(o.inputPath, "run.txt");
    EXPECT_EQ(o.serverUrl, "http://127.0.0.1:8080");
    EXPECT_TRUE(o.openUrls);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.dataDir, "/tmp/d");
    // The profile starts from the named device and the other options override it. The version
    // 16.1.2 comes from iphone, while the locale, store, screen size and environment come from
    // their own options.
    auto p = o.deviceProfile();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->platform, "ios");
    EXPECT_EQ(p->platformVersion, "16.1.2");
    EXPECT_EQ(p->locale, "de_DE");
    EXPECT_EQ(p->targetStore, "none");
    EXPECT_EQ(p->pixelWidth, 1334);
    EXPECT_EQ(p->pixelHeight, 750);
    EXPECT_EQ(p->environment, "simulator");
    EXPECT_FALSE(parseOptions({}).options.headless);
    EXPECT_TRUE(parseOptions({"--help"}).options.help);
}

TEST(Options, BadCommandLinesGiveAClearError) {
    struct Case {
        std::vector<std::string> args;
        // A fragment of the expected message, so the rest of the wording can change freely.
        const char* mentions;
    };
    // The rows cover unknown words, absent values, values out of range or badly formed, and
    // options that depend on another. A word starting with a dash can still be taken as a value:
    // "--screenshot-at -1" must complain about the number. "--screenshot-at 5" is well formed and
    // fails just because no --screenshot goes with it.
    std::vector<Case> cases = {
        {{"--fast"}, "unknown option '--fast'"},
        {{"level3"}, "unknown option 'level3'"},
        {{"--frames"}, "needs a value"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "12x"}, "--frames"},
        {{"--screenshot-at", "-1"}, "--screenshot-at"},
        {{"--device", "toaster"}, "unknown device 'toaster'"},
        {{"--screen", "1280"}, "WIDTHxHEIGHT"},
        {{"--screen", "0x720"}, "WIDTHxHEIGHT"},
        {{"--market", "steam"}, "--market"},
        {{"--platform", "windows"}, "--platform"},
        {{"--locale", "en US"}, "--locale"},
        {{"--params", "[1]"}, "JSON object"},
        {{"--params", "{"}, "JSON object"},
        {{"--set", "levelId"}, "NAME=JSON"},
        {{"--set", "1x=2"}, "not a variable name"},
        {{"--set", "x={"}, "not JSON"},
        {{"--server", "ftp://host"}, "http://"},
        {{"--headless=yes"}, "takes no value"},
        {{"--screenshot-at", "5"}, "needs --screenshot"},
        {{"--seed", "-3"}, "--seed"},
        {{"--seed", "soon"}, "--seed"},
    };
    for (auto& c : cases) {
        auto r = parseOptions(c.args);
        // The first word labels a failure, so a row needs at least one argument.
        EXPECT_FALSE(r.ok()) << c.args[0];
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args[0] << ": " << r.error;
    }
    // An option added to the parser should be added to this list too, or its absence from the
    // usage text goes unnoticed.
    std::string usage = usageText();
    for (const char* opt :
         {"--headless", "--frames",      "--screenshot", "--screenshot-at", "--device",    "--locale",
          "--screen",   "--market",      "--platform",   "--simulator",     "--data-dir",  "--scene",
          "--params",   "--set",         "--input",      "--server",        "--open-urls", "--seed",
          "--help",     "android-phone", "ipad-ios9"})
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
}

TEST(InputScript, GoodLinesAreReadInFrameOrderAndBrokenOnesAreWarnings) {
    auto s = parseInputScript("# warm-up\n"
                              "30 up 100.5 200 1   # lift the second finger\n"
                              "\n"
                              "10 down 100.5 200\n"
                              "20 key back\n"
                              "20 suspend\n"
                              "25 resume\n"
                              "40 alert 2\n"
                              "x down 1 2\n"
                              "12\n"
                              "13 down 1\n"
                              "14 move a b\n"
                              "15 up 1 2 -1\n"
                              "16 up 1 2 3 4\n"
                              "17 key\n"
                              "18 suspend now\n"
                              "19 down nan 2\n");
    std::vector<std::pair<std::uint64_t, std::string>> got;
    for (auto& c : s.commands)
        got.emplace_back(c.frame, c.verb);
    // Frame 30 is written first and comes out fifth. The two commands of frame 20 keep their
    // written order, key before suspend, so the sort has to be stable.
    EXPECT_EQ(got,
              (std::vector<std::pair<std::uint64_t, std::string>>{
                  {10, "down"}, {20, "key"}, {20, "suspend"}, {25, "resume"}, {30, "up"}, {40, "alert"}}));
    EXPECT_EQ(s.commands[0].args, (std::vector<std::string>{"100.5", "200"}));
    // The trailing comment on the script line is not part of the arguments.
    EXPECT_EQ(s.commands[4].args, (std::vector<std::string>{"100.5", "200", "1"}));
    // The line number is the one in the source text, counted from 1, and survives the sorting.
    EXPECT_EQ(s.commands[4].line, 2);
    ASSERT_EQ(s.warnings.size(), 9u);
    EXPECT_NE(s.warnings[0].find("line 9"), std::string::npos) << s.warnings[0];
    // A file that cannot be read gives an empty script and one warning, like a bad line does.
    auto missing = loadInputScript("/nonexistent/run.txt");
    EXPECT_TRUE(missing.commands.empty());
    EXPECT_EQ(missing.warnings.size(), 1u);
}

TEST(Device, BuiltInProfiles) {
    struct Case {
        const char* name;
        const char* platform;
        // Null means the version is not checked for that device.
        const char* version;
        const char* store;
    };
    std::vector<Case> cases = {
        {"android-phone", "android", nullptr, "google"},
        {"android-tablet", "android", nullptr, "google"},
        {"amazon-tablet", "android", nullptr, "amazon"},
        {"samsung-phone", "android", nullptr, "samsung"},
        {"iphone", "ios", "16.1.2", "apple"},
        {"ipad-ios9", "ios", "9.3.5", "apple"},
        {"linux", "linux", nullptr, "none"},
    };
    // Equal sizes make the table complete: a new built-in profile fails here until it has a row.
    EXPECT_EQ(builtinDeviceProfileNames().size(), cases.size());
    for (auto& c : cases) {
        auto p = builtinDeviceProfile(c.name);
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ(p->platform, c.platform) << c.name;
        EXPECT_EQ(p->targetStore, c.store) << c.name;
        // Comparing a std::string with a null pointer is undefined, so the check must come first.
        if (c.version) {
            EXPECT_EQ(p->platformVersion, c.version) << c.name;
        }
        EXPECT_GT(p->pixelWidth, p->pixelHeight) << c.name << " is landscape";
        EXPECT_EQ(p->locale, "en_US") << c.name;
        EXPECT_FALSE(p->userAgent.empty()) << c.name;
        // The physical height is set for Android profiles and stays at zero or below for others.
        EXPECT_EQ(p->androidDisplayHeightInches > 0, p->platform == "android") << c.name;
    }
    EXPECT_FALSE(builtinDeviceProfile("toaster"));

    Device d;
    // A new Device starts as the Android phone, without any setProfile call.
    EXPECT_EQ(d.profile().name, "android-phone");
    EXPECT_EQ(d.profile().pixelWidth, 2400);
    EXPECT_EQ(d.profile().pixelHeight, 1080);
    d.setBuildInfo("3.0", "org.example.app");
    EXPECT_EQ(d.installedPackageName(), "org.example.app");
    // The app list belongs to the profile and is changed in place through the returned reference.
    d.profile().installedApps = {"org.example.other"};
    EXPECT_TRUE(d.isAppInstalled("org.example.other"));
    EXPECT_FALSE(d.isAppInstalled("org.example.none"));
    d.setProfile(*builtinDeviceProfile("iphone"));
    EXPECT_EQ(d.installedPackageName(), "") << "only Android reports an installed package";
    EXPECT_EQ(d.appVersion(), "3.0") << "the build info outlives a profile change";
    // The language is the part of the locale before the underscore: en_US gives en.
    EXPECT_EQ(d.language(), "en");
}
