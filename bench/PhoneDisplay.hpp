#pragma once
// The headless screen the drawing and loading benchmarks measure on: a phone of 1138 x 640 pixels,
// whose content area (569 x 320) picks the game's @2x pictures, as such a phone does.
#include "platform/display/Display.hpp"

inline constexpr int kPhonePixelWidth = 1138, kPhonePixelHeight = 640;

/// Opens that screen; false when SDL cannot.
inline bool openPhoneDisplay() {
    platform::DisplayConfig c;
    c.headless = true;
    c.pixelWidth = kPhonePixelWidth;
    c.pixelHeight = kPhonePixelHeight;
    c.contentHeight = 320;
    c.contentWidth = 569; // 320 x 1138 / 640, rounded up
    return platform::display().init(c);
}
