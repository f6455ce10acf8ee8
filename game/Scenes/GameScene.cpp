#include "Scenes/GameScene.hpp"

#include "Classes/BackKey.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Manager.hpp"
#include "Classes/Race/PlankMapRace.hpp"
#include "Classes/Translation.hpp"
#include "Libs/FirebaseAnalyticsWrapper.hpp"
#include "Scenes/LevelCompletedScene.hpp"
#include "Scenes/MenuOverlay.hpp"
#include "Scenes/ReloadScene.hpp"
#include "Scenes/SceneNames.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"

#include <nlohmann/json.hpp>

namespace game {

namespace {

// Until the level screen lands: a screen that only logs its params, and whose back key leads to the
// main menu as the level screen's does, rather than out of the app.
class LevelScenePlaceholder : public platform::Scene {
  public:
    void show(const platform::SceneEvent& e) override {
        if (e.phase == platform::SceneEvent::Phase::Did) {
            LOGGER.log("Game", "Level screen", e.json());
            return;
        }
        own(platform::input().addKeyListener([](const platform::KeyEvent& k) {
            if (k.phase != platform::KeyEvent::Phase::Down || !isBackKeyName(k.keyName)) return false;
            auto& sm = platform::sceneManager();
            if (sm.hasScene(scenes::kMenuScene)) sm.gotoScene(scenes::kMenuScene);
            return true;
        }));
    }
};

} // namespace

void GameScene::create(const platform::SceneEvent& e) {
    Manager::CreateParams p;
    p.group = &view();
    p.scene = this;
    p.sceneParams = &e.json();
    race_ = Manager::onCreateScene(p);
}

void GameScene::show(const platform::SceneEvent& e) {
    if (e.phase == platform::SceneEvent::Phase::Did) {
        // Hidden scenes go once this one is in: removing the scene that is still leaving, from inside
        // the "will" phase, would pull it from under the scene manager.
        platform::sceneManager().removeHidden();
        return;
    }
    firebaseAnalytics().setCurrentScreen(levelId, "Game");
    if (!race_) {
        // A level that cannot be built leads back to the level screen, never to a stuck race.
        nlohmann::json params = e.json();
        own(platform::timers().performWithDelay(1, [params](const platform::TimerEvent&) {
            if (auto t = toastMessagingService::createMessage(Translation::getString(20))) t->showDialogue();
            platform::SceneOptions o;
            o.params = platform::SceneParams(params);
            platform::sceneManager().gotoScene(scenes::kLevelScene, o);
        }));
        return;
    }
    Manager::onEnterScene(*race_);
    // The back key never leaves the race, not even from the pause overlay.
    keys_ = platform::input().addKeyListener([](const platform::KeyEvent& k) {
        return k.phase == platform::KeyEvent::Phase::Down && isBackKeyName(k.keyName);
    });
}

void GameScene::hide(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    if (race_) Manager::onExitScene(*race_);
    keys_.remove();
}

void registerRaceScenes() {
    race::installPlankMap();
    registerGlobal("levelId", [](const nlohmann::json& v) {
        if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 100000) return false;
        levelId = v.get<int>();
        return true;
    });
    auto& sm = platform::sceneManager();
    sm.registerScene<GameScene>(scenes::kGameScene);
    sm.registerScene<MenuOverlay>(scenes::kMenuOverlay);
    sm.registerScene<ReloadScene>(scenes::kReloadScene);
    if (!sm.hasScene(scenes::kLevelCompletedScene))
        sm.registerScene<LevelCompletedScene>(scenes::kLevelCompletedScene);
    if (!sm.hasScene(scenes::kLevelScene)) sm.registerScene<LevelScenePlaceholder>(scenes::kLevelScene);
}

} // namespace game
