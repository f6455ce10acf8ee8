#pragma once
// The screen configuration the platform reads before the game's start-up runs.
#include <string_view>

namespace game::config {

struct ContentArea {
    double width = 0;
    double height = 0;
};

/// The landscape content area of a screen of these pixels: 320 units on the short side for screens
/// longer than 3:2, 480 on the long side for shorter ones (16:9 gives 569 x 320, 4:3 480 x 360).
ContentArea contentAreaFor(int pixelWidth, int pixelHeight);

inline constexpr int kFramesPerSecond = 60;
/// Screen pixels per content unit from which the "@2x" and "@4x" picture variants are used.
inline constexpr double kImageSuffix2x = 1.5;
inline constexpr double kImageSuffix4x = 3;

inline constexpr std::string_view kAppName = "Brummo";
inline constexpr std::string_view kAppVersion = "3.0";
inline constexpr std::string_view kPackageId = "se.quorvel.brummo";

} // namespace game::config
