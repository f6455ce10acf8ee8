#pragma once
#include <nlohmann/json.hpp>

namespace game::PromoInfo {

/// Loads the promo configuration holder at start-up. A do-nothing stand-in until the promo layer lands.
inline void load() {}
/// The whole configuration ({} before one is loaded).
inline const nlohmann::json& getInfo() {
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

} // namespace game::PromoInfo
