/*
 * Builds the settings window and turns touches on it into changes of the game's music and sound
 * settings. A switch made in create() follows the finger through moveHandle() and, on release,
 * hands its new state to the setter it was built with, which changes both the global setting and
 * the channel volumes. close() fades to the previous scene with the params passed on, and hide()
 * then removes the key listener, cancels the window's transitions and saves the user data.
 */
#include "Scenes/settingScene.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/BackKey.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Classes/UserData.hpp"
#include "Configs/EngineConfig.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Configs/SettingsStyleConfig.hpp"
#include "Scenes/SceneNames.hpp"
#include "Widgets/RatingPopup.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Resources.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"
#include "platform/ui/System.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace game {

namespace style = SettingsStyleConfig;

namespace {

constexpr double kWindowHeight = 296, kWindowRadius = 8, kCloseSize = 32;
constexpr double kSideMargin = 34;
constexpr double kLogFontSize = 8, kLogLineHeight = 10;
constexpr std::size_t kLogLineChars = 220;
// The string table's links name the default web service; a run on another one follows --server.
constexpr const char* kDefaultServer = "http://127.0.0.1:8080";

/// A text with its black copy one unit right and down, both in `parent`.
std::shared_ptr<platform::TextObject> shadowedText(platform::Group* parent, const std::string& text, double x,
                                                   double y, double size, double anchorX,
                                                   double shadowAlpha) {
    // The shadow is made first so that the front text is drawn over it. The caller gets just the
    // front one; newSwitch() reaches the shadow through `parent`.
    const std::string font = style::style().value("font", paths::kDisplayFontFace);
    auto shadow = platform::newText({parent, text, x + 1, y + 1, 0, font, size, platform::TextAlign::Left});
    shadow->setFillColor(0);
    shadow->alpha = shadowAlpha;
    shadow->anchorX = anchorX;
    auto front = platform::newText({parent, text, x, y, 0, font, size, platform::TextAlign::Left});
    front->setFillColor(1);
    front->anchorX = anchorX;
    return front;
}

void setMusic(bool on) {
    musicSetting = on;
    platform::audio().setVolume(channelNumber(Channel::Music), on ? 0.3f : 0.0f);
}

void setSound(bool on) {
    soundSetting = on;
    auto& audio = platform::audio();
    for (int channel = channelNumber(Channel::Effects); channel <= audio.numChannels(); ++channel)
        audio.setVolume(channel, on ? 1.0f : 0.0f);
}

} // namespace

std::string dataPolicyURL() {
    std::string url = Translation::getString(54);
    const std::string base = kDefaultServer;
    // The default address must be followed by the end of the text or a slash. Without that test a
    // longer port number that starts with the same digits would match too. What follows the
    // address is kept, so a link ending in /a still ends in /a on the other server.
    if (url.rfind(base, 0) == 0 && (url.size() == base.size() || url[base.size()] == '/'))
        url = serverBase() + url.substr(base.size());
    return url;
}

