// A whole race of level 1 with autodrive, drawn every frame on the headless software renderer at
// 1138 x 640 pixels, as a phone of that size shows it. Beside it, the floor: the same frames' visible
// pictures drawn with bare SDL calls from textures already scaled to the size they are drawn at (recorded
// from the race and replayed right after each recorded frame, so that both sides of the ratio meet the same
// load on a busy machine; on GL, after the race). Prints the frame times' median, 95th percentile and worst
// after the first second, the frames over 16.7 ms (a 60 fps frame) with what they drew, and
// `ratio race_draw <ours/floor>`; exits non-zero when that ratio is above 1.5.
//
// Then the same on GL, where an X display is at hand (`make bench` starts Xvfb when there is none): the
// program runs itself again with `--gl` in a window of that size, once with Mesa's llvmpipe on 8 threads
// and once on all of them, and prints `ratio race_draw_gl` (8 threads) and `ratio race_draw_gl_all`.
// There a frame is the wall time from drawing to a finished present, vsync off, and the CPU time of all
// threads (llvmpipe's too) and of the drawing thread alone are printed beside it.
// BRUMMO_BENCH_SHOT=DIR writes frame 600 of each renderer's race as DIR/race_<renderer>.png.
#include "Classes/Globals.hpp"
#include "Classes/Manager.hpp"
#include "Classes/car.hpp"
#include "Configs/CarConfig.hpp"
#include "Scenes/GameScene.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Reset.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Renderer.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include "FloorTexture.hpp"
#include "PhoneDisplay.hpp"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// The thread's own CPU time: what a frame costs, without the time other processes of a busy machine take.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec));
    }
};
// On GL the drawing happens on the driver's threads: there a frame is wall time to a finished present.
double elapsedMs(bool wall, std::chrono::steady_clock::time_point w0, Clock::time_point c0) {
    if (wall) return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count();
    return std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
}

// The CPU time of every thread of the process (GL's drawing threads too), in ms.
double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Waits until the GL driver has drawn everything sent (nothing on the software renderer).
void finishGl() {
    using Finish = void (*)();
    static Finish f =
        SDL_GL_GetCurrentContext() ? reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish")) : nullptr;
    if (f) f();
}

constexpr int kMaxFrames = 60 * 120;
constexpr int kShotFrame = 600;
constexpr int kRecordEvery = 30; // frames whose draw calls the floor replays
constexpr double kFrameBudgetMs = 16.7;
constexpr double kMaxRatio = 1.5;

// A frame over the budget and what it did.
struct SlowFrame {
    int frame;
    double ms;
    platform::Renderer::Stats stats;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

// The floor: a recorded frame's pictures, each from a texture scaled once to its drawn size.
class FloorReplay {
  public:
    explicit FloorReplay(bool gl) : gl_(gl) {}
    FloorReplay(const FloorReplay&) = delete;
    FloorReplay& operator=(const FloorReplay&) = delete;
    ~FloorReplay() {
        for (auto& [k, t] : scaled_)
            SDL_DestroyTexture(t);
    }

    // Draws `frame` as bare SDL would, its scaled textures made first and untimed; adds its wall and CPU
    // time to `ms` and `cpu`.
    void time(const std::vector<platform::Renderer::DrawCall>& frame, std::vector<double>& ms,
              std::vector<double>& cpu) {
        SDL_Renderer* sdl = platform::display().renderer()->sdl();
        for (const auto& c : frame)
            if (c.texture) prescaled(sdl, c);
        // What GL still owes for our frame and for the new scaled textures is not the floor's.
        SDL_RenderFlush(sdl);
        finishGl();
        const auto c0 = Clock::now();
        const auto w0 = std::chrono::steady_clock::now();
        const double cpu0 = processCpuMs();
        replayFrame(sdl, frame, [&](std::size_t, const platform::Renderer::DrawCall& c) {
            const SDL_FRect dst{std::round(c.dst.x), std::round(c.dst.y), std::round(c.dst.w),
                                std::round(c.dst.h)};
            SDL_RenderCopyExF(sdl, tinted(prescaled(sdl, c), c), nullptr, &dst, c.angle, nullptr,
                              static_cast<SDL_RendererFlip>(c.flip));
        });
        if (gl_) {
            SDL_RenderPresent(sdl);
            finishGl();
        }
        ms.push_back(elapsedMs(gl_, w0, c0));
        cpu.push_back(processCpuMs() - cpu0);
    }

