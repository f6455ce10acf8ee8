#pragma once
#include "platform/core/Errors.hpp"
#include "platform/core/Listeners.hpp"
#include "platform/core/Options.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;

namespace platform {

/// The platform's system events, in the names the game logs them by.
struct SystemEvent {
    enum class Type { ApplicationStart, ApplicationSuspend, ApplicationResume, ApplicationExit };
    Type type = Type::ApplicationStart;
    /// "applicationStart", "applicationSuspend", "applicationResume" or "applicationExit".
    const char* name() const;
};
using SystemListener = std::function<void(const SystemEvent&)>;

/// What a frame listener receives.
struct FrameEvent {
    std::uint64_t frame = 0; ///< the clock's frame number
    double time = 0;         ///< the clock's time, milliseconds
};
using FrameListener = std::function<void(const FrameEvent&)>;

/// The app loop: 60 frames a second on the one clock. Each frame, in this order: window and touch
/// events (and the input script) into input; timers due; transitions; frame listeners; the physics
/// hook; the event queue; drawing and presenting (headless only when a screenshot is due); then the
/// clock advances one frame. While suspended no frame runs and the clock stands still. On Android a
/// back key that no key listener takes leaves the app (exit), as the system's own back action does.
/// Every way out (that back key, the window's close, a quit signal, the frame limit) suspends first,
/// so what a suspension saves is saved.
class App {
  public:
    /// An app loop that has not started.
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    /// Works out the content area (content units) for a screen of the given pixel size.
    using ContentSizeRule =
        std::function<void(int pixelWidth, int pixelHeight, double& width, double& height)>;
    /// Brings up the device profile, the display, input, scenes and the script from the options;
    /// `contentSize` chooses the content area (default: 320 high, as wide as the screen's aspect).
    /// False (with a log line) when the display cannot start.
    bool init(const Options& options, const ContentSizeRule& contentSize = {});
    /// Runs frames until exit or the options' frame limit; windowed, paced to the wall clock.
    int run();
    /// Runs one frame (starting the app first if needed); false while suspended or after exit.
    bool step();
    /// The frame's work after input and before drawing, at the clock's time: timers due, transitions,
    /// scene changes, frame listeners, the physics hook, network completions, the event queue. `step`
    /// runs it each frame; tests that move the clock themselves run it after each move.
    void stepServices();
    /// Runs `n` frames, as many as are not refused by a suspension or exit; returns how many ran.
    std::uint64_t runFrames(std::uint64_t n);

    /// Sends application start once; the first `step` does it when nobody did.
    void start();
    /// Suspends: touches cancelled, applicationSuspend sent, frames and the clock stop.
    void suspend();
    /// Resumes after a suspension: the clock runs again and applicationResume is sent; in a window the
    /// clock's date (`epochSeconds`) moves on by the time spent away.
    void resume();
    /// Suspends (when running), sends applicationExit and ends `run`.
    void exit();
    /// True between a suspension and the resume.
    bool suspended() const { return suspended_; }
    /// True once exit was sent.
    bool exiting() const { return exiting_; }
    /// True once application start was sent.
    bool started() const { return started_; }

    /// Registers a listener for system events.
    ListenerHandle addSystemListener(SystemListener listener);
    /// Registers a listener called on every frame (loop step 4).
    ListenerHandle addFrameListener(FrameListener listener);
    /// Removes a frame listener (same as `handle.remove()`).
    void removeFrameListener(ListenerHandle& handle) { handle.remove(); }
    /// The physics layer's step (loop step 5); an empty function unhooks it.
    void setPhysicsHook(std::function<void()> hook) { physicsHook_ = std::move(hook); }
    /// Registers a listener for unhandled errors (see Errors.hpp).
    ListenerHandle addUnhandledErrorListener(UnhandledErrorListener listener);
    /// Reports an unhandled error as if the loop had caught it.
    void reportUnhandledError(const std::string& message, const std::string& stackTrace);

    /// Draws every frame (windowed) or only at screenshot time (headless); tests may replace both.
    void setRenderHooks(std::function<void()> render, std::function<bool(const std::string&)> screenshot);
    /// Writes a screenshot when frame `frame` is drawn; without a frame, when `run` ends.
    void scheduleScreenshot(const std::string& path, std::optional<std::uint64_t> frame);
    /// Maps window positions to content units: pixels, or fractions of the window for fingers.
    using PositionMapper = std::function<void(bool fraction, double x, double y, double& cx, double& cy)>;
    /// Sets how SDL positions become content units (init sets the display's).
    void setPositionMapper(PositionMapper mapper) { toContent_ = std::move(mapper); }
    /// Plays an input script from its frames on.
    void setInputScript(InputScript script);
    /// Whether frames wait for the wall clock (windowed) or run at once (headless).
    void setHeadless(bool headless) { headless_ = headless; }
    /// True when frames do not wait for the wall clock.
    bool headless() const { return headless_; }
    /// Ends `run` after this many frames in total (0: no limit).
    void setFrameLimit(std::uint64_t frames) { frameLimit_ = frames; }

    /// The line a headless run ends with: "frame <N> scene <current scene or none>".
    std::string statusLine() const;
    /// Sees every SDL event first (text entry, tools); returning true keeps it from the loop.
    ListenerHandle addSdlEventListener(std::function<bool(const SDL_Event&)> listener);
    /// Translates one SDL event into input, system and exit events (loop step 1).
    void handleSdlEvent(const SDL_Event& event);

    /// Forgets listeners, hooks, script and state (tests); the clock is left to the caller.
    void reset();

  private:
    void pollEvents();
    void playScript(std::uint64_t frame);
    void play(const InputCommand& command);
    void takeScreenshot();
    int fingerId(long long sdlFinger, bool allocate);
    void send(SystemEvent::Type type);
    void defaultKeyAction(const std::string& keyName);
    void draw(std::uint64_t frame);

    ListenerList<SystemListener> systemListeners_;
    ListenerList<FrameListener> frameListeners_;
    ListenerList<std::function<bool(const SDL_Event&)>> sdlListeners_;
    std::function<void()> physicsHook_;
    std::function<void()> render_;
    std::function<bool(const std::string&)> screenshot_;
    std::string screenshotPath_;
    std::optional<std::uint64_t> screenshotAt_;
    bool screenshotTaken_ = false;
    InputScript script_;
    std::size_t scriptNext_ = 0;
    std::vector<long long> fingerIds_; ///< SDL finger ids by our touch id - 1
    bool mouseDown_ = false;
    PositionMapper toContent_;
    bool headless_ = true;
    bool suspended_ = false;
    bool exiting_ = false;
    bool started_ = false;
    std::uint64_t frameLimit_ = 0;
    double suspendedAtEpoch_ = 0; ///< wall-clock seconds when the last suspension began
};

/// The process app loop.
App& app();

/// Turns SIGTERM, SIGINT and SIGHUP into a request that `run` ends with the exit path.
void catchQuitSignals();
/// The quit signal received, or 0.
int quitSignal();

/// The simulator's main: parses the command line (--help prints the usage; a bad option is an error
/// on standard error, exit code 2), brings the app up (exit code 1 when it cannot), calls `setup`
/// (start-up: services, scenes; false ends with exit code 1), runs, and when headless prints the
/// status line as the one line on standard output.
int runMain(int argc, const char* const* argv, const std::function<bool(const Options&)>& setup,
            const App::ContentSizeRule& contentSize = {});

} // namespace platform
