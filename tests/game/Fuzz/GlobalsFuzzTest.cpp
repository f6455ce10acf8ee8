// "--set NAME=JSON" assigns shared globals from the command line: any value either fits the global or
// is refused with the global left as it was.
#include "Classes/Globals.hpp"
#include "platform/Fuzz/Mutator.hpp"
#include "platform/core/Options.hpp"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(GlobalsFuzz, SetValuesFitTheGlobalOrAreRefused) {
    resetGlobals();
    const std::vector<std::string> names = {"Market",
                                            "rateApp",
                                            "numberOfLaunches",
                                            "sessions",
                                            "carIndex",
                                            "driverIndex",
                                            "gems",
                                            "maxLevel",
                                            "usernameV2",
                                            "db_idV2",
                                            "unlockedVehicles",
                                            "cumulativeSecondsPlayed",
                                            "scrollPositionX",
                                            "reduceSize",
                                            "noSuchGlobal"};
    std::mt19937_64 rng(161);
    for (int round = 0; round < 3000; ++round) {
        const std::string& name = names[rng() % names.size()];
        const std::string text = fuzz::mutateText({"3", "[true, false]", "\"x\"", "1.5"}, 161, round);
        auto parsed = platform::parseOptions({"--set", name + "=" + text});
        if (!parsed.ok()) continue;
        for (const auto& [n, value] : parsed.options.sets) {
            const auto j = nlohmann::json::parse(value, nullptr, false);
            if (j.is_discarded()) continue;
            ASSERT_NO_THROW((void)setGlobal(n, j)) << "round " << round;
        }
    }
}

// Found by the run above: a number beyond the integer's range was converted anyway (undefined).
TEST(GlobalsFuzz, NumbersBeyondAnIntegerGlobalAreRefused) {
    resetGlobals();
    gems = 5;
    db_idV2 = 7;
    for (nlohmann::json v : {nlohmann::json(1e20), nlohmann::json(-1e20), nlohmann::json(2147483648.0),
                             nlohmann::json(std::int64_t{2147483648}), nlohmann::json(std::uint64_t{1} << 63),
                             nlohmann::json(9.3e18)}) {
        EXPECT_FALSE(setGlobal("gems", v)) << v.dump();
        EXPECT_EQ(gems, 5);
    }
    EXPECT_FALSE(setGlobal("db_idV2", std::uint64_t{1} << 63));
    EXPECT_FALSE(setGlobal("db_idV2", 9.3e18));
    EXPECT_EQ(db_idV2, 7);
    EXPECT_TRUE(setGlobal("gems", 2147483647));
    EXPECT_EQ(gems, 2147483647);
    EXPECT_TRUE(setGlobal("gems", -2147483648.0));
    EXPECT_EQ(gems, -2147483647 - 1);
    EXPECT_TRUE(setGlobal("db_idV2", std::int64_t{9223372036854775807}));
    EXPECT_TRUE(setGlobal("gems", 12.0));
    EXPECT_EQ(gems, 12);
    resetGlobals();
}

} // namespace
} // namespace game