  private:
    SDL_Texture* prescaled(SDL_Renderer* sdl, const platform::Renderer::DrawCall& c) {
        const int w = std::max(1, static_cast<int>(c.dst.w + 0.5f)),
                  h = std::max(1, static_cast<int>(c.dst.h + 0.5f));
        auto key = std::make_tuple(c.texture, c.src.x, c.src.y, c.src.w, c.src.h, w, h);
        if (auto it = scaled_.find(key); it != scaled_.end()) return it->second;
        SDL_Texture* t = drawnTexture(sdl, c.texture, w, h, [&] {
            const SDL_Rect dst{0, 0, w, h};
            SDL_RenderCopy(sdl, c.texture, c.hasSrc ? &c.src : nullptr, &dst);
        });
        scaled_[key] = t;
        return t;
    }

    bool gl_;
    std::map<std::tuple<SDL_Texture*, int, int, int, int, int, int>, SDL_Texture*> scaled_;
};

struct Result {
    std::vector<double> frameMs; // after the first second
    std::vector<std::vector<platform::Renderer::DrawCall>> recorded;
    std::vector<double> recordedMs; // our time of each recorded frame
    std::vector<double> floorMs;    // the floor's time of each recorded frame, drawn right after ours
    std::vector<double> floorCpuMs; // its CPU time, all threads
    std::vector<SlowFrame> slow;    // after the first second
    std::vector<double> cpuMs;      // all threads' CPU time of each timed frame
    std::vector<double> mainMs;     // the drawing thread's own CPU time of each timed frame
    std::vector<double> trimmed;    // screen pixels of transparent margins left out, each timed frame
    bool finished = false;          // the race reached its podium
};

// One whole race. With `record`, every 30th frame's draw calls are kept and the floor draws them right
// after (keeping them uploads each picture to SDL once, a cost the race itself never has): those races
// time only the recorded frames; the others time every frame. With `gl` the display is the GL window already
// open.
Result runRace(bool record, bool gl) {
    Result out;
    platform::resetServices();
    game::resetGlobals();
    game::loadCarConfig();
    game::Manager::resetModule();
    static const auto dir = std::filesystem::temp_directory_path() / "brummo_bench_race_draw";
    std::filesystem::remove_all(dir);
    platform::fs::setDataDir(dir);
    game::LOGGER.setConsole([](std::string_view) {});
    platform::setLogSink([](platform::LogLevel, std::string_view, std::string_view) {});

    auto& d = platform::display();
    if (!gl) {
        d.shutdown();
        openPhoneDisplay();
    }
    d.stage().removeAll();
    platform::input().setRoot(&d.stage());
    platform::sceneManager().setRoot(&d.stage());
    platform::sceneManager().setContentSize(d.contentWidth(), d.contentHeight());
    game::toastMessagingService::setLayer({&d.stage(), d.contentWidth(), d.contentHeight()});
    game::levelId = 1;
    game::registerRaceScenes();
    platform::SceneOptions o;
    o.params = platform::SceneParams(
        nlohmann::json{{"appID", "se.quorvel.trundlewop"}, {"isBundled", true}, {"autodrive", true}});
    platform::sceneManager().gotoScene("Scenes.GameScene", o);

    std::optional<FloorReplay> floor;
    if (record && !gl) floor.emplace(false);
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        platform::app().step();
        if (platform::sceneManager().getSceneName("current") == "Scenes.LevelCompletedScene") {
            out.finished = true;
            break;
        }
        const bool rec = record && frame > 60 && frame % kRecordEvery == 0;
        std::vector<platform::Renderer::DrawCall> calls;
        if (rec) d.renderer()->record(&calls);
        if (!record && frame == kShotFrame && std::getenv("BRUMMO_BENCH_SHOT")) {
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(d.renderer()->sdl(), &info);
            d.saveScreenshot(std::string(std::getenv("BRUMMO_BENCH_SHOT")) + "/race_" + info.name + ".png");
        }
        const auto c0 = Clock::now();
        const auto w0 = std::chrono::steady_clock::now();
        const double cpu0 = processCpuMs();
        d.render();
        finishGl();
        const double ms = elapsedMs(gl, w0, c0);
        const double cpu = processCpuMs() - cpu0;
        const double mainCpu = std::chrono::duration<double, std::milli>(Clock::now() - c0).count();
        if (rec) {
            d.renderer()->record(nullptr);
            out.recordedMs.push_back(ms);
            if (!gl) floor->time(calls, out.floorMs, out.floorCpuMs);
            out.recorded.push_back(std::move(calls));
        }
        if (record || frame < 60) continue;
        out.frameMs.push_back(ms);
        out.cpuMs.push_back(cpu);
        out.mainMs.push_back(mainCpu);
        out.trimmed.push_back(static_cast<double>(d.renderer()->stats().trimmedPixels));
        if (ms > kFrameBudgetMs) out.slow.push_back({frame, ms, d.renderer()->stats()});
    }
    return out;
}

