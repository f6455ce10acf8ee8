#include "platform/display/Renderer.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {
std::uint64_t g_lastGeneration = 0;
std::uint64_t g_liveGeneration = 0;

Uint8 toByte(double v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}
} // namespace

void SurfaceDeleter::operator()(SDL_Surface* s) const {
    SDL_FreeSurface(s);
}

SurfacePtr newSurface(int w, int h) {
    SurfacePtr s(
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888));
    if (s) {
        SDL_FillRect(s.get(), nullptr, 0);
        SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
    }
    return s;
}

TextureHandle::~TextureHandle() {
    reset();
}

SDL_Texture* TextureHandle::get() const {
    return generation_ != 0 && generation_ == g_liveGeneration ? texture_ : nullptr;
}

void TextureHandle::reset(SDL_Texture* t) {
    if (texture_ && generation_ == g_liveGeneration && g_liveGeneration != 0) SDL_DestroyTexture(texture_);
    texture_ = t;
    generation_ = t ? g_liveGeneration : 0;
}

Texture::Texture(SurfacePtr surface, std::string key) : surface_(std::move(surface)), key_(std::move(key)) {}

int Texture::pixelWidth() const {
    return surface_ ? surface_->w : 0;
}
int Texture::pixelHeight() const {
    return surface_ ? surface_->h : 0;
}

Renderer::Renderer(SDL_Renderer* sdl) : sdl_(sdl) {
    g_liveGeneration = ++g_lastGeneration;
    if (sdl_) SDL_GetRendererOutputSize(sdl_, &targetW_, &targetH_);
}

Renderer::~Renderer() {
    g_liveGeneration = 0;
}

std::uint64_t Renderer::liveGeneration() {
    return g_liveGeneration;
}

void Renderer::beginFrame(int w, int h) {
    targetW_ = w;
    targetH_ = h;
    stats_ = {};
}

SDL_Texture* Renderer::sdlTexture(Texture& tex) {
    if (!tex.surface_) return nullptr;
    SDL_Texture* t = tex.handle_.get();
    if (t && !tex.dirty_) return t;
    if (t && tex.dirty_) {
        // Same size: upload in place instead of making a new texture.
        int w = 0, h = 0;
        Uint32 fmt = 0;
        SDL_QueryTexture(t, &fmt, nullptr, &w, &h);
        if (w == tex.surface_->w && h == tex.surface_->h && fmt == tex.surface_->format->format &&
            SDL_UpdateTexture(t, nullptr, tex.surface_->pixels, tex.surface_->pitch) == 0) {
            tex.dirty_ = false;
            return t;
        }
    }
    t = SDL_CreateTextureFromSurface(sdl_, tex.surface_.get());
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    tex.handle_.reset(t);
    tex.dirty_ = false;
    return t;
}

bool Renderer::offTarget(double x, double y, double w, double h, const Affine& m) const {
    double xs[4], ys[4];
    m.apply(x, y, xs[0], ys[0]);
    m.apply(x + w, y, xs[1], ys[1]);
    m.apply(x + w, y + h, xs[2], ys[2]);
    m.apply(x, y + h, xs[3], ys[3]);
    double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
    double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
    return x1 <= 0 || y1 <= 0 || x0 >= targetW_ || y0 >= targetH_;
}

void Renderer::drawTexture(Texture& tex, const SDL_Rect* src, double x, double y, double w, double h,
                           const Affine& world, double alpha, const Color& tint) {
    if (offTarget(x, y, w, h, world)) {
        ++stats_.skipped;
        return;
    }
    SDL_Texture* t = sdlTexture(tex);
    if (t) drawSdlTexture(t, tex.pixelWidth(), tex.pixelHeight(), src, x, y, w, h, world, alpha, tint);
}

