/*
 * Shows an overlay with a short text field and compares what was typed with the code held by
 * LeaderboardDataHandler; a match sets the developer identity. create() lays out the window and
 * keeps the field and the result line as members, so submit() can read one and write the other.
 * show() listens for the back key once the overlay is up, and hide() stops listening before the
 * fade-out begins. The close button and the back key both go through close(), which acts once.
 */
#include "Widgets/DeveloperCodeWindow.hpp"

#include "Classes/BackKey.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardDataHandler.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

namespace game {

namespace {
constexpr double kW = 284, kH = 200;
const platform::Color kInk{0.173, 0.212, 0.286, 1};
} // namespace

// Everything is placed from the screen centre, with top as the window's upper edge. On a content
// height of 320, cy is 160 and top is 60, so the input row sits at 200 and the result line at 246.
void DeveloperCodeWindow::create(const platform::SceneEvent&) {
    auto& v = view();
    const double cw = platform::display().contentWidth(), ch = platform::display().contentHeight();
    const double cx = cw / 2, cy = ch / 2, top = cy - kH / 2;
    auto backdrop = platform::newRect(&v, cx, cy, cw, ch);
    backdrop->setFillColor(0, 0, 0, 0.5);
    // Reports the touch as handled, so a tap beside the window neither closes it nor passes to the
    // screen beneath.
    backdrop->onTouch = [](const platform::TouchEvent&) { return true; };
    auto window = platform::newRoundedRect(&v, cx, cy, kW, kH, 16);
    window->setFillColor(1);
    window->onTouch = [](const platform::TouchEvent&) { return true; };

    auto heading = platform::newText(
        {&v, "Supersecret!", cx, top + 24, 0, paths::kDisplayFontFace, 20, platform::TextAlign::Center});
    heading->setFillColor(kInk.r, kInk.g, kInk.b);
    auto instruction = platform::newText({&v, "Enter code below and\nthen tap 'Submit'", cx, top + 70, 0,
                                          paths::kDisplayFontFace, 16, platform::TextAlign::Center});
    instruction->setFillColor(kInk.r, kInk.g, kInk.b);

    auto close = platform::newImageRect(&v, std::string(paths::kButtons) + "close.png", 40, 40);
    close->x = cx + kW / 2;
    close->y = top;
    close->name = "close";
    // Closes on the press, not the release; the later phases of the same touch are just swallowed.
    close->onTouch = [this](const platform::TouchEvent& t) {
        if (t.phase == platform::TouchEvent::Phase::Began) this->close();
        return true;
    };

    const double rowY = top + 140, fieldX = cx - 60;
    auto box = platform::newRect(&v, fieldX, rowY, 120, 35);
    box->setFillColor(1);
    box->setStrokeColor(0);
    box->strokeWidth = 1;
    platform::TextField::Options o;
    o.parent = &v;
    o.x = fieldX;
    o.y = rowY;
    o.width = 120;
    o.height = 35;
    o.placeholder = "enter code";
    o.fontSize = 16;
    o.maxLength = 64;
    // The limit that counts is kMaxCodeLength, applied here on each edit: typing a seventh
    // character into "123456" puts "123456" back. Submitting or leaving the field drops its focus
    // without checking the code, which happens in submit().
    o.onEvent = [](platform::TextField& f, const platform::TextField::Event& e) {
        if (e.phase == platform::TextField::Phase::Editing && e.text.size() > kMaxCodeLength)
            f.setText(e.text.substr(0, kMaxCodeLength));
        else if (e.phase == platform::TextField::Phase::Submitted || e.phase == platform::TextField::Phase::Ended)
            f.blur();
    };
    field_ = platform::newTextField(o);
    field_->name = "code";

    auto submit = platform::newRoundedRect(&v, cx + 70, rowY, 100, 35, 5);
    submit->setFillColor(156 / 255.0, 197 / 255.0, 68 / 255.0);
    submit->setStrokeColor(0);
    submit->strokeWidth = 1;
    submit->name = "submit";
    // A raw pointer, because a shared one captured in the button's own handler would keep the
    // button alive through itself.
    platform::DisplayObject* self = submit.get();
    submit->onTouch = [this, self](const platform::TouchEvent& t) {
        auto& input = platform::input();
        // The press takes the focus for this touch id, and a release submits only while the button
        // still holds it, so a release whose press began elsewhere does nothing.
        if (t.phase == platform::TouchEvent::Phase::Began) input.setFocus(self, t.id);
        else if (t.phase == platform::TouchEvent::Phase::Ended && input.focus(t.id) == self) {
            input.setFocus(nullptr, t.id);
            this->submit();
        }
        return true;
    };
    auto label = platform::newText(
        {&v, "Submit", submit->x, rowY, 0, paths::kDisplayFontFace, 16, platform::TextAlign::Center});
    label->setFillColor(1);
    result_ = platform::newText(
        {&v, "", cx, top + kH - 14, 0, paths::kDisplayFontFace, 12, platform::TextAlign::Center});
    result_->setFillColor(kInk.r, kInk.g, kInk.b);
}

void DeveloperCodeWindow::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    // The window takes the back key for itself: it closes, and the screen beneath does not leave.
    backKey_ = platform::input().addKeyListener([this](const platform::KeyEvent& k) {
        if (k.keyName != kBackKey || k.phase != platform::KeyEvent::Phase::Down) return false;
        close();
        return true;
    });
    own(backKey_);
}

void DeveloperCodeWindow::hide(const platform::SceneEvent& e) {
    // Runs before the fade-out, so the back key is free again while the window is still fading.
    // The null test covers a hide without a field built.
    if (e.phase == platform::SceneEvent::Phase::Will) {
        backKey_.remove();
        if (field_) field_->blur();
    }
}

// Needs create() to have set field_ and result_. Editing ends before the text is read, and the
// comparison is exact. The window stays open after either answer, so a wrong code can be corrected
// and sent again.
void DeveloperCodeWindow::submit() {
    field_->blur();
    if (field_->text() == LeaderboardDataHandler::developerCode()) {
        LeaderboardDataHandler::setDeveloperIdentity();
        result_->setText("Code accepted");
        LOGGER.log("Leaderboards", "The developer identity is set.");
    } else {
        result_->setText("Wrong code");
    }
}

void DeveloperCodeWindow::close() {
    // A second tap or a back key during the fade would otherwise ask the scene manager to hide the
    // overlay again.
    if (closing_) return;
    closing_ = true;
    platform::sceneManager().hideOverlay(platform::SceneEffect::Fade, kFadeMs);
}

void openDeveloperCodeWindow() {
    platform::SceneOptions o;
    o.effect = platform::SceneEffect::Fade;
    o.time = DeveloperCodeWindow::kFadeMs;
    o.isModal = true;
    platform::sceneManager().showOverlay(DeveloperCodeWindow::kSceneName, o);
}

} // namespace game
