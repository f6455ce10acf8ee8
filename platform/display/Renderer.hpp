#pragma once
#include "platform/display/Affine.hpp"
#include "platform/display/DisplayObject.hpp"

#include <SDL_rect.h>
#include <SDL_render.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace platform {

/// A colour with red, green, blue and alpha from 0 to 1.
struct Color {
    double r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

/// Frees an SDL surface; for `std::unique_ptr`.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

/// A new transparent ARGB8888 surface (straight alpha); null when SDL cannot allocate it.
SurfacePtr newSurface(int w, int h);

/// An SDL texture tied to the renderer that made it: it is freed with its owner, or by the renderer when
/// that goes first (a stale handle is then simply forgotten).
class TextureHandle {
  public:
    /// An empty handle.
    TextureHandle() = default;
    ~TextureHandle();
    TextureHandle(const TextureHandle&) = delete;
    TextureHandle& operator=(const TextureHandle&) = delete;
    /// The texture when it belongs to the live renderer, else null.
    SDL_Texture* get() const;
    /// Takes ownership of a texture made by the live renderer.
    void reset(SDL_Texture* t = nullptr);

  private:
    SDL_Texture* texture_ = nullptr;
    std::uint64_t generation_ = 0;
};

/// A picture in memory (an ARGB8888 surface, straight alpha) and, once drawn, on the renderer.
class Texture {
  public:
    /// Takes the surface; `key` names it in logs and caches (its path for files).
    explicit Texture(SurfacePtr surface, std::string key = {});
    /// Width in pixels.
    int pixelWidth() const;
    /// Height in pixels.
    int pixelHeight() const;
    /// The pixels in memory.
    SDL_Surface* surface() const { return surface_.get(); }
    /// The name given at creation.
    const std::string& key() const { return key_; }
    /// Marks the pixels changed so that the next draw uploads them again.
    void touch();
    /// A number no other picture (nor this one before its last change) has had.
    std::uint64_t id() const { return id_; }
    /// True when every pixel is fully opaque (worked out once per change).
    bool opaque() const;
    /// The pixels with colours premultiplied by alpha (the surface itself when opaque), made once per
    /// change; null when they are not ARGB8888 or memory runs out.
    SDL_Surface* premultipliedSurface() const;
    /// Columns per band of `visibleRows`.
    static constexpr int kBand = 32;
    /// For each band of `kBand` columns, the first and last row holding a visible texel within two texels
    /// of the band (first > last: none), worked out once per change; empty when the visible texels fill
    /// most of the picture's box anyway.
    const std::vector<std::pair<int, int>>& visibleRows() const;
    /// True when no texel shows at all (every alpha is 0).
    bool blank() const;
    /// Gives the premultiplied pixels of the picture when whoever made it has them anyway (null: none).
    void setPremultiplied(SurfacePtr s) { premultiplied_ = std::move(s); }

  private:
    friend class Renderer;
    SurfacePtr surface_;
    std::string key_;
    TextureHandle handle_;
    bool dirty_ = true;
    bool uploadFailed_ = false; ///< told once, not every frame
    std::uint64_t id_ = 0;
    mutable int opaque_ = -1; ///< -1 not yet known
    mutable SurfacePtr premultiplied_;
    mutable std::vector<std::pair<int, int>> visibleRows_;
    mutable bool visibleRowsKnown_ = false;
};

/// Draws into the current target (the screen or a snapshot) for `DisplayObject::draw`. World transforms
/// map object-local content units to target pixels.
class Renderer {
  public:
    /// Draws with `sdl`, which becomes the live renderer.
    explicit Renderer(SDL_Renderer* sdl);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// The SDL renderer underneath.
    SDL_Renderer* sdl() const { return sdl_; }
    /// The current target's size in pixels.
    int targetWidth() const { return targetW_; }
    /// The current target's height in pixels.
    int targetHeight() const { return targetH_; }

