/*
 * Names the folders, files and fonts of the packaged resources as compile-time strings. Folder
 * constants end in "/" so that a file name can follow directly, but each is a plain character
 * pointer: make one side a std::string first, since adding two pointers doesn't compile. Full file
 * paths repeat their folder's text, so moving a folder means changing both.
 */
#pragma once
// Where the game looks for its packaged resources, relative to the resource directory.

namespace game::paths {

inline constexpr const char* kBackgrounds = "Resource/Images/Backgrounds/";
inline constexpr const char* kButtons = "Resource/Images/Buttons/";
inline constexpr const char* kGameImages = "Resource/Images/Game/";
inline constexpr const char* kTiles = "Resource/Images/Tiles/";
inline constexpr const char* kThemes = "Resource/Images/Tiles/Themes/";
inline constexpr const char* kSounds = "Resource/Sounds/";
// The font constants are bare names with no folder in front, unlike the other constants here.
inline constexpr const char* kDisplayFont = "DoodleRound.ttf";
inline constexpr const char* kDisplayFontFace = "DoodleRound"; ///< the same face by its name
inline constexpr const char* kMonoFont = "RobotoMono-Regular";
inline constexpr const char* kPackCatalogue = "Dynamic_Content/Resource/Config/content.json";
inline constexpr const char* kPackIcons = "Dynamic_Content/Resource/Icons_Menu/";
inline constexpr const char* kPromoConfig = "Promo/Bundle/promoConfig.json";
inline constexpr const char* kPromoImages = "Promo/Bundle/Images/";

// The intro.
inline constexpr const char* kLogo = "Resource/Images/Backgrounds/Logo_color_medium.png";
inline constexpr const char* kIntroCard = "Resource/Images/Backgrounds/enviro.jpg";
inline constexpr const char* kSplashSound = "Resource/Sounds/splash"; ///< followed by 1 or 2 and ".mp3"

// Shared sounds and pictures.
inline constexpr const char* kNavigationSound = "Resource/Sounds/navigation.mp3";
inline constexpr const char* kNavigationBlockedSound = "Resource/Sounds/navigationBlocked.mp3";
inline constexpr const char* kGemIcon = "Resource/Images/Tiles/gemBlueStroked.png";
inline constexpr const char* kMulticoin5Sound = "Resource/Sounds/multicoin5.mp3";
inline constexpr const char* kMulticoin10Sound = "Resource/Sounds/multicoin10.mp3";

} // namespace game::paths