void settingScene::create(const platform::SceneEvent&) {
    auto& v = view();
    const double cw = platform::display().contentWidth(), ch = platform::display().contentHeight();
    const double cx = cw / 2, cy = ch / 2;
    click_ = platform::audio().loadSound(paths::kNavigationSound);

    // Android's back key (the desktop's Escape arrives as the same key, and the level screen takes it
    // everywhere too). The window acts on the key's release; its press is taken as well, or the system's
    // own back action would leave the app before the release arrives.
    keys_ = platform::input().addKeyListener([this](const platform::KeyEvent& k) {
        if (!isBackKeyName(k.keyName)) return false;
        if (k.phase == platform::KeyEvent::Phase::Up) close();
        return true;
    });

    auto bg = platform::newImageRect(&v, bgImages.settings, cw, ch);
    bg->anchorX = bg->anchorY = 0;
    bg->x = bg->y = 0;

    const double ww = ch > cw ? 300 : 420;
    window_ = platform::newRoundedRect(&v, cx, cy, ww, kWindowHeight, kWindowRadius);
    style::applyLook(*window_, style::part("window", ""));
    const double left = cx - ww / 2, right = cx + ww / 2, top = cy - kWindowHeight / 2;

    auto close =
        platform::newImageRect(&v, std::string(paths::kButtons) + "close.png", kCloseSize, kCloseSize);
    close->x = right;
    close->y = top;
    close->name = "close";
    close->onTouch = [this](const platform::TouchEvent& t) {
        if (t.phase == platform::TouchEvent::Phase::Ended) this->close();
        return true;
    };
    close_ = close;

    title_ = shadowedText(&v, Translation::getString(70), cx, top + 28, 20, 0.5, 1);
    if (title_->width() > ww - 2 * kCloseSize)
        title_->xScale = title_->yScale = (ww - 2 * kCloseSize) / title_->width();

    // The current settings place the handles; the setters run only on a later release, so building
    // the window changes no volume. In the 420 window a row is 420 - 2 * 34 = 352 wide.
    music_ = newSwitch(left + kSideMargin, right - kSideMargin, top + 88, 71, musicSetting, setMusic);
    sound_ = newSwitch(left + kSideMargin, right - kSideMargin, top + 140, 72, soundSetting, setSound);

    // A market whose rating page needs a store id that is not set gets no rate button at all.
    double y = top + 206;
    if (!ratePageIdMissing()) {
        rate_ = newButton(cx, y, 75, [] {
            rateApp = true;
            openRatePage();
        });
        // With a rate button the policy button moves down to top + 250; without one it takes the
        // place at top + 206.
        y += 44;
    }
    policy_ = newButton(cx, y, 55, [] { platform::systemServices().openURL(dataPolicyURL()); });

    auto opener = platform::newRect(&v, 10, 10, 20, 20);
    opener->isVisible = false;
    opener->isHitTestable = true;
    opener->name = "logOpener";
    opener->onTouch = [this](const platform::TouchEvent& t) {
        if (t.phase == platform::TouchEvent::Phase::Ended) openLog();
        return true;
    };
    logOpener_ = opener;
}

