// Frames per second of the headless software renderer drawing a busy display tree, beside the floor:
// the same frame's pictures (recorded from the tree) drawn with bare SDL calls from textures already
// turned and scaled to the size they are drawn at, as a hand-written game would keep them. The tree with
// every sprite turning each frame is set beside SDL's own turn-and-blit of the recorded calls, since
// nothing turned can be kept there.
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Renderer.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

#include "FloorTexture.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <map>
#include <tuple>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Named with the process id, so two runs at the same time keep separate resource directories. main
// deletes it with everything in it at the end.
std::filesystem::path g_root;
// One frame's draw calls, filled once by buildTree and replayed by both bare benchmarks.
// BM_BareSdlCalls matches its prepared textures to these calls by index, so the list must not
// change while it runs.
std::vector<Renderer::DrawCall> g_calls;
// Milliseconds per frame of each benchmark. The library may call a benchmark function several
// times while it looks for an iteration count, and each call overwrites the value, so the last run
// counts. Zero means that the benchmark was filtered out, and main then prints 0 instead of
// dividing by it.
double g_oursMs = 0, g_bareMs = 0, g_turningMs = 0, g_turnedBareMs = 0;
std::vector<std::shared_ptr<ImageObject>> g_sprites;

// The inner colour fills the centred half of each side: for 64 by 64 that is a 32 by 32 square at
// (16, 16). SDL_FillRect writes the pixels without blending, so the alpha in the colours reaches
// the PNG as given.
void writePicture(const std::filesystem::path& p, int w, int h, Uint32 inner, Uint32 outer) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, outer);
    SDL_Rect r{w / 4, h / 4, w / 2, h / 2};
    SDL_FillRect(s, &r, inner);
    IMG_SavePNG(s, p.string().c_str());
    SDL_FreeSurface(s);
}

void buildTree() {
    g_root = std::filesystem::temp_directory_path() / ("brummo-bench-render-" + std::to_string(getpid()));
    std::filesystem::create_directories(g_root / "Fonts");
    // With an error code passed in, a link that cannot be made does not throw and end the program.
    std::error_code ec;
    std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                    g_root / "Fonts/DejaVuSans.ttf", ec);
    writePicture(g_root / "back.png", 1280, 720, 0xff3060a0, 0xff80c0f0);
    // The outer colour has alpha 0x80, so the rim of every sprite is half transparent and has to
    // be blended.
    writePicture(g_root / "sprite.png", 64, 64, 0xffff8000, 0x8000ff00);
    // The pictures below are named by file name alone, so the root is set before the first of them
    // is made.
    setResourceRoot(g_root.string());
    DisplayConfig c;
    c.headless = true;
    c.pixelWidth = 1280;
    c.pixelHeight = 720;
    c.contentWidth = 1280;
    c.contentHeight = 720;
    display().init(c);
    Group& stage = display().stage();
    auto back = newImage(&stage, "back.png");
    back->x = 640;
    back->y = 360;
    // Multiplying and wrapping scatters the sprites the same way in every run, which keeps runs
    // comparable. Sprite 13 gets x = 40 + 1261 % 1200 = 101, y = 40 + 689 % 640 = 89 and rotation
    // 481 % 360 = 121.
    for (int i = 0; i < 200; ++i) {
        auto s = newImage(&stage, "sprite.png");
        s->x = 40 + (i * 97) % 1200;
        s->y = 40 + (i * 53) % 640;
        s->rotation = (i * 37) % 360;
        s->alpha = 0.6;
        g_sprites.push_back(s);
    }
    for (int i = 0; i < 20; ++i) {
        auto r = newRoundedRect(&stage, 60 + i * 60, 100 + (i % 5) * 120, 80, 40, 10);
        r->setFillColor(0.2, 0.6, 0.2, 0.8);
        r->setStrokeColor(0, 0, 0);
        r->strokeWidth = 3;
        r->rotation = i * 9;
        auto ci = newCircle(&stage, 30 + i * 62, 680, 20);
        ci->setFillColor(1, 1, 0);
    }
    for (int i = 0; i < 10; ++i) {
        auto t = newText({&stage, "Race " + std::to_string(i) + " 1:05.230", 120.0 + i * 110, 30, 0,
                          kSystemFont, 20, TextAlign::Left});
        t->setFillColor(1, 1, 1);
    }
    // One frame warms the caches; a second records what the frame is made of.
    display().render();
    display().renderer()->record(&g_calls);
    display().render();
    // Recording stops here, so g_calls keeps exactly one frame and the timed frames do not pay for
    // it.
    display().renderer()->record(nullptr);
}

// The frame time comes from a steady clock around the whole loop, so it is wall time. The fps
// counter is a rate the library works out from its own timing, which is CPU time unless
// UseRealTime is set, so the two can differ a little.
void BM_RenderBusyTree(benchmark::State& state) {
    int frames = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        display().render();
        ++frames;
    }
    g_oursMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

// The same tree with every sprite turning each frame: nothing can be kept turned.
void BM_RenderTurningTree(benchmark::State& state) {
    int frames = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The angle grows by a degree a frame and carries over from run to run without wrapping.
        // The replay benchmarks are not affected, since they use the angles stored in g_calls.
        for (auto& s : g_sprites)
            s->rotation += 1;
        display().render();
        ++frames;
    }
    g_turningMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

