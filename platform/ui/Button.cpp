/*
 * Builds a button from one or two centred pictures and follows a single touch through it. The
 * touch that begins takes the input focus and leaves its id; later phases count only for that id,
 * and its end or cancel gives the focus back. The pressed look follows the finger on and off the
 * button, and the option callbacks run after the state is updated.
 */
#include "platform/ui/Button.hpp"

#include "platform/display/Image.hpp"
#include "platform/input/Input.hpp"

namespace platform {

namespace {
std::shared_ptr<ImageObject> picture(Group* parent, const std::string& path, double w, double h) {
    // Both sizes must be positive to scale the picture; otherwise it keeps its own size.
    auto img = (w > 0 && h > 0) ? newImageRect(parent, path, w, h) : newImage(parent, path);
    img->x = img->y = 0;
    return img;
}
} // namespace

std::shared_ptr<PushButton> newButton(const PushButton::Options& options) {
    auto b = std::make_shared<PushButton>();
    b->options_ = options;
    b->normal_ = picture(b.get(), options.defaultFile, options.width, options.height);
    if (!options.overFile.empty()) {
        b->over_ = picture(b.get(), options.overFile, options.width, options.height);
        b->over_->isVisible = false;
    }
    b->width_ = options.width > 0 ? options.width : b->normal_->width();
    b->height_ = options.height > 0 ? options.height : b->normal_->height();
    b->x = options.x;
    b->y = options.y;
    // The button stores this handler, so a strong pointer in it would keep the button alive
    // forever.
    std::weak_ptr<PushButton> weak = b;
    b->onTouch = [weak](const TouchEvent& e) {
        auto self = weak.lock();
        return self && self->handle(e);
    };
    if (options.parent) options.parent->insert(b);
    return b;
}

bool PushButton::hitTest(double cx, double cy) const {
    double lx, ly;
    contentToLocal(cx, cy, lx, ly);
    // The pictures stand centred on the button's origin.
    return lx >= -width_ / 2 && lx <= width_ / 2 && ly >= -height_ / 2 && ly <= height_ / 2;
}

void PushButton::setEnabled(bool on) {
    enabled_ = on;
    // Disabling a pressed button lets go of its touch without calling any callback.
    if (!on && pressed_) {
        showPressed(false);
        if (touchId_ >= 0) input().setFocus(nullptr, touchId_);
        touchId_ = -1;
    }
}

void PushButton::showPressed(bool on) {
    pressed_ = on;
    if (over_) {
        over_->isVisible = on;
        normal_->isVisible = !on;
    } else {
        normal_->alpha = on ? 0.7 : 1.0;
    }
}

bool PushButton::handle(const TouchEvent& e) {
    if (!enabled_) return false;
    bool inside = hitTest(e.x, e.y);
    // Holds the button until this call returns, even if a callback drops the last other reference
    // to it.
    auto self = std::static_pointer_cast<PushButton>(shared_from_this());
    // Stays true without an `onEvent`; otherwise that callback's result decides whether the touch
    // is taken.
    bool taken = true;
    switch (e.phase) {
    case TouchEvent::Phase::Began:
        touchId_ = e.id;
        input().setFocus(this, e.id);
        showPressed(true);
        if (options_.onPress) options_.onPress(*this);
        if (options_.onEvent) taken = options_.onEvent(*this, {Phase::Began, true, &e});
        break;
    case TouchEvent::Phase::Moved:
        if (touchId_ != e.id) return false;
        showPressed(inside);
        if (options_.onEvent) taken = options_.onEvent(*this, {Phase::Moved, inside, &e});
        break;
    case TouchEvent::Phase::Ended:
    case TouchEvent::Phase::Cancelled: {
        if (touchId_ != e.id) return false;
        bool ended = e.phase == TouchEvent::Phase::Ended;
        input().setFocus(nullptr, e.id);
        // Cleared before the callbacks, so they see a button that is already released.
        touchId_ = -1;
        showPressed(false);
        if (options_.onEvent)
            taken = options_.onEvent(*this, {ended ? Phase::Ended : Phase::Cancelled, inside, &e});
        // Runs after `onEvent`, and only for a real release over the button: sliding off first or
        // a cancelled touch skips it.
        if (ended && inside && options_.onRelease) options_.onRelease(*this);
        break;
    }
    }
    return taken;
}

} // namespace platform
