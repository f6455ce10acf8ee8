// The game's entry: reads the simulator's command line, brings up the platform and runs start-up.
#include "Classes/Globals.hpp"
#include "Classes/Intro.hpp"
#include "Classes/Manager.hpp"
#include "Classes/Startup.hpp"
#include "Configs/EngineConfig.hpp"
#include "Scenes/GameScene.hpp"
#include "Scenes/LeaderboardsScene.hpp"
#include "Scenes/LevelScene.hpp"
#include "Scenes/MenuScene.hpp"
#include "Scenes/MoreGamesScene.hpp"
#include "Scenes/SceneNames.hpp"
#include "Widgets/DeveloperCodeWindow.hpp"
#include "Widgets/InlineAd.hpp"
#include "Widgets/PageView.hpp"
#include "Widgets/ParentLock.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "config.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Device.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Resources.hpp"
#include "platform/fs/Files.hpp"
#include "platform/scene/SceneManager.hpp"

#include <nlohmann/json.hpp>

namespace {

// Fills the scene manager by name; setUp calls it before start-up, whose final step may enter one
// of these scenes.
void registerScenes() {
    // The level row's promo slot holds an inline promo tile that scrolls with the row.
    game::PageView::setPromoFactory([](const nlohmann::json& config, platform::ScrollView& row) {
        // The tile gets a bare pointer to the row it sits in and is handed back as a plain display
        // object.
        return std::static_pointer_cast<platform::DisplayObject>(game::InlineAd::create({config, &row, std::nullopt}));
    });
    platform::sceneManager().registerScene<game::ParentLock>(game::ParentLock::kSceneName);
    game::registerLevelFlowScenes(); // before the race's, whose stand-ins they replace
    platform::sceneManager().registerScene<game::LeaderboardsScene>(game::LeaderboardsScene::kSceneName);
    platform::sceneManager().registerScene<game::DeveloperCodeWindow>(game::DeveloperCodeWindow::kSceneName);
    // A scene already registered under this name is kept; this only fills a gap left by the
    // registrations above.
    if (!platform::sceneManager().hasScene(game::MoreGamesScene::kSceneName))
        platform::sceneManager().registerScene<game::MoreGamesScene>(game::MoreGamesScene::kSceneName);
    game::registerMenuScenes(); // with a stand-in for each screen behind it that is not built yet
    game::registerRaceScenes(); // also makes `levelId` settable by --set, within the levels a pack can have
}

// The server base, build info, scenes and toast layer are all set before Startup::run, because
// start-up may need them or enter a scene at once.
bool setUp(const platform::Options& options) {
    if (!options.serverUrl.empty()) game::setServerBase(options.serverUrl);
    platform::device().setBuildInfo(std::string(game::config::kAppVersion),
                                    std::string(game::config::kPackageId));
    registerScenes();

    auto& display = platform::display();
    double cw = display.contentWidth(), ch = display.contentHeight();
    // Until this call the toast layer has a null group and its default size of 480 by 320, so a
    // banner would not span this screen.
    game::toastMessagingService::setLayer({&display.stage(), cw, ch});

    std::string startScene = options.scene;
    // With exceptions off, malformed JSON yields a discarded value instead of throwing.
    nlohmann::json startParams = nlohmann::json::parse(options.paramsJson, nullptr, false);
    // Captures copies, so it stays valid if start-up calls it after setUp has returned. With no
    // scene named, the intro plays and then cross-fades to the menu, and the start parameters go
    // unused; a named scene is entered directly with them.
    auto enter = [startScene, startParams, cw, ch] {
        if (startScene.empty()) {
            game::runIntro(platform::display().stage(), cw, ch, game::standardIntroLook([] {
                               platform::SceneOptions fade;
                               fade.effect = platform::SceneEffect::CrossFade;
                               fade.time = 300;
                               platform::sceneManager().gotoScene(game::scenes::kMenuScene, fade);
                           }));
            return;
        }
        platform::SceneOptions start;
        start.params = platform::SceneParams(startParams);
        platform::sceneManager().gotoScene(startScene, start);
    };
    game::Startup::run(game::Startup::standardHooks(enter));

    // Applied after Startup::run returns, so these values win over what start-up has set by then.
    // Each is read as JSON: 3 arrives as a number, true as a boolean.
    for (const auto& [name, value] : options.sets)
        game::setGlobal(name, nlohmann::json::parse(value, nullptr, false));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    return platform::runMain(argc, argv, setUp, [](int w, int h, double& cw, double& ch) {
        // Hands the content size back through the two references. For 2340 by 1080 pixels the
        // ratio is about 2.17, above 1.5, so the height is 320 units and the width 320 * 2.1667
        // rounded up, 694.
        auto area = game::config::contentAreaFor(w, h);
        cw = area.width;
        ch = area.height;
    });
}
