/*
 * Drives the program frame by frame and turns SDL events and input script lines into touches, keys
 * and system events. `run` paces calls to `step`, which polls events, plays the script lines due,
 * runs the services, draws and only then advances the clock, so everything within a frame sees one
 * time. The flags `started_`, `suspended_` and `exiting_` decide what may happen: suspending stops
 * frames but not polling, so a resume can still arrive. Callbacks run inside `runGuarded`. Quit
 * signals only set a flag, which `run` checks between frames.
 */
#include "platform/core/App.hpp"

#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Device.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Random.hpp"
#include "platform/input/Input.hpp"
#include "platform/net/Network.hpp"
#include "platform/scene/SceneManager.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <thread>

namespace platform {

const char* SystemEvent::name() const {
    switch (type) {
    case Type::ApplicationStart:
        return "applicationStart";
    case Type::ApplicationSuspend:
        return "applicationSuspend";
    case Type::ApplicationResume:
        return "applicationResume";
    case Type::ApplicationExit:
        return "applicationExit";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new type has no name here.
    return "";
}

App::App() = default;
App::~App() = default;

ListenerHandle App::addSystemListener(SystemListener listener) {
    return systemListeners_.add(std::move(listener));
}

ListenerHandle App::addFrameListener(FrameListener listener) {
    return frameListeners_.add(std::move(listener));
}

ListenerHandle App::addUnhandledErrorListener(UnhandledErrorListener listener) {
    // The `platform::` prefix is needed: the member hides the free function, and without it this
    // would call itself. These listeners are not held by App, so `reset` leaves them alone.
    return platform::addUnhandledErrorListener(std::move(listener));
}

void App::reportUnhandledError(const std::string& message, const std::string& stackTrace) {
    platform::reportUnhandledError(message, stackTrace);
}

void App::setRenderHooks(std::function<void()> render, std::function<bool(const std::string&)> screenshot) {
    render_ = std::move(render);
    screenshot_ = std::move(screenshot);
}

// Replaces any earlier request and rearms the taken flag, so a second screenshot can follow a
// first. Without a frame, `draw` passes the request over and `run` serves it after its loop.
void App::scheduleScreenshot(const std::string& path, std::optional<std::uint64_t> frame) {
    screenshotPath_ = path;
    screenshotAt_ = frame;
    screenshotTaken_ = false;
}

void App::setInputScript(InputScript script) {
    for (auto& w : script.warnings)
        logWarning("App", w);
    script_ = std::move(script);
    scriptNext_ = 0;
}

void App::send(SystemEvent::Type type) {
    SystemEvent event{type};
    log(LogLevel::Dump, "System", std::string("System event: ") + event.name());
    // Each listener has a guard of its own, so an error is dealt with per listener rather than
    // around the whole round.
    systemListeners_.each([&](SystemListener& l) { runGuarded(event.name(), [&] { l(event); }); });
}

void App::start() {
    if (started_) return;
    // Set before sending, so a listener that calls `start` or `step` does not send the start event
    // again.
    started_ = true;
    send(SystemEvent::Type::ApplicationStart);
}

void App::suspend() {
    if (suspended_ || exiting_) return;
    // Fingers on the glass are lost to the system while we are away.
    input().cancelAllTouches();
    mouseDown_ = false;
    // Filled with the free mark rather than cleared, because the finger case still writes to its
    // slot after a touch whose handler may have suspended us. A finger held through the suspension
    // is now unknown, and its moves and release are dropped until it goes down again.
    std::fill(fingerIds_.begin(), fingerIds_.end(), -1);
    suspended_ = true;
    suspendedAtEpoch_ = systemEpochSeconds();
    clock().setSuspended(true);
    // Sent last, so listeners find the app suspended and the clock stopped. One that calls `exit`
    // from here does not suspend a second time.
    send(SystemEvent::Type::ApplicationSuspend);
}

// A window that suspended at wall-clock second 1000 and resumes at 1060 moves its start epoch on
// by 60. If the system clock was set back meanwhile, the difference is negative and counts as 0,
// so the date does not go backwards.
void App::resume() {
    if (!suspended_ || exiting_) return;
    suspended_ = false;
    clock().setSuspended(false);
    // Frames stood still while away, but the date went on: a window's "now" keeps up with the wall
    // clock. Headless runs keep their dates reproducible.
    if (!headless_)
        clock().setStartEpoch(clock().startEpoch() + std::max(0.0, systemEpochSeconds() - suspendedAtEpoch_));
    send(SystemEvent::Type::ApplicationResume);
}

void App::exit() {
    if (exiting_) return;
    // Leaving is a suspension with no return: whatever a suspension saves is saved before the exit.
    if (started_ && !suspended_) suspend();
    // Set after the suspension, because `suspend` returns at once when this flag is up and nothing
    // would be saved.
    exiting_ = true;
    send(SystemEvent::Type::ApplicationExit);
}

bool App::step() {
    if (exiting_) return false;
    if (!started_) start();
    pollEvents();
    const std::uint64_t frame = clock().frame();
    playScript(frame);
    // Events or script lines may just have suspended or ended the app. The clock has not advanced,
    // so after a resume the same frame number runs. A suspension from a later stage, such as a
    // frame listener, lets the frame finish and count.
    if (suspended_ || exiting_) return false;

    stepServices();
    draw(frame);
    clock().advanceFrame();
    return true;
}

void App::stepServices() {
    timers().update();
    transitions().update();
    sceneManager().update();
    FrameEvent event{clock().frame(), clock().nowMs()};
    frameListeners_.each([&](FrameListener& l) { runGuarded("frame listener", [&] { l(event); }); });
    if (physicsHook_) runGuarded("physics step", physicsHook_);
    runGuarded("network poll", pollNetwork);
    // Drained last, so events queued by the stages above are delivered before this frame is drawn.
    eventQueue().drain();
}

// If the script suspends at the start of the fourth frame, `runFrames(10)` returns 3.
std::uint64_t App::runFrames(std::uint64_t n) {
    std::uint64_t ran = 0;
    while (ran < n && step())
        ++ran;
    return ran;
}

int App::run() {
    using Steady = std::chrono::steady_clock;
    const auto frameTime = std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double, std::milli>(Clock::kFrameMs));
    auto next = Steady::now();
    start();
    while (!exiting_) {
        // Compared with the clock's frame number, so frames run before this call count too: with a
        // limit of 100 and the clock at 40, 60 more run. Zero means no limit.
        if (frameLimit_ && clock().frame() >= frameLimit_) break;
        if (int sig = quitSignal()) {
            logInfo("App", "Signal " + std::to_string(sig) + " received: leaving the app");
            break;
        }
        if (suspended_) {
            pollEvents();
            // Back to the loop's top, so the limit, a signal and an exit are checked before the
            // next frame.
            if (!suspended_) continue;
            if (headless_) {
                // Nothing outside can bring a headless run back: the script's next line is the only
                // way, and it comes at once since no frames pass while away.
                if (scriptNext_ >= script_.commands.size()) {
                    logWarning("App",
                               "Suspended with nothing left in the input script to resume; ending the run");
                    break;
                }
                play(script_.commands[scriptNext_++]);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // Pacing restarts from now, so time spent suspended is not owed as frames.
                next = Steady::now();
            }
            continue;
        }
        step();
        if (!headless_) {
            // Counted from the previous target rather than from now, so small oversleeps do not
            // add up. Being up to six frames late is made up by frames run without sleeping.
            next += frameTime;
            auto now = Steady::now();
            if (now < next)
                std::this_thread::sleep_until(next);
            else if (now - next > 6 * frameTime)
                next = now; // a long stall (a debugger, a slow load) is not caught up frame by frame
        }
    }
    // Catches a request without a frame and one whose frame was not drawn. After a limit or a
    // signal this comes before `exit`, so the picture shows the scene before the suspend and exit
    // listeners act on it.
    if (!screenshotPath_.empty() && !screenshotTaken_) takeScreenshot();
    exit();
    return 0;
}

void App::draw(std::uint64_t frame) {
    // Needs an exact match: a frame number already past is not taken here but at the end of `run`.
    if (!screenshotPath_.empty() && !screenshotTaken_ && screenshotAt_ && *screenshotAt_ == frame) {
        takeScreenshot();
        if (!headless_ && render_) runGuarded("render", render_);
        return;
    }
    if (!headless_ && render_) runGuarded("render", render_);
}

void App::takeScreenshot() {
    // Marked before the attempt, so a failure is logged once and not tried again. `ok` stays false
    // when the hook is missing or throws.
    screenshotTaken_ = true;
    bool ok = false;
    if (screenshot_) runGuarded("screenshot", [&] { ok = screenshot_(screenshotPath_); });
    if (ok)
        logInfo("App", "Screenshot written to " + screenshotPath_);
    else
        logError("App", "Screenshot could not be written to " + screenshotPath_);
}

void App::playScript(std::uint64_t frame) {
    // Lines for earlier frames also play, so a script set at frame 10 plays its line for frame 3
    // on the next step. The loop stops at the first line still to come, so a line for frame 5
    // listed after one for frame 9 waits for frame 9.
    while (scriptNext_ < script_.commands.size() && script_.commands[scriptNext_].frame <= frame) {
        // Lines of one frame all play, so a suspension can be undone within the frame it began.
        play(script_.commands[scriptNext_++]);
        if (exiting_) return;
    }
}

void App::play(const InputCommand& c) {
    using Phase = TouchEvent::Phase;
    auto warn = [&](const std::string& why) {
        logWarning("App", "input script line " + std::to_string(c.line) + ": " + why);
    };
    // `stoi`, `stod` and `at` throw on malformed numbers or a missing key name; the guard receives
    // that error.
    runGuarded("input script", [&] {
        if (c.verb == "down" || c.verb == "move" || c.verb == "up") {
            Phase phase = c.verb == "down" ? Phase::Began : c.verb == "move" ? Phase::Moved : Phase::Ended;
            // The finger is optional and defaults to 0, the mouse's id. Script ids go to input as
            // written, without passing through `fingerId`.
            int finger = c.args.size() > 2 ? std::stoi(c.args[2]) : 0;
            input().touch(phase, std::stod(c.args[0]), std::stod(c.args[1]), finger);
        } else if (c.verb == "key") {
            if (!input().pressKey(c.args.at(0))) defaultKeyAction(c.args.at(0));
        } else if (c.verb == "close") {
            // As the window's close button (or a desktop's log-out) delivers it.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            handleSdlEvent(quit);
        } else if (c.verb == "suspend") {
            suspend();
        } else if (c.verb == "resume") {
            resume();
        } else if (auto* handler = findInputVerb(c.verb)) {
            // Registered verbs are looked up last, so the built-in names above win over a
            // registered verb of the same name.
            if (!(*handler)(c)) warn("bad arguments for '" + c.verb + "'");
        } else {
            warn("unknown verb '" + c.verb + "'");
        }
    });
}

void App::defaultKeyAction(const std::string& keyName) {
    // Android's own back action leaves the app when no screen takes the key; a key dropped during a
    // scene change was not refused by any screen, so it does nothing.
    if (keyName != "back" || !device().isAndroid() || input().blocked()) return;
    logInfo("App", "The back key was not taken: leaving the app");
    exit();
}

std::string App::statusLine() const {
    std::string scene = sceneManager().getSceneName("current");
    return "frame " + std::to_string(clock().frame()) + " scene " + (scene.empty() ? "none" : scene);
}

void App::pollEvents() {
    // Without SDL's event subsystem there is nothing to poll, and the loop lives on its script
    // alone.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handleSdlEvent(e);
}

// Maps SDL's finger ids to small touch ids; -1 in a slot marks it free. If fingers 70 and 71 go
// down they get 1 and 2; when 70 lifts and 72 lands, 72 gets 1 while 71 keeps 2.
int App::fingerId(long long sdlFinger, bool allocate) {
    for (std::size_t i = 0; i < fingerIds_.size(); ++i)
        if (fingerIds_[i] == sdlFinger) return static_cast<int>(i) + 1;
    // A move or release of a finger with no recorded press has no touch to belong to.
    if (!allocate) return -1;
    // Ids start at 1 (the mouse is 0) and reuse the lowest free one, as fingers do on a phone.
    for (std::size_t i = 0; i < fingerIds_.size(); ++i)
        if (fingerIds_[i] == -1) {
            fingerIds_[i] = sdlFinger;
            return static_cast<int>(i) + 1;
        }
    fingerIds_.push_back(sdlFinger);
    return static_cast<int>(fingerIds_.size());
}

namespace {
std::string keyName(SDL_Keycode key) {
    switch (key) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return "back";
    case SDLK_BACKSPACE:
        return "deleteBack";
    default:
        break;
    }
    std::string name = SDL_GetKeyName(key);
    // Lower case gives one spelling to match: SDL's "Left Shift" becomes "left shift". The lambda
    // takes `unsigned char` because `tolower` is undefined for negative values.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}
} // namespace

ListenerHandle App::addSdlEventListener(std::function<bool(const SDL_Event&)> listener) {
    return sdlListeners_.add(std::move(listener));
}

void App::handleSdlEvent(const SDL_Event& e) {
    using Phase = TouchEvent::Phase;
    bool taken = sdlListeners_.eachReverseUntil([&](std::function<bool(const SDL_Event&)>& l) {
        // Stays false if the listener throws, so the event still reaches the loop.
        bool t = false;
        runGuarded("SDL event listener", [&] { t = l(e); });
        return t;
    });
    if (taken) return;
    auto map = [&](bool fraction, double x, double y, double& cx, double& cy) {
        if (toContent_) {
            toContent_(fraction, x, y, cx, cy);
        } else {
            cx = x;
            cy = y;
        }
    };
    double cx = 0, cy = 0;
    switch (e.type) {
    case SDL_QUIT:
        exit();
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        suspend();
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        resume();
        break;
    case SDL_WINDOWEVENT:
        // Headless there is no window to lose: only the script suspends a headless run.
        if (headless_) break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            // One minimise can bring several of these events; `suspend` ignores the repeats, as
            // `resume` does below.
            suspend();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            resume();
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Touches also arrive as synthetic mouse events; the finger events already carry them.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || suspended_) break;
        map(false, e.button.x, e.button.y, cx, cy);
        mouseDown_ = true;
        input().touch(Phase::Began, cx, cy, 0);
        break;
    case SDL_MOUSEMOTION:
        // Only a press accepted above sets `mouseDown_`, so hovering sends no moves. `suspend`
        // clears it, which is why moves and releases need no check of `suspended_`.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        map(false, e.motion.x, e.motion.y, cx, cy);
        input().touch(Phase::Moved, cx, cy, 0);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        map(false, e.button.x, e.button.y, cx, cy);
        mouseDown_ = false;
        input().touch(Phase::Ended, cx, cy, 0);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (suspended_ || e.tfinger.touchId == SDL_MOUSE_TOUCHID) break; // the mouse is finger 0 already
        int id = fingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (id < 0) break;
        map(true, e.tfinger.x, e.tfinger.y, cx, cy);
        Phase phase = e.type == SDL_FINGERDOWN ? Phase::Began
                      : e.type == SDL_FINGERUP ? Phase::Ended
                                               : Phase::Moved;
        input().touch(phase, cx, cy, id);
        // Freed only after the touch is delivered, so the id is not handed to another finger while
        // its end is being handled.
        if (phase == Phase::Ended) fingerIds_[static_cast<std::size_t>(id - 1)] = -1;
        break;
    }
    case SDL_KEYDOWN: {
        // A held key repeats its down event; listeners get just the first.
        if (e.key.repeat || suspended_) break;
        std::string name = keyName(e.key.keysym.sym);
        if (!input().key(KeyEvent{KeyEvent::Phase::Down, name})) defaultKeyAction(name);
        break;
    }
    case SDL_KEYUP:
        if (suspended_) break;
        input().key(KeyEvent{KeyEvent::Phase::Up, keyName(e.key.keysym.sym)});
        break;
    default:
        break;
    }
}