std::unique_ptr<settingScene::Switch> settingScene::newSwitch(double labelX, double right, double y,
                                                              int stringId, bool on,
                                                              std::function<void(bool)> apply) {
    const auto& labelStyle = style::part("switch", "label");
    const auto& bgStyle = style::part("switch", "bg");
    const auto& handleStyle = style::part("switch", "handle");
    const double trackW = style::size(bgStyle, "width", 60), trackH = style::size(bgStyle, "height", 26);
    const double handleW = style::size(handleStyle, "width", 24),
                 handleH = style::size(handleStyle, "height", 30);
    const double pad = style::size(style::part("switch", "bar"), "padding", 2);

    auto s = std::make_unique<Switch>();
    s->group = platform::newGroup(&view());
    s->on = on;
    s->apply = std::move(apply);
    auto* g = s->group.get();

    s->label =
        shadowedText(g, Translation::getString(stringId), labelX, y, style::size(labelStyle, "fontSize", 16),
                     0, style::size(labelStyle, "shadowAlpha", 0.75));
    style::applyLook(*s->label, labelStyle);
    // A long label is set smaller rather than running under the switch.
    const double room = right - trackW - 14 - labelX;
    if (s->label->width() > room) {
        const double k = room / s->label->width();
        // The group holds only the label's two texts so far, so every child but the last is the
        // shadow. Another part added to the group before this point would be shrunk too.
        for (std::size_t i = 0; i + 1 < g->numChildren(); ++i)
            g->child(i)->xScale = g->child(i)->yScale = k;
        s->label->xScale = s->label->yScale = k;
    }

    // The handle's centre stops half a handle short of each end. Measured from the track's left
    // end, with a track of 60 and a handle of 24, it rests at 12 when off and at 48 when on, with
    // the middle at 30.
    s->trackLeft = right - trackW;
    s->centre = right - trackW / 2;
    s->left = s->trackLeft + handleW / 2;
    s->right = right - handleW / 2;
    s->track = platform::newRoundedRect(g, s->centre, y, trackW, trackH, style::size(bgStyle, "rounding", 4));
    style::applyLook(*s->track, bgStyle);
    s->track->name = "track";
    const auto& emptyStyle = style::part("switch", "emptyBar");
    s->emptyBar = platform::newRoundedRect(g, s->centre, y, trackW - 2 * pad, trackH - 2 * pad,
                                           style::size(emptyStyle, "rounding", 3));
    style::applyLook(*s->emptyBar, emptyStyle);
    const auto& barStyle = style::part("switch", "bar");
    s->bar = platform::newRoundedRect(g, s->trackLeft + pad, y, 1, trackH - 2 * pad,
                                      style::size(barStyle, "rounding", 3));
    s->bar->anchorX = 0;
    style::applyLook(*s->bar, barStyle);
    s->handle = platform::newRoundedRect(g, on ? s->right : s->left, y, handleW, handleH,
                                         style::size(handleStyle, "rounding", 6));
    style::applyLook(*s->handle, handleStyle);
    s->handle->name = "handle";
    moveHandle(*s, s->handle->x);

    // The handler keeps plain pointers. The Switch lives on the heap, so its address stays the
    // same when the returned pointer is stored. A shared pointer to the track inside the track's
    // own handler would keep the track alive for good.
    Switch* sw = s.get();
    platform::DisplayObject* track = s->track.get();
    auto touch = [this, sw, track](const platform::TouchEvent& e) {
        auto& input = platform::input();
        switch (e.phase) {
        case platform::TouchEvent::Phase::Began:
            // The focus goes to the track even when the finger lands on the handle, since both
            // share this handler and the later phases compare against the track.
            input.setFocus(track, e.id);
            moveHandle(*sw, e.x);
            break;
        case platform::TouchEvent::Phase::Moved:
            if (input.focus(e.id) == track) moveHandle(*sw, e.x);
            break;
        case platform::TouchEvent::Phase::Ended:
        case platform::TouchEvent::Phase::Cancelled: {
            // A cancelled touch settles the switch just as a release does; one that does not hold
            // the focus is ignored.
            if (input.focus(e.id) != track) break;
            input.setFocus(nullptr, e.id);
            // Started before the setting is applied: when the sound switch goes off, apply() then
            // sets the click's own channel to 0 too.
            playClick();
            const double x = std::clamp(e.x, sw->left, sw->right);
            // The side of the release decides, so a tap on the side already chosen leaves the
            // state as it was. Measured from the track's left end, 31 of 60 is on, while 30, the
            // exact middle, is off.
            sw->on = x > sw->centre;
            sw->apply(sw->on);
            const double to = sw->on ? sw->right : sw->left;
            platform::TransitionParams move;
            move.values = {{platform::Property::X, to}};
            move.time = 50;
            move.tag = kTransitionTag;
            platform::transitions().to(sw->handle, move);
            platform::TransitionParams fill;
            // The bar's right end has to meet the handle's centre: with the bar starting at 2, its
            // width becomes 48 - 2 = 46 when on and 12 - 2 = 10 when off. The equal times keep
            // both together on the way.
            fill.values = {{platform::Property::Width, std::max(1.0, to - sw->bar->x)}};
            fill.time = 50;
            fill.tag = kTransitionTag;
            platform::transitions().to(sw->bar, fill);
            break;
        }
        }
        return true;
    };
    s->track->onTouch = touch;
    s->handle->onTouch = touch;
    return s;
}

void settingScene::moveHandle(Switch& s, double x) {
    // A slide still running from an earlier release would pull the handle away from the finger, so
    // both transitions stop first. The handle is held between its two rests, and the bar's width
    // never falls below 1.
    platform::transitions().cancel(s.handle.get());
    platform::transitions().cancel(s.bar.get());
    s.handle->x = std::clamp(x, s.left, s.right);
    s.bar->setWidth(std::max(1.0, s.handle->x - s.bar->x));
}

