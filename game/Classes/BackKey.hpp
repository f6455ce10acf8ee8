#pragma once
// The names the platform gives the back key: Android's back button, and the key a desktop or a
// simulator sends for it.
#include <string_view>

namespace game {

inline constexpr std::string_view kBackKey = "back";
inline constexpr std::string_view kDeleteBackKey = "deleteBack";

/// True for either name of the back key.
constexpr bool isBackKeyName(std::string_view keyName) {
    return keyName == kBackKey || keyName == kDeleteBackKey;
}

} // namespace game
