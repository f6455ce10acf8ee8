#include "platform/ui/ScrollView.hpp"

#include "platform/core/Clock.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/input/Input.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

std::shared_ptr<ScrollView> newScrollView(const ScrollView::Options& options) {
    auto v = std::make_shared<ScrollView>();
    v->options_ = options;
    v->x = options.left;
    v->y = options.top;
    // An invisible backdrop so that touches between the children still scroll.
    auto bg = newRect(v.get(), options.width / 2, options.height / 2, options.width, options.height);
    bg->isVisible = false;
    bg->isHitTestable = true;
    v->background_ = bg;
    v->content_ = newGroup(v.get());
    std::weak_ptr<ScrollView> weak = v;
    v->onTouch = [weak](const TouchEvent& e) {
        auto self = weak.lock();
        return self && self->handle(e);
    };
    if (options.parent) options.parent->insert(v);
    return v;
}

namespace {
// How far the children reach from the content group's origin, right and down.
std::pair<double, double> extent(const Group& content) {
    double ox, oy, right = 0, down = 0;
    content.localToContent(0, 0, ox, oy);
    for (auto& c : content.children()) {
        auto b = c->contentBounds();
        right = std::max(right, b.xMax - ox);
        down = std::max(down, b.yMax - oy);
    }
    return {right, down};
}
} // namespace

double ScrollView::scrollWidth() const {
    return extent(*content_).first + options_.rightPadding;
}

double ScrollView::scrollHeight() const {
    return extent(*content_).second + options_.bottomPadding;
}

double ScrollView::clampX(double offset) const {
    double lowest = std::min(0.0, options_.width - scrollWidth());
    return std::clamp(offset, lowest, 0.0);
}

double ScrollView::clampY(double offset) const {
    double lowest = std::min(0.0, options_.height - scrollHeight());
    return std::clamp(offset, lowest, 0.0);
}

void ScrollView::scrollToPosition(double tx, double ty, double timeMs, std::function<void()> onComplete) {
    glide_.cancel();
    // Callers place the content exactly (a tile 20 from the left edge), even past the last tile.
    if (timeMs <= 0) {
        content_->x = tx;
        content_->y = ty;
        if (onComplete) onComplete();
        return;
    }
    TransitionParams p;
    p.values = {{Property::X, tx}, {Property::Y, ty}};
    p.time = timeMs;
    p.easing = easing::outQuad;
    if (onComplete) p.onComplete = [onComplete](DisplayObject&) { onComplete(); };
    glide_ = transitions().to(content_, std::move(p));
}

void ScrollView::beginDrag(const TouchEvent& e) {
    glide_.cancel();
    tracking_ = true;
    dragging_ = false;
    touchId_ = e.id;
    startX_ = lastX_ = e.x;
    startY_ = lastY_ = e.y;
    contentStartX_ = content_->x;
    contentStartY_ = content_->y;
    lastTime_ = clock().nowMs();
    velX_ = velY_ = 0;
    input().setFocus(this, e.id);
}

void ScrollView::takeFocus(const TouchEvent& e) {
    beginDrag(e);
    // A hand-over comes from a child that already saw the finger move: scroll from here on.
    dragging_ = true;
}

bool ScrollView::handle(const TouchEvent& e) {
    switch (e.phase) {
    case TouchEvent::Phase::Began:
        beginDrag(e);
        return true;
    case TouchEvent::Phase::Moved: {
        if (!tracking_ || e.id != touchId_) return false;
        double dx = e.x - startX_, dy = e.y - startY_;
        if (!dragging_ &&
            std::hypot(horizontalLocked() ? 0 : dx, verticalLocked() ? 0 : dy) >= options_.dragThreshold)
            dragging_ = true;
        if (dragging_) {
            if (!horizontalLocked()) content_->x = clampX(contentStartX_ + dx);
            if (!verticalLocked()) content_->y = clampY(contentStartY_ + dy);
        }
        double now = clock().nowMs(), dt = std::max(now - lastTime_, 1.0);
        velX_ = (e.x - lastX_) / dt;
        velY_ = (e.y - lastY_) / dt;
        lastX_ = e.x;
        lastY_ = e.y;
        lastTime_ = now;
        return true;
    }
    case TouchEvent::Phase::Ended:
    case TouchEvent::Phase::Cancelled: {
        if (!tracking_ || e.id != touchId_) return false;
        input().setFocus(nullptr, e.id);
        tracking_ = false;
        bool wasDragging = dragging_;
        dragging_ = false;
        touchId_ = -1;
        // A flick glides on for a moment, as far as a third of a second of its speed carries it; a finger
        // that stood still before it lifted has no speed left.
        if (clock().nowMs() - lastTime_ > 100) velX_ = velY_ = 0;
        if (wasDragging && (std::abs(velX_) > 0.05 || std::abs(velY_) > 0.05)) {
            double gx = horizontalLocked() ? content_->x : clampX(content_->x + velX_ * 300);
            double gy = verticalLocked() ? content_->y : clampY(content_->y + velY_ * 300);
            scrollToPosition(gx, gy, 400);
        }
        return true;
    }
    }
    return false;
}

} // namespace platform
