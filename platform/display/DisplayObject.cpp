#include "platform/display/DisplayObject.hpp"

#include "platform/display/Renderer.hpp"

#include <SDL.h>
#include <algorithm>
#include <limits>

namespace platform {

DisplayObject::~DisplayObject() = default;

double DisplayObject::get(Property p) const {
    switch (p) {
    case Property::X:
        return x;
    case Property::Y:
        return y;
    case Property::Rotation:
        return rotation;
    case Property::XScale:
        return xScale;
    case Property::YScale:
        return yScale;
    case Property::Alpha:
        return alpha;
    case Property::Width:
        return width();
    case Property::Height:
        return height();
    }
    return 0;
}

void DisplayObject::set(Property p, double v) {
    switch (p) {
    case Property::X:
        x = v;
        break;
    case Property::Y:
        y = v;
        break;
    case Property::Rotation:
        rotation = v;
        break;
    case Property::XScale:
        xScale = v;
        break;
    case Property::YScale:
        yScale = v;
        break;
    case Property::Alpha:
        alpha = std::clamp(v, 0.0, 1.0);
        break;
    case Property::Width:
        setWidth(v);
        break;
    case Property::Height:
        setHeight(v);
        break;
    }
}

void DisplayObject::removeSelf() {
    removed_ = true;
    // The group may have held the last reference: nothing of this object is touched once it lets go.
    if (parent_) parent_->remove(this);
}

Affine DisplayObject::localTransform() const {
    Affine t = Affine::fromTRS(x, y, rotation, xScale, yScale);
    if (!usesAnchor()) return t;
    // The anchor point of the object's own box stands at (x, y).
    Affine anchor{1, 0, 0, 1, -anchorX * width(), -anchorY * height()};
    return t * anchor;
}

Affine DisplayObject::contentTransform() const {
    Affine t = localTransform();
    for (const DisplayObject* p = parent_; p; p = p->parent_)
        t = p->localTransform() * t;
    return t;
}

void DisplayObject::localToContent(double lx, double ly, double& cx, double& cy) const {
    contentTransform().apply(lx, ly, cx, cy);
}

void DisplayObject::contentToLocal(double cx, double cy, double& lx, double& ly) const {
    Affine t = contentTransform();
    if (t.a * t.d - t.b * t.c == 0) {
        // Flattened to a line or a point (scale 0): no content point lies on it, so no hit test passes.
        lx = ly = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    t.inverse().apply(cx, cy, lx, ly);
}

DisplayObject::Bounds DisplayObject::contentBounds() const {
    Affine t = contentTransform();
    double xs[4], ys[4];
    t.apply(0, 0, xs[0], ys[0]);
    t.apply(width(), 0, xs[1], ys[1]);
    t.apply(width(), height(), xs[2], ys[2]);
    t.apply(0, height(), xs[3], ys[3]);
    Bounds b{xs[0], ys[0], xs[0], ys[0]};
    for (int i = 1; i < 4; ++i) {
        b.xMin = std::min(b.xMin, xs[i]);
        b.yMin = std::min(b.yMin, ys[i]);
        b.xMax = std::max(b.xMax, xs[i]);
        b.yMax = std::max(b.yMax, ys[i]);
    }
    return b;
}

bool DisplayObject::hitTest(double cx, double cy) const {
    double lx, ly;
    contentToLocal(cx, cy, lx, ly);
    return lx >= 0 && ly >= 0 && lx <= width() && ly <= height();
}

void DisplayObject::draw(Renderer&, const Affine&, double) const {}

double DisplayObject::contentAlpha() const {
    double a = alpha;
    for (const DisplayObject* p = parent_; p; p = p->parent_)
        a *= p->alpha;
    return a;
}

bool DisplayObject::visibleInTree() const {
    for (const DisplayObject* o = this; o; o = o->parent_)
        if (!o->isVisible) return false;
    return true;
}

Group::~Group() {
    for (auto& c : children_) {
        c->parent_ = nullptr;
        c->removed_ = true;
    }
}

void Group::insert(std::shared_ptr<DisplayObject> child) {
    insert(children_.size(), std::move(child));
}

void Group::insert(std::size_t index, std::shared_ptr<DisplayObject> child) {
    if (!child || child.get() == this) return;
    auto keep = child;
    if (child->parent_) child->parent_->remove(child.get());
    child->parent_ = this;
    child->removed_ = false;
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(keep));
}

std::shared_ptr<DisplayObject> Group::remove(DisplayObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    auto kept = *it;
    children_.erase(it);
    kept->parent_ = nullptr;
    kept->removed_ = true;
    return kept;
}

void Group::removeAll() {
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old) {
        c->parent_ = nullptr;
        c->removed_ = true;
    }
}

