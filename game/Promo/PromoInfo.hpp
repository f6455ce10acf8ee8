#pragma once

namespace game::PromoInfo {

/// Loads the promo configuration holder at start-up. A do-nothing stand-in until the promo layer lands.
inline void load() {}

} // namespace game::PromoInfo