// The GL run (the program started again with `--gl`): the race in a window, or a line saying why not.
int runGl() {
    const char* threads = std::getenv("LP_NUM_THREADS");
    const std::string label = std::string("race_draw_gl threads ") + (threads ? threads : "all");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (!openPhoneWindow()) {
        std::printf("%s not measured: no %dx%d window (%s)\n", label.c_str(), kPhonePixelWidth,
                    kPhonePixelHeight, SDL_GetError());
        return 0;
    }
    auto& d = platform::display();
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(d.renderer()->sdl(), &info);
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = SDL_GL_GetCurrentContext()
                         ? reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))
                         : nullptr;
    const auto* glName = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!glName || std::strncmp(info.name, "opengl", 6) != 0) {
        std::printf("%s not measured: SDL made no GL renderer (it chose %s: %s)\n", label.c_str(), info.name,
                    SDL_GetError());
        d.shutdown();
        return 0;
    }
    const Result r = runRace(false, true);
    const Result rec = runRace(true, true);
    const double p50 = percentile(r.frameMs, 0.5), p95 = percentile(r.frameMs, 0.95);
    const double worst = r.frameMs.empty() ? 0 : *std::max_element(r.frameMs.begin(), r.frameMs.end());
    // On GL the floor replays the recorded frames after the race, three times over: there a texture just
    // drawn into makes GL wait for it, a cost the floor would not have had.
    std::vector<double> floorMs, floorCpuMs;
    {
        FloorReplay floor(true);
        for (int pass = 0; pass < 3; ++pass)
            for (const auto& frame : rec.recorded)
                floor.time(frame, floorMs, floorCpuMs);
    }
    const double floorP50 = percentile(floorMs, 0.5);
    const double oursRecorded = percentile(rec.recordedMs, 0.5);
    std::printf("%s renderer %s (%s) frames %zu p50_ms %.3f p95_ms %.3f max_ms %.3f cpu_p50_ms %.3f "
                "main_thread_p50_ms %.3f\n",
                label.c_str(), info.name, reinterpret_cast<const char*>(glName), r.frameMs.size(), p50, p95,
                worst, percentile(r.cpuMs, 0.5), percentile(r.mainMs, 0.5));
    std::printf("%s transparent pixels left out per frame, median %.0f (%.2f screens)\n", label.c_str(),
                percentile(r.trimmed, 0.5),
                percentile(r.trimmed, 0.5) / (kPhonePixelWidth * kPhonePixelHeight));
    std::printf("%s floor_p50_ms %.3f floor_cpu_p50_ms %.3f (%zu recorded frames, ours %.3f ms on them)\n",
                label.c_str(), floorP50, percentile(floorCpuMs, 0.5), rec.recorded.size(), oursRecorded);
    if (threads && std::string(threads) == "8")
        std::printf("race_draw_gl p50 at 8 threads %.3f ms: %s the 4 ms budget\n", p50,
                    p50 <= 4 ? "within" : "OVER");
    const std::string what = !threads                      ? "_all"
                             : std::string(threads) == "8" ? ""
                                                           : "_" + std::string(threads);
    if (floorP50 > 0) std::printf("ratio race_draw_gl%s %.3f\n", what.c_str(), oursRecorded / floorP50);
    std::fflush(stdout);
    d.stage().removeAll();
    d.shutdown();
    if (!r.finished || !rec.finished) {
        std::fprintf(stderr, "%s: the race did not reach its finish\n", label.c_str());
        return 1;
    }
    return 0;
}