// The recorded frame with SDL turning and scaling every picture as it is drawn.
void BM_BareSdlTurnEachFrame(benchmark::State& state) {
    SDL_Renderer* sdl = display().renderer()->sdl();
    int frames = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        replayFrame(sdl, g_calls, [&](std::size_t, const Renderer::DrawCall& c) {
            // A null centre makes SDL turn the picture about the middle of dst, and a null source
            // rectangle takes the whole texture.
            SDL_RenderCopyExF(sdl, tinted(c.texture, c), c.hasSrc ? &c.src : nullptr, &c.dst, c.angle, nullptr,
                              static_cast<SDL_RendererFlip>(c.flip));
        });
        ++frames;
    }
    g_turnedBareMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

// A picture turned and scaled once to how a call draws it, and where it then goes unturned.
struct Prepared {
    // Stays null for a recorded call without a picture. Otherwise BM_BareSdlCalls destroys it
    // after its loop.
    SDL_Texture* texture = nullptr;
    SDL_FRect dst{};
};

// The new texture is as large as the box around the turned picture: 64 by 64 at 45 degrees needs
// 45.25 + 45.25 = 90.5, rounded up to 91 pixels each way. The lower bound of 1 keeps a picture of
// no size from asking for an empty texture.
Prepared prepare(SDL_Renderer* sdl, const Renderer::DrawCall& c) {
    const double rad = c.angle * M_PI / 180;
    const double w = c.dst.w, h = c.dst.h;
    const int bw = std::max(1, static_cast<int>(std::ceil(std::abs(w * std::cos(rad)) + std::abs(h * std::sin(rad))))),
              bh = std::max(1, static_cast<int>(std::ceil(std::abs(w * std::sin(rad)) + std::abs(h * std::cos(rad)))));
    SDL_Texture* t = drawnTexture(sdl, c.texture, bw, bh, [&] {
        // Centres the picture in the box, at 13.5 for a 64 pixel side in 91, so that turning about
        // its middle keeps the corners inside.
        SDL_FRect inner{static_cast<float>((bw - w) / 2), static_cast<float>((bh - h) / 2), c.dst.w, c.dst.h};
        SDL_RenderCopyExF(sdl, c.texture, c.hasSrc ? &c.src : nullptr, &inner, c.angle, nullptr,
                          static_cast<SDL_RendererFlip>(c.flip));
    });
    // The box keeps the centre of the original call and is moved to whole pixels, so the later
    // copy needs no resampling. With x = 100 and width 64 the centre is 132, and a 91 pixel box
    // starts at 86.5, rounded to 87.
    const float cx = c.dst.x + c.dst.w / 2, cy = c.dst.y + c.dst.h / 2;
    return {t, {std::round(cx - bw / 2.0f), std::round(cy - bh / 2.0f), static_cast<float>(bw), static_cast<float>(bh)}};
}

void BM_BareSdlCalls(benchmark::State& state) {
    SDL_Renderer* sdl = display().renderer()->sdl();
    std::vector<Prepared> prepared;
    // Turning happens before the clock starts, so only the plain copies are timed. Calls without a
    // texture get an empty entry, which keeps the indices in step with g_calls.
    for (const auto& c : g_calls)
        prepared.push_back(c.texture ? prepare(sdl, c) : Prepared{});
    int frames = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        replayFrame(sdl, g_calls, [&](std::size_t i, const Renderer::DrawCall& c) {
            SDL_RenderCopyF(sdl, tinted(prepared[i].texture, c), nullptr, &prepared[i].dst);
        });
        ++frames;
    }
    g_bareMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // Each run prepares its own set, so each run has to free it.
    for (auto& p : prepared)
        if (p.texture) SDL_DestroyTexture(p.texture);
}

BENCHMARK(BM_RenderBusyTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenderTurningTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSdlCalls)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSdlTurnEachFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// The tree and the recorded calls must be there before any benchmark runs, because all four draw
// from them.
int main(int argc, char** argv) {
    buildTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("fps ours %.1f bare %.1f (frame %.3f ms beside %.3f ms; %zu SDL calls a frame)\n",
                g_oursMs > 0 ? 1000 / g_oursMs : 0.0, g_bareMs > 0 ? 1000 / g_bareMs : 0.0, g_oursMs,
                g_bareMs, g_calls.size());
    // A ratio above 1 means the tree is slower than the floor: 6 ms beside 4 ms gives 1.500.
    std::printf("ratio render_busy_tree %.3f\n", g_bareMs > 0 ? g_oursMs / g_bareMs : 0.0);
    std::printf("ratio render_turning_tree %.3f (beside SDL turning each frame, %.3f ms)\n",
                g_turnedBareMs > 0 ? g_turningMs / g_turnedBareMs : 0.0, g_turnedBareMs);
    // The held sprites and the stage's children go before the display shuts down, and the resource
    // directory goes last.
    g_sprites.clear();
    display().stage().removeAll();
    display().shutdown();
    std::filesystem::remove_all(g_root);
    return 0;
}
