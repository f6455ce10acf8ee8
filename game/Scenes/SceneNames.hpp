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

} // namespace game::scenes
