/*
 * Plays the splash as a chain of transitions and one timer, each started by the end of the one
 * before. `runIntro` builds the picture, starts the first transition and returns; the callbacks
 * then fade the logo, show the card, clear up and call `gotoMenu`. What is drawn and played comes
 * from an `IntroLook`, which `standardIntroLook` fills with the platform's display and audio.
 */
#include "Classes/Intro.hpp"

#include "Classes/AudioChannels.hpp"
#include "Classes/Translation.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/anim/Easing.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Random.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

namespace game {

namespace {

constexpr double kLogoWidth = 204.8, kLogoHeight = 132.6;
constexpr double kCardWidth = 409.6, kCardHeight = 293.2;

// Gives an object with just a size and a name, for a look without the matching entry. The name
// carries the file or the text, so the object can still be told apart.
std::shared_ptr<platform::DisplayObject> box(double w, double h, const std::string& name) {
    auto o = std::make_shared<platform::DisplayObject>();
    o->setWidth(w);
    o->setHeight(h);
    o->name = name;
    return o;
}

} // namespace

IntroLook standardIntroLook(std::function<void()> gotoMenu) {
    IntroLook look;
    look.whiteRect = [](double w, double h) {
        auto r = platform::newRect(nullptr, 0, 0, w, h);
        r->setFillColor(1);
        return r;
    };
    look.image = [](const std::string& file, double w, double h) {
        return platform::newImageRect(nullptr, file, w, h);
    };
    look.text = [](const std::string& text, const std::string& font, double size) {
        return platform::newText({nullptr, text, 0, 0, 0, font, size, platform::TextAlign::Center});
    };
    // The sound and its channel are held by shared pointers because the look is copied into the
    // callbacks: every copy then acts on the same sound. Channel 0 means that nothing was started.
    auto sound = std::make_shared<platform::Sound>();
    auto channel = std::make_shared<int>(0);
    look.loadSound = [sound](const std::string& file) { *sound = platform::audio().loadSound(file); };
    look.playSound = [sound, channel] {
        // With every channel from 2 up busy the splash stays silent rather than take the music's channel.
        if (const int free = platform::audio().findFreeChannel(channelNumber(Channel::Effects)))
            *channel = platform::audio().play(*sound, free);
    };
    // The channel is stopped before the sound is released. Clearing it to 0 means a second call
    // does not stop a channel that may by then play something else.
    look.stopSound = [sound, channel] {
        if (*channel) platform::audio().stop(*channel);
        *sound = {};
        *channel = 0;
    };
    look.gotoMenu = std::move(gotoMenu);
    return look;
}

std::string introSoundFile() {
    return std::string(paths::kSplashSound) + std::to_string(platform::random().integer(1, 2)) + ".mp3";
}

// The times add up to 3700 ms: 300 growing, 1400 standing, 300 fading out, 300 for the card to
// appear and 1400 until the end.
void runIntro(platform::Group& parent, double cw, double ch, const IntroLook& look) {
    auto white = look.whiteRect ? look.whiteRect(cw, ch) : box(cw, ch, "introWhite");
    white->x = cw / 2;
    white->y = ch / 2;
    parent.insert(white);

    auto logo = look.image ? look.image(paths::kLogo, kLogoWidth, kLogoHeight)
                           : box(kLogoWidth, kLogoHeight, paths::kLogo);
    logo->x = cw / 2;
    logo->y = ch / 2;
    logo->alpha = 0;
    parent.insert(logo);

    // The picture and its text share one group, so a single alpha transition shows both, and their
    // positions count from the card's centre.
    auto card = platform::newGroup(&parent);
    card->name = "introCard";
    card->x = cw / 2;
    card->y = ch / 2;
    card->alpha = 0;
    card->insert(look.image ? look.image(paths::kIntroCard, kCardWidth, kCardHeight)
                            : box(kCardWidth, kCardHeight, paths::kIntroCard));
    std::string words = Translation::getString(133);
    auto text = look.text ? look.text(words, paths::kDisplayFont, 16) : box(0, 16, words);
    // 293.2 / 2 - 19 puts the text 127.6 from the centre, 19 short of the card's edge.
    text->y = kCardHeight / 2 - 19;
    // A long translation is shrunk to leave 30 units free: a text 500 wide is scaled by 379.6 /
    // 500, about 0.76, in both directions to keep its proportions. A width of 0 never reaches the
    // division.
    if (double room = kCardWidth - 30; text->width() > room)
        text->xScale = text->yScale = room / text->width();
    card->insert(text);

    std::string sound = introSoundFile();
    // Loaded ahead, so that the end of the logo's growth only has to start it.
    if (look.loadSound) look.loadSound(sound);

    // Each step starts when the one before ends; the objects are held weakly so that a torn-down
    // stage ends the chain quietly.
    std::weak_ptr<platform::DisplayObject> weakWhite = white, weakLogo = logo;
    std::weak_ptr<platform::Group> weakCard = card;
    // The steps are written last to first because each lambda captures the one that follows it.
    // `look` is captured by copy, as the caller's reference may be gone when the timer fires.
    auto finish = [weakWhite, weakLogo, weakCard, look](const platform::TimerEvent&) {
        // The elements of the list must share one type, hence the card's conversion to
        // `DisplayObject`.
        for (auto o :
             {weakWhite.lock(), weakLogo.lock(), std::shared_ptr<platform::DisplayObject>(weakCard.lock())})
            if (o) o->removeSelf();
        if (look.stopSound) look.stopSound();
        if (look.gotoMenu) look.gotoMenu();
    };
    auto showCard = [weakCard, finish](platform::DisplayObject&) {
        auto c = weakCard.lock();
        // Without the card the chain stops here, before the timer that would run `finish` is set.
        if (!c) return;
        platform::TransitionParams in;
        in.values = {{platform::Property::Alpha, 1}};
        in.time = 300;
        in.onComplete = [finish](platform::DisplayObject&) {
            platform::timers().performWithDelay(1400, finish);
        };
        platform::transitions().to(c, in);
    };
    platform::TransitionParams grow;
    grow.values = {
        {platform::Property::Alpha, 1}, {platform::Property::XScale, 1.3}, {platform::Property::YScale, 1.3}};
    grow.time = 300;
    // `outBack` overshoots before it settles, so the logo briefly grows past 1.3.
    grow.easing = platform::easing::outBack;
    // The jingle starts once the logo is fully grown, 300 ms in, and may run on under the card
    // until `finish` stops it.
    grow.onComplete = [look, showCard](platform::DisplayObject& l) {
        if (look.playSound) look.playSound();
        platform::TransitionParams fade;
        fade.values = {{platform::Property::Alpha, 0}};
        // Counted from the end of the growth, so this is how long the logo stands still.
        fade.delay = 1400;
        fade.time = 300;
        fade.onComplete = showCard;
        platform::transitions().to(l.shared_from_this(), fade);
    };
    platform::transitions().to(logo, grow);
}

} // namespace game
