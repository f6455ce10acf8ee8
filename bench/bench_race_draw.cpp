// A whole race of level 1 with autodrive, drawn every frame on the headless software renderer at
// 1138 x 640 pixels, as a phone of that size shows it. Beside it, the floor: the same frames' visible
// pictures drawn with bare SDL calls from textures already scaled to the size they are drawn at (recorded
// from the race, then replayed alone). Prints the frame times' median, 95th percentile and worst after the
// first second, the frames over 16.7 ms (a 60 fps frame) with what they drew, and
// `ratio race_draw <ours/floor>`; exits non-zero when that ratio is above 1.5.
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

#include "PhoneDisplay.hpp"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>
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
constexpr int kMaxFrames = 60 * 120;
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

struct Result {
    std::vector<double> frameMs; // after the first second
    std::vector<std::vector<platform::Renderer::DrawCall>> recorded;
    std::vector<double> recordedMs; // our time of each recorded frame
    std::vector<SlowFrame> slow;    // after the first second
    bool finished = false;          // the race reached its podium
};

// One whole race. With `record`, every 30th frame's draw calls are kept for the floor (keeping them
// uploads each picture to SDL once, a cost the race itself never has): those races time only the recorded
// frames; the others time every frame.
Result runRace(bool record) {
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
    d.shutdown();
    openPhoneDisplay();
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

    for (int frame = 0; frame < kMaxFrames; ++frame) {
        platform::app().step();
        if (platform::sceneManager().getSceneName("current") == "Scenes.LevelCompletedScene") {
            out.finished = true;
            break;
        }
        const bool rec = record && frame > 60 && frame % kRecordEvery == 0;
        std::vector<platform::Renderer::DrawCall> calls;
        if (rec) d.renderer()->record(&calls);
        const auto t0 = Clock::now();
        d.render();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (rec) {
            d.renderer()->record(nullptr);
            out.recorded.push_back(std::move(calls));
            out.recordedMs.push_back(ms);
        }
        if (record || frame < 60) continue;
        out.frameMs.push_back(ms);
        if (ms > kFrameBudgetMs) out.slow.push_back({frame, ms, d.renderer()->stats()});
    }
    return out;
}

// The floor: each recorded frame's pictures, each from a texture scaled once to its drawn size.
double replayFloor(const Result& r) {
    SDL_Renderer* sdl = platform::display().renderer()->sdl();
    std::map<std::tuple<SDL_Texture*, int, int, int, int, int, int>, SDL_Texture*> scaled;
    auto prescaled = [&](const platform::Renderer::DrawCall& c) {
        const int w = std::max(1, static_cast<int>(c.dst.w + 0.5f)), h = std::max(1, static_cast<int>(c.dst.h + 0.5f));
        auto key = std::make_tuple(c.texture, c.src.x, c.src.y, c.src.w, c.src.h, w, h);
        if (auto it = scaled.find(key); it != scaled.end()) return it->second;
        SDL_Texture* t = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_Texture* before = SDL_GetRenderTarget(sdl);
        SDL_SetRenderTarget(sdl, t);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 0);
        SDL_RenderClear(sdl);
        SDL_SetTextureAlphaMod(c.texture, 255);
        SDL_SetTextureColorMod(c.texture, 255, 255, 255);
        SDL_Rect dst{0, 0, w, h};
        SDL_RenderCopy(sdl, c.texture, c.hasSrc ? &c.src : nullptr, &dst);
        SDL_SetRenderTarget(sdl, before);
        scaled[key] = t;
        return t;
    };
    for (const auto& frame : r.recorded)
        for (const auto& c : frame)
            if (c.texture) prescaled(c);
    std::vector<double> ms;
    for (int pass = 0; pass < 3; ++pass) {
        for (const auto& frame : r.recorded) {
            const auto t0 = Clock::now();
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
            SDL_RenderClear(sdl);
            SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
            for (const auto& c : frame) {
                if (!c.texture) {
                    SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, c.a);
                    SDL_RenderFillRectF(sdl, &c.dst);
                    continue;
                }
                SDL_Texture* t = prescaled(c);
                SDL_SetTextureAlphaMod(t, c.a);
                SDL_SetTextureColorMod(t, c.r, c.g, c.b);
                SDL_FRect dst{std::round(c.dst.x), std::round(c.dst.y), std::round(c.dst.w), std::round(c.dst.h)};
                SDL_RenderCopyExF(sdl, t, nullptr, &dst, c.angle, nullptr, static_cast<SDL_RendererFlip>(c.flip));
            }
            SDL_RenderFlush(sdl);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    for (auto& [k, t] : scaled)
        SDL_DestroyTexture(t);
    return percentile(ms, 0.5);
}

} // namespace

int main() {
    const Result r = runRace(false);
    const Result rec = runRace(true);
    const double p50 = percentile(r.frameMs, 0.5), p95 = percentile(r.frameMs, 0.95);
    const double worst = r.frameMs.empty() ? 0 : *std::max_element(r.frameMs.begin(), r.frameMs.end());
    const auto over = r.slow.size();
    const double floor = replayFloor(rec);
    const double oursRecorded = percentile(rec.recordedMs, 0.5);
    std::printf("race_draw frames %zu p50_ms %.3f p95_ms %.3f max_ms %.3f over_16.7ms %ld\n", r.frameMs.size(), p50,
                p95, worst, static_cast<long>(over));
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
    if (!r.finished || !rec.finished || floor <= 0) {
        std::fprintf(stderr, "race_draw: the race did not reach its finish\n");
        return 1;
    }
    if (ratio > kMaxRatio) {
        std::fprintf(stderr, "race_draw: ratio %.3f is above %.1f\n", ratio, kMaxRatio);
        return 1;
    }
    return 0;
}