    /// The SDL texture of a picture on this renderer, uploading it when new or changed; null on failure.
    SDL_Texture* sdlTexture(Texture& tex);
    /// Draws the picture (or the `src` part of it, in texture pixels) onto the local box (x, y, w, h).
    void drawTexture(Texture& tex, const SDL_Rect* src, double x, double y, double w, double h,
                     const Affine& world, double alpha, const Color& tint = {});
    /// Draws an SDL texture of size (texW, texH) the same way; for textures a caller owns. `opaque`: every
    /// texel is fully opaque, so that GL may copy instead of blending.
    void drawSdlTexture(SDL_Texture* t, int texW, int texH, const SDL_Rect* src, double x, double y, double w,
                        double h, const Affine& world, double alpha, const Color& tint = {},
                        bool opaque = false);
    /// Draws a target texture whose colours are premultiplied by alpha, as drawing onto a transparent
    /// target leaves them, without reading it back (GL only: false when it cannot, and nothing is drawn).
    bool drawPremultiplied(SDL_Texture* t, int texW, int texH, double x, double y, double w, double h,
                           const Affine& world, double alpha);
    /// While on, pictures are drawn in luminance grey: a snapshot greys its pieces as it draws
    /// them instead of greying the finished picture on the CPU.
    void setGreyPictures(bool on) {
        grey_ = on;
        greyMissed_ = false;
    }
    /// True when something was drawn since `setGreyPictures(true)` that could not be greyed (a caller's
    /// own texture): the picture then needs greying after all.
    bool greyMissed() const { return greyMissed_; }
    /// Fills the local box (x, y, w, h) with a colour (alpha times `alpha`).
    void fillBox(double x, double y, double w, double h, const Affine& world, const Color& c, double alpha);
    /// Tiles a picture over the local box of an axis-aligned world: one copy spans (copyW, copyH) local
    /// units and a copy's corner stands at local (originX, originY).
    void tileBox(Texture& tex, double x, double y, double w, double h, double copyW, double copyH,
                 double originX, double originY, const Affine& world, double alpha, const Color& tint);
    /// The blend mode the next draws use (groups set it for children that ask for another).
    void setBlendMode(BlendMode m) { blend_ = m; }
    /// The blend mode in use.
    BlendMode blendMode() const { return blend_; }
    /// True when the local box under `world` lies wholly outside the target (or is not finite).
    bool offTarget(double x, double y, double w, double h, const Affine& world) const;

    /// Makes `t` (a target texture of w x h pixels) the target until `popTarget`; clears it to transparent.
    void pushTarget(SDL_Texture* t, int w, int h);
    /// Returns to the target before the last `pushTarget`.
    void popTarget();

    /// Counters of the current frame (tests and benchmarks).
    struct Stats {
        int drawn = 0;                   ///< textures and boxes drawn
        int skipped = 0;                 ///< objects skipped as off the target
        int scaled = 0;                  ///< pictures scaled anew and kept for the size they are drawn at
        int rastered = 0;                ///< shapes (or shape tiles) rasterised
        std::int64_t scaledPixels = 0;   ///< pixels of those scaled copies
        std::int64_t rasteredPixels = 0; ///< pixels of those rasters
        std::int64_t sampledPixels = 0;  ///< screen pixels of pictures stretched straight into the screen
        std::int64_t trimmedPixels = 0;  ///< screen pixels left undrawn where pictures are transparent
    };
    /// The counters of the current frame.
    Stats& stats() { return stats_; }
    /// One SDL call as the renderer made it (benchmarks replay them to measure the tree's own cost).
    struct DrawCall {
        SDL_Texture* texture = nullptr; ///< null: a filled box
        bool hasSrc = false;
        SDL_Rect src{0, 0, 0, 0};
        SDL_FRect dst{0, 0, 0, 0};
        double angle = 0;
        int flip = 0;
        std::uint8_t r = 255, g = 255, b = 255, a = 255;
    };
    /// Appends every plain or rotated copy and box fill to `sink` (null stops recording).
    void record(std::vector<DrawCall>* sink) { recording_ = sink; }
    /// Sets the target size of the screen (after a resize) and resets the counters for a new frame.
    void beginFrame(int w, int h);

    /// The surface the screen target is (headless); turned pictures are then sampled straight into it.
    void setScreenSurface(SDL_Surface* s) { screenSurface_ = s; }

    /// The live renderer's generation: textures of older renderers are stale.
    static std::uint64_t liveGeneration();

    /// True when SDL draws with GL: there scaling costs nothing of ours, and reading pixels back stalls.
    bool onGl() const { return gl_; }

