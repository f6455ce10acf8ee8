#pragma once

namespace game::PromoLoader {

/// Starts fetching the promo configuration. A do-nothing stand-in until the promo layer lands.
inline void init() {}

} // namespace game::PromoLoader
