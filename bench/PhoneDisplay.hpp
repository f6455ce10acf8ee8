#pragma once
// The screen the drawing and loading benchmarks measure on: a phone of 1138 x 640 pixels, whose content
// area (569 x 320) picks the game's @2x pictures, as such a phone does.
#include "platform/display/Display.hpp"

#include <SDL.h>

inline constexpr int kPhonePixelWidth = 1138, kPhonePixelHeight = 640;

inline platform::DisplayConfig phoneDisplayConfig(bool headless) {
    platform::DisplayConfig c;
    c.headless = headless;
    c.pixelWidth = kPhonePixelWidth;
    c.pixelHeight = kPhonePixelHeight;
    c.contentHeight = 320;
    c.contentWidth = 569; // 320 x 1138 / 640, rounded up
    return c;
}

/// Opens that screen headless (the software renderer); false when SDL cannot.
inline bool openPhoneDisplay() {
    return platform::display().init(phoneDisplayConfig(true));
}

/// Opens that screen as a window of exactly its pixel size, on whatever renderer SDL picks (GL where a
/// context can be made); false when SDL cannot, or the window does not take that size.
inline bool openPhoneWindow() {
    auto& d = platform::display();
    if (!d.init(phoneDisplayConfig(false))) return false;
    d.setWindowSize(kPhonePixelWidth, kPhonePixelHeight);
    for (int i = 0; i < 50 && (d.pixelWidth() != kPhonePixelWidth || d.pixelHeight() != kPhonePixelHeight);
         ++i) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    return d.pixelWidth() == kPhonePixelWidth && d.pixelHeight() == kPhonePixelHeight;
}
