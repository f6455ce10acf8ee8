#pragma once
// Deterministic mutations of outside input for the robustness tests: byte-level damage (flips,
// truncations, inserted hostile tokens) and JSON-aware damage (values swapped for other types, huge
// numbers, hostile paths, long texts, deep nesting). Fixed seeds keep every failure reproducible: a
// failing case prints its seed and round, and `mutateText(seed, round)` rebuilds it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace fuzz {

using json = nlohmann::json;

/// Texts that break parsers and the code behind them, spliced in whole.
inline const std::vector<std::string>& hostileTokens() {
    static const std::vector<std::string> tokens = {"1e308",
                                                    "-1e308",
                                                    "1e400",
                                                    "-1e400",
                                                    "NaN",
                                                    "Infinity",
                                                    "-0",
                                                    "4294967296",
                                                    "4294967295",
                                                    "-2147483649",
                                                    "9223372036854775808",
                                                    "18446744073709551616",
                                                    "-9223372036854775809",
                                                    "0.0000001e-320",
                                                    "null",
                                                    "true",
                                                    "[]",
                                                    "{}",
                                                    "\"\"",
                                                    "\"../../../../etc/passwd\"",
                                                    "\"/etc/passwd\"",
                                                    "\"..\"",
                                                    "\"C:\\\\x\"",
                                                    std::string(1, '\0'),
                                                    "\xff\xfe",
                                                    "\xc3",
                                                    "\xed\xa0\x80",
                                                    "\"\\ud800\"",
                                                    "\"\\u0000\"",
                                                    std::string(5000, '['),
                                                    std::string(5000, '{'),
                                                    "\"" + std::string(70000, 'a') + "\"",
                                                    "<",
                                                    "]]>",
                                                    "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>",
                                                    "&a;",
                                                    "&#0;",
                                                    "\n",
                                                    ",",
                                                    ":",
                                                    "\"",
                                                    "#",
                                                    "%s%n"};
    return tokens;
}

/// JSON values that replace a node: other types, edge numbers, hostile texts, deep nesting.
/// Stands for a number beyond double range in a mutated document; `mutateText` writes it as "1e400",
/// which the JSON reader must refuse as a whole (a document in memory cannot carry one through `dump`).
inline constexpr const char* kOverflowMark = "\x01overflow\x01";

inline json hostileValue(std::mt19937_64& rng) {
    switch (rng() % 24) {
    case 22:
    case 23:
        return kOverflowMark;
    case 0:
        return nullptr;
    case 1:
        return true;
    case 2:
        return false;
    case 3:
        return 0;
    case 4:
        return -1;
    case 5:
        return 1e308;
    case 6:
        return -1e308;
    case 7:
        return std::numeric_limits<double>::infinity();
    case 8:
        return -std::numeric_limits<double>::infinity();
    case 9:
        return std::uint64_t{18446744073709551615u};
    case 10:
        return std::int64_t{-9223372036854775807 - 1};
    case 11:
        return 4294967296.0;
    case 12:
        return 2147483648.0;
    case 13:
        return 0.5;
    case 14:
        return "";
    case 15:
        return "../../../../etc/passwd";
    case 16:
        return "/etc/passwd";
    case 17:
        return std::string(70000, 'x');
    case 18:
        return json::array();
    case 19:
        return json::object();
    case 20: {
        json deep = json::array();
        for (int i = 0; i < 64; ++i)
            deep = json::array({std::move(deep)});
        return deep;
    }
    default:
        return json::array({1, "a", nullptr, json::object()});
    }
}

/// Every node of a document, as JSON pointers, the root first.
inline void collectPointers(const json& j, const json::json_pointer& at,
                            std::vector<json::json_pointer>& out) {
    out.push_back(at);
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it)
            collectPointers(it.value(), at / it.key(), out);
    else if (j.is_array())
        for (std::size_t i = 0; i < j.size(); ++i)
            collectPointers(j[i], at / i, out);
}

/// One to three structural changes to a copy of `doc`.
inline json mutateJson(json doc, std::mt19937_64& rng) {
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int c = 0; c < changes; ++c) {
        std::vector<json::json_pointer> nodes;
        collectPointers(doc, json::json_pointer(), nodes);
        const auto& at = nodes[rng() % nodes.size()];
        json& node = doc[at];
        switch (rng() % 6) {
        case 0:
        case 1:
            node = hostileValue(rng);
            break;
        case 2: // drop a member or element
            if (node.is_object() && !node.empty()) {
                auto it = node.begin();
                std::advance(it, static_cast<long>(rng() % node.size()));
                node.erase(it);
            } else if (node.is_array() && !node.empty()) {
                node.erase(rng() % node.size());
            } else {
                node = hostileValue(rng);
            }
            break;
        case 3: // repeat an element many times
            if (node.is_array() && !node.empty()) {
                json copy = node[rng() % node.size()];
                for (int i = 0; i < 50; ++i)
                    node.push_back(copy);
            } else {
                node = json::array({node, node});
            }
            break;
        case 4: // a number nudged to its type's edges
            if (node.is_number())
                node = (rng() % 2) ? json(-node.get<double>()) : json(node.get<double>() * 1e300);
            else if (node.is_string())
                node = node.get<std::string>() + "/../../..";
            else
                node = hostileValue(rng);
            break;
        default: // a wrong key in an object
            if (node.is_object())
                node[rng() % 2 ? std::string("") : std::string(300, 'k')] = hostileValue(rng);
            else
                node = json::object({{"value", node}});
        }
    }
    return doc;
}

/// One to four byte-level changes to a copy of `text`.
inline std::string mutateBytes(std::string text, std::mt19937_64& rng) {
    const int changes = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < changes; ++c) {
        const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 6) {
        case 0:
            if (!text.empty()) text[at % text.size()] ^= static_cast<char>(1u << (rng() % 8));
            break;
        case 1:
            text.resize(at);
            break;
        case 2:
            text.insert(at, hostileTokens()[rng() % hostileTokens().size()]);
            break;
        case 3:
            text.erase(at, 1 + rng() % 64);
            break;
        case 4:
            if (!text.empty()) text[at % text.size()] = static_cast<char>(rng() % 256);
            break;
        default: {
            const std::size_t len = std::min<std::size_t>(text.size() - std::min(at, text.size()), 64);
            text.insert(at, text.substr(at, len));
        }
        }
    }
    return text;
}

/// Case `round` of a run over `seeds`: JSON-aware damage on odd rounds when the seed parses, byte
/// damage otherwise; the same (rngSeed, round) gives the same text every time.
inline std::string mutateText(const std::vector<std::string>& seeds, std::uint64_t rngSeed, int round) {
    std::mt19937_64 rng(rngSeed * 1000003u + static_cast<std::uint64_t>(round));
    const std::string& seed = seeds[rng() % seeds.size()];
    if (round % 2 == 1) {
        json doc = json::parse(seed, nullptr, false);
        if (!doc.is_discarded()) {
            std::string text = mutateJson(std::move(doc), rng).dump();
            const std::string mark = json(kOverflowMark).dump();
            for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
                text.replace(at, mark.size(), rng() % 2 ? "1e400" : "-1e400");
            return text;
        }
    }
    return mutateBytes(seed, rng);
}

} // namespace fuzz
