#include "platform/input/Input.hpp"

#include "platform/core/Errors.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
using Phase = TouchEvent::Phase;

bool takesInput(const DisplayObject& o) {
    return o.onTouch || o.onTap;
}

struct HitWalk {
    double x, y;
    const DisplayObject* barrier;
    std::vector<std::shared_ptr<DisplayObject>>& out;
    bool stop = false;

    // Front to back: a group's children from the top down, then the group itself when one of its
    // children was hit, so a listener on a group hears touches on any of its parts.
    bool walk(const Group& group, bool shown) {
        bool any = false;
        const auto& kids = group.children();
        for (auto it = kids.rbegin(); it != kids.rend() && !stop; ++it) {
            const auto& c = *it;
            bool visible = shown && c->isVisible && c->alpha > 0;
            bool eligible = visible || c->isHitTestable;
            bool hit = false;
            if (auto* g = dynamic_cast<const Group*>(c.get())) {
                if (eligible) hit = walk(*g, eligible);
                if (hit && takesInput(*c)) out.push_back(c);
            } else if (eligible && c->hitTest(x, y)) {
                hit = true;
                if (takesInput(*c)) out.push_back(c);
            }
            any = any || hit;
            // Everything drawn below a modal barrier is out of reach.
            if (c.get() == barrier) stop = true;
        }
        return any;
    }
};
} // namespace

std::vector<std::shared_ptr<DisplayObject>> Input::hitTest(double x, double y) const {
    std::vector<std::shared_ptr<DisplayObject>> out;
    if (!root_) return out;
    auto barrier = modal_.lock();
    if (barrier && barrier->removed()) barrier = nullptr;
    HitWalk w{x, y, barrier.get(), out};
    w.walk(*root_, root_->isVisible);
    return out;
}

bool Input::inTree(const DisplayObject& object) const {
    if (!root_) return !object.removed();
    for (const DisplayObject* o = &object; o; o = o->parent())
        if (o == root_) return true;
    return false;
}

bool Input::deliver(const std::shared_ptr<DisplayObject>& object, TouchEvent event, bool tap) {
    // An earlier listener may have taken the object, or a group around it, out of the tree.
    if (!object || !inTree(*object)) return false;
    auto& handler = tap ? object->onTap : object->onTouch;
    if (!handler) return false;
    event.target = object.get();
    auto fn = handler; // the handler may replace itself or remove its object
    bool taken = false;
    runGuarded(tap ? "tap listener" : "touch listener", [&] { taken = fn(event); });
    return taken;
}

bool Input::dispatch(const TouchEvent& event, ActiveTouch& touch) {
    if (touch.focused) {
        // A focused touch goes to its holder alone; a holder that is gone takes it with it.
        auto holder = touch.focus.lock();
        return holder && deliver(holder, event, false);
    }
    for (auto& o : hitTest(event.x, event.y)) {
        if (deliver(o, event, false)) return true;
    }
    return false;
}

void Input::dispatchTap(const TouchEvent& event, const ActiveTouch& touch) {
    if (std::hypot(event.x - touch.xStart, event.y - touch.yStart) > kTapSlop) return;
    // A tap listener may end every touch, this one's record with them.
    const auto candidates = touch.tapCandidates;
    for (auto& o : hitTest(event.x, event.y)) {
        if (!o->onTap) continue;
        bool begunHere =
            std::any_of(candidates.begin(), candidates.end(), [&](auto& w) { return w.lock() == o; });
        if (begunHere && deliver(o, event, true)) return;
    }
}

