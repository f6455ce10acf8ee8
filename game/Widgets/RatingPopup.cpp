/*
 * Asks the player to rate the game and opens the store's page on a yes. In landscape a mascot
 * slides in and a speech bubble with two buttons grows beside it; in portrait a system alert asks
 * instead. Chained transitions carry the popup through Arriving, Shown, Leaving and Gone, and
 * busy_ turns away new requests while they run. Their callbacks hold weak pointers, so they do not
 * keep a dropped popup alive. The outcome goes into globals such as rateApp and numberOfLaunches.
 */
#include "Widgets/RatingPopup.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Markets.hpp"
#include "Classes/Translation.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "platform/anim/Easing.hpp"
#include "platform/core/Clock.hpp"
#include "platform/display/Display.hpp"
#include "platform/input/Input.hpp"
#include "platform/ui/System.hpp"

#include <cmath>
#include <ctime>

namespace game {

namespace {

constexpr double kBubbleWidth = 371.025, kBubbleHeight = 118.575;
// The bubble's body ends before its tail on the right: texts and buttons centre on the body.
constexpr double kBodyShift = -14;
constexpr double kButtonWidth = 100, kButtonHeight = 25;
constexpr double kFadeMs = 250;

// The value tells the outcomes apart under one event name: 1 for a yes, 0 for a popup taken away
// without one. Nothing is sent while there is no analytics object.
void ratingEvent(int value) {
    if (ga) ga->event("Rating", "Yes", "", value);
}

std::int64_t nowSeconds() {
    return static_cast<std::int64_t>(std::floor(platform::clock().epochSeconds()));
}

} // namespace

// The action=write-review query opens the App Store on its review form instead of the plain
// product page.
std::string appleReviewLink() {
    return appStoreURL + "/app/id" + appleID + "?action=write-review&mt=8";
}

// Google and Amazon pages are found by package name, Apple's by app id; another market has no page
// at all.
bool canOpenRatePage() {
    if (Market == markets::kGoogle || Market == markets::kAmazon) return !packageName.empty();
    if (Market == markets::kApple) return !appleID.empty();
    return false;
}

// Not the plain opposite of canOpenRatePage(): on a market without a rating page both are false,
// as no id is expected there.
bool ratePageIdMissing() {
    return (Market == markets::kGoogle || Market == markets::kAmazon || Market == markets::kApple) &&
           !canOpenRatePage();
}

void openRatePage() {
    if (!canOpenRatePage()) {
        LOGGER.log("Rating", "No rating page to open on market", Market);
        return;
    }
    // The check above lets only the three stores through, so the last branch below is Apple.
    auto& system = platform::systemServices();
    if (Market == markets::kGoogle)
        system.showAppPage("google", packageName);
    else if (Market == markets::kAmazon)
        system.openURL(urlAppAmazon + packageName);
    else
        system.openURL(appleReviewLink());
}

// The cat runs from 10 October to 3 November and santa through December; 9 October and 4 November
// already give the unicorn. The mascots are statics, so the returned reference stays valid and
// build() can keep its address in info_.
const RatingMascot& mascotFor(int month, int day) {
    static const RatingMascot santa{"Resource/Images/Buttons/winter_santa_256.png", 173, 256,
                                    "Resource/Sounds/santa.mp3"};
    static const RatingMascot cat{"Resource/Images/Buttons/halloween_cat_256.png", 208, 256,
                                  "Resource/Sounds/lion1.mp3"};
    static const RatingMascot unicorn{"Resource/Images/Buttons/fairytale_unicorn_256.png", 256, 242,
                                      "Resource/Sounds/rate.mp3"};
    if (month == 12) return santa;
    if ((month == 10 && day >= 10) || (month == 11 && day <= 3)) return cat;
    return unicorn;
}

std::shared_ptr<RatingPopup> RatingPopup::create(const std::string&) {
    // build() runs only once a shared_ptr owns the object, because newButton() calls
    // weak_from_this(), which would still be empty inside the constructor.
    std::shared_ptr<RatingPopup> p(new RatingPopup());
    p->build();
    return p;
}

void RatingPopup::build() {
    static int serial = 0;
    // The serial number gives each popup its own tag, so cancel() stops its transitions and leaves
    // another popup's running.
    transitionTag_ = "RatingPopup" + std::to_string(++serial);
    const double cw = platform::display().contentWidth(), ch = platform::display().contentHeight();

    std::time_t t = static_cast<std::time_t>(platform::clock().epochSeconds());
    std::tm local{};
    localtime_r(&t, &local);
    // tm_mon counts from 0 and mascotFor() from 1, so October, 9 in the tm, is passed as 10.
    info_ = &mascotFor(local.tm_mon + 1, local.tm_mday);

    group_ = platform::newGroup();
    // The whole group starts shifted by kHiddenOffset; show() slides it to 0 and takeAway() back
    // again.
    group_->y = kHiddenOffset;

    auto sheet = platform::newImageSheet(
        info_->sheet, platform::ImageSheet::Options::grid(info_->frameWidth, info_->frameHeight, 2));
    mascot_ = platform::newSprite(group_.get(), sheet, {{"wave", 1, 2, 600, 0}});
    mascot_->xScale = mascot_->yScale = 0.5;
    // Anchored at its bottom right corner, the mascot fits exactly into the screen's corner. The
    // bubble is placed from the halved frame sizes, so they have to follow the scale above.
    mascot_->anchorX = mascot_->anchorY = 1;
    mascot_->x = cw;
    mascot_->y = ch;
    mascot_->play();
    const double mascotWidth = info_->frameWidth * 0.5, mascotHeight = info_->frameHeight * 0.5;

    // Left of the mascot, overlapping it a little, a little above its middle; grows from its centre.
    bubble_ = platform::newGroup(group_.get());
    // On a screen 480 wide, santa is 86.5 wide at half size and the bubble's centre lands at about
    // 480 - 86.5 + 18 - 185.5 = 226. The lower limit of half a bubble keeps its left edge on
    // narrow screens from leaving the display.
    bubble_->x = std::max(kBubbleWidth / 2, cw - mascotWidth + 18 - kBubbleWidth / 2);
    bubble_->y = ch - mascotHeight / 2 - 16;
    // Stays unseen at a tenth of its size until the mascot has arrived. cancel() also reads this
    // flag to tell whether the question was on show.
    bubble_->isVisible = false;
    bubble_->xScale = bubble_->yScale = 0.1;
    platform::newImageRect(bubble_.get(), std::string(paths::kButtons) + "bubble.png", kBubbleWidth,
                           kBubbleHeight);

    auto text = platform::newText({bubble_.get(), Translation::getString(1) + " " + Translation::getString(2),
                                   kBodyShift, 0, kBubbleWidth * 0.74, paths::kDisplayFontFace, 10,
                                   platform::TextAlign::Center});
    text->setFillColor(0);
    // Two lines fit above the buttons at full size; a longer text is set smaller.
    for (double size = 9.5; text->height() > 40 && size >= 7; size -= 0.5)
        text->setFontSize(size);
    // Centred in the part of the bubble above the buttons, so no wide empty band opens between them.
    const double buttonsY = kBubbleHeight / 2 - 12 - kButtonHeight / 2;
    // The free part runs from about -51.3 to 18.3 around the bubble's middle, which centres the
    // text at -16.5.
    const double textTop = -kBubbleHeight / 2 + 8, textBottom = buttonsY - kButtonHeight / 2 - 4;
    text->y = (textTop + textBottom) / 2;
    // Centres 62 to either side of the body's middle leave 24 between the two buttons. String 4
    // labels the no button and string 3 the yes button.
    no_ = newButton(kBodyShift - 62, buttonsY, 4, false);
    yes_ = newButton(kBodyShift + 62, buttonsY, 3, true);
}

std::shared_ptr<platform::DisplayObject> RatingPopup::newButton(double x, double y, int stringId, bool yes) {
    auto bg = platform::newRoundedRect(bubble_.get(), x, y, kButtonWidth, kButtonHeight, 8);
    if (yes)
        bg->setFillGradient({0.36, 0.86, 0.42, 1}, {0.18, 0.66, 0.27, 1});
    else
        bg->setFillGradient({1, 1, 1, 1}, {0.88, 0.88, 0.9, 1});
    bg->setStrokeColor(0);
    bg->strokeWidth = 1;
    bg->name = yes ? "yes" : "no";
    auto label = platform::newEmbossedText({bubble_.get(), Translation::getString(stringId), x, y, 0,
                                            paths::kDisplayFontFace, 12, platform::TextAlign::Center});
    if (yes) {
        label->setFillColor(1);
        label->setEmbossColor({0, 0.35, 0.05, 0.9}, {0, 0, 0, 0}); // a dark edge below keeps white readable
    } else {
        label->setFillColor(0);
        label->setEmbossColor({1, 1, 1, 1}, {0.6, 0.6, 0.6, 0.6});
    }
    // A long translation is scaled down evenly to leave 5 on each side: a label 120 wide gets a
    // scale of 90 / 120 = 0.75.
    if (label->width() > kButtonWidth - 10)
        label->xScale = label->yScale = (kButtonWidth - 10) / label->width();

    // The popup holds the button and the button holds this handler, so a strong pointer here would
    // form a cycle and the popup would not be freed.
    std::weak_ptr<RatingPopup> self = weak_from_this();
    platform::DisplayObject* raw = bg.get();
    bg->onTouch = [self, raw, yes](const platform::TouchEvent& e) {
        auto p = self.lock();
        if (!p) return true;
        auto& input = platform::input();
        if (e.phase == platform::TouchEvent::Phase::Began) {
            input.setFocus(raw, e.id);
        } else if (e.phase == platform::TouchEvent::Phase::Ended ||
                   e.phase == platform::TouchEvent::Phase::Cancelled) {
            // Only a press that began on this button holds the focus, so the release of a finger
            // that came down elsewhere changes nothing.
            if (input.focus(e.id) != raw) return true;
            input.setFocus(nullptr, e.id);
            // Counts only while the popup stands fully shown: a release while the bubble grows, or
            // a second one after an answer, has no effect. A cancelled touch just gives the focus
            // back.
            if (e.phase == platform::TouchEvent::Phase::Ended && p->state_ == State::Shown) {
                if (yes)
                    p->doRate();
                else
                    p->doNotRate();
            }
        }
        return true;
    };
    return bg;
}

void RatingPopup::show(bool show, bool skipTracking) {
    if (!show) {
        takeAway(skipTracking);
        return;
    }
    const double cw = platform::display().contentWidth(), ch = platform::display().contentHeight();
    if (ch > cw) {
        // Portrait: the system alert asks instead; only its first button changes anything.
        std::weak_ptr<RatingPopup> self = weak_from_this();
        alert_ = platform::alerts().show({Translation::getString(1),
                                          Translation::getString(2),
                                          {Translation::getString(3), Translation::getString(4)}},
                                         [](int index) {
                                             // Alert buttons count from 1, so 1 is string 3, the
                                             // same label as the yes button's.
                                             if (index != 1) return;
                                             ratingEvent(1);
                                             rateApp = true;
                                             openRatePage();
                                         });
        // Called in the same pass that puts the alert up, not from its answer handler. state_ and
        // busy_ stay as they were, since the popup's own group is not brought in.
        if (onClose_) onClose_();
        return;
    }
    // A popup that is arriving, shown or leaving ignores the call; one that has reached Gone can
    // be brought in again.
    if (busy_ || state_ == State::Shown || state_ == State::Arriving) return;
    busy_ = true;
    state_ = State::Arriving;
    LOGGER.log("Rating", "The rating prompt is shown");

    // soundChannel_ keeps its value after a successful play, so later bring-ins skip this block.
    // With no free channel it stays 0 and the sound is dropped, so the next bring-in tries again.
    if (sound_ == nullptr && soundChannel_ == 0 && info_) {
        auto& audio = platform::audio();
        sound_ = audio.loadSound(info_->sound);
        if (int channel = audio.findFreeChannel(channelNumber(Channel::Effects))) {
            std::weak_ptr<RatingPopup> self = weak_from_this();
            soundChannel_ = audio.play(sound_, channel, 0, [self](const platform::AudioCompletion&) {
                if (auto p = self.lock()) p->sound_.reset(); // played through: later bring-ins are silent
            });
        }
        if (!soundChannel_) sound_.reset();
    }

    std::weak_ptr<RatingPopup> self = weak_from_this();
    // After a delay of 100 ms the group slides for 700 ms, and only then does the bubble grow for
    // 200 ms. Shown is set at the end of the second step, so the buttons start to answer about a
    // second after the call.
    platform::TransitionParams slide;
    slide.values = {{platform::Property::Y, 0}};
    slide.time = 700;
    slide.delay = 100;
    slide.easing = platform::easing::outBack;
    slide.tag = transitionTag_;
    slide.onComplete = [self](platform::DisplayObject&) {
        auto p = self.lock();
        if (!p) return;
        p->bubble_->isVisible = true;
        platform::TransitionParams grow;
        grow.values = {{platform::Property::XScale, 1}, {platform::Property::YScale, 1}};
        grow.time = 200;
        grow.easing = platform::easing::outBack;
        // The second step carries the same tag, so cancel() stops the chain whichever step it has
        // reached.
        grow.tag = p->transitionTag_;
        grow.onComplete = [self](platform::DisplayObject&) {
            if (auto q = self.lock()) {
                q->busy_ = false;
                q->state_ = State::Shown;
            }
        };
        platform::transitions().to(p->bubble_, grow);
    };
    platform::transitions().to(group_, slide);
}

void RatingPopup::takeAway(bool skipTracking) {
    // Only a fully shown popup can leave. Repeated calls end here, so one bring-in is not tracked
    // twice.
    if (busy_ || state_ != State::Shown) return;
    busy_ = true;
    state_ = State::Leaving;
    // doRate() passes true because it has already sent its own value of 1.
    if (!skipTracking) ratingEvent(0);
    numberOfLaunches = 1;

    std::weak_ptr<RatingPopup> self = weak_from_this();
    // Runs the arrival backwards: the bubble shrinks for 300 ms, the group then slides out for 300
    // ms, and closed() is called after both.
    platform::TransitionParams shrink;
    shrink.values = {{platform::Property::XScale, 0.1}, {platform::Property::YScale, 0.1}};
    shrink.time = 300;
    shrink.easing = platform::easing::inBack;
    shrink.tag = transitionTag_;
    shrink.onComplete = [self](platform::DisplayObject&) {
        auto p = self.lock();
        if (!p) return;
        p->bubble_->isVisible = false;
        platform::TransitionParams slide;
        slide.values = {{platform::Property::Y, kHiddenOffset}};
        slide.time = 300;
        slide.easing = platform::easing::inBack;
        slide.tag = p->transitionTag_;
        slide.onComplete = [self](platform::DisplayObject&) {
            if (auto q = self.lock()) q->closed();
        };
        platform::transitions().to(p->group_, slide);
    };
    platform::transitions().to(bubble_, shrink);
}

void RatingPopup::closed() {
    // Both fields are settled before the callback runs, so it may bring the popup in again.
    busy_ = false;
    state_ = State::Gone;
    if (onClose_) onClose_();
}

void RatingPopup::doRate() {
    LOGGER.log("Rating", "The rating prompt was answered yes");
    ratingEvent(1);
    // Set even when openRatePage() finds no page to open, so a yes counts as given on every
    // market.
    rateApp = true;
    openRatePage();
    show(false, true);
}

void RatingPopup::doNotRate() {
    LOGGER.log("Rating", "The rating prompt was answered no");
    // Both values are written before the popup starts to leave, so the onClose_ callback finds
    // them in place.
    noRatingSecondsPlayed = -600;
    ratingTimeStamp = nowSeconds();
    show(false, false);
}

void RatingPopup::showDarkBox(platform::Group* parent) {
    if (!parent) return;
    const double cw = platform::display().contentWidth(), ch = platform::display().contentHeight();
    if (darkBox_) darkBox_->removeSelf();
    darkBox_ = platform::newRect(parent, cw / 2, ch / 2, cw, ch);
    darkBox_->setFillColor(0, 0, 0, 1);
    // Fully transparent at first, yet hit-testable, so it holds back touches from the start of the
    // fade.
    darkBox_->alpha = 0;
    darkBox_->isHitTestable = true;
    darkBox_->onTouch = [](const platform::TouchEvent&) { return true; };
    // The new box lands above the parent's other children. A popup in the same parent has to be
    // raised over it again, or the box would cover it and take its buttons' touches.
    if (group_->parent() == parent) parent->toFront(group_.get());
    platform::TransitionParams fade;
    fade.values = {{platform::Property::Alpha, 0.75}};
    fade.time = kFadeMs;
    fade.easing = platform::easing::outQuad;
    fade.tag = transitionTag_;
    platform::transitions().to(darkBox_, fade);
}

void RatingPopup::hideDarkBox(std::function<void()> callback) {
    // With no box to fade, the callback runs at once, so callers need not check first.
    if (!darkBox_) {
        if (callback) callback();
        return;
    }
    // A fade-in still under way would pull the alpha towards 0.75 against this fade-out.
    platform::transitions().cancel(darkBox_.get());
    std::weak_ptr<RatingPopup> self = weak_from_this();
    platform::TransitionParams fade;
    fade.values = {{platform::Property::Alpha, 0}};
    fade.time = kFadeMs;
    fade.easing = platform::easing::outQuad;
    fade.tag = transitionTag_;
    // The box goes and the callback runs even if the popup has been freed meanwhile; only clearing
    // darkBox_ needs the popup.
    fade.onComplete = [self, callback](platform::DisplayObject& box) {
        box.removeSelf();
        if (auto p = self.lock()) p->darkBox_.reset();
        if (callback) callback();
    };
    platform::transitions().to(darkBox_, fade);
}

void RatingPopup::cancel() {
    // A bubble already visible counts as a question asked, as in takeAway(); a popup stopped
    // before that leaves the launch count alone.
    if (bubble_ && bubble_->isVisible) numberOfLaunches = 1;
    // Covers the dark box's fades too, as they share the tag. Neither the group nor the box is
    // removed here.
    platform::transitions().cancel(transitionTag_);
    busy_ = false;
    if (state_ != State::Hidden) state_ = State::Gone;
    onClose_ = nullptr;
    stopSound();
}

void RatingPopup::stopSound() {
    // sound_ is cleared once it has played through, so a channel that has since passed to another
    // sound is not stopped.
    if (soundChannel_ && sound_ && platform::audio().isBusy(soundChannel_))
        platform::audio().stop(soundChannel_);
    sound_.reset();
}

} // namespace game