std::shared_ptr<platform::DisplayObject> settingScene::newButton(double x, double y, int stringId,
                                                                 std::function<void()> action) {
    const auto& bgStyle = style::part("button", "bg");
    const auto& labelStyle = style::part("button", "label");
    const double w = style::size(bgStyle, "width", 140), h = style::size(bgStyle, "height", 28);
    auto bg = platform::newRoundedRect(&view(), x, y, w, h, style::size(bgStyle, "rounding", 4));
    style::applyLook(*bg, bgStyle);
    auto label = platform::newText({&view(), Translation::getString(stringId), x, y, 0,
                                    style::style().value("font", paths::kDisplayFontFace),
                                    style::size(labelStyle, "fontSize", 12), platform::TextAlign::Center});
    style::applyLook(*label, labelStyle);
    if (label->width() > w - 10) label->xScale = label->yScale = (w - 10) / label->width();
    // Acts on the press, not on the release; the later phases are taken without effect.
    bg->onTouch = [this, action = std::move(action)](const platform::TouchEvent& t) {
        if (t.phase == platform::TouchEvent::Phase::Began) {
            playClick();
            action();
        }
        return true;
    };
    return bg;
}

void settingScene::openLog() {
    const double cw = platform::display().contentWidth(), ch = platform::display().contentHeight();
    // The layer starts at the close button's lower edge, which leaves the button uncovered. On a
    // screen 320 high the window's top is at 160 - 148 = 12 and the button ends at 28, so (320 -
    // 28 - 4) / 10 = 28.8 gives 28 lines.
    const double top = close_->contentBounds().yMax;
    auto layer = platform::newGroup(&view());
    auto shade = platform::newRect(layer.get(), cw / 2, (top + ch) / 2, cw, ch - top);
    shade->setFillColor(0, 0, 0, 0.8);

    // Newest first, as many lines as the layer holds; a very long line is cut at the screen's edge.
    const std::size_t fit =
        static_cast<std::size_t>(std::max(1.0, std::floor((ch - top - 4) / kLogLineHeight)));
    // Works on a copy of the log, so lines written later do not show up in this layer; each
    // opening adds a new layer with the log of that moment.
    std::istringstream log(LOGGER.getLogString());
    std::string line, shown;
    for (std::size_t n = 0; n < fit && std::getline(log, line); ++n) {
        if (line.size() > kLogLineChars) line = line.substr(0, kLogLineChars);
        shown += (n ? "\n" : "") + line;
    }
    auto text = platform::newText(
        {layer.get(), shown, 0, 0, 0, platform::kSystemFont, kLogFontSize, platform::TextAlign::Left});
    text->setFillColor(1);
    text->anchorX = text->anchorY = 0;
    text->x = 2;
    text->y = top + 2;
    logLayers_.push_back(layer);
}

// With no effects channel free the result is 0 and the click is left out.
void settingScene::playClick() {
    auto& audio = platform::audio();
    // From channel 2 up only: the music's channel is never taken.
    if (int ch = audio.findFreeChannel(channelNumber(Channel::Effects))) audio.play(click_, ch);
}

void settingScene::close() {
    // The back key and the close button can both get here, also during the fade; the flag is not
    // cleared, so one scene change is started.
    if (closing_) return;
    closing_ = true;
    playClick();
    // Starts from a copy of the received params. If they are not an object an empty one takes
    // their place, because setting a key on, say, an array would throw.
    nlohmann::json handed = params().json().is_object() ? params().json() : nlohmann::json::object();
    handed[scenes::kParamFromMenu] = false;
    std::string back = platform::sceneManager().getSceneName("previous");
    if (back.empty() || back == kSceneName) back = scenes::kMenuScene;
    platform::SceneOptions o;
    o.effect = platform::SceneEffect::Fade;
    o.time = kFadeMs;
    o.params = platform::SceneParams(std::move(handed));
    platform::sceneManager().gotoScene(back, o);
}

void settingScene::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    // Waits for Did, so the scene behind stays until the window is fully on screen. close() later
    // needs just that scene's name.
    platform::sceneManager().removeHidden();
    LOGGER.log("App", std::string("Settings window shown: music ") + (musicSetting ? "on" : "off") +
                          ", sound " + (soundSetting ? "on" : "off"));
}

void settingScene::hide(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    keys_.remove();
    platform::transitions().cancel(std::string(kTransitionTag));
    UserData::save();
    // The channel keeps the clip until it has played out, so the closing click is not cut off.
    click_.reset();
}

} // namespace game