void Renderer::drawSdlTexture(SDL_Texture* t, int texW, int texH, const SDL_Rect* src, double x, double y,
                              double w, double h, const Affine& m, double alpha, const Color& tint) {
    if (!t || w == 0 || h == 0) return;
    Uint8 a = toByte(alpha * tint.a);
    if (a == 0) return;
    SDL_SetTextureAlphaMod(t, a);
    SDL_SetTextureColorMod(t, toByte(tint.r), toByte(tint.g), toByte(tint.b));
    ++stats_.drawn;
    // Axis-aligned and unflipped: a plain copy onto whole pixels, so edges land where they are expected.
    if (m.b == 0 && m.c == 0 && m.a * w > 0 && m.d * h > 0) {
        double x0 = m.a * x + m.tx, y0 = m.d * y + m.ty;
        double x1 = x0 + m.a * w, y1 = y0 + m.d * h;
        SDL_Rect dst{static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), 0, 0};
        dst.w = static_cast<int>(std::lround(x1)) - dst.x;
        dst.h = static_cast<int>(std::lround(y1)) - dst.y;
        if (dst.w > 0 && dst.h > 0) SDL_RenderCopy(sdl_, t, src, &dst);
        return;
    }
    // Rotation, scale and flips: decompose into what SDL_RenderCopyEx draws.
    double ax = m.a * w, bx = m.b * w; // the box's x edge on screen
    double cy = m.c * h, dy = m.d * h; // its y edge
    double sx = std::hypot(ax, bx);
    double angle = std::atan2(bx, ax);
    double cs = std::cos(angle), sn = std::sin(angle);
    double shear = cy * cs + dy * sn;
    double sy = -cy * sn + dy * cs;
    double cxs, cys;
    m.apply(x + w / 2, y + h / 2, cxs, cys);
    if (std::abs(shear) > 1e-6 * std::max(1.0, std::abs(sy))) {
        // A skewed box (a rotated child of a stretched group): two textured triangles.
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        if (src && texW > 0 && texH > 0) {
            u0 = static_cast<float>(src->x) / texW;
            v0 = static_cast<float>(src->y) / texH;
            u1 = static_cast<float>(src->x + src->w) / texW;
            v1 = static_cast<float>(src->y + src->h) / texH;
        }
        SDL_Color col{toByte(tint.r), toByte(tint.g), toByte(tint.b), a};
        SDL_Vertex v[4];
        double px, py;
        const double lx[4] = {x, x + w, x + w, x}, ly[4] = {y, y, y + h, y + h};
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        for (int i = 0; i < 4; ++i) {
            m.apply(lx[i], ly[i], px, py);
            v[i] = {{static_cast<float>(px), static_cast<float>(py)}, col, {us[i], vs[i]}};
        }
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        SDL_RenderGeometry(sdl_, t, v, 4, idx, 6);
        return;
    }
    int flip = SDL_FLIP_NONE;
    if (sy < 0) {
        // Prefer the smaller turn: a mirrored box turned by more than 90 degrees is the other mirror.
        if (std::abs(angle) > M_PI / 2) {
            angle += angle > 0 ? -M_PI : M_PI;
            flip = SDL_FLIP_HORIZONTAL;
        } else {
            flip = SDL_FLIP_VERTICAL;
        }
        sy = -sy;
    }
    double deg = angle * 180.0 / M_PI;
    if (std::abs(deg) < 1e-9 && flip == SDL_FLIP_NONE) deg = 0;
    SDL_FRect dst{static_cast<float>(cxs - sx / 2), static_cast<float>(cys - sy / 2), static_cast<float>(sx),
                  static_cast<float>(sy)};
    SDL_RenderCopyExF(sdl_, t, src, &dst, deg, nullptr, static_cast<SDL_RendererFlip>(flip));
}

