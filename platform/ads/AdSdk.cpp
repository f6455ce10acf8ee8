/*
 * Plays the part of an ad network's SDK: it draws labelled test ads and answers calls with events
 * whose outcome and delay come from a script. A load is answered through a timer, and emit then
 * marks the type as loaded, logs the event and passes it to the handler given to start. Showing a
 * full-screen ad uses up that mark, puts up a card and starts the timers for its close button and
 * reward; tapClose and hide both end it through finishShow. The panel has its own state and can be
 * shown again without a new load. Each network name has one instance, kept in a registry.
 */
#include "platform/ads/AdSdk.hpp"

#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Log.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"

#include <algorithm>
#include <fstream>

namespace platform::ads {

namespace {

std::string title(const std::string& network) {
    if (network == "admob") return "AdMob";
    if (network == "kidoz") return "Kidoz";
    return network;
}

// Any type not named here is labelled as an interstitial.
std::string typeLabel(const std::string& type) {
    if (type == "rewardedVideo") return "Rewarded video";
    if (type == "panelView") return "Panel";
    return "Interstitial";
}

// An event without a type keeps its "type" key, with a JSON null as the value.
nlohmann::json eventJson(const AdEvent& e) {
    return {{"type", e.type ? nlohmann::json(*e.type) : nlohmann::json()},
            {"name", e.name},
            {"phase", e.phase},
            {"isError", e.isError}};
}

void label(Group* parent, const std::string& text, double x, double y, double size, const Color& c,
           double width = 0) {
    TextOptions o;
    o.parent = parent;
    o.text = text;
    o.x = x;
    o.y = y;
    o.fontSize = size;
    o.font = kSystemFontBold;
    o.width = width;
    o.align = TextAlign::Center;
    newText(o)->setFillColor(c.r, c.g, c.b, c.a);
}

} // namespace

AdSdk::AdSdk(std::string network) : network_(std::move(network)) {}

AdSdk::~AdSdk() = default;

// Keeps the entry in memory and appends it as one line to ads.jsonl. If the file cannot be opened,
// the copy in calls_ remains. The entry is taken by value, so stamping it leaves the caller's
// object alone.
void AdSdk::record(nlohmann::json entry) {
    entry["t"] = clock().nowMs();
    entry["network"] = network_;
    logDebug("Ads", title(network_) + " SDK: " + entry.dump());
    calls_.push_back(entry);
    if (auto path = fs::pathFor("ads.jsonl", fs::BaseDir::Documents)) {
        std::ofstream out(*path, std::ios::app);
        if (out) out << entry.dump() << '\n';
    }
}

// Finished timers are swept out first, so pending_ does not grow with each call. The tag is what
// lets finishShow cancel the timers of one card and leave the other answers running.
void AdSdk::later(double delayMs, std::function<void()> fn, const std::string& tag) {
    std::erase_if(pending_, [](const TimerHandle& t) { return !t.active(); });
    pending_.push_back(timers().performWithDelay(
        delayMs, [fn = std::move(fn)](const TimerEvent&) { fn(); }, 1, tag));
}

void AdSdk::answer(double delayMs, AdEvent event) {
    later(delayMs, [this, event] { emit(event); });
}

// The loaded set is updated before the handler runs, so a handler may call show right inside the
// "loaded" event. Recording first also keeps the log in order when the handler makes further
// calls. A "failed" event clears the mark whether the load or the show failed, so the type must
// then be loaded again.
void AdSdk::emit(const AdEvent& event) {
    if (event.phase == "loaded" && !event.isError && event.type) loaded_.insert(*event.type);
    if (event.phase == "failed" && event.type) loaded_.erase(*event.type);
    record({{"event", eventJson(event)}});
    if (handler_) handler_(event);
}

void AdSdk::start(EventHandler handler, const nlohmann::json& settings) {
    record({{"call", "start"}, {"settings", settings}});
    handler_ = std::move(handler);
    if (script_.startNeverAnswers) return;
    if (script_.startFails) {
        answer(script_.startDelayMs, {std::nullopt, "onInitFailed", "init", true});
        return;
    }
    // Set at once, not when the init event arrives, so a load made straight after start is
    // accepted. A start scripted to fail or stay silent returns before this point.
    started_ = true;
    answer(script_.startDelayMs, {std::nullopt, "onInitComplete", "init", false});
}

void AdSdk::load(const std::string& type, const nlohmann::json& options) {
    record({{"call", "load"}, {"type", type}, {"options", options}});
    // Before a successful start the call is recorded but gets no event. A type scripted to stay
    // silent does so even if it is also scripted to fail.
    if (!started_ || script_.loadNeverAnswers.count(type)) return;
    if (script_.loadFails.count(type)) {
        answer(script_.loadDelayMs, {type, "onAdFailedToLoad", "failed", true});
        return;
    }
    answer(script_.loadDelayMs, {type, "onAdLoaded", "loaded", false});
}

bool AdSdk::isLoaded(const std::string& type) const {
    return loaded_.count(type) > 0;
}

void AdSdk::show(const std::string& type, const nlohmann::json& options) {
    record({{"call", "show"}, {"type", type}, {"options", options}});
    // The failure goes through a timer even with no delay, so the handler is not called from
    // inside show.
    if (script_.showFails || !isLoaded(type)) {
        answer(0, {type, "onAdFailedToShow", "failed", true});
        return;
    }
    if (type == "panelView") {
        // The panel stays loaded: it is shown and hidden again without a new load.
        bool open = options.is_object() && options.value("open", false);
        panelShown_ = true;
        // Showing an expanded panel again without "open" leaves it expanded; hide is what resets
        // it to collapsed.
        panelOpen_ = panelOpen_ || open;
        buildPanel();
        return;
    }
    // One load pays for one showing: the type must be loaded again before the next.
    loaded_.erase(type);
    removeCard();
    showing_ = type;
    closable_ = false;
    buildCard(type);
    // Keys stay with the ad while it is up, as the system's own ad screen takes them; back closes it
    // once its close button is there.
    keys_ = input().addKeyListener([this](const KeyEvent& e) {
        if (e.phase == KeyEvent::Phase::Down && e.keyName == "back") tapClose();
        return true;
    });
    // closable_ is set apart from the button's visibility, so closing also works when no card was
    // drawn. The button is held weakly because the card owns it.
    later(
        script_.closeAfterMs,
        [this] {
            closable_ = true;
            if (auto close = closeButton_.lock()) close->isVisible = true;
        },
        "card");
    // The reward is an event of its own, sent while the ad is still up and not on closing.
    if (type == "rewardedVideo")
        later(
            script_.rewardAfterMs,
            [this, type] {
                emit({type, "onUserEarnedReward", "reward", false});
            },
            "card");
}

// An empty type hides both the panel and the card. Neither sends a closed event, since the caller
// asked for it.
void AdSdk::hide(const std::string& type) {
    record({{"call", "hide"}, {"type", type}});
    if ((type.empty() || type == "panelView") && panelShown_) {
        panelShown_ = panelOpen_ = false;
        if (panel_) panel_->removeSelf();
        panel_.reset();
    }
    if (showing_ && (type.empty() || type == *showing_)) finishShow(false);
}

// False means nothing was closed: no ad is up, or its close button is not due yet. The script can
// make the card go without the event being sent.
bool AdSdk::tapClose() {
    if (!showing_ || !closable_) return false;
    finishShow(!script_.closeNeverReported);
    return true;
}

// All state is cleared before the event goes out, so a handler may load or show the next ad from
// inside it. Emitting after the loop matters too: the handler can add to pending_, which must not
// change while it is being walked.
void AdSdk::finishShow(bool reportClose) {
    std::string type = showing_.value_or("");
    showing_.reset();
    closable_ = false;
    keys_.remove();
    removeCard();
    // A video cut short pays nothing: its reward timer goes with it.
    for (auto& t : pending_)
        if (t.tag() == "card") t.cancel();
    if (reportClose) emit({type, "onAdDismissed", "closed", false});
}

void AdSdk::removeCard() {
    if (card_) card_->removeSelf();
    card_.reset();
}

void AdSdk::buildCard(const std::string& type) {
    // Without a display no card is drawn, but show still runs its timers and events.
    if (!display().ready()) return;
    Display& d = display();
    double w = d.contentWidth(), h = d.contentHeight();
    card_ = newGroup(&d.stage());
    card_->name = "testAd";
    auto shade = newRect(card_.get(), w / 2, h / 2, w, h);
    shade->setFillColor(0.05, 0.04, 0.1, 0.92);
    // Swallows touches so that the screen under the ad does not react.
    shade->onTouch = [](const TouchEvent&) { return true; };
    // On a 569 by 320 screen, 84 % of the width is 478, capped to 460, and 78 % of the height is
    // 249.6, under its cap.
    double cw = std::min(w * 0.84, 460.0), ch = std::min(h * 0.78, 260.0);
    double cx = w / 2, cy = h / 2;
    auto card = newRoundedRect(card_.get(), cx, cy, cw, ch, 18);
    card->setFillGradient({1, 0.86, 0.35, 1}, {1, 0.62, 0.11, 1});
    card->setStrokeColor(0.23, 0.18, 0.3, 1);
    card->strokeWidth = 4;
    const Color plum{0.23, 0.18, 0.3, 1};
    label(card_.get(), "TEST AD", cx, cy - ch * 0.26, 34, plum);
    label(card_.get(), title(network_) + " · " + typeLabel(type), cx, cy - ch * 0.06, 17, plum);
    label(card_.get(), "No real ad network is linked in this build.", cx, cy + ch * 0.1, 12,
          {0.3, 0.24, 0.38, 1}, cw - 40);
    if (type == "rewardedVideo") {
        double bw = cw * 0.7, by = cy + ch * 0.3;
        auto track = newRoundedRect(card_.get(), cx, by, bw, 14, 7);
        track->setFillColor(1, 1, 1, 0.7);
        track->setStrokeColor(plum.r, plum.g, plum.b, 1);
        track->strokeWidth = 2;
        auto fill = newRoundedRect(card_.get(), cx - bw / 2, by, bw, 10, 5);
        // Anchored at its left end, the bar grows rightwards and is full when the reward timer is
        // due.
        fill->anchorX = 0;
        fill->setFillColor(0.24, 0.81, 0.35, 1);
        fill->xScale = 0.01;
        TransitionParams grow;
        grow.values = {{Property::XScale, 1}};
        grow.time = script_.rewardAfterMs;
        transitions().to(fill, grow);
        label(card_.get(), "Watch to the end for the reward", cx, by + 20, 11, plum);
    }
    auto close = newGroup(card_.get());
    close->name = "close";
    // The button sits 24 units in from the card's top right corner: at 569 by 320 that is x 490.5,
    // y 59.2, logged below as 490,59.
    close->x = cx + cw / 2 - 24;
    close->y = cy - ch / 2 + 24;
    close->isVisible = false;
    auto disc = newCircle(close.get(), 0, 0, 16);
    disc->setFillColor(1, 1, 1, 1);
    disc->name = "closeDisc";
    disc->setStrokeColor(plum.r, plum.g, plum.b, 1);
    disc->strokeWidth = 3;
    for (double angle : {45.0, -45.0}) {
        auto bar = newRoundedRect(close.get(), 0, 0, 18, 4, 2);
        bar->setFillColor(plum.r, plum.g, plum.b, 1);
        bar->rotation = angle;
    }
    closeButton_ = close;
    disc->onTouch = [](const TouchEvent&) { return true; };
    // The card goes after the touch that closed it has been handled.
    disc->onTap = [this](const TouchEvent&) {
        later(0, [this] { tapClose(); });
        return true;
    };
    logDebug("Ads", title(network_) + " test ad close button at " + std::to_string(int(close->x)) + "," +
                        std::to_string(int(close->y)));
}

// Draws the panel afresh from panelOpen_, replacing the old one. There is no full-screen shade
// here, so the screen above the strip stays usable.
void AdSdk::buildPanel() {
    if (!display().ready()) return;
    if (panel_) panel_->removeSelf();
    Display& d = display();
    double w = d.contentWidth(), h = d.contentHeight();
    // At a height of 320 the strip is 44 units collapsed and 144 expanded, which puts the handle's
    // centre at y 266 or 166.
    double ph = panelOpen_ ? h * 0.45 : 44;
    panel_ = newGroup(&d.stage());
    panel_->name = "testPanel";
    auto strip = newRect(panel_.get(), w / 2, h - ph / 2, w, ph);
    strip->setFillGradient({0.56, 0.36, 0.97, 1}, {0.35, 0.2, 0.75, 1});
    strip->onTouch = [](const TouchEvent&) { return true; };
    label(panel_.get(), "TEST PANEL AD · " + title(network_) + " · no real ad network is linked", w / 2,
          h - ph / 2, 12, {1, 1, 1, 1}, w - 120);
    auto handle = newRoundedRect(panel_.get(), w - 40, h - ph - 10, 60, 24, 8);
    handle->setFillColor(0.56, 0.36, 0.97, 1);
    handle->onTap = [this](const TouchEvent&) {
        bool wasOpen = panelOpen_;
        panelOpen_ = !panelOpen_;
        // The rebuild removes the handle being tapped, so it waits for a timer. The panel may be
        // hidden in the meantime, hence the check. Only collapsing sends an event; expanding is
        // silent.
        later(0, [this, wasOpen] {
            if (!panelShown_) return;
            buildPanel();
            if (wasOpen) emit({std::string("panelView"), "onPanelCollapse", "closed", false});
        });
        return true;
    };
    // The handle's arrow points the way a tap moves the panel.
    auto arrow = newPolygon(panel_.get(), w - 40, h - ph - 10,
                            panelOpen_ ? std::vector<double>{-7, -4, 7, -4, 0, 5}
                                       : std::vector<double>{-7, 4, 7, 4, 0, -5});
    arrow->setFillColor(1, 1, 1, 1);
}

// Returns the instance to its state before start, script included. Timers are cancelled first so
// that no late answer arrives afterwards. Lines already written to ads.jsonl stay.
void AdSdk::reset() {
    for (auto& t : pending_)
        t.cancel();
    pending_.clear();
    keys_.remove();
    removeCard();
    if (panel_) panel_->removeSelf();
    panel_.reset();
    handler_ = nullptr;
    started_ = closable_ = panelShown_ = panelOpen_ = false;
    loaded_.clear();
    showing_.reset();
    calls_.clear();
    script_ = Script{};
}

namespace {
std::map<std::string, std::unique_ptr<AdSdk>>& registry() {
    static std::map<std::string, std::unique_ptr<AdSdk>> r;
    return r;
}
} // namespace

// Creates the instance on first request and returns the same one from then on. Entries are never
// erased, so callers may keep the reference.
AdSdk& sdk(const std::string& network) {
    auto& slot = registry()[network];
    if (!slot) slot = std::make_unique<AdSdk>(network);
    return *slot;
}

// Resets the instances in place instead of dropping them, which keeps references from sdk() valid.
void resetSdks() {
    for (auto& [name, s] : registry())
        s->reset();
}

} // namespace platform::ads
