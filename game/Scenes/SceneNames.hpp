#pragma once
// The names the scene manager knows the screens and overlays by: what one screen hands the next, the
// level catalogue's next screen and the start option's values.

namespace game::scenes {

inline constexpr const char* kMenuScene = "Scenes.MenuScene";
inline constexpr const char* kLevelScene = "Scenes.LevelScene";
inline constexpr const char* kCarSelectScene = "Scenes.CarSelectScene";
inline constexpr const char* kGameScene = "Scenes.GameScene";
inline constexpr const char* kMenuOverlay = "Scenes.MenuOverlay";
inline constexpr const char* kReloadScene = "Scenes.ReloadScene";
inline constexpr const char* kLevelCompletedScene = "Scenes.LevelCompletedScene";
inline constexpr const char* kSettingScene = "Scenes.settingScene";
inline constexpr const char* kMoreGamesScene = "Scenes.MoreGamesScene";
inline constexpr const char* kLeaderboardsScene = "Scenes.LeaderboardsScene";
inline constexpr const char* kParentLock = "Widgets.ParentLock";
inline constexpr const char* kDeveloperCodeWindow = "Widgets.DeveloperCodeWindow";

// Keys of the params one screen hands the next.
inline constexpr const char* kParamAppID = "appID";         ///< the pack's id
inline constexpr const char* kParamIsBundled = "isBundled"; ///< the pack ships with the game
inline constexpr const char* kParamFromMenu = "fromMenu";   ///< the level screen came from the main menu
inline constexpr const char* kParamOpenLevel = "openLevel"; ///< the level whose leaderboard opens
inline constexpr const char* kParamAutodrive = "autodrive"; ///< the race drives itself

} // namespace game::scenes
