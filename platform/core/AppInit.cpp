// The app loop's link to the display lives apart from the loop itself, so that tests of the loop,
// scenes and input can run on any group without bringing up a screen.
#include "platform/core/App.hpp"

#include "platform/core/Device.hpp"
#include "platform/core/Log.hpp"
#include "platform/display/Display.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

namespace platform {

bool App::init(const Options& options, const ContentSizeRule& contentSize) {
    std::string error;
    auto profile = options.deviceProfile(&error);
    if (!profile) {
        logError("App", error);
        return false;
    }
    device().setProfile(*profile);
    setHeadless(options.headless);
    if (options.headless) {
        // Only defaults: a caller that chose its own drivers keeps them.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    if (options.frames) setFrameLimit(*options.frames);

    DisplayConfig config;
    config.headless = options.headless;
    config.pixelWidth = profile->pixelWidth;
    config.pixelHeight = profile->pixelHeight;
    if (contentSize) {
        contentSize(config.pixelWidth, config.pixelHeight, config.contentWidth, config.contentHeight);
    } else if (config.pixelHeight > 0) {
        config.contentHeight = 320;
        config.contentWidth = std::ceil(320.0 * config.pixelWidth / config.pixelHeight);
    }
    Display& d = display();
    if (!d.init(config)) {
        logError("App", "The display could not be started");
        return false;
    }
    const auto& safe = profile->safeArea;
    d.setSafeAreaInsets({safe.top, safe.left, safe.bottom, safe.right});
    input().setRoot(&d.stage());
    sceneManager().setRoot(&d.stage());
    sceneManager().setContentSize(d.contentWidth(), d.contentHeight());
    setRenderHooks([] { display().render(); },
                   [](const std::string& path) { return display().saveScreenshot(path); });
    setPositionMapper([](bool fraction, double x, double y, double& cx, double& cy) {
        Display& dd = display();
        if (fraction) {
            int w = dd.pixelWidth(), h = dd.pixelHeight();
            if (SDL_Window* win = dd.window()) SDL_GetWindowSize(win, &w, &h);
            x *= w;
            y *= h;
        }
        dd.screenToContent(x, y, cx, cy);
    });
    if (!options.screenshotPath.empty()) {
        std::optional<std::uint64_t> at = options.screenshotAt;
        if (!at && options.frames) at = *options.frames - 1; // the last frame drawn
        scheduleScreenshot(options.screenshotPath, at);
    }
    if (!options.inputPath.empty()) setInputScript(loadInputScript(options.inputPath));
    return true;
}

} // namespace platform
