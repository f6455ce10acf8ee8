#pragma once
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <memory>
#include <string>

namespace game {

/// What the intro draws and plays with; the display and audio layers plug in here. Missing entries
/// draw plain boxes and play nothing (tests).
struct IntroLook {
    std::function<std::shared_ptr<platform::DisplayObject>(double width, double height)> whiteRect;
    std::function<std::shared_ptr<platform::DisplayObject>(const std::string& file, double w, double h)>
        image;
    std::function<std::shared_ptr<platform::DisplayObject>(const std::string& text, const std::string& font,
                                                           double size)>
        text;
    std::function<void(const std::string& file)> loadSound;
    std::function<void()> playSound;
    /// Stops and releases the sound.
    std::function<void()> stopSound;
    /// Goes to the main menu with a 300 ms cross-fade and empty params.
    std::function<void()> gotoMenu;
};

/// The look of the running game: shapes, images and text of the display, the jingle on the first free
/// channel from 2, and the scene manager's cross-fade to "Scenes.MenuScene".
IntroLook standardIntroLook(std::function<void()> gotoMenu);

/// The intro: the maker's logo, then the environment card, then the main menu, 3700 ms in all. Drawn
/// over the content area in `parent`, outside the scene manager; it takes no touches.
void runIntro(platform::Group& parent, double contentWidth, double contentHeight, const IntroLook& look);

/// The splash jingle: "Resource/Sounds/splash1.mp3" or "splash2.mp3", one half each.
std::string introSoundFile();

} // namespace game
