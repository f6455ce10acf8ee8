// The app loop's link to the display lives apart from the loop itself, so that tests of the loop,
// scenes and input can run on any group without bringing up a screen.
#include "platform/audio/Audio.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Device.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Random.hpp"
#include "platform/core/Shutdown.hpp"
#include "platform/display/Display.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/ui/System.hpp"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace platform {

namespace {

// Xlib calls this when the connection to the X server breaks, and ends the process when it returns.
// Its own way out runs the static destructors, whose SDL calls then spin on the dead connection: we
// save what a suspension saves and end at once instead.
int onDisplayLost(void*) {
    static bool lost = false;
    if (!lost) {
        lost = true;
        logError("App", "The connection to the display was lost: ending the game");
        app().suspend();
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

void watchDisplayConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // SDL loaded libX11 itself; we borrow its handle rather than link against it.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(onDisplayLost);
    dlclose(x11);
}

} // namespace

bool App::init(const Options& options, const ContentSizeRule& contentSize) {
    std::string error;
    auto profile = options.deviceProfile(&error);
    if (!profile) {
        logError("App", error);
        return false;
    }
    device().setProfile(*profile);
    if (!options.dataDir.empty()) fs::setDataDir(options.dataDir);
    systemServices().setAllowExternalOpen(options.openUrls);
    alerts(); // registers the input scripts' "alert" verb before any alert is shown
    // `<frame> throw <message>`: an error escapes a callback, as a fault in the game's code would.
    registerInputVerb("throw", [](const InputCommand& c) -> bool {
        std::string message;
        for (const auto& word : c.args)
            message += (message.empty() ? "" : " ") + word;
        throw std::runtime_error(message.empty() ? "scripted error" : message);
    });
    setHeadless(options.headless);
    if (options.headless) {
        // Only defaults: a caller that chose its own drivers keeps them.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        useSilentAudio();
    }
    if (options.frames) setFrameLimit(*options.frames);
    // A window seeds from the time as a device does; a headless run is repeatable unless told otherwise.
    random().pinSeed(options.seed       ? options.seed
                     : options.headless ? std::optional(kHeadlessSeed)
                                        : std::nullopt);
    random().seedFromTime(static_cast<std::uint64_t>(clock().epochSeconds()));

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
    // One event per contact: no touches made up from the mouse, no mouse made up from touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    Display& d = display();
    if (!d.init(config)) {
        logError("App", "The display could not be started");
        return false;
    }
    if (!options.headless) watchDisplayConnection();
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

int runMain(int argc, const char* const* argv, const std::function<bool(const Options&)>& setup,
            const App::ContentSizeRule& contentSize) {
    std::string program = argc > 0 && argv[0] ? argv[0] : "brummo";
    if (auto slash = program.rfind('/'); slash != std::string::npos) program = program.substr(slash + 1);
    ParsedOptions parsed = parseOptions(argc, argv);
    if (!parsed.ok()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(usageText(program).c_str(), stdout);
        return 0;
    }
    App& a = app();
    catchQuitSignals();
    // However the run ends, the services close in order before the program's statics go.
    struct CloseAtEnd {
        ~CloseAtEnd() { closeServices(); }
    } closeAtEnd;
    if (!a.init(parsed.options, contentSize)) return 1;
    bool ready = false;
    runGuarded("start-up", [&] { ready = !setup || setup(parsed.options); });
    if (!ready) {
        logError("App", "Start-up failed");
        return 1;
    }
    int code = a.run();
    if (parsed.options.headless) {
        std::fputs((a.statusLine() + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    return code;
}

} // namespace platform
