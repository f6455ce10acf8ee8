#pragma once
// The names the ad manager, its adapters, its configuration and the screens share: the kinds of ad,
// the configuration's entries and the networks.

namespace game::ads {

// Kinds of ad, as the screens ask for them and the adapters load them.
inline constexpr const char* kInterstitial = "interstitial";
inline constexpr const char* kRewardedVideo = "rewardedVideo";
inline constexpr const char* kPanelView = "panelView";

// Entries of the ad configuration that are not named after a kind of ad.
inline constexpr const char* kRewardedEntry = "rewarded";     ///< the rewarded videos' entry
inline constexpr const char* kLevelSceneEntry = "levelScene"; ///< the level screen's house ad
inline constexpr const char* kMenuSceneEntry = "menuScene";   ///< the main menu's house ad

// The networks.
inline constexpr const char* kHouse = "house";
inline constexpr const char* kAdMob = "admob";
inline constexpr const char* kKidoz = "kidoz";

} // namespace game::ads
