/*
 * Draws the full-screen progress overlay of a download on the stage and reports a press on its
 * close button. One shared state holds the single overlay: show() replaces whatever was there,
 * updateProgress() changes bar and text, and hide() clears it all. Calls made while no overlay is
 * up do nothing or return empty values.
 */
#include "Dynamic_Content/Classes/downloader.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

#include <algorithm>
#include <cmath>

namespace game::downloader {

namespace {

constexpr double kBarWidth = 150;
constexpr double kBarHeight = 10;

struct State {
    std::shared_ptr<platform::Group> group;
    std::shared_ptr<platform::RectObject> fill;
    std::shared_ptr<platform::TextObject> text;
    std::function<void()> onCancel;
    double left = 0;
};
State& state() {
    static State s;
    return s;
}

// The group can also be removed from outside while this state still points to it, so both
// conditions are checked before its parts are used.
bool live() {
    return state().group && !state().group->removed();
}

} // namespace

void show(std::function<void()> onCancel) {
    // Removes an earlier overlay and its cancel callback, so two never lie on top of each other.
    hide();
    auto& d = platform::display();
    const double cw = d.contentWidth(), ch = d.contentHeight(), cx = cw / 2, cy = ch / 2;
    State& s = state();
    s.onCancel = std::move(onCancel);
    s.group = platform::newGroup(&d.stage());
    s.group->name = "downloader";

    auto backdrop = platform::newRect(s.group.get(), cx, cy, cw, ch);
    backdrop->setFillColor(0, 0, 0, 0.75);
    backdrop->isHitTestable = true;
    // Reporting touches and taps as handled keeps them from reaching the menu underneath.
    backdrop->onTouch = [](const platform::TouchEvent&) { return true; };
    backdrop->onTap = [](const platform::TouchEvent&) { return true; };

    auto frame = platform::newRect(s.group.get(), cx, cy - 20, kBarWidth, kBarHeight);
    frame->setFillColor(0, 0, 0, 0);
    frame->setStrokeColor(1);
    frame->strokeWidth = 2;
    s.left = cx - kBarWidth / 2;
    s.fill = platform::newRect(s.group.get(), s.left, cy - 20, 1, kBarHeight);
    // Anchored at its left edge, so a growing width extends the bar to the right only.
    s.fill->anchorX = 0;
    s.fill->setFillColor(0.24, 0.81, 0.35);

    s.text = platform::newText(
        {s.group.get(), "0%", cx, cy + 10, 0, paths::kDisplayFont, 20, platform::TextAlign::Center});
    s.text->setFillColor(1);
    auto heading = platform::newText({s.group.get(), Translation::getString(91), cx, cy - 60, 0,
                                      paths::kDisplayFont, 18, platform::TextAlign::Center});
    heading->setFillColor(1);

    auto close = platform::newImageRect(s.group.get(), std::string(paths::kButtons) + "close.png", 30, 30);
    close->name = "downloaderClose";
    close->x = cw - 5 - 15;
    close->y = 5 + 15;
    close->onTouch = [](const platform::TouchEvent& t) {
        if (t.phase == platform::TouchEvent::Phase::Ended) pressClose();
        return true;
    };
}

void updateProgress(double fraction) {
    if (!live()) return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // Never narrower than 1, so the bar stays visible at 0 percent; half way it is 75 of 150 wide.
    state().fill->setWidth(std::max(1.0, kBarWidth * fraction));
    // The tiny addition makes up for binary rounding: 0.29 * 100 comes out just under 29 and would
    // otherwise show as "28%".
    const std::string text = std::to_string(static_cast<int>(std::floor(fraction * 100 + 1e-9))) + "%";
    if (text != state().text->text()) LOGGER.debug("DLC", "Download progress " + text);
    state().text->setText(text);
}

void hide() {
    State& s = state();
    if (s.group) s.group->removeSelf();
    s = {};
}

bool shown() {
    return live();
}

platform::Group* group() {
    return live() ? state().group.get() : nullptr;
}

double fillWidth() {
    return live() ? state().fill->width() : 0;
}

const platform::TextObject* percentage() {
    return live() ? state().text.get() : nullptr;
}

void pressClose() {
    if (!live()) return;
    // Called through a copy, because the callback may hide the overlay, which destroys the stored
    // function while it would still be running. The overlay is not closed here; that is left to
    // the callback.
    auto cancel = state().onCancel;
    if (cancel) cancel();
}

} // namespace game::downloader