void App::reset() {
    systemListeners_.clear();
    frameListeners_.clear();
    sdlListeners_.clear();
    physicsHook_ = nullptr;
    render_ = nullptr;
    screenshot_ = nullptr;
    screenshotPath_.clear();
    screenshotAt_.reset();
    screenshotTaken_ = false;
    script_ = {};
    scriptNext_ = 0;
    fingerIds_.clear();
    mouseDown_ = false;
    toContent_ = nullptr;
    headless_ = true;
    random().pinSeed(std::nullopt);
    suspended_ = exiting_ = started_ = false;
    frameLimit_ = 0;
    // `suspend` stopped the clock along with setting the flag, so clearing the flag alone would
    // leave it standing.
    clock().setSuspended(false);
}

namespace {
// `volatile sig_atomic_t` is a type a signal handler may write, so the handler stores the number
// and leaves logging and exit to `run`.
volatile std::sig_atomic_t pendingSignal = 0;
void onQuitSignal(int sig) {
    pendingSignal = sig;
}
} // namespace

void catchQuitSignals() {
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, onQuitSignal);
}

int quitSignal() {
    // Reading does not clear the value, so a later `run` in the same process also ends on its
    // first pass.
    return pendingSignal;
}

App& app() {
    static App a;
    return a;
}

} // namespace platform
