/*
 * Draws the sum question as a modal scene and turns key touches, the close image, the Android back
 * key and the time limit into one answer. They all go through answer(), where the gate takes the
 * first and turns down the rest, and the overlay is hidden. The protected action waits in the
 * global parentLockCallback, which openParentLock() sets before showing the scene and hide() runs
 * after a right answer.
 */
#include "Widgets/ParentLock.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/BackKey.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

namespace game {

namespace {
constexpr double kWindowWidth = 284, kWindowHeight = 270;
// The steps run from key centre to key centre: 84 across leaves 34 between keys, 59 down leaves
// 13.
constexpr double kKeyWidth = 50, kKeyHeight = 46, kKeyStepX = 84, kKeyStepY = 59;
constexpr double kFadeMs = 400;
constexpr double kHeadingTop = 10, kQuestionGap = 6, kPadMargin = 14;
} // namespace

void ParentLock::create(const platform::SceneEvent&) {
    // Opened before anything is drawn, because question_ takes its text from the gate.
    gate_.open(isDebugDevice());
    auto& v = view();
    double cw = platform::display().contentWidth(), ch = platform::display().contentHeight();
    double cx = cw / 2, cy = ch / 2;

    // The backdrop takes every touch, so nothing below the gate sees one.
    auto backdrop = platform::newRect(&v, cx, cy, cw, ch);
    backdrop->setFillColor(0, 0, 0, 0.5);
    backdrop->isHitTestable = true;
    backdrop->onTouch = [](const platform::TouchEvent&) { return true; };

    auto window = platform::newRoundedRect(&v, cx, cy, kWindowWidth, kWindowHeight, 16);
    window->setFillColor(1);
    // A touch between the keys ends here and counts as no answer.
    window->onTouch = [](const platform::TouchEvent&) { return true; };
    double top = cy - kWindowHeight / 2;

    // Laid out from the window's top down: a long heading wraps downwards and pushes the question down,
    // never up out of the window or over the question.
    heading_ = platform::newText({&v, Translation::getString(30), cx, top + kHeadingTop, kWindowWidth - 60,
                                  paths::kDisplayFontFace, 20, platform::TextAlign::Center});
    heading_->anchorY = 0;
    heading_->y = top + kHeadingTop;
    heading_->setFillColor(0);
    // Two lines at most, so the pad keeps its room: a longer heading is set smaller until it fits.
    for (double size = 19; heading_->numLines() > 2 && size >= 12; --size)
        heading_->setFontSize(size);
    question_ = platform::newText(
        {&v, gate_.question(), cx, 0, 0, paths::kDisplayFontFace, 16, platform::TextAlign::Center});
    question_->anchorY = 0;
    // Reads the heading's height, so it has to come after the heading's font size has settled.
    question_->y = heading_->y + heading_->height() + kQuestionGap;
    question_->setFillColor(0);

    // The pad: rows 1 2 3 / 4 5 6 / 7 8 9, centred across, its bottom row clear of the window's edge.
    double gridY = cy + kWindowHeight / 2 - kPadMargin - kKeyHeight / 2 - kKeyStepY;
    // gridY is the centre of the middle row: from the window's bottom edge at cy + 135, up 14 of
    // margin, 23 for half a key and 59 for one row, which gives cy + 39.
    for (int digit = 1; digit <= 9; ++digit) {
        // Digit 6 gives row 1 and column 2, so its key stands one step right of the centre in the
        // middle row.
        int row = (digit - 1) / 3, col = (digit - 1) % 3;
        double x = cx + (col - 1) * kKeyStepX, y = gridY + (row - 1) * kKeyStepY;
        auto key = platform::newRoundedRect(&v, x, y, kKeyWidth, kKeyHeight, 18);
        key->setFillColor(1);
        key->setStrokeColor(0.35);
        key->strokeWidth = 2;
        key->name = "key" + std::to_string(digit);
        // Only the touch-down answers; the later phases are taken without effect. The digit is
        // captured by value, so each key keeps its own.
        key->onTouch = [this, digit](const platform::TouchEvent& t) {
            if (t.phase == platform::TouchEvent::Phase::Began) answer(digit);
            return true;
        };
        auto label = platform::newText(
            {&v, std::to_string(digit), x, y, 0, paths::kDisplayFontFace, 21, platform::TextAlign::Center});
        label->setFillColor(0);
        keys_.push_back(key);
    }

    close_ = platform::newImageRect(&v, std::string(paths::kButtons) + "close.png", 40, 40);
    close_->x = cx + kWindowWidth / 2;
    close_->y = top;
    close_->name = "close";
    close_->isHitTestable = true;
    close_->onTouch = [this](const platform::TouchEvent& t) {
        if (t.phase == platform::TouchEvent::Phase::Began) answer(ParentGate::kClose);
        return true;
    };
}

void ParentLock::show(const platform::SceneEvent& e) {
    // The back key and the time limit start with the Did phase, so the seven seconds are not
    // counted from the Will phase before it.
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    if (device().platform == "android") {
        backKey_ = platform::input().addKeyListener([this](const platform::KeyEvent& k) {
            bool back = isBackKeyName(k.keyName);
            if (back && k.phase == platform::KeyEvent::Phase::Down && !gate_.blocked())
                answer(ParentGate::kClose);
            return false; // the key is left to others
        });
        own(backKey_);
    }
    timeout_ = platform::timers().performWithDelay(
        ParentGate::kTimeoutMs, [this](const platform::TimerEvent&) { answer(ParentGate::kClose); });
    own(timeout_);
}

void ParentLock::answer(int digit) {
    // The first answer wins, and a wrong digit closes the gate as a right one does. A second key
    // touched while the overlay fades out stops here, so the overlay is not hidden twice.
    if (!gate_.press(digit)) return;
    timeout_.cancel();
    platform::sceneManager().hideOverlay(platform::SceneEffect::Fade, kFadeMs);
}

void ParentLock::hide(const platform::SceneEvent& e) {
    if (e.phase == platform::SceneEvent::Phase::Will) {
        backKey_.remove();
        return;
    }
    // Reached in the Did phase, when the gate is off the screen. A wrong digit, the close image,
    // the back key and the time limit all leave success() false, so the action does not run.
    if (gate_.success() && parentLockCallback) parentLockCallback();
}

void openParentLock(std::function<void()> action) {
    // Has to be stored before the overlay is shown, since hide() reads it from the global; a later
    // call replaces the action.
    parentLockCallback = std::move(action);
    auto& audio = platform::audio();
    audio.play(audio.loadSound(paths::kNavigationBlockedSound),
               audio.findFreeChannel(channelNumber(Channel::Effects)));
    platform::SceneOptions options;
    options.effect = platform::SceneEffect::Fade;
    options.time = kFadeMs;
    options.isModal = true;
    platform::sceneManager().showOverlay(ParentLock::kSceneName, options);
}

} // namespace game