void Renderer::fillBox(double x, double y, double w, double h, const Affine& m, const Color& c,
                       double alpha) {
    Uint8 a = toByte(alpha * c.a);
    if (a == 0) return;
    if (offTarget(x, y, w, h, m)) {
        ++stats_.skipped;
        return;
    }
    ++stats_.drawn;
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(sdl_, toByte(c.r), toByte(c.g), toByte(c.b), a);
    if (m.b == 0 && m.c == 0) {
        double xa = m.a * x + m.tx, xb = m.a * (x + w) + m.tx;
        double ya = m.d * y + m.ty, yb = m.d * (y + h) + m.ty;
        SDL_Rect r{static_cast<int>(std::lround(std::min(xa, xb))),
                   static_cast<int>(std::lround(std::min(ya, yb))), 0, 0};
        r.w = static_cast<int>(std::lround(std::max(xa, xb))) - r.x;
        r.h = static_cast<int>(std::lround(std::max(ya, yb))) - r.y;
        if (r.w > 0 && r.h > 0) SDL_RenderFillRect(sdl_, &r);
        return;
    }
    SDL_Color col{toByte(c.r), toByte(c.g), toByte(c.b), a};
    SDL_Vertex v[4];
    const double lx[4] = {x, x + w, x + w, x}, ly[4] = {y, y, y + h, y + h};
    for (int i = 0; i < 4; ++i) {
        double px, py;
        m.apply(lx[i], ly[i], px, py);
        v[i] = {{static_cast<float>(px), static_cast<float>(py)}, col, {0, 0}};
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(sdl_, nullptr, v, 4, idx, 6);
}

void Renderer::tileBox(Texture& tex, double x, double y, double w, double h, double copyW, double copyH,
                       double originX, double originY, const Affine& m, double alpha, const Color& tint) {
    if (copyW <= 0 || copyH <= 0 || w <= 0 || h <= 0) return;
    if (offTarget(x, y, w, h, m)) {
        ++stats_.skipped;
        return;
    }
    SDL_Texture* t = sdlTexture(tex);
    if (!t) return;
    double bx0 = m.a * x + m.tx, bx1 = m.a * (x + w) + m.tx;
    double by0 = m.d * y + m.ty, by1 = m.d * (y + h) + m.ty;
    SDL_Rect clip{static_cast<int>(std::lround(std::min(bx0, bx1))),
                  static_cast<int>(std::lround(std::min(by0, by1))), 0, 0};
    clip.w = static_cast<int>(std::lround(std::max(bx0, bx1))) - clip.x;
    clip.h = static_cast<int>(std::lround(std::max(by0, by1))) - clip.y;
    SDL_Rect visible{0, 0, targetW_, targetH_};
    if (!SDL_IntersectRect(&clip, &visible, &clip)) return;
    SDL_Rect oldClip;
    bool hadClip = SDL_RenderIsClipEnabled(sdl_);
    SDL_RenderGetClipRect(sdl_, &oldClip);
    if (hadClip && !SDL_IntersectRect(&clip, &oldClip, &clip)) return;
    SDL_RenderSetClipRect(sdl_, &clip);
    // Whole copies from the first one that reaches the clip, each snapped to whole pixels edge to edge.
    double pw = std::abs(m.a * copyW), ph = std::abs(m.d * copyH);
    double ox = m.a * originX + m.tx, oy = m.d * originY + m.ty;
    double i0 = std::floor((clip.x - ox) / pw), j0 = std::floor((clip.y - oy) / ph);
    SDL_SetTextureAlphaMod(t, toByte(alpha * tint.a));
    SDL_SetTextureColorMod(t, toByte(tint.r), toByte(tint.g), toByte(tint.b));
    for (double j = j0; oy + j * ph < clip.y + clip.h; ++j) {
        int ty0 = static_cast<int>(std::lround(oy + j * ph)),
            ty1 = static_cast<int>(std::lround(oy + (j + 1) * ph));
        for (double i = i0; ox + i * pw < clip.x + clip.w; ++i) {
            int tx0 = static_cast<int>(std::lround(ox + i * pw));
            int tx1 = static_cast<int>(std::lround(ox + (i + 1) * pw));
            SDL_Rect dst{tx0, ty0, tx1 - tx0, ty1 - ty0};
            if (dst.w > 0 && dst.h > 0) SDL_RenderCopy(sdl_, t, nullptr, &dst);
            ++stats_.drawn;
        }
    }
    if (hadClip)
        SDL_RenderSetClipRect(sdl_, &oldClip);
    else
        SDL_RenderSetClipRect(sdl_, nullptr);
}

void Renderer::pushTarget(SDL_Texture* t, int w, int h) {
    targets_.push_back({SDL_GetRenderTarget(sdl_), targetW_, targetH_});
    SDL_SetRenderTarget(sdl_, t);
    targetW_ = w;
    targetH_ = h;
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
    SDL_RenderClear(sdl_);
}

void Renderer::popTarget() {
    if (targets_.empty()) return;
    Saved s = targets_.back();
    targets_.pop_back();
    SDL_SetRenderTarget(sdl_, s.target);
    targetW_ = s.w;
    targetH_ = s.h;
}

} // namespace platform
