/*
 * Keeps the three rotation numbers across runs by copying them between the globals and a small
 * JSON file. `init` sets defaults first, so an absent or unreadable file leaves usable values.
 * `PromoInfo::selectNextPromoGame` calls `save` after it has moved the position.
 */
#include "Promo/PromoData.hpp"

#include "Classes/Globals.hpp"
#include "Promo/PromoConfig.hpp"
#include "platform/fs/Files.hpp"

#include <nlohmann/json.hpp>

namespace game::PromoData {

using nlohmann::json;

namespace {

std::optional<platform::fs::Path> file() {
    return platform::fs::pathFor(kFileName, platform::fs::BaseDir::Documents);
}

// A number, or a day written as text ("07") once a fetch completed.
int readNumber(const json& o, const char* key, int absent) {
    auto v = o.find(key);
    if (v == o.end()) return absent;
    // Going through double accepts any JSON number and cuts the fraction: 3.7 gives 3.
    if (v->is_number()) return static_cast<int>(v->get<double>());
    if (v->is_string()) {
        try {
            // "07" gives 7; text without leading digits or beyond the int range throws and ends as
            // `absent`.
            return std::stoi(v->get<std::string>());
        } catch (const std::exception&) {
        }
    }
    return absent;
}

} // namespace

void init() {
    promoLastGame = 0;
    promoLastLaunch = 1;
    promoFrequency = 1;
    load();
}

void load() {
    auto path = file();
    if (!path) return;
    auto text = platform::fs::readFile(*path);
    // A first start's file is written by the rotation's save right after: one durable write, not two.
    if (!text) return;
    // With exceptions turned off, bad text gives a discarded value.
    json data = json::parse(*text, nullptr, false);
    if (data.is_discarded() || !data.is_object()) {
        LOGGER.error("Promo", std::string("Error parsing JSON: ") + kFileName);
        return;
    }
    promoLastGame = readNumber(data, "promoLastGame", 0);
    promoLastLaunch = readNumber(data, "promoLastLaunch", 1);
    promoFrequency = readNumber(data, "promoFrequency", 1);
}

void save() {
    auto path = file();
    if (!path) return;
    json data = {{"promoLastGame", promoLastGame},
                 {"promoLastLaunch", promoLastLaunch},
                 {"promoFrequency", promoFrequency}};
    platform::fs::writeFileAtomic(*path, data.dump());
}

} // namespace game::PromoData
