// Frames per second of the headless software renderer drawing a busy display tree, beside the bare SDL
// calls that the same frame comes down to (recorded from the tree, then replayed alone).
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Renderer.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

std::filesystem::path g_root;
std::vector<Renderer::DrawCall> g_calls;
double g_oursMs = 0, g_bareMs = 0, g_turningMs = 0;
std::vector<std::shared_ptr<ImageObject>> g_sprites;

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
    std::error_code ec;
    std::filesystem::create_symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                    g_root / "Fonts/DejaVuSans.ttf", ec);
    writePicture(g_root / "back.png", 1280, 720, 0xff3060a0, 0xff80c0f0);
    writePicture(g_root / "sprite.png", 64, 64, 0xffff8000, 0x8000ff00);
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
    display().renderer()->record(nullptr);
}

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
        for (auto& s : g_sprites)
            s->rotation += 1;
        display().render();
        ++frames;
    }
    g_turningMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void BM_BareSdlCalls(benchmark::State& state) {
    SDL_Renderer* sdl = display().renderer()->sdl();
    int frames = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
        for (const auto& c : g_calls) {
            if (!c.texture) {
                SDL_SetRenderDrawColor(sdl, c.r, c.g, c.b, c.a);
                SDL_FRect d = c.dst;
                SDL_RenderFillRectF(sdl, &d);
                continue;
            }
            SDL_SetTextureAlphaMod(c.texture, c.a);
            SDL_SetTextureColorMod(c.texture, c.r, c.g, c.b);
            SDL_RenderCopyExF(sdl, c.texture, c.hasSrc ? &c.src : nullptr, &c.dst, c.angle, nullptr,
                              static_cast<SDL_RendererFlip>(c.flip));
        }
        SDL_RenderFlush(sdl);
        ++frames;
    }
    g_bareMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RenderBusyTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RenderTurningTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSdlCalls)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    buildTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("fps ours %.1f bare %.1f (frame %.3f ms beside %.3f ms; %zu SDL calls a frame)\n",
                g_oursMs > 0 ? 1000 / g_oursMs : 0.0, g_bareMs > 0 ? 1000 / g_bareMs : 0.0, g_oursMs,
                g_bareMs, g_calls.size());
    std::printf("ratio render_busy_tree %.3f\n", g_bareMs > 0 ? g_oursMs / g_bareMs : 0.0);
    std::printf("ratio render_turning_tree %.3f\n", g_bareMs > 0 ? g_turningMs / g_bareMs : 0.0);
    g_sprites.clear();
    display().stage().removeAll();
    display().shutdown();
    std::filesystem::remove_all(g_root);
    return 0;
}
