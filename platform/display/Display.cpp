/*
 * Owns the SDL window or off-screen surface, the renderer on top of it and the stage, and turns
 * the stage into a frame. A call to init either opens a window with its renderer at once or, when
 * headless, only notes a size; the surface follows when a draw or a request for the renderer needs
 * it. Both render and saveScreenshot go through Impl::draw, which clears the output, maps content
 * units to pixels and draws the tree. Shutdown and a headless resize share Impl::release, which
 * leaves the stage and the settings in place for later use.
 */
#include "platform/display/Display.hpp"

#include "platform/core/Log.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Renderer.hpp"
#include "platform/display/Text.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <cmath>

namespace platform {

struct Display::Impl {
    DisplayConfig config;
    bool ready = false;
    SDL_Window* window = nullptr;
    SDL_Surface* target = nullptr;    // headless, made when first drawn or read
    int headlessW = 0, headlessH = 0; // its size; 0 when not headless
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Group> stage = std::make_shared<Group>();
    Insets insets;
    // Set once init has started SDL's video, so that shutdown only quits a subsystem this display
    // started.
    bool videoStarted = false;

    // A headless run that draws nothing (no screenshot) never pays for a screen of pixels.
    void planHeadless(int w, int h) {
        // At least 1, because a headlessW above 0 is also the mark of a headless display.
        headlessW = std::max(1, w);
        headlessH = std::max(1, h);
    }
    bool ensureTarget() {
        // With a window the renderer exists since init, so there is nothing to make; the same
        // holds once the surface is there.
        if (headlessW == 0 || target) return sdl != nullptr;
        if (makeHeadless(headlessW, headlessH)) return true;
        logError("Display", std::string("cannot make the headless target: ") + SDL_GetError());
        return false;
    }
    bool makeHeadless(int w, int h) {
        target =
            SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_RGB888);
        if (!target) return false;
        // The software renderer draws straight into the surface's memory, which is why pixel and
        // saveScreenshot can read the surface itself.
        sdl = SDL_CreateSoftwareRenderer(target);
        if (!sdl) {
            SDL_FreeSurface(target);
            // Back to null, so that the next ensureTarget tries again instead of taking a
            // half-made target for a finished one.
            target = nullptr;
            return false;
        }
        renderer = std::make_unique<Renderer>(sdl);
        renderer->setScreenSurface(target);
        return true;
    }
    // Goes from the user to the used: the Renderer draws through the SDL renderer, which in turn
    // draws into the surface or window. Fields are cleared as they are freed, so a second call
    // does nothing.
    void release() {
        renderer.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        sdl = nullptr;
        if (target) SDL_FreeSurface(target);
        target = nullptr;
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        headlessW = headlessH = 0;
    }
    void outputSize(int& w, int& h) const {
        w = h = 0;
        // The planned size answers before the surface exists, so asking for the size allocates no
        // pixels.
        if (headlessW > 0) {
            w = headlessW;
            h = headlessH;
        } else if (sdl) {
            SDL_GetRendererOutputSize(sdl, &w, &h);
        }
    }
    bool draw() {
        if (!ensureTarget()) return false;
        int w, h;
        outputSize(w, h);
        renderer->beginFrame(w, h);
        // A texture target or clip left set by earlier drawing would otherwise swallow or cut this
        // frame.
        SDL_SetRenderTarget(sdl, nullptr);
        SDL_RenderSetClipRect(sdl, nullptr);
        // Clamps before scaling, so a component outside 0 to 1 cannot wrap around: 0.5 gives
        // 127.5, rounded to 128, and 1.7 gives 255.
        auto byte = [](double v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, byte(config.clearR), byte(config.clearG), byte(config.clearB), 255);
        SDL_RenderClear(sdl);
        if (stage->isVisible && stage->alpha > 0 && config.contentWidth > 0 && config.contentHeight > 0) {
            // The content area is stretched over the whole output, each axis on its own.
            Affine base{w / config.contentWidth, 0, 0, h / config.contentHeight, 0, 0};
            // The stage's own transform applies first, then the stretch. For 2400 x 1080 pixels
            // over 569 x 320 units the factors are about 4.22 across and 3.375 down.
            stage->draw(*renderer, base * stage->localTransform(), stage->alpha);
        }
        // SDL may hold draw calls back in a batch; the flush carries them out before anyone reads
        // the pixels.
        SDL_RenderFlush(sdl);
        return true;
    }
};

