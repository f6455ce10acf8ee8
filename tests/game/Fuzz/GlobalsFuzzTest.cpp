// "--set NAME=JSON" assigns shared globals from the command line: any value either fits the global or
// is refused with the global left as it was.
#include "Classes/Globals.hpp"
#include "platform/Fuzz/Mutator.hpp"
#include "platform/core/Options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

namespace game {
namespace {

using nlohmann::json;

// What a global of each kind may take, decided here from the JSON value alone.
enum class Kind { Bool, Int32, Int64, Double, Text, BoolList, Unknown };

// The stored value a fitting `v` must leave in a global of `kind`; nothing when it does not fit.
std::optional<json> fitted(Kind kind, const json& v) {
    // A signed integer of `bits` + 1 bits holds [-2^bits, 2^bits).
    auto integer = [&](int bits) -> std::optional<json> {
        const std::int64_t hi = bits == 63 ? INT64_MAX : (std::int64_t{1} << bits) - 1, lo = -hi - 1;
        if (v.is_number_unsigned()) {
            if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) return std::nullopt;
            return v;
        }
        if (v.is_number_integer()) {
            if (v.get<std::int64_t>() < lo || v.get<std::int64_t>() > hi) return std::nullopt;
            return v;
        }
        // A fraction is cut towards zero, as assigning it to an integer does.
        if (v.is_number_float()) {
            const double cut = std::trunc(v.get<double>());
            if (cut >= -std::ldexp(1.0, bits) && cut < std::ldexp(1.0, bits))
                return json(static_cast<std::int64_t>(cut));
        }
        return std::nullopt;
    };
    switch (kind) {
    case Kind::Bool:
        return v.is_boolean() ? std::optional<json>(v) : std::nullopt;
    case Kind::Int32:
        return integer(31);
    case Kind::Int64:
        return integer(63);
    case Kind::Double:
        return v.is_number() ? std::optional<json>(v.get<double>()) : std::nullopt;
    case Kind::Text:
        return v.is_string() ? std::optional<json>(v) : std::nullopt;
    case Kind::BoolList:
        if (!v.is_array()) return std::nullopt;
        for (const auto& e : v)
            if (!e.is_boolean()) return std::nullopt;
        return v;
    case Kind::Unknown:
        break;
    }
    return std::nullopt;
}

// A value that fits without doubt: one the global must take.
bool plainlyFits(Kind kind, const json& v) {
    if (kind == Kind::Int32 || kind == Kind::Int64)
        return v.is_number_integer() && fitted(kind, v).has_value();
    return kind != Kind::Unknown && kind != Kind::Double && fitted(kind, v).has_value();
}

TEST(GlobalsFuzz, SetValuesFitTheGlobalOrAreRefused) {
    resetGlobals();
    struct Global {
        const char* name;
        Kind kind;
        std::function<json()> read;
    };
    const std::vector<Global> globals = {
        {"Market", Kind::Text, [] { return json(Market); }},
        {"rateApp", Kind::Bool, [] { return json(rateApp); }},
        {"numberOfLaunches", Kind::Int32, [] { return json(numberOfLaunches); }},
        {"sessions", Kind::Int32, [] { return json(sessions); }},
        {"carIndex", Kind::Int32, [] { return json(carIndex); }},
        {"driverIndex", Kind::Int32, [] { return json(driverIndex); }},
        {"gems", Kind::Int32, [] { return json(gems); }},
        {"maxLevel", Kind::Int32, [] { return json(maxLevel); }},
        {"usernameV2", Kind::Text, [] { return json(usernameV2); }},
        {"db_idV2", Kind::Int64, [] { return json(db_idV2); }},
        {"unlockedVehicles", Kind::BoolList, [] { return json(unlockedVehicles); }},
        {"cumulativeSecondsPlayed", Kind::Int64, [] { return json(cumulativeSecondsPlayed); }},
        {"scrollPositionX", Kind::Double, [] { return json(scrollPositionX); }},
        {"reduceSize", Kind::Bool, [] { return json(reduceSize); }},
        {"noSuchGlobal", Kind::Unknown, [] { return json(); }},
    };
    const std::vector<std::string> seeds = {"3",     "-7",        "[true, false]", "\"x\"", "1.5",
                                            "12.0",  "1e20",      "2147483648",    "[]",    "null",
                                            "false", "[1, true]", "{\"a\": 1}"};
    std::mt19937_64 rng(161);
    int stored = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const Global& g = globals[rng() % globals.size()];
        const std::string text = fuzz::mutateText(seeds, 161, round);
        auto parsed = platform::parseOptions({"--set", std::string(g.name) + "=" + text});
        if (!parsed.ok()) continue;
        for (const auto& [n, value] : parsed.options.sets) {
            const auto j = json::parse(value, nullptr, false);
            if (j.is_discarded()) continue;
            SCOPED_TRACE("round " + std::to_string(round) + ": " + n + " = " + j.dump());
            ASSERT_EQ(n, g.name);
            const json before = g.read();
            bool ok = false;
            ASSERT_NO_THROW(ok = setGlobal(n, j));
            const std::optional<json> fit = fitted(g.kind, j);
            if (ok) {
                ++stored;
                ASSERT_TRUE(fit.has_value()) << "a value that does not fit was stored: " << g.read().dump();
                EXPECT_EQ(g.read(), *fit) << "stored, but read back otherwise";
            } else {
                ++refused;
                EXPECT_EQ(g.read(), before) << "refused, but the global changed";
                EXPECT_FALSE(plainlyFits(g.kind, j)) << "a value of the global's own type was refused";
            }
        }
    }
    // The run means something only when both outcomes happen often.
    EXPECT_GT(stored, 100);
    EXPECT_GT(refused, 100);
    resetGlobals();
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