void Input::touch(TouchEvent event) {
    bool swallowed = touchFilters_.eachReverseUntil([&](TouchFilter& f) {
        bool taken = false;
        runGuarded("touch filter", [&] { taken = f(event); });
        return taken;
    });
    if (swallowed) return;

    if (event.phase == Phase::Began) {
        if (auto old = touches_.find(event.id); old != touches_.end()) {
            // The end of the finger's last touch was lost: whoever holds it hears it cancelled.
            TouchEvent lost = event;
            lost.phase = Phase::Cancelled;
            lost.x = old->second.x;
            lost.y = old->second.y;
            lost.xStart = old->second.xStart;
            lost.yStart = old->second.yStart;
            if (!old->second.ignored) dispatch(lost, old->second);
            touches_.erase(event.id);
        }
        bool otherDown = std::any_of(touches_.begin(), touches_.end(),
                                     [&](auto& kv) { return kv.first != event.id && !kv.second.ignored; });
        ActiveTouch& t = touches_[event.id] = ActiveTouch{};
        t.xStart = t.x = event.x;
        t.yStart = t.y = event.y;
        t.ignored = blocked_ || (!multiTouch_ && otherDown);
        if (t.ignored) return;
        for (auto& o : hitTest(event.x, event.y))
            if (o->onTap) t.tapCandidates.push_back(o);
        event.xStart = event.x;
        event.yStart = event.y;
        dispatch(event, t);
        return;
    }

    auto it = touches_.find(event.id);
    if (it == touches_.end()) return; // a move or release with no press we saw
    bool ends = event.phase == Phase::Ended || event.phase == Phase::Cancelled;
    ActiveTouch& t = it->second;
    t.x = event.x;
    t.y = event.y;
    event.xStart = t.xStart;
    event.yStart = t.yStart;
    if (!t.ignored && (!blocked_ || t.focused)) {
        dispatch(event, t);
        // The entry may have been replaced by a listener's own touch injection; look it up again.
        auto again = touches_.find(event.id);
        if (event.phase == Phase::Ended && again != touches_.end() && !blocked_)
            dispatchTap(event, again->second);
    }
    if (ends) touches_.erase(event.id);
}

void Input::touch(TouchEvent::Phase phase, double x, double y, int id) {
    TouchEvent e;
    e.phase = phase;
    e.x = x;
    e.y = y;
    e.id = id;
    touch(e);
}

bool Input::key(const KeyEvent& event) {
    if (blocked_) return false;
    return keyListeners_.eachReverseUntil([&](KeyListener& l) {
        bool taken = false;
        runGuarded("key listener", [&] { taken = l(event); });
        return taken;
    });
}

bool Input::pressKey(const std::string& keyName) {
    bool taken = key(KeyEvent{KeyEvent::Phase::Down, keyName});
    key(KeyEvent{KeyEvent::Phase::Up, keyName});
    return taken;
}

void Input::setFocus(DisplayObject* object, int touchId) {
    auto it = touches_.find(touchId);
    if (it == touches_.end()) return;
    if (!object) {
        it->second.focused = false;
        it->second.focus.reset();
        return;
    }
    it->second.focus = object->weak_from_this();
    it->second.focused = true;
}

DisplayObject* Input::focus(int touchId) const {
    auto it = touches_.find(touchId);
    if (it == touches_.end() || !it->second.focused) return nullptr;
    auto o = it->second.focus.lock();
    return o ? o.get() : nullptr;
}

void Input::setMultiTouch(bool on) {
    multiTouch_ = on;
}

ListenerHandle Input::addKeyListener(KeyListener listener) {
    return keyListeners_.add(std::move(listener));
}

ListenerHandle Input::addTouchFilter(TouchFilter filter) {
    return touchFilters_.add(std::move(filter));
}

void Input::cancelAllTouches() {
    std::vector<int> ids;
    for (auto& [id, t] : touches_)
        ids.push_back(id);
    for (int id : ids) {
        auto it = touches_.find(id);
        if (it == touches_.end()) continue;
        TouchEvent e;
        e.phase = Phase::Cancelled;
        e.id = id;
        e.x = it->second.x;
        e.y = it->second.y;
        if (!it->second.ignored) {
            e.xStart = it->second.xStart;
            e.yStart = it->second.yStart;
            dispatch(e, it->second);
        }
        touches_.erase(id);
    }
}

void Input::reset() {
    touches_.clear();
    keyListeners_.clear();
    touchFilters_.clear();
    modal_.reset();
    blocked_ = false;
    multiTouch_ = false;
}

Input& input() {
    static Input i;
    return i;
}

} // namespace platform