void Group::toFront(DisplayObject* child) {
    if (auto kept = remove(child)) insert(std::move(kept));
}

void Group::toBack(DisplayObject* child) {
    if (auto kept = remove(child)) insert(0, std::move(kept));
}

DisplayObject::Bounds Group::contentBounds() const {
    if (children_.empty()) {
        double cx, cy;
        localToContent(0, 0, cx, cy);
        return {cx, cy, cx, cy};
    }
    Bounds b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
             std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    for (auto& c : children_) {
        Bounds cb = c->contentBounds();
        b.xMin = std::min(b.xMin, cb.xMin);
        b.yMin = std::min(b.yMin, cb.yMin);
        b.xMax = std::max(b.xMax, cb.xMax);
        b.yMax = std::max(b.yMax, cb.yMax);
    }
    return b;
}

double Group::width() const {
    auto b = contentBounds();
    return b.xMax - b.xMin;
}

double Group::height() const {
    auto b = contentBounds();
    return b.yMax - b.yMin;
}

void Group::draw(Renderer& renderer, const Affine& world, double a) const {
    if (!flattenWhenFaded || a >= 1) {
        composed_.reset();
        drawChildren(renderer, world, a);
        return;
    }
    const int w = renderer.targetWidth(), h = renderer.targetHeight();
    if (w <= 0 || h <= 0) return;
    if (!composed_ || !composed_->get() || composedW_ != w || composedH_ != h) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer.sdl(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!t) {
            drawChildren(renderer, world, a); // no memory for the picture: faded piece by piece
            return;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        composed_ = std::make_shared<TextureHandle>();
        composed_->reset(t);
        composedW_ = w;
        composedH_ = h;
    }
    SDL_Texture* t = composed_->get();
    BlendMode outer = renderer.blendMode();
    renderer.pushTarget(t, w, h);
    renderer.setBlendMode(BlendMode::Normal);
    drawChildren(renderer, world, 1);
    renderer.popTarget();
    renderer.setBlendMode(BlendMode::Normal);
    // The picture covers the target pixel for pixel.
    renderer.drawSdlTexture(t, w, h, nullptr, 0, 0, w, h, Affine{}, a);
    renderer.setBlendMode(outer);
}

void Group::drawChildren(Renderer& renderer, const Affine& world, double a) const {
    // Copy so that a draw that removes objects cannot invalidate the iteration.
    auto kids = children_;
    for (auto& c : kids) {
        if (!c->isVisible || c->alpha <= 0) continue;
        if (c->blendMode == BlendMode::Normal) {
            c->draw(renderer, world * c->localTransform(), a * c->alpha);
            continue;
        }
        BlendMode outer = renderer.blendMode();
        renderer.setBlendMode(c->blendMode);
        c->draw(renderer, world * c->localTransform(), a * c->alpha);
        renderer.setBlendMode(outer);
    }
}

std::shared_ptr<Group> newGroup(Group* parent) {
    auto g = std::make_shared<Group>();
    if (parent) parent->insert(g);
    return g;
}

} // namespace platform
