#pragma once
// The stores a build can be made for: the values of `Market`, which the screens, the ads and the
// rating prompt choose their links and rules by.
#include <string_view>

namespace game::markets {

inline constexpr std::string_view kGoogle = "google";
inline constexpr std::string_view kAmazon = "amazon";
inline constexpr std::string_view kSamsung = "samsung";
inline constexpr std::string_view kApple = "apple";

} // namespace game::markets
