/*
 * Keeps the live scenes by name and carries out changes between them one at a time. A public call
 * queues its change through request; runPending runs it at once when idle, or later when a change
 * or effect is under way. Each change sends the first phases, then startEffect either calls the
 * closing callback directly or leaves it to update, which must run every frame for effects to end
 * and waiting requests to move on. The closing callback sends the last phases and destroys what
 * has left. Destroyed scenes stay in ended_ until the next update, so their own callbacks can
 * return first.
 */
#include "platform/scene/SceneManager.hpp"

#include "platform/core/Clock.hpp"
#include "platform/core/Errors.hpp"
#include "platform/core/Log.hpp"
#include "platform/input/Input.hpp"

#include <algorithm>

namespace platform {

namespace {
// The values index the names array in whichName, so both must keep the same order.
enum Which { kCreate, kShow, kHide, kDestroy };
const char* whichName(int w) {
    static const char* names[] = {"create", "show", "hide", "destroy"};
    return names[w];
}
// Create and destroy have a single phase and are sent as kDid.
constexpr int kWill = 0, kDid = 1;
} // namespace

// Events point into this object for params and extra, so a handler must copy what it wants to
// keep.
struct SceneManager::Live {
    std::unique_ptr<Scene> scene;
    std::any extra;
};

// Tracks hold their views weakly: a view that goes away during the effect is skipped, and the
// effect still runs to its end.
struct SceneManager::Effect {
    struct Track {
        std::weak_ptr<Group> view;
        Property property;
        double from, to;
        double t0, t1; ///< the part of the effect's time this track moves in, 0..1
    };
    double start = 0, duration = 0;
    std::vector<Track> tracks;
    std::function<void()> done;
};

SceneManager::SceneManager() : clock_(&clock()), input_(&input()) {}
// Defaulted here, where Live and Effect are complete types, as deleting them through unique_ptr
// needs that.
SceneManager::~SceneManager() = default;

// Takes the scene layer along from the old root to the new one; with a null root the layer is left
// detached until a root is set.
void SceneManager::setRoot(Group* root) {
    if (layer_) layer_->removeSelf();
    root_ = root;
    ensureLayer();
}

void SceneManager::ensureLayer() {
    if (!layer_) {
        layer_ = std::make_shared<Group>();
        layer_->name = "scenes";
    }
    // Inserts only when the parent differs, so repeated calls leave the layer's place among the
    // root's children alone.
    if (root_ && layer_->parent() != root_) root_->insert(0, layer_);
}

// Both are kept as pointers and must outlive their use here.
void SceneManager::setServices(const Clock& clock, Input& input) {
    clock_ = &clock;
    input_ = &input;
}

// Slides travel one full width or height. The size is read when an effect starts, so a change
// during an effect applies from the next one.
void SceneManager::setContentSize(double width, double height) {
    contentWidth_ = width;
    contentHeight_ = height;
}

// Registering a name again replaces its factory; a scene already live under that name is not
// touched.
void SceneManager::registerScene(const std::string& name, SceneFactory factory) {
    factories_[name] = std::move(factory);
}

bool SceneManager::hasScene(const std::string& name) const {
    return factories_.count(name) > 0;
}

SceneManager::Live* SceneManager::live(const std::string& name) const {
    auto it = live_.find(name);
    return it == live_.end() ? nullptr : it->second.get();
}

Scene* SceneManager::getScene(const std::string& name) const {
    auto* l = live(name);
    return l ? l->scene.get() : nullptr;
}

// An unknown kind gives the same empty string as a kind with no scene, apart from the warning.
std::string SceneManager::getSceneName(const std::string& which) const {
    if (which == "current") return current_;
    if (which == "previous") return previous_;
    if (which == "overlay") return overlay_;
    logWarning("Core", "getSceneName: unknown kind '" + which + "'");
    return {};
}

// Handlers run guarded, so one that throws does not cut short the change it belongs to.
void SceneManager::phase(Live& l, int which, int ph, Scene* parent) {
    SceneEvent event;
    event.phase = ph == kWill ? SceneEvent::Phase::Will : SceneEvent::Phase::Did;
    event.params = &l.scene->params_;
    event.extra = &l.extra;
    event.parent = parent;
    Scene* s = l.scene.get();
    std::string where = "scene " + s->name() + " " + whichName(which);
    runGuarded(where, [&] {
        switch (which) {
        case kCreate:
            s->create(event);
            break;
        case kShow:
            s->show(event);
            break;
        case kHide:
            s->hide(event);
            break;
        case kDestroy:
            s->destroy(event);
            break;
        }
    });
}

// The name must have no live scene: the assignment into live_ would drop the old one without its
// destroy phase. doGoto looks first, and doShowOverlay destroys any copy.
SceneManager::Live& SceneManager::create(const std::string& name, const SceneOptions& options) {
    ensureLayer();
    auto l = std::make_unique<Live>();
    auto it = factories_.find(name);
    if (it != factories_.end() && it->second)
        runGuarded("scene factory " + name, [&] { l->scene = it->second(); });
    if (!l->scene) {
        // A broken factory still gives the player a screen to leave from rather than none at all.
        logError("Core", "Scene '" + name + "' could not be made; showing an empty one");
        struct Empty : Scene {};
        l->scene = std::make_unique<Empty>();
    }
    l->scene->name_ = name;
    l->scene->params_ = options.params;
    l->extra = options.extra;
    l->scene->view_->name = name;
    layer_->insert(l->scene->view_);
    // Stays valid after the move below, since only the pointer goes into the map.
    Live& ref = *l;
    live_[name] = std::move(l);
    // Not yet current nor overlay, so not hidden either: a create that clears hidden scenes keeps it.
    creating_ = name;
    phase(ref, kCreate, kDid, nullptr);
    creating_.clear();
    return ref;
}

void SceneManager::destroy(const std::string& name) {
    auto it = live_.find(name);
    if (it == live_.end()) return;
    auto l = std::move(it->second);
    // Out of the map before any callback runs, so a lookup of this name from the destroy phase
    // finds nothing and a nested destroy returns at once.
    live_.erase(it);
    l->scene->releaseOwned();
    phase(*l, kDestroy, kDid, nullptr);
    l->scene->view_->removeSelf();
    l->scene->view_->removeAll();
    // The argument may be a reference to overlay_ itself, so name must not be read after the
    // clear.
    if (name == overlay_) {
        overlay_.clear();
        input_->setModalBarrier(nullptr);
    }
    // A change asked for by one of the scene's own listeners ends it while that listener still runs:
    // the scene object itself goes at the next frame, outside every callback.
    ended_.push_back(std::move(l));
}

// Runs both hide phases back to back with no effect. The scene stays live; destroying it is up to
// the caller.
void SceneManager::hideNow(const std::string& name, Scene* parent) {
    Live* l = live(name);
    if (!l) return;
    phase(*l, kHide, kWill, parent);
    l->scene->releaseOwned();
    l->scene->view_->isVisible = false;
    phase(*l, kHide, kDid, parent);
}

void SceneManager::removeHidden() {
    // Names are collected first because destroy erases from live_, which would break the
    // iteration.
    std::vector<std::string> hidden;
    // The scene being left is still in use by the change under way; it goes when that ends.
    for (auto& [name, l] : live_)
        if (name != current_ && name != overlay_ && name != leaving_ && name != creating_)
            hidden.push_back(name);
    for (auto& name : hidden)
        destroy(name);
}

bool SceneManager::removeScene(const std::string& name) {
    if (!live(name) || name == current_ || name == overlay_ || name == leaving_ || name == creating_)
        return false;
    destroy(name);
    return true;
}

// When idle, the change runs inside this call, so its first phases are over before the caller gets
// control back.
void SceneManager::request(std::function<void()> op) {
    pending_.push_back(std::move(op));
    runPending();
}

void SceneManager::runPending() {
    // A change that starts an effect ends the loop, and update resumes it. A request made by a
    // phase handler finds operating_ set and only joins the queue.
    while (!pending_.empty() && !effect_ && !operating_) {
        auto op = std::move(pending_.front());
        pending_.pop_front();
        operating_ = true;
        // A release or phase that throws must not leave the manager locked with requests waiting.
        runGuarded("scene change", op);
        operating_ = false;
    }
}

// True means the request was accepted, not that the scene has been entered: it may still be
// waiting behind an effect.
bool SceneManager::gotoScene(const std::string& name, SceneOptions options) {
    if (!hasScene(name)) {
        logError("Core", "gotoScene: no scene named '" + name + "'");
        return false;
    }
    request([this, name, options = std::move(options)]() mutable { doGoto(name, std::move(options)); });
    return true;
}

// Going from A to a B that is not live yet, the order is: B create, A hide Will, B show Will, the
// effect, A hide Did, A destroy unless kept, B show Did. An open overlay is hidden and destroyed
// before all of these, without an effect.
void SceneManager::doGoto(const std::string& name, SceneOptions options) {
    if (!overlay_.empty()) {
        hideNow(overlay_, getScene(current_));
        destroy(overlay_);
    }
    bool keep = options.keepHidden;
    std::string from = current_;
    if (from == name) {
        // Entering the scene on screen: it leaves as any other would, and comes back built anew.
        hideNow(from, nullptr);
        // With keepHidden the same object stays live and is shown again below without another
        // create. Clearing from leaves the effect no leaving view and prevents a second hide.
        if (!keep) destroy(from);
        from.clear();
    }
    // current_ still names the old scene, so that one is spared. A hidden copy of the target goes
    // too, which means the reuse branch below is reached only with keepHidden.
    if (!keep) removeHidden();
    if (!current_.empty()) previous_ = current_;
    Live* to = live(name);
    if (to) {
        to->scene->params_ = options.params;
        to->extra = options.extra;
        layer_->toFront(to->scene->view_.get());
        to->scene->view_->isVisible = true;
    } else {
        to = &create(name, options);
    }
    current_ = name;
    // Up to here the old scene was protected as current_; from now until the effect ends leaving_
    // keeps removeHidden and removeScene off it.
    leaving_ = from;
    if (Live* fromL = from.empty() ? nullptr : live(from)) {
        phase(*fromL, kHide, kWill, nullptr);
        fromL->scene->releaseOwned();
    }
    if (Live* t = live(name)) phase(*t, kShow, kWill, nullptr);
    auto enteringView = live(name) ? live(name)->scene->viewPtr() : nullptr;
    Live* fromL = from.empty() ? nullptr : live(from);
    auto leavingView = fromL ? fromL->scene->viewPtr() : nullptr;
    // A whole screen fades as one picture: its ground never lets its backdrop show through.
    for (auto& v : {enteringView, leavingView})
        if (v) v->flattenWhenFaded = true;
    // The callback may run many frames later, so it holds names and looks the scenes up again
    // instead of keeping pointers.
    startEffect(enteringView, leavingView, options.effect, options.time, [this, from, name, keep] {
        if (leaving_ == from) leaving_.clear();
        if (Live* f = live(from); f && from != current_) {
            phase(*f, kHide, kDid, nullptr);
            if (!keep) destroy(from);
        }
        if (Live* t = live(name); t && name == current_) phase(*t, kShow, kDid, nullptr);
    });
}

bool SceneManager::showOverlay(const std::string& name, SceneOptions options) {
    if (!hasScene(name)) {
        logError("Core", "showOverlay: no scene named '" + name + "'");
        return false;
    }
    request(
        [this, name, options = std::move(options)]() mutable { doShowOverlay(name, std::move(options)); });
    return true;
}

void SceneManager::doShowOverlay(const std::string& name, SceneOptions options) {
    // Tested when the change runs, as requests ahead of it may have altered current_. showOverlay
    // can thus return true and still show nothing.
    if (name == current_) {
        logError("Core", "showOverlay: '" + name + "' is the current scene");
        return;
    }
    if (!overlay_.empty()) {
        hideNow(overlay_, getScene(current_));
        destroy(overlay_);
    }
    destroy(name); // a hidden copy of it: an overlay is always built anew
    Live& o = create(name, options);
    // Set only after create; until then creating_ protects the new scene from removal.
    overlay_ = name;
    if (options.isModal) input_->setModalBarrier(o.scene->viewPtr());
    Scene* parent = getScene(current_);
    phase(o, kShow, kWill, parent);
    startEffect(o.scene->viewPtr(), nullptr, options.effect, options.time, [this, name] {
        if (Live* l = live(name); l && name == overlay_) phase(*l, kShow, kDid, getScene(current_));
    });
}

// With no overlay up, the request is still taken if something is queued or running, because that
// may be the showOverlay this call is meant to undo.
bool SceneManager::hideOverlay(SceneEffect effect, double timeMs) {
    if (overlay_.empty() && pending_.empty() && !operating_) return false;
    request([this, effect, timeMs] { doHideOverlay(effect, timeMs); });
    return true;
}

void SceneManager::doHideOverlay(SceneEffect effect, double timeMs) {
    Live* o = live(overlay_);
    if (!o) return;
    std::string name = overlay_;
    Scene* parent = getScene(current_);
    phase(*o, kHide, kWill, parent);
    o->scene->releaseOwned();
    // overlay_ and any modal barrier stay in place until the effect ends; destroy then clears
    // both.
    startEffect(nullptr, o->scene->viewPtr(), effect, timeMs, [this, name] {
        if (Live* l = live(name); l && name == overlay_) {
            phase(*l, kHide, kDid, getScene(current_));
            destroy(name);
        }
    });
}

void SceneManager::startEffect(std::shared_ptr<Group> entering, std::shared_ptr<Group> leaving,
                               SceneEffect effect, double timeMs, std::function<void()> done) {
    auto effectFor = std::make_unique<Effect>();
    using E = SceneEffect;
    bool fade = effect == E::Fade, cross = effect == E::CrossFade;
    // dx and dy give the direction of travel, with y growing downwards. For SlideLeft at width
    // 320, dx is -1: the entering view goes from x 320 to 0 and the leaving one from 0 to -320.
    double dx = 0, dy = 0;
    if (effect == E::SlideLeft || effect == E::FromRight) dx = -1;
    if (effect == E::SlideRight || effect == E::FromLeft) dx = 1;
    if (effect == E::SlideUp || effect == E::FromBottom) dy = -1;
    if (effect == E::SlideDown || effect == E::FromTop) dy = 1;
    bool slide = dx != 0 || dy != 0;
    // "from..." brings the new screen in over the old one, which stays where it is; a lone leaving view
    // (an overlay going) leaves towards the side it came from.
    bool over =
        effect == E::FromBottom || effect == E::FromTop || effect == E::FromLeft || effect == E::FromRight;
    // FromBottom has dy -1, which brings an overlay up from y = height to 0. When it leaves alone
    // the sign flips, and it goes from 0 back down to y = height.
    if (over && !entering) dx = -dx, dy = -dy;
    if (entering) {
        entering->isVisible = true;
        entering->alpha = 1;
        entering->x = entering->y = 0;
    }
    // Without an effect the callback runs inside the current change and effect_ stays null, so
    // runPending goes straight on to the next request. This also keeps the duration that update
    // divides by above zero.
    if (timeMs <= 0 || !(fade || cross || slide)) {
        if (leaving) leaving->isVisible = false;
        done();
        return;
    }
    auto& tracks = effectFor->tracks;
    // "fade" takes the old screen out in the first half and brings the new one in in the second; a
    // lone view (an overlay) fades over the whole time.
    bool halves = fade && entering && leaving;
    if (fade || cross) {
        if (leaving) tracks.push_back({leaving, Property::Alpha, 1, 0, 0, halves ? 0.5 : 1});
        if (entering) tracks.push_back({entering, Property::Alpha, 0, 1, halves ? 0.5 : 0, 1});
    } else {
        double w = contentWidth_, h = contentHeight_;
        if (entering) {
            if (dx) tracks.push_back({entering, Property::X, -dx * w, 0, 0, 1});
            if (dy) tracks.push_back({entering, Property::Y, -dy * h, 0, 0, 1});
        }
        if (leaving && !(over && entering)) {
            if (dx) tracks.push_back({leaving, Property::X, 0, dx * w, 0, 1});
            if (dy) tracks.push_back({leaving, Property::Y, 0, dy * h, 0, 1});
        }
    }
    // Puts the views at their starting values now, so the entering one is not drawn in its final
    // place before the first update.
    for (auto& t : tracks)
        if (auto v = t.view.lock()) v->set(t.property, t.from);
    effectFor->start = clock_->nowMs();
    effectFor->duration = timeMs;
    std::weak_ptr<Group> leavingWeak = leaving;
    effectFor->done = [leavingWeak, done = std::move(done)] {
        if (auto l = leavingWeak.lock()) {
            // A kept hidden view comes back in place and opaque.
            l->isVisible = false;
            l->alpha = 1;
            l->x = l->y = 0;
        }
        done();
    };
    effect_ = std::move(effectFor);
    input_->setBlocked(true);
}

void SceneManager::update() {
    // The list is moved out first, so anything a scene's destructor adds to ended_ does not land
    // in the vector being emptied.
    auto ended = std::move(ended_);
    ended_.clear();
    ended.clear();
    if (!effect_) return;
    double k = (clock_->nowMs() - effect_->start) / effect_->duration;
    for (auto& t : effect_->tracks) {
        auto v = t.view.lock();
        if (!v) continue;
        // In a 400 ms Fade between two screens, 300 ms in gives k = 0.75. The leaving track (0 to
        // 0.5) clamps to 1, so alpha is 0; the entering one (0.5 to 1) is at 0.5, so alpha is 0.5.
        // A late frame clamps to the end values.
        double local = std::clamp((k - t.t0) / (t.t1 - t.t0), 0.0, 1.0);
        v->set(t.property, t.from + (t.to - t.from) * local);
    }
    if (k < 1) return;
    // effect_ is emptied before the callback, and operating_ is set around it, so a change
    // requested by a hide Did handler waits until show Did has been sent too.
    auto finished = std::move(effect_);
    input_->setBlocked(false);
    operating_ = true;
    runGuarded("scene change", finished->done);
    operating_ = false;
    runPending();
}

// Drops waiting requests and a running effect without calling its closing callback, so scenes get
// their destroy phase but no hide phases. Root, layer, content size and services are kept, while
// factories must be registered again.
void SceneManager::reset() {
    pending_.clear();
    if (effect_) {
        effect_.reset();
        input_->setBlocked(false);
    }
    std::vector<std::string> names;
    for (auto& [name, l] : live_)
        names.push_back(name);
    for (auto& name : names)
        destroy(name);
    live_.clear();
    // Frees the scene objects right here instead of at the next update.
    ended_.clear();
    factories_.clear();
    current_.clear();
    previous_.clear();
    overlay_.clear();
    leaving_.clear();
    creating_.clear();
    input_->setModalBarrier(nullptr);
}

SceneManager& sceneManager() {
    static SceneManager m;
    return m;
}

} // namespace platform
