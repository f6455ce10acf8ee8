#pragma once
#include "platform/display/DisplayObject.hpp"

#include <cstdint>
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
    /// Headless only: draw at this fraction of the pixel size (same aspect) for speed; 1 = full size.
    double headlessScale = 1;
    /// The colour behind everything (RGB 0..1).
    double clearR = 0, clearG = 0, clearB = 0;
};

class Renderer;

/// The screen: the window (or off-screen target), the content area stretched to it, and the stage, the
/// root group of the display tree that every scene and overlay is drawn from.
class Display {
  public:
    /// Opens the window or the headless target. False (with a log line) when SDL cannot.
    bool init(const DisplayConfig& config);
    /// Closes the window or target and frees everything drawn on it; the stage keeps its objects.
    void shutdown();
    /// True between a successful init and shutdown.
    bool ready() const;
    /// True when running without a window.
    bool headless() const;
    /// True once the headless screen's pixels exist: they are made when something first draws or asks
    /// for the renderer, so a run that never draws allocates no screen.
    bool screenAllocated() const;

    /// The content area's size in content units.
    double contentWidth() const;
    /// The content area's height.
    double contentHeight() const;
    /// The size of what is drawn, in pixels (the window's drawable or the headless target).
    int pixelWidth() const;
    /// The drawn height in pixels.
    int pixelHeight() const;
    /// Screen pixels per content unit; decides the "@2x" (from 1.5) and "@4x" (from 3) picture variants.
    /// It follows the device's screen size, not the desktop window's (1 before init).
    double contentScale() const;
    /// Drawn pixels per content unit now (the larger axis; 1 before init): texts are rasterised at it.
    double renderScale() const;

    struct Insets {
        double top = 0, left = 0, bottom = 0, right = 0;
    };
    /// Safe-area insets in content units (zero on the desktop unless a device profile sets them).
    Insets safeAreaInsets() const;
    /// Sets the safe-area insets (device profiles, tests).
    void setSafeAreaInsets(const Insets& insets);
    /// The colour behind everything the stage draws (components from 0 to 1; black at start).
    void setBackgroundColor(double r, double g, double b);

    /// The root of the display tree.
    Group& stage();
    /// Draws the stage into the back buffer and presents it.
    void render();
    /// Draws the stage and writes it to a PNG file; false on failure.
    bool saveScreenshot(const std::string& path);
    /// Window pixels to content units.
    void screenToContent(double px, double py, double& cx, double& cy) const;
    /// Resizes the window (or the headless target) to w x h pixels; the content area stretches to it.
    void setWindowSize(int w, int h);
    /// The colour of a drawn pixel as 0xRRGGBB: headless after render; in a window only before presenting.
    std::uint32_t pixel(int x, int y) const;

    /// The window; null when headless.
    SDL_Window* window() const;
    /// The renderer the stage draws with; null before init.
    Renderer* renderer() const;

    /// An idle display; `init` opens it.
    Display();
    /// Closes what is still open.
    ~Display();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// The process display.
Display& display();

} // namespace platform
