/*
 * Builds the race display once and afterwards changes only its texts: the constructor lays out the
 * time rows from the pause button's position, showTime and showBestTime rewrite two of them, and
 * celebrate adds a sliding banner to the same group. The pause button calls back into this object
 * through its touch handler, which is why the destructor clears it. The button ignores touches
 * until it is enabled.
 */
#include "Classes/Race/RaceHud.hpp"

#include "Classes/Race/RaceSounds.hpp"
#include "Classes/Translation.hpp"
#include "Classes/Utils.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Scene.hpp"

#include <algorithm>

namespace game::race {

namespace {

// Headings and values share one x: a heading ends there and its value starts there, so the two
// meet whatever the width of the translated text.
std::shared_ptr<platform::TextObject> hudText(platform::Group* parent, const std::string& text, double x,
                                              double y, platform::TextAlign align, double grey) {
    platform::TextOptions o;
    o.parent = parent;
    o.text = text;
    o.font = "RobotoMono-Regular";
    o.fontSize = 12;
    o.align = align;
    auto t = platform::newText(o);
    // Right-aligned texts end at x, left-aligned ones start there.
    t->anchorX = align == platform::TextAlign::Right ? 1 : 0;
    t->anchorY = 0;
    t->x = x;
    t->y = y;
    t->setFillColor(grey);
    return t;
}

} // namespace

RaceHud::RaceHud(double width, const std::shared_ptr<platform::DisplayObject>& controls, double bestTime,
                 std::function<void()> onPause)
    : width_(width), group_(platform::newGroup()) {
    addGemCounter(group_.get());
    if (controls) group_->insert(controls);
    const auto insets = platform::display().safeAreaInsets();
    pauseBtn_ = platform::newImageRect(group_.get(), "Resource/Images/Buttons/game_home.png", 64, 64);
    pauseBtn_->x = insets.left / 6 + 4.4 + 32;
    pauseBtn_->y = insets.top / 3 + 4.4 + 32;
    platform::DisplayObject* button = pauseBtn_.get();
    // Focus is taken when the touch begins and tested when it ends, so a finger that went down
    // elsewhere and lifts over the button does not pause. While the button is disabled the handler
    // returns false and leaves the touch unhandled.
    pauseBtn_->onTouch = [this, button, onPause = std::move(onPause)](const platform::TouchEvent& e) {
        if (!pauseEnabled_) return false;
        auto& input = platform::input();
        if (e.phase == platform::TouchEvent::Phase::Began) {
            input.setFocus(button, e.id);
        } else if (e.phase == platform::TouchEvent::Phase::Ended && input.focus(e.id) == button) {
            input.setFocus(nullptr, e.id);
            if (onPause) onPause();
        } else if (e.phase == platform::TouchEvent::Phase::Cancelled) {
            input.setFocus(nullptr, e.id);
        }
        return true;
    };
    // The button is 64 high and centred on its y, so the first row starts 3 above its upper edge:
    // with no top inset, 36.4 - 32 - 3 gives 1.4.
    const double top = pauseBtn_->y - 32 - 3;
    const double mid = width_ / 2;
    myTimerHeading_ =
        hudText(group_.get(), Translation::getString(147) + ":", mid, top, platform::TextAlign::Right, 0);
    myTimer_ = hudText(group_.get(), " 0.00", mid, top, platform::TextAlign::Left, 0);
    myTimer_->composeFromGlyphs(true); // it changes every frame
    const double second = top + myTimerHeading_->height();
    myBestHeading_ = hudText(group_.get(), Translation::getString(148) + ":", mid, second,
                             platform::TextAlign::Right, 0.5);
    // A stored best of 0 means no best yet and shows a dash, not a zero time.
    bestTimer_ = hudText(group_.get(), bestTime == 0 ? "-" : getTimerString(bestTime), mid, second,
                         platform::TextAlign::Left, 0.5);
}

RaceHud::~RaceHud() {
    // The touch handler points at this display; the group may outlive it in the scene's view.
    if (pauseBtn_) pauseBtn_->onTouch = nullptr;
}

void RaceHud::showTime(double ms) {
    myTimer_->setText(getTimerString(ms));
}

void RaceHud::showBestTime(double ms) {
    bestTimer_->setText(getTimerString(ms));
}

void RaceHud::celebrate(int bonus, platform::Scene& scene) {
    auto banner = platform::newGroup(group_.get());
    banner->x = width_ / 2;
    banner->y = -45;
    auto rect = platform::newRoundedRect(banner.get(), 0, 0, 220, 50, 10);
    rect->setStrokeColor(0.5);
    rect->strokeWidth = 2;
    platform::TextOptions o;
    o.parent = banner.get();
    o.text = Translation::getString(149);
    o.font = paths::kDisplayFontFace;
    o.fontSize = 16;
    o.align = platform::TextAlign::Center;
    o.y = -10;
    auto text = platform::newText(o);
    text->setFillColor(0);
    // As wide as the wider of its text and its row of gems, with a margin on each side.
    rect->setWidth(std::max(text->width(), bonus * 16.0) + 20);
    for (int i = 0; i < bonus; ++i) {
        auto gem = platform::newImageRect(banner.get(), "Resource/Images/Tiles/gemBlueStroked.png", 16, 16);
        // Centres the row of gems on the banner: three gems sit at -16, 0 and 16, two at -8 and 8.
        gem->x = (i - (bonus - 1) / 2.0) * 16;
        gem->y = 10;
    }
    platform::TransitionParams slide;
    // The banner starts at -45, above the group's origin, and comes to rest 95 below the best
    // time's y.
    slide.values = {{platform::Property::Y, bestTimer_->y + 95}};
    slide.time = 1000;
    slide.easing = platform::easing::inOutBack;
    platform::transitions().to(banner, slide);
    for (auto& t : {myBestHeading_, bestTimer_}) {
        // Scales the text to look five points larger: at size 12 the factor is 17 / 12, about
        // 1.42. Both texts are anchored where they meet, so they grow away from each other.
        const double grow = (t->fontSize() + 5) / t->fontSize();
        platform::TransitionParams g;
        g.values = {{platform::Property::XScale, grow}, {platform::Property::YScale, grow}};
        g.time = 100;
        g.easing = platform::easing::inOutBack;
        platform::transitions().to(t, g);
        t->setFillColor(0);
    }
    // The counter catches up half a second after the 1000 ms slide ends. The callback captures
    // nothing of this display, so it does not need the display to be alive when it fires.
    scene.own(platform::timers().performWithDelay(
        1500, [](const platform::TimerEvent&) { updateGemCounter(true); }));
    playOnFreeChannel(platform::audio().loadSound("Resource/Sounds/star_tadaa.mp3"), Channel::Effects);
}

} // namespace game::race