Display::Display() : impl_(std::make_unique<Impl>()) {}

Display::~Display() {
    // At process exit SDL may already be shut down; then the window went with it.
    if (impl_->window && !SDL_WasInit(SDL_INIT_VIDEO)) {
        impl_->renderer.reset();
        impl_->window = nullptr;
        impl_->sdl = nullptr;
        return;
    }
    shutdown();
}

bool Display::init(const DisplayConfig& config) {
    // A second init starts afresh: the old window or target goes before the new settings are
    // stored.
    if (impl_->ready) shutdown();
    impl_->config = config;
    // Pinned so that scaled pictures look the same on every machine and in every test.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_SCALE_QUALITY, "linear", SDL_HINT_OVERRIDE);
    if (config.headless) {
        // A fraction outside (0, 1] counts as 1. At 0.25 a 2400 x 1080 device is drawn at 600 x
        // 270.
        double s = config.headlessScale > 0 && config.headlessScale <= 1 ? config.headlessScale : 1;
        int w = std::max(1, static_cast<int>(std::lround(config.pixelWidth * s)));
        int h = std::max(1, static_cast<int>(std::lround(config.pixelHeight * s)));
        impl_->planHeadless(w, h);
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            logError("Display", std::string("cannot start video: ") + SDL_GetError());
            return false;
        }
        impl_->videoStarted = true;
        // SDL draws no depth, and a GL without a depth buffer may take its faster 2D paths; batched draw
        // calls cost fewer GL state changes.
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        // A desktop-sized window of the device's aspect.
        SDL_Rect usable{0, 0, 1280, 720};
        SDL_GetDisplayUsableBounds(0, &usable);
        // Takes 90% of the usable width and falls back to 90% of the height when that is too tall.
        // With 1280 x 720 usable, a 2400 x 1080 device gets 1152 x 518; a 1080 x 2400 one would be
        // 2560 high, so it becomes 291 x 648.
        double aspect = config.pixelHeight > 0 ? double(config.pixelWidth) / config.pixelHeight : 16.0 / 9.0;
        double w = usable.w * 0.9, h = w / aspect;
        if (h > usable.h * 0.9) h = usable.h * 0.9, w = h * aspect;
        impl_->window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h)),
                                         SDL_WINDOW_RESIZABLE);
        if (!impl_->window) {
            logError("Display", std::string("cannot open the window: ") + SDL_GetError());
            return false;
        }
        impl_->sdl = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_ACCELERATED);
        // Without a usable accelerated driver the window is still drawn, by the processor.
        if (!impl_->sdl) impl_->sdl = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
        if (!impl_->sdl) {
            logError("Display", std::string("cannot make a renderer: ") + SDL_GetError());
            impl_->release();
            return false;
        }
        impl_->renderer = std::make_unique<Renderer>(impl_->sdl);
    }
    impl_->ready = true;
    return true;
}