  private:
    void glModes(SDL_Texture* t, bool opaque, Uint8 a, bool exact);
    void recordCopy(SDL_Texture* t, const SDL_Rect* src, const SDL_Rect& dst, double angle, int flip,
                    const Color& tint, std::uint8_t a);
    bool blitAffine(Texture& tex, const SDL_Rect* src, double x, double y, double w, double h,
                    const Affine& m, double alpha, const Color& tint);
    SDL_Renderer* sdl_;
    bool gl_ = false;
    void (*glFlush_)() = nullptr; ///< only on a software GL
    using TexImage = void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    TexImage glTexImage2D_ = nullptr; ///< only on a software GL
    /// On a software GL: `s` (ARGB) as a texture that GL keeps in BGRA order; null elsewhere.
    SDL_Texture* softGlTexture(SDL_Surface* s);
    /// On a software GL: `src` of `t` (null `t`: a box of `col`) onto `dst`, tinted by `col`.
    void copyRect(SDL_Texture* t, const SDL_Rect* src, const SDL_FRect& dst, SDL_Color col, int flip = 0);
    /// `src` of `t` onto `dst`, tinted by `col` (the texture's own tint and SDL's draw colour must already be
    /// `col` off a software GL), or a box of `col` where `t` is null: the fast-path form on a software GL.
    void drawBox(SDL_Texture* t, const SDL_Rect* src, const SDL_Rect& dst, SDL_Color col);
    std::int64_t queuedPixels_ = 0; ///< screen pixels sent since the last hand-over
    std::int64_t onTarget(const SDL_Rect& r) const;
    void handOver(std::int64_t pixels);
    SDL_Surface* screenSurface_ = nullptr;
    BlendMode blend_ = BlendMode::Normal;
    int targetW_ = 0, targetH_ = 0;
    struct Saved {
        SDL_Texture* target;
        int w, h;
    };
    std::vector<Saved> targets_;
    Stats stats_;
    std::vector<DrawCall>* recording_ = nullptr;
    struct RotatedKey {
        std::uint64_t texture; // its id: an address may be reused by a later picture
        int sx, sy, sw, sh;
        long a, b, c, d; // the box's screen edges in 1/64 pixel
        auto operator<=>(const RotatedKey&) const = default;
    };
    struct Rotated {
        std::shared_ptr<Texture> texture;
        int originX = 0, originY = 0;
        double tx = 0, ty = 0; // where the box's corner landed when it was drawn
        std::uint64_t lastFrame = 0;
    };
    std::map<RotatedKey, Rotated> rotated_;
    // Pictures drawn scaled on the headless screen, each scaled once to the size it is drawn at and kept
    // while that size is in use: a track's many tiles of one picture then cost one stretch in all.
    struct ScaledKey {
        std::uint64_t texture;
        int sx, sy, sw, sh, dw, dh;
        auto operator<=>(const ScaledKey&) const = default;
    };
    struct Scaled {
        std::unique_ptr<Texture> copy; ///< null until the size has been drawn in two frames running
        std::uint64_t firstFrame = 0, lastFrame = 0;
    };
    // Pixels of new scaled copies a frame may make; the rest are sampled straight into the screen.
    static constexpr std::int64_t kCopyBudget = 512 * 1024;
    std::int64_t copyBudget_ = kCopyBudget;
    Texture* scaledCopy(Texture& tex, const SDL_Rect& src, int dw, int dh);
    bool blendDirect(Texture& tex, const SDL_Rect& src, const SDL_Rect& dst, Uint32 k, const Color& tint);
    std::map<ScaledKey, Scaled> scaled_;
    // Grey copies of the pictures drawn while `grey_` is on, by picture id, with the frame each was last
    // drawn in.
    struct Grey {
        std::unique_ptr<Texture> copy;
        std::uint64_t lastFrame = 0;
    };
    std::map<std::uint64_t, Grey> greyCopies_;
    bool grey_ = false;
    bool greyMissed_ = false;
    bool premultiplied_ = false; ///< the next texture drawn holds premultiplied colours
    const std::vector<std::pair<int, int>>* trim_ = nullptr; ///< the visible rows of the next texture drawn
    bool drawTrimmed(SDL_Texture* t, int texW, int texH, const SDL_Rect& src, const SDL_Rect& dst,
                     const Color& tint, Uint8 a);
    std::vector<SDL_Vertex> trimVertices_;
    std::vector<int> trimIndices_;
    Texture* greyCopy(Texture& tex);
    std::int64_t scaledPixels_ = 0;
    std::uint64_t frame_ = 0;
};

} // namespace platform