// Runs this program again with `--gl` on the X display, with `threads` llvmpipe threads (0: all); false
// when that run failed.
bool spawnGl(int threads) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::printf("race_draw_gl not measured: cannot find this program to run it again\n");
        return true;
    }
    self[n] = 0;
    std::string cmd =
        threads > 0 ? "env LP_NUM_THREADS=" + std::to_string(threads) : std::string("env -u LP_NUM_THREADS");
    cmd += " SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=opengl '" + std::string(self) + "' --gl";
    std::fflush(stdout);
    return std::system(cmd.c_str()) == 0;
}

// Both GL runs, or a line saying why there are none.
bool measureGl() {
    const char* x = std::getenv("DISPLAY");
    if (!x || !*x) {
        std::printf("race_draw_gl not measured: no X display (DISPLAY is unset; `make bench` starts Xvfb)\n");
        return true;
    }
    char load[64] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(load, sizeof load, f)) load[0] = 0;
        std::fclose(f);
        load[std::strcspn(load, "\n")] = 0;
    }
    std::printf(
        "race_draw_gl on %s, %u hardware threads, load average %s (llvmpipe wall times follow the load)\n", x,
        std::thread::hardware_concurrency(), load);
    const bool eight = spawnGl(8);
    const bool all = spawnGl(0);
    return eight && all;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--gl") return runGl();
    const Result r = runRace(false, false);
    const Result rec = runRace(true, false);
    const double p50 = percentile(r.frameMs, 0.5), p95 = percentile(r.frameMs, 0.95);
    const double worst = r.frameMs.empty() ? 0 : *std::max_element(r.frameMs.begin(), r.frameMs.end());
    const auto over = r.slow.size();
    const double floor = percentile(rec.floorMs, 0.5);
    const double oursRecorded = percentile(rec.recordedMs, 0.5);
    std::printf("race_draw frames %zu p50_ms %.3f p95_ms %.3f max_ms %.3f over_16.7ms %ld\n",
                r.frameMs.size(), p50, p95, worst, static_cast<long>(over));
    // What the slow frames spent their time on: pictures scaled and kept, stretched straight into the
    // screen, shapes rasterised.
    for (const auto& f : r.slow)
        std::printf("race_draw slow frame %d %.2f ms: %d drawn, %d scaled (%lld px), %lld px stretched, %d "
                    "rastered (%lld px)\n",
                    f.frame, f.ms, f.stats.drawn, f.stats.scaled,
                    static_cast<long long>(f.stats.scaledPixels),
                    static_cast<long long>(f.stats.sampledPixels), f.stats.rastered,
                    static_cast<long long>(f.stats.rasteredPixels));
    std::printf("race_draw floor_p50_ms %.3f (%zu recorded frames, ours %.3f ms on them)\n", floor,
                rec.recorded.size(), oursRecorded);
    const double ratio = floor > 0 ? oursRecorded / floor : 0;
    if (floor > 0) std::printf("ratio race_draw %.3f\n", ratio);
    platform::display().stage().removeAll();
    platform::display().shutdown();
    const bool glOk = measureGl();
    if (!r.finished || !rec.finished || floor <= 0) {
        std::fprintf(stderr, "race_draw: the race did not reach its finish\n");
        return 1;
    }
    if (ratio > kMaxRatio) {
        std::fprintf(stderr, "race_draw: ratio %.3f is above %.1f\n", ratio, kMaxRatio);
        return 1;
    }
    return glOk ? 0 : 1;
}