void Display::shutdown() {
    if (!impl_->ready && !impl_->sdl) return;
    // Comes before the release because SDL_DestroyRenderer also frees the textures made with that
    // renderer.
    forgetKeptPictures();
    impl_->release();
    closeFonts();
    if (impl_->videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    impl_->videoStarted = false;
    impl_->ready = false;
}

bool Display::ready() const {
    return impl_->ready;
}
// Goes by the planned size, not by the config's flag, so it is false before init and after
// shutdown.
bool Display::headless() const {
    return impl_->headlessW > 0;
}

bool Display::screenAllocated() const {
    return impl_->target != nullptr;
}

double Display::contentWidth() const {
    return impl_->config.contentWidth;
}
double Display::contentHeight() const {
    return impl_->config.contentHeight;
}

int Display::pixelWidth() const {
    int w, h;
    impl_->outputSize(w, h);
    return w;
}

int Display::pixelHeight() const {
    int w, h;
    impl_->outputSize(w, h);
    return h;
}

double Display::contentScale() const {
    const DisplayConfig& c = impl_->config;
    if (!impl_->ready || c.contentWidth <= 0 || c.contentHeight <= 0) return 1;
    // The smaller axis decides: 2400 / 569 is about 4.22 and 1080 / 320 is 3.375, so the result is
    // 3.375. It reads the configured size, so neither headlessScale nor a resize changes it.
    return std::min(c.pixelWidth / c.contentWidth, c.pixelHeight / c.contentHeight);
}

double Display::renderScale() const {
    const DisplayConfig& c = impl_->config;
    if (!impl_->ready || c.contentWidth <= 0 || c.contentHeight <= 0) return 1;
    int w, h;
    impl_->outputSize(w, h);
    // The larger axis decides, so that text is not rasterised too coarsely for either. A target of
    // 600 x 270 over 569 x 320 units gives about 1.05.
    return std::max(w / c.contentWidth, h / c.contentHeight);
}

Display::Insets Display::safeAreaInsets() const {
    return impl_->insets;
}
// Only stored here; the next draw clamps the components and clears with them.
void Display::setBackgroundColor(double r, double g, double b) {
    impl_->config.clearR = r;
    impl_->config.clearG = g;
    impl_->config.clearB = b;
}

void Display::setSafeAreaInsets(const Insets& insets) {
    impl_->insets = insets;
}

Group& Display::stage() {
    return *impl_->stage;
}

void Display::render() {
    if (!impl_->ready || !impl_->draw()) return;
    // A headless frame is complete in its surface once drawn, so there is nothing to present.
    if (impl_->window) SDL_RenderPresent(impl_->sdl);
}

bool Display::saveScreenshot(const std::string& path) {
    if (!impl_->ready) {
        logError("Display", "screenshot before the display is ready: " + path);
        return false;
    }
    // Draws a new frame, so the picture shows the stage as it is now, not as last rendered.
    if (!impl_->draw()) return false;
    int rc;
    if (impl_->target) {
        rc = IMG_SavePNG(impl_->target, path.c_str());
    } else {
        // The pixels are read back before presenting, since the back buffer's content is undefined
        // afterwards.
        int w, h;
        impl_->outputSize(w, h);
        SurfacePtr shot(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGB888));
        rc = shot && SDL_RenderReadPixels(impl_->sdl, nullptr, SDL_PIXELFORMAT_RGB888, shot->pixels,
                                          shot->pitch) == 0
                 ? IMG_SavePNG(shot.get(), path.c_str())
                 : -1;
        SDL_RenderPresent(impl_->sdl);
    }
    if (rc != 0) logError("Display", "cannot write the screenshot " + path + ": " + IMG_GetError());
    return rc == 0;
}

// Uses the window's size rather than the renderer's output size, as the two differ on high-density
// screens. In a window 1138 wide with 569 units of content, px 100 becomes 50. A side of zero
// length passes the value through.
void Display::screenToContent(double px, double py, double& cx, double& cy) const {
    int w = 0, h = 0;
    if (impl_->window)
        SDL_GetWindowSize(impl_->window, &w, &h);
    else
        impl_->outputSize(w, h);
    cx = w > 0 ? px * impl_->config.contentWidth / w : px;
    cy = h > 0 ? py * impl_->config.contentHeight / h : py;
}

void Display::setWindowSize(int w, int h) {
    if (!impl_->ready || w <= 0 || h <= 0) return;
    if (impl_->window) {
        SDL_SetWindowSize(impl_->window, w, h);
        return;
    }
    // The headless target is dropped, not resized: its pixels are gone, and pixel returns 0 until
    // a draw makes a surface of the new size. The renderer goes with it, so a pointer from
    // renderer() must be fetched again.
    impl_->release();
    impl_->planHeadless(w, h);
}

std::uint32_t Display::pixel(int x, int y) const {
    if (!impl_->ready) return 0;
    if (impl_->headlessW > 0) {
        if (!impl_->target) return 0; // nothing drawn yet
        if (x < 0 || y < 0 || x >= impl_->target->w || y >= impl_->target->h) return 0;
        // Rows are stepped by the pitch in bytes, which may be more than the width times 4. The
        // mask below drops the unused top byte.
        auto* row = static_cast<const Uint8*>(impl_->target->pixels) + y * impl_->target->pitch;
        return reinterpret_cast<const Uint32*>(row)[x] & 0xffffffu;
    }
    Uint32 p = 0;
    SDL_Rect r{x, y, 1, 1};
    SDL_RenderReadPixels(impl_->sdl, &r, SDL_PIXELFORMAT_RGB888, &p, 4);
    return p & 0xffffffu;
}

SDL_Window* Display::window() const {
    return impl_->window;
}
Renderer* Display::renderer() const {
    // Merely asking allocates the headless screen; the result is null when that fails.
    if (impl_->ready) impl_->ensureTarget();
    return impl_->renderer.get();
}

Display& display() {
    static Display d;
    return d;
}

} // namespace platform
