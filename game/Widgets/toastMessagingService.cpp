#include "Widgets/toastMessagingService.hpp"

#include "Classes/Globals.hpp"
#include "platform/anim/Easing.hpp"
#include "platform/core/Clock.hpp"
#include "platform/display/Resources.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

#include <algorithm>

namespace game {

namespace {

struct State {
    toastMessagingService::Layer layer;
    toastMessagingService::Look look;
    std::vector<std::shared_ptr<Toast>> running;
    platform::TimerHandle check;
};

State& state() {
    static State s;
    return s;
}

void dropFromRunning(const Toast* toast) {
    auto& r = state().running;
    r.erase(std::remove_if(r.begin(), r.end(), [&](const auto& t) { return t.get() == toast; }), r.end());
}

void scheduleCheck();

} // namespace

// A banner whose layer was torn down (or that someone removed) can neither slide nor end its slide, so
// such toasts are discarded here; otherwise the check would find them overdue for ever.
void dropLostToasts() {
    auto snapshot = state().running;
    for (const auto& t : snapshot)
        if (t->gone()) t->discard();
}

namespace {

void checkToasts() {
    dropLostToasts();
    double now = platform::clock().nowMs();
    // Newest first; hideDialogue changes the list only when its slide ends, later.
    auto snapshot = state().running;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if ((*it)->startTime + toastMessagingService::kOverdueMs < now) (*it)->hideDialogue();
    if (!state().running.empty()) scheduleCheck();
}

void scheduleCheck() {
    state().check = platform::timers().performWithDelay(toastMessagingService::kOverdueMs,
                                                        [](const platform::TimerEvent&) { checkToasts(); });
}

std::shared_ptr<platform::DisplayObject> blackBanner(double w, double h) {
    auto r = platform::newRect(nullptr, 0, 0, w, h);
    r->setFillColor(0, 0, 0, 0.6);
    r->name = "toastBackground";
    return r;
}

std::shared_ptr<platform::DisplayObject> whiteLine(const std::string& text, double size) {
    auto t =
        platform::newText({nullptr, text, 0, 0, 0, platform::kSystemFont, size, platform::TextAlign::Center});
    t->setFillColor(1, 1, 1);
    t->name = "toastText";
    return t;
}

} // namespace

std::shared_ptr<Toast> createToast(const std::string& text, std::function<void()> callback) {
    const auto& s = state();
    auto toast = std::make_shared<Toast>();
    toast->callback = std::move(callback);
    toast->height_ = s.layer.contentHeight * (reduceSize ? 0.10 : 0.15);
    toast->messageGroup = platform::newGroup(s.layer.group);
    toast->messageGroup->name = "toast";
    toast->messageGroup->x = s.layer.contentWidth / 2;
    toast->messageGroup->y = toast->hiddenY();
    toast->bg = s.look.background ? s.look.background(s.layer.contentWidth, toast->height_)
                                  : blackBanner(s.layer.contentWidth, toast->height_);
    toast->messageText = s.look.text ? s.look.text(text, 20) : whiteLine(text, 20);
    // One line always: a text wider than the banner (a long German notice on a tablet) is set smaller,
    // never cut off at the screen's edges.
    const double room = s.layer.contentWidth - 2 * toastMessagingService::kTextMargin;
    if (const double w = toast->messageText->width(); w > room && room > 0)
        toast->messageText->xScale = toast->messageText->yScale = room / w;
    // The banner's group origin is its top edge, centred across.
    toast->bg->y = toast->messageText->y = toast->height_ / 2;
    toast->messageGroup->insert(toast->bg);
    toast->messageGroup->insert(toast->messageText);
    return toast;
}

void Toast::showDialogue() {
    if (gone()) return;
    platform::TransitionParams slide;
    slide.values = {{platform::Property::Y, 0}};
    slide.time = toastMessagingService::toastFade;
    slide.easing = platform::easing::inOutExpo;
    transitionStash.push_back(platform::transitions().to(messageGroup, slide));
    std::weak_ptr<Toast> self = weak_from_this();
    timerStash.push_back(platform::timers().performWithDelay(toastMessagingService::toastDuration,
                                                             [self](const platform::TimerEvent&) {
                                                                 if (auto t = self.lock()) t->hideDialogue();
                                                             }));
    state().running.push_back(shared_from_this());
    startTime = platform::clock().nowMs();
    if (!state().check) scheduleCheck();
}

void Toast::hideDialogue() {
    // The toast's own timer and the overdue check may both ask; one slide-up is enough.
    if (gone_ || hiding_) return;
    if (gone()) return discard();
    hiding_ = true;
    platform::TransitionParams slide;
    slide.values = {{platform::Property::Y, hiddenY()}};
    slide.time = toastMessagingService::toastFade;
    slide.easing = platform::easing::inOutExpo;
    std::weak_ptr<Toast> self = weak_from_this();
    slide.onComplete = [self](platform::DisplayObject&) {
        auto t = self.lock();
        if (!t || t->gone_) return;
        auto keep = t; // the list may hold the last reference
        dropFromRunning(t.get());
        t->removeObjects();
        if (t->callback) t->callback();
    };
    transitionStash.push_back(platform::transitions().to(messageGroup, slide));
}

void Toast::cleanUp() {
    if (gone_) return;
    // A cleaned-up toast leaves the running list too, so the overdue check ends once none is shown.
    discard();
}

void Toast::discard() {
    for (auto& tr : transitionStash)
        tr.cancel();
    for (auto& tm : timerStash)
        tm.cancel();
    auto keep = shared_from_this();
    dropFromRunning(this);
    removeObjects();
}

void Toast::removeObjects() {
    gone_ = true;
    if (bg) bg->removeSelf();
    if (messageText) messageText->removeSelf();
    if (messageGroup) messageGroup->removeSelf();
}

namespace toastMessagingService {

void setLayer(Layer layer) {
    state().layer = layer;
}
void setLook(Look look) {
    state().look = std::move(look);
}

std::shared_ptr<Toast> createMessage(const std::string& text, std::function<void()> callback) {
    return createToast(text, std::move(callback));
}

const std::vector<std::shared_ptr<Toast>>& runningToasts() {
    return state().running;
}

bool checkPending() {
    return static_cast<bool>(state().check);
}

void reset() {
    state().check.cancel();
    state().running.clear();
}

} // namespace toastMessagingService

} // namespace game
