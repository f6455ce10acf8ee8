/*
 * Draws modal alerts over the stage and brings a tap, the back key, a cancel, a scripted answer or
 * a responder's answer to one exit. Showing an alert puts it in the open list, builds its layer if
 * the display is ready and adds a key listener. `finish` then takes it off the list, removes layer
 * and listener, and calls the callback. The list owns each open alert, while the handlers only
 * hold it weakly. `reset` skips that exit, so no callback runs.
 */
#include "platform/ui/Alert.hpp"

#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Options.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"

#include <algorithm>

namespace platform {

struct Alerts::Open {
    AlertInfo info;
    Callback callback;
    // The number means nothing: handles watch this object weakly and read as inactive once its
    // last owner lets go.
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::shared_ptr<Group> layer;
    ListenerHandle keys;
};

bool AlertHandle::active() const {
    return !token_.expired();
}

namespace {

// The alert's look: a dimmed screen, a white card, the title, the message and a row of buttons.
std::shared_ptr<Group> buildLayer(const AlertInfo& info, const std::function<void(int)>& choose) {
    Display& d = display();
    double w = d.contentWidth(), h = d.contentHeight();
    auto layer = newGroup(&d.stage());
    auto shade = newRect(layer.get(), w / 2, h / 2, w, h);
    shade->setFillColor(0, 0, 0, 0.5);
    shade->onTouch = [](const TouchEvent&) { return true; }; // nothing below is reachable
    // Four fifths of the screen, capped: a content width of 360 gives a card of 288, while 480
    // would give 384 and stops at 320.
    double cardW = std::min(w * 0.8, 320.0), cardH = 150;
    auto card = newRoundedRect(layer.get(), w / 2, h / 2, cardW, cardH, 12);
    card->setFillColor(1, 1, 1, 1);
    card->setStrokeColor(0.2, 0.2, 0.2, 1);
    card->strokeWidth = 2;
    TextOptions title;
    title.parent = layer.get();
    title.text = info.title;
    title.x = w / 2;
    title.y = h / 2 - cardH / 2 + 22;
    title.fontSize = 16;
    title.font = kSystemFontBold;
    newText(title)->setFillColor(0, 0, 0, 1);
    TextOptions message;
    message.parent = layer.get();
    message.text = info.message;
    message.x = w / 2;
    message.y = h / 2 - 8;
    message.width = cardW - 24;
    message.fontSize = 12;
    message.align = TextAlign::Center;
    newText(message)->setFillColor(0.15, 0.15, 0.15, 1);
    // At least 1, so that an alert with no buttons doesn't divide by zero below; the loop then
    // draws none.
    std::size_t n = std::max<std::size_t>(1, info.buttons.size());
    // Equal buttons with gaps of 16 between them and at both ends. On a 320 card two buttons are
    // (320 - 48) / 2 = 136 wide, centred 76 left and right of the middle.
    double bw = (cardW - 16 * double(n + 1)) / double(n);
    for (std::size_t i = 0; i < info.buttons.size(); ++i) {
        double bx = w / 2 - cardW / 2 + 16 + bw / 2 + double(i) * (bw + 16);
        double by = h / 2 + cardH / 2 - 26;
        auto b = newRoundedRect(layer.get(), bx, by, bw, 30, 8);
        b->setFillColor(0.2, 0.55, 0.95, 1);
        // Counted from 1, because 0 tells the callback that the alert was cancelled.
        int index = static_cast<int>(i) + 1;
        b->onTap = [choose, index](const TouchEvent&) {
            choose(index);
            return true;
        };
        b->onTouch = [](const TouchEvent&) { return true; };
        TextOptions label;
        label.parent = layer.get();
        label.text = info.buttons[i];
        label.x = bx;
        label.y = by;
        label.fontSize = 13;
        label.font = kSystemFontBold;
        newText(label)->setFillColor(1, 1, 1, 1);
    }
    return layer;
}

} // namespace

AlertHandle Alerts::show(const AlertInfo& info, Callback callback) {
    auto alert = std::make_shared<Open>();
    alert->info = info;
    alert->callback = std::move(callback);
    history_.push_back(info);
    open_.push_back(alert);
    logInfo("Alert", "\"" + info.title + "\": " + info.message);
    // The alert owns its layer and key listener, so a strong pointer in their handlers would form
    // a cycle and keep it alive.
    std::weak_ptr<Open> weak = alert;
    // Without a ready display there is no layer, yet the alert is still open and can be answered
    // or cancelled.
    if (display().ready())
        alert->layer = buildLayer(info, [this, weak](int index) {
            if (auto a = weak.lock()) finish(a, index);
        });
    // Modal for keys too, newest alert first: the back key cancels it, as the system's own alert does, and
    // no key reaches the screen beneath.
    alert->keys = input().addKeyListener([this, weak](const KeyEvent& e) {
        auto a = weak.lock();
        if (!a) return false;
        if (e.phase == KeyEvent::Phase::Down && e.keyName == "back") finish(a, 0);
        return true;
    });
    // The responder is asked at once, but its answer is queued so that the caller has the handle
    // before the callback runs.
    if (responder_) {
        if (auto index = responder_(info)) {
            int chosen = *index;
            if (chosen < 1 || chosen > static_cast<int>(info.buttons.size())) {
                // Callers act on the buttons they offered; an answer beyond them is no answer.
                logWarning("Alert", "no button " + std::to_string(chosen) + " on \"" + info.title + "\"");
            } else {
                // The alert may be closed before this event runs; the weak pointer or the search
                // in `finish` then makes it do nothing.
                eventQueue().post([this, weak, chosen] {
                    if (auto a = weak.lock()) finish(a, chosen);
                });
            }
        }
    }
    return AlertHandle(alert->token);
}

// Takes the pointer by value, so the alert outlives its removal from the list and its callback can
// still be called.
void Alerts::finish(std::shared_ptr<Open> alert, int index) {
    auto it = std::find(open_.begin(), open_.end(), alert);
    // An alert no longer listed is already finished, which keeps a second answer from calling the
    // callback again.
    if (it == open_.end()) return;
    open_.erase(it);
    alert->keys.remove();
    if (alert->layer) alert->layer->removeSelf();
    alert->token.reset();
    if (alert->callback) alert->callback(index);
}

// An empty handle, or one whose alert has closed, locks to null and changes nothing.
void Alerts::cancel(const AlertHandle& handle) {
    auto token = handle.token_.lock();
    if (!token) return;
    for (auto a : open_) // a copy: finish takes it out of the list
        if (a->token == token) {
            finish(a, 0);
            return;
        }
}

bool Alerts::answer(int index) {
    if (open_.empty()) return false;
    auto newest = open_.back();
    // With two buttons 1 and 2 pass, while 0 and 3 are refused, so this route can't cancel an
    // alert.
    if (index < 1 || index > static_cast<int>(newest->info.buttons.size())) return false;
    finish(newest, index);
    return true;
}

std::vector<AlertInfo> Alerts::open() const {
    std::vector<AlertInfo> out;
    for (auto& a : open_)
        out.push_back(a->info);
    return out;
}

void Alerts::reset() {
    for (auto& a : open_) {
        a->keys.remove();
        if (a->layer) a->layer->removeSelf();
    }
    open_.clear();
    history_.clear();
    responder_ = nullptr;
}

Alerts& alerts() {
    static Alerts* instance = [] {
        static Alerts a;
        // Registered inside the initializer of a static, so it happens once; the handler calls
        // `alerts()` only when a command arrives, after that initializer has returned.
        registerInputVerb("alert", [](const InputCommand& c) {
            if (c.args.size() != 1) return false;
            try {
                // `stoi` throws on text that isn't a number or doesn't fit an int, and the verb
                // then reports failure.
                return alerts().answer(std::stoi(c.args[0]));
            } catch (...) {
                return false;
            }
        });
        return &a;
    }();
    return *instance;
}

} // namespace platform
