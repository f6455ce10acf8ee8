/*
 * Gives the game's screens text helpers, asset names and the on-screen gem counter. The counter is
 * one shared view, so at most one exists at a time: adding builds it, updating passes it the
 * current gem total and lets a timer step the shown number, and removing stops the timer and takes
 * its objects down. Without a counter, updating and removing do nothing.
 */
#include "Classes/Utils.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/GemCounter.hpp"
#include "Classes/Globals.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

#include <cmath>
#include <cstdio>

namespace game {

// Rounds down and never up: 83456 gives "1:23.45", or "1:23.456" in high precision. Under a minute
// the seconds are padded with a space, so 5070 gives " 5.07".
std::string getTimerString(double ms, bool highPrecision) {
    if (!(ms > 0)) ms = 0; // also NaN
    long long whole = static_cast<long long>(std::floor(ms));
    long long minutes = whole / 60000;
    long long seconds = (whole / 1000) % 60;
    long long rest = whole % 1000;
    char text[64];
    if (minutes != 0)
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    else
        std::snprintf(text, sizeof text, "%2lld", seconds);
    std::string out = text;
    if (highPrecision)
        std::snprintf(text, sizeof text, ".%03lld", rest);
    else
        std::snprintf(text, sizeof text, ".%02lld", rest / 10);
    return out + text;
}

// Every type other than "driver" is treated as a car. Without an index the player's current choice
// is used; if that fails too, the warning shows -1 and the result is empty.
std::string getAssetName(std::string_view assetType, std::optional<int> index) {
    if (assetType == "driver") {
        const DriverEntry* d = CarConfig.driver(index.value_or(driverIndex));
        if (d) return driverAssetName(*d);
    } else {
        const CarEntry* c = CarConfig.car(index.value_or(carIndex));
        if (c) return carAssetName(*c);
    }
    LOGGER.warning("Game", "No asset for", std::string(assetType), index.value_or(-1));
    return "";
}

namespace {

struct GemCounterView {
    GemCounterState state;
    std::shared_ptr<platform::RoundedRectObject> box;
    std::shared_ptr<platform::TextObject> number;
    std::shared_ptr<platform::ImageObject> icon;
    platform::TimerHandle animation;
    GemCounterLayout layout;
};

std::optional<GemCounterView>& gemCounter() {
    static std::optional<GemCounterView> view;
    return view;
}

// Widens the box when the number needs it and keeps the icon by the box's left edge.
void placeGemCounter(GemCounterView& v) {
    double width = v.state.widthFor(v.number->width());
    v.box->setWidth(width);
    v.layout.boxWidth = width;
    // The right edge stays fixed, so a wider box grows to the left and the icon has to follow.
    // With the edge at 300, a width of 60 and an icon of 20, its centre lands at 252.
    v.icon->x = v.layout.boxRight - width + v.layout.iconSize / 2 + 2;
}

// Runs once per timer tick and cancels its own timer when the state reports that it is done.
void stepGemCounter(const platform::TimerEvent& e) {
    auto& v = gemCounter();
    if (!v) return;
    bool done = v->state.step();
    v->number->setText(std::to_string(v->state.shown()));
    placeGemCounter(*v);
    if (done) e.source.cancel();
}

} // namespace

void addGemCounter(platform::Group* group) {
    // Replacing the view without this would leave the previous counter's objects on the screen and
    // its timer running.
    removeGemCounter();
    platform::Group* parent = group ? group : &platform::display().stage();
    auto insets = platform::display().safeAreaInsets();
    GemCounterView v{GemCounterState(gems), nullptr, nullptr, nullptr, {}, {}};
    v.layout = gemCounterLayout(platform::display().contentWidth(), insets.top, insets.right,
                                GemCounterState::kMinWidth);
    const auto& l = v.layout;
    v.box = platform::newRoundedRect(parent, l.boxRight, l.boxTop, l.boxWidth, l.boxHeight, 6);
    v.box->anchorX = 1;
    v.box->anchorY = 0;
    v.box->x = l.boxRight;
    v.box->y = l.boxTop;
    v.box->setFillColor(157 / 255.0, 185 / 255.0, 186 / 255.0);
    v.number = platform::newText({parent, std::to_string(gems), l.numberRight, l.centreY, 0,
                                  paths::kDisplayFontFace, 18, platform::TextAlign::Right});
    v.number->anchorX = 1;
    v.number->x = l.numberRight;
    v.icon = platform::newImageRect(parent, paths::kGemIcon, l.iconSize, l.iconSize);
    v.icon->y = l.centreY;
    // Needs the number and the icon to exist already, since the number's width decides the box and
    // the box decides the icon's place.
    placeGemCounter(v);
    gemCounter() = std::move(v);
}

void updateGemCounter(bool playSound) {
    auto& v = gemCounter();
    if (!v) return;
    if (auto sound = v->state.update(gems, playSound)) {
        auto& audio = platform::audio();
        // A result of 0 means no channel was found, and the sound is skipped while the number
        // still updates.
        if (int channel = audio.findFreeChannel(channelNumber(Channel::BlueGem)))
            audio.play(audio.loadSound(*sound), channel);
    }
    // A timer already held is reused, so that several changes in a row do not step the number at
    // multiple speed.
    if (!v->animation)
        v->animation = platform::timers().performWithDelay(GemCounterState::kStepMs, stepGemCounter, 0);
}

void removeGemCounter() {
    auto& v = gemCounter();
    if (!v) return;
    v->animation.cancel();
    v->box->removeSelf();
    v->number->removeSelf();
    v->icon->removeSelf();
    v.reset();
}

// Falls back to the minimum width, so a layout can reserve the space before the counter is added.
double getGemCounterWidth() {
    auto& v = gemCounter();
    return v ? v->state.widthFor(v->number->width()) : GemCounterState::kMinWidth;
}

std::optional<int> gemCounterShown() {
    auto& v = gemCounter();
    return v ? std::optional<int>(v->state.shown()) : std::nullopt;
}

// Works in two passes: line feeds become CR LF and backslashes become dashes, then the result is
// encoded. "a b" followed by a line feed gives "a+b%0D%0A", and a backslash ends up as "%2D".
std::string urlEncode(std::string_view str) {
    std::string crlf;
    for (char c : str) {
        if (c == '\n')
            crlf += "\r\n";
        else if (c == '\\')
            crlf += '-';
        else
            crlf += c;
    }
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned bytes are needed here: a UTF-8 byte above 127 could be negative as a char and index
    // outside the hex digits. The letter é becomes "%C3%A9".
    for (unsigned char c : crlf) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        if (c == ' ')
            out += '+';
        else if (plain)
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> urlEncode(const std::optional<std::string>& str) {
    if (!str) return std::nullopt;
    // The explicit view selects the overload above; a plain string converts equally well to either
    // parameter type, and the call would be ambiguous.
    return urlEncode(std::string_view(*str));
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    // An empty separator would match at the same position forever. Otherwise empty pieces are
    // kept: "a,,b" split at "," gives "a", "" and "b", and an empty text gives one empty piece.
    if (separator.empty()) return {std::string(text)};
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

} // namespace game
