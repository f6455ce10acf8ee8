/*
 * Slides a consent prompt, a mascot with a speech bubble, up from the bottom-right corner and away
 * again. offer() checks the conditions, stores what to do on closing, darkens the view and starts
 * show(true). agree() records the consent, starts the ad manager and calls show(false); when that
 * slide ends, the stored callback fades the dark box out and then runs the caller's onClosed. One
 * flag marks a running slide, and the slides' callbacks lock a weak pointer, so a prompt that is
 * gone is not touched.
 */
#include "Widgets/AdPopup.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/AudioChannels.hpp"
#include "Classes/GDPRManager.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Markets.hpp"
#include "Classes/Translation.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/anim/Easing.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/ui/System.hpp"

#include <algorithm>

namespace game {

namespace {

constexpr const char* kSheet = "Resource/Images/Buttons/fairytale_unicorn_256.png";
constexpr const char* kBubble = "Resource/Images/Buttons/bubble.png";
constexpr const char* kSound = "Resource/Sounds/rate.mp3";
constexpr double kMascotW = 128, kMascotH = 121; // half of a 256 x 242 frame
constexpr double kBubbleW = 371.025, kBubbleH = 139.5;
constexpr double kButtonW = 100, kButtonH = 25;
// The bubble's body, without its tail on the right, is 28 units left of the picture's centre.
constexpr double kBodyShift = -14;

} // namespace

// Building is a second step because button() calls weak_from_this(), which works once a shared
// pointer owns the object. Called from the constructor it would give an empty pointer and the
// buttons would do nothing.
std::shared_ptr<AdPopup> AdPopup::create(platform::Group* parent) {
    std::shared_ptr<AdPopup> popup(new AdPopup());
    popup->build(parent);
    return popup;
}

AdPopup::~AdPopup() {
    cancel();
    if (group_) group_->removeSelf();
}

void AdPopup::build(platform::Group* parent) {
    auto& d = platform::display();
    double w = d.contentWidth(), h = d.contentHeight();
    group_ = platform::newGroup(parent);
    group_->name = "adPopup";
    // Everything hangs off the bottom-right corner; narrow (4:3) screens get the whole prompt smaller
    // rather than a bubble cut at the left edge.
    double scale = std::min(1.0, (w - 8) / (kMascotW + kBubbleW));
    // The mascot and the bubble together are 499.025 wide: on a screen of 480 the scale is 472 /
    // 499.025, about 0.95, and from 507.025 up it stays 1.
    group_->xScale = group_->yScale = scale;
    group_->x = w;
    restY_ = h;
    group_->y = restY_ + kDrop;

    auto sheet = platform::newImageSheet(kSheet, platform::ImageSheet::Options::grid(256, 242, 2));
    auto mascot = platform::newSprite(group_.get(), sheet, {{"idle", 1, 2, 600, 0}});
    mascot->name = "mascot";
    mascot->setWidth(kMascotW);
    mascot->setHeight(kMascotH);
    mascot->x = -kMascotW / 2;
    mascot->y = -kMascotH / 2;
    mascot->play();

    bubble_ = platform::newGroup(group_.get());
    bubble_->name = "bubble";
    // The right edge meets the mascot's left one. The origin is the bubble's centre, so the
    // growing and shrinking in show() run from its middle.
    bubble_->x = -kMascotW - kBubbleW / 2;
    bubble_->y = -kMascotH * 0.6;
    bubble_->isVisible = false;
    platform::newImageRect(bubble_.get(), kBubble, kBubbleW, kBubbleH);

    platform::TextOptions body;
    body.parent = bubble_.get();
    body.text = Translation::getString(51);
    body.x = kBodyShift;
    body.y = -kBubbleH / 2 + 16;
    body.width = kBubbleW * 0.74;
    body.font = paths::kDisplayFontFace;
    body.fontSize = 10;
    // Left-aligned, but flush right in the right-to-left languages so that a short last line ends under
    // the start of the others.
    const bool rtl = currentLocaleShort == "ar" || currentLocaleShort == "he" || currentLocaleShort == "fa";
    body.align = rtl ? platform::TextAlign::Right : platform::TextAlign::Left;
    auto text = platform::newText(body);
    text->anchorY = 0;
    text->setFillColor(0, 0, 0, 1);
    text->name = "consentText";

    // The text and the buttons under it stand as one block in the middle of the bubble's body.
    constexpr double kGap = 12;
    // A text 40 high makes a block of 40 + 12 + 25 = 77, so its top is at -38.5 and the buttons'
    // centre at -38.5 + 40 + 24.5 = 26, ending at 38.5. The limits keep the block's top and the
    // buttons' lower edge at least 14 inside the bubble's edges.
    text->y = std::max(-kBubbleH / 2 + 14, -(text->height() + kGap + kButtonH) / 2);
    double by = std::min(kBubbleH / 2 - 14 - kButtonH / 2, text->y + text->height() + kGap + kButtonH / 2);
    button(bubble_.get(), kBodyShift - 60, by, 53, false);
    button(bubble_.get(), kBodyShift + 60, by, 52, true);

    sound_ = platform::audio().loadSound(kSound);
}

std::shared_ptr<platform::DisplayObject> AdPopup::button(platform::Group* parent, double x, double y,
                                                         int textId, bool agreeButton) {
    auto rect = platform::newRoundedRect(parent, x, y, kButtonW, kButtonH, 4);
    rect->name = agreeButton ? "agree" : "learn";
    rect->setStrokeColor(0, 0, 0, 1);
    rect->strokeWidth = 1;
    // The looks live in the button's own touch handler: they hold it by plain pointer, never owning it.
    platform::RoundedRectObject* raw = rect.get();
    auto up = [raw, agreeButton] {
        if (agreeButton)
            raw->setFillGradient({0.36, 0.85, 0.42, 1}, {0.2, 0.66, 0.27, 1});
        else
            raw->setFillGradient({1, 1, 1, 1}, {0.9, 0.9, 0.92, 1});
    };
    auto down = [raw, agreeButton] {
        if (agreeButton)
            raw->setFillGradient({0.15, 0.55, 0.2, 1}, {0.12, 0.45, 0.16, 1});
        else
            raw->setFillGradient({0.72, 0.72, 0.75, 1}, {0.62, 0.62, 0.66, 1});
    };
    up();
    platform::TextOptions o;
    o.parent = parent;
    o.text = Translation::getString(textId);
    o.x = x;
    o.y = y;
    o.font = paths::kDisplayFontFace;
    o.fontSize = 12;
    o.align = platform::TextAlign::Center;
    auto label = platform::newText(o);
    if (agreeButton)
        label->setFillColor(1, 1, 1, 1);
    else
        label->setFillColor(0, 0, 0, 1);
    // A button acts on the release of a touch that began on it; it keeps the touch in between.
    std::weak_ptr<AdPopup> weak = weak_from_this();
    rect->onTouch = [weak, raw, up, down, agreeButton](const platform::TouchEvent& t) {
        // A strong pointer here would tie the popup to its own button and keep both alive. Once
        // the popup is gone the touch is swallowed without effect.
        auto self = weak.lock();
        if (!self) return true;
        using P = platform::TouchEvent::Phase;
        if (t.phase == P::Began) {
            platform::input().setFocus(raw, t.id);
            down();
        } else if (t.phase == P::Moved) {
            if (raw->hitTest(t.x, t.y))
                down();
            else
                up();
        } else {
            // This branch also covers a cancelled touch, which frees the focus and restores the
            // look but triggers nothing.
            platform::input().setFocus(nullptr, t.id);
            up();
            if (t.phase == P::Ended && raw->hitTest(t.x, t.y)) {
                if (agreeButton)
                    self->agree();
                else
                    self->learnMore();
            }
        }
        return true;
    };
    return rect;
}

bool AdPopup::bubbleVisible() const {
    // Already true while the bubble grows and still true while it shrinks, so it does not tell
    // whether a slide is over.
    return bubble_ && bubble_->isVisible;
}

void AdPopup::show(bool show) {
    // A call during a running slide is dropped, not queued.
    if (animating_) return;
    animating_ = true;
    std::weak_ptr<AdPopup> weak = weak_from_this();
    auto& tr = platform::transitions();
    if (show) {
        if (sound_) {
            // Channel 0 means none is free, and the slide then runs without sound. The number is
            // kept for cancel().
            audioChannel_ = platform::audio().findFreeChannel(channelNumber(Channel::Effects));
            platform::PlayOptions o;
            o.channel = audioChannel_;
            o.onComplete = [weak](const platform::AudioCompletion& c) {
                // Played to its end once: later slide-ins of this prompt are silent.
                if (auto self = weak.lock(); self && c.completed) self->sound_.reset();
            };
            if (audioChannel_ > 0) platform::audio().play(sound_, o);
        }
        platform::TransitionParams up;
        // The slide in takes 100 + 500 ms and the bubble's growth another 100, so the flag stays
        // set for about 700 ms.
        up.values = {{platform::Property::Y, restY_}};
        up.time = 500;
        up.delay = 100;
        up.easing = platform::easing::outBack;
        up.onComplete = [weak](platform::DisplayObject&) {
            auto self = weak.lock();
            if (!self) return;
            self->bubble_->isVisible = true;
            self->bubble_->xScale = self->bubble_->yScale = 0.1;
            platform::TransitionParams grow;
            grow.values = {{platform::Property::XScale, 1}, {platform::Property::YScale, 1}};
            grow.time = 100;
            grow.easing = platform::easing::outBack;
            grow.onComplete = [weak](platform::DisplayObject&) {
                if (auto s = weak.lock()) s->animating_ = false;
            };
            // Takes over the handle of the finished slide, so that cancel() stops the step that is
            // running.
            self->trans_ = platform::transitions().to(self->bubble_, grow);
        };
        trans_ = tr.to(group_, up);
        return;
    }
    platform::TransitionParams shrink;
    shrink.values = {{platform::Property::XScale, 0.1}, {platform::Property::YScale, 0.1}};
    shrink.time = 100;
    shrink.easing = platform::easing::inBack;
    shrink.onComplete = [weak](platform::DisplayObject&) {
        auto self = weak.lock();
        if (!self) return;
        self->bubble_->isVisible = false;
        platform::TransitionParams down;
        // Relative because of `delta`: from restY_ it ends at restY_ + kDrop, where build() first
        // put the group.
        down.values = {{platform::Property::Y, kDrop}};
        down.delta = true;
        down.time = 100;
        down.easing = platform::easing::inBack;
        down.onComplete = [weak](platform::DisplayObject&) {
            auto s = weak.lock();
            if (!s) return;
            // Cleared before the callback, which may thus call show() again.
            s->animating_ = false;
            if (s->onCloseCallback_) s->onCloseCallback_();
        };
        self->trans_ = platform::transitions().to(self->group_, down);
    };
    trans_ = tr.to(bubble_, shrink);
}

void AdPopup::showDarkBox(platform::Group* parent) {
    if (!parent) return;
    auto& d = platform::display();
    double w = d.contentWidth(), h = d.contentHeight();
    if (auto old = dBox_.lock()) old->removeSelf();
    auto box = platform::newRect(parent, w / 2, h / 2, w, h);
    box->name = "darkBox";
    box->setFillColor(0, 0, 0, 0.75);
    // Takes touches from the start, while still fully transparent; the handler swallows them so
    // that nothing beneath reacts.
    box->isHitTestable = true;
    box->onTouch = [](const platform::TouchEvent&) { return true; };
    box->alpha = 0;
    dBox_ = box;
    // The new box would otherwise cover the prompt when both share a parent.
    if (auto* holder = group_->parent()) holder->toFront(group_.get());
    platform::TransitionParams in;
    // The fill is already 0.75 opaque and this alpha multiplies it, so the fade ends at 0.75, not
    // at full black.
    in.values = {{platform::Property::Alpha, 1}};
    in.time = 250;
    in.easing = platform::easing::outQuad;
    boxTrans_ = platform::transitions().to(box, in);
}

void AdPopup::hideDarkBox(std::function<void()> callback) {
    auto box = dBox_.lock();
    // Without a box the callback runs at once, so the closing goes on either way.
    if (!box) {
        if (callback) callback();
        return;
    }
    boxTrans_.cancel();
    platform::TransitionParams out;
    out.values = {{platform::Property::Alpha, 0}};
    out.time = 250;
    out.easing = platform::easing::outQuad;
    out.onComplete = [callback](platform::DisplayObject& o) {
        o.removeSelf();
        if (callback) callback();
    };
    boxTrans_ = platform::transitions().to(box, out);
}

void AdPopup::cancel() {
    trans_.cancel();
    boxTrans_.cancel();
    animating_ = false;
    if (audioChannel_ > 0 && platform::audio().isBusy(audioChannel_)) platform::audio().stop(audioChannel_);
    audioChannel_ = 0;
}

void AdPopup::agree() {
    // One agreement: a second tap while the prompt slides out does nothing.
    if (agreed_) return;
    agreed_ = true;
    // The consent goes in before init(), so the ad manager starts with it recorded.
    if (gdpr) gdpr->set_consent(1);
    if (adManager) adManager->init(false);
    show(false);
}

// False means nothing was shown and `onClosed` will not be called, so the caller has to go on by
// itself.
bool AdPopup::offer(platform::Group& view, std::function<void()> onClosed) {
    if (!adPrompt || !adManager || !gdpr) return false;
    const auto& config = adManager->getAdConfig();
    auto flag = config.is_object() ? config.find("enabled") : config.end();
    // Only a JSON boolean true counts; a missing key, a number or a text leaves the prompt off,
    // and find() is not used on anything but an object.
    bool enabled = config.is_object() && flag != config.end() && flag->is_boolean() && flag->get<bool>();
    if (!enabled || gdpr->have_consent() || offlineMode || Market == markets::kAmazon ||
        Market == markets::kApple)
        return false;
    // The popup stores this callback itself, so a strong pointer in it would keep the popup alive
    // for good.
    std::weak_ptr<AdPopup> weak = adPrompt;
    adPrompt->setOnCloseCallback([weak, onClosed] {
        if (auto self = weak.lock()) self->hideDarkBox(onClosed);
    });
    adPrompt->showDarkBox(&view);
    adPrompt->show(true);
    return true;
}

void AdPopup::learnMore() {
    // The prompt stays open, so the player can read the page and then agree.
    platform::systemServices().openURL(Translation::getString(54));
}

} // namespace game
