#pragma once
#include "platform/display/DisplayObject.hpp"

#include <memory>
#include <string>

struct SDL_Window;

namespace platform {

struct DisplayConfig {
    bool headless = false; ///< no window: an off-screen software target
    int pixelWidth = 2400; ///< the screen in pixels, landscape
    int pixelHeight = 1080;
    double contentWidth = 569; ///< the content area the game lays out in
    double contentHeight = 320;
    std::string title = "Brummo";
};

/// The screen: the window (or off-screen target), the content area stretched to it, and the stage, the
/// root group of the display tree that every scene and overlay is drawn from.
class Display {
  public:
    /// Opens the window or the headless target. False (with a log line) when SDL cannot.
    bool init(const DisplayConfig& config);
    void shutdown();
    bool ready() const;

    double contentWidth() const;
    double contentHeight() const;
    int pixelWidth() const;
    int pixelHeight() const;
    /// Screen pixels per content unit; decides the "@2x" (from 1.5) and "@4x" (from 3) picture variants.
    double contentScale() const;

    struct Insets {
        double top = 0, left = 0, bottom = 0, right = 0;
    };
    /// Safe-area insets in content units (zero on the desktop unless a device profile sets them).
    Insets safeAreaInsets() const;
    void setSafeAreaInsets(const Insets& insets);

    /// The root of the display tree.
    Group& stage();
    /// Draws the stage into the back buffer and presents it.
    void render();
    /// Draws the stage and writes it to a PNG file; false on failure.
    bool saveScreenshot(const std::string& path);
    /// Window pixels to content units.
    void screenToContent(double px, double py, double& cx, double& cy) const;

    SDL_Window* window() const;

    Display();
    ~Display();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The process display.
Display& display();

} // namespace platform
