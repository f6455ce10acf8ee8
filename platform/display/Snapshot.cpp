#include "platform/display/Snapshot.hpp"

#include <SDL.h>
#include <algorithm>
#include <cmath>

namespace platform {

SnapshotObject::SnapshotObject() : group_(std::make_shared<Group>()) {}

void SnapshotObject::setFilter(const Filter& f) {
    filter_ = f;
    dirty_ = true;
}

void SnapshotObject::setWidth(double w) {
    DisplayObject::setWidth(std::max(0.0, w));
    dirty_ = true;
}

void SnapshotObject::setHeight(double h) {
    DisplayObject::setHeight(std::max(0.0, h));
    dirty_ = true;
}

void SnapshotObject::draw(Renderer& r, const Affine& world, double opacity) const {
    double w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    if (r.offTarget(0, 0, w, h, world)) {
        ++r.stats().skipped;
        return;
    }
    double sx = std::hypot(world.a, world.b), sy = std::hypot(world.c, world.d);
    int W = std::clamp(static_cast<int>(std::ceil(w * sx)), 1, 4096);
    int H = std::clamp(static_cast<int>(std::ceil(h * sy)), 1, 4096);
    SDL_Texture* t = target_.get();
    bool resize = !t || std::abs(W - targetW_) > std::max(2, targetW_ / 8) ||
                  std::abs(H - targetH_) > std::max(2, targetH_ / 8);
    if (resize) {
        t = SDL_CreateTexture(r.sdl(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, W, H);
        if (!t) return;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        target_.reset(t);
        targetW_ = W;
        targetH_ = H;
        dirty_ = true;
    }
    // On GL grey needs no reading back, which would stall the frame: the pieces are drawn grey, and the
    // picture they leave (colours premultiplied, as drawing onto a transparent target leaves them) is
    // drawn as such. Luminance is linear, so greying the pieces greys their composite.
    const bool greyOnGl = r.onGl() && filter_.kind == Filter::Kind::Greyscale && r.blendMode() == BlendMode::Normal;
    if (dirty_) {
        r.pushTarget(t, targetW_, targetH_);
        Affine base{targetW_ / w, 0, 0, targetH_ / h, targetW_ / 2.0, targetH_ / 2.0};
        r.setGreyPictures(greyOnGl);
        group_->draw(r, base * group_->localTransform(), group_->alpha);
        // Something the renderer could not grey (a flattened group's own texture): grey the whole after
        // all, which leaves what is grey already as it is.
        greyed_ = greyOnGl && !r.greyMissed();
        r.setGreyPictures(false);
        if (greyed_) {
            filtered_.reset();
        } else if (filter_.kind != Filter::Kind::None) {
            SurfacePtr s = newSurface(targetW_, targetH_);
            if (s &&
                SDL_RenderReadPixels(r.sdl(), nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0) {
                // Blending onto a transparent target leaves colour multiplied by alpha: undo that.
                for (int py = 0; py < s->h; ++py) {
                    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + py * s->pitch);
                    for (int px = 0; px < s->w; ++px) {
                        Uint32 p = row[px], a = p >> 24;
                        if (a == 0 || a == 255) continue;
                        auto un = [&](int sh) {
                            return std::min<Uint32>(255, (((p >> sh) & 255) * 255 + a / 2) / a);
                        };
                        row[px] = (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
                    }
                }
                applyFilter(s.get(), filter_, targetW_ / w);
                filtered_ = std::make_shared<Texture>(std::move(s), "snapshot");
            }
        } else {
            filtered_.reset();
        }
        r.popTarget();
        dirty_ = false;
        ++redraws_;
    }
    if (greyed_ && r.drawPremultiplied(t, targetW_, targetH_, 0, 0, w, h, world, opacity)) return;
    if (filtered_)
        r.drawTexture(*filtered_, nullptr, 0, 0, w, h, world, opacity);
    else
        r.drawSdlTexture(t, targetW_, targetH_, nullptr, 0, 0, w, h, world, opacity);
}

std::shared_ptr<SnapshotObject> newSnapshot(Group* parent, double w, double h) {
    auto o = std::make_shared<SnapshotObject>();
    o->setWidth(w);
    o->setHeight(h);
    if (parent) parent->insert(o);
    return o;
}

} // namespace platform
