#include "Scenes/MoreGamesScene.hpp"

#include "Classes/AdNetworks/HouseAdManager.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Translation.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include <nlohmann/json.hpp>

namespace game {

void MoreGamesScene::create(const platform::SceneEvent& e) {
    overlay_ = e.params && e.json().is_object() && e.json().value("actAsInterstitial", false);
    if (e.extra)
        if (auto* cb = std::any_cast<HouseAdManager::SceneCallback>(e.extra)) callback_ = *cb;
    auto& d = platform::display();
    double w = d.contentWidth(), h = d.contentHeight();
    auto& v = view();
    auto back = platform::newRect(&v, w / 2, h / 2, w, h);
    back->setFillGradient({0.23, 0.53, 1, 1}, {0.56, 0.36, 0.97, 1});
    back->onTouch = [](const platform::TouchEvent&) { return true; };
    auto title = platform::newText(
        {&v, Translation::getString(40), w / 2, h * 0.3, 0, "DoodleRound", 30, platform::TextAlign::Center});
    title->setFillColor(1, 1, 1, 1);
    auto closeButton = platform::newImageRect(&v, std::string(paths::kButtons) + "close.png", 40, 40);
    closeButton->name = "close";
    closeButton->x = w - 36;
    closeButton->y = 36;
    closeButton->isHitTestable = true;
    closeButton->onTap = [this](const platform::TouchEvent&) {
        close();
        return true;
    };
    closeButton->onTouch = [](const platform::TouchEvent&) { return true; };
}

void MoreGamesScene::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    own(platform::input().addKeyListener([this](const platform::KeyEvent& k) {
        if (k.phase != platform::KeyEvent::Phase::Down || (k.keyName != "back" && k.keyName != "deleteBack"))
            return false;
        close();
        return true;
    }));
}

void MoreGamesScene::close() {
    if (closed_) return;
    closed_ = true;
    auto callback = std::move(callback_);
    if (overlay_)
        platform::sceneManager().hideOverlay("slideDown", 500);
    else
        platform::sceneManager().gotoScene("Scenes.MenuScene", {"fade", 300});
    if (callback) callback();
}

} // namespace game
