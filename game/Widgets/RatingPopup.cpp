#include "Widgets/RatingPopup.hpp"

namespace game {

void RatingPopup::create(platform::Group*) {}

void RatingPopup::show(bool) {
    // Closed on the next frame, as the real prompt closes after a touch, never inside the caller.
    closing_ = platform::timers().performWithDelay(1, [this](const platform::TimerEvent&) {
        if (auto cb = onClose_) cb();
    });
}

void RatingPopup::showDarkBox(platform::Group*) {}

void RatingPopup::hideDarkBox(std::function<void()> done) {
    if (done) done();
}

void RatingPopup::cancel() {
    closing_.cancel();
}

} // namespace game
