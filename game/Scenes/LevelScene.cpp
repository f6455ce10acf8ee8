/*
 * Builds one pack's level row with its corner buttons and music, and sends a tile tap on to the
 * next scene. create() reads the parameters, starts the music and leaves the corner buttons
 * disabled. show() then runs the scroll preview, the rating prompt or neither, and each way leads
 * to endIntro(), which enables the buttons and the back key. A tap stores the level id and the
 * scroll position in globals, and the next create() restores the position from there. The music is
 * held outside the scene, so it plays on across scene changes until stopMusic() or another pack's
 * track ends it.
 */
#include "Scenes/LevelScene.hpp"

#include "Classes/AdNetworks/AdTypes.hpp"
#include "Classes/AudioChannels.hpp"
#include "Classes/BackKey.hpp"
#include "Classes/Markets.hpp"
#include "Scenes/CarSelectScene.hpp"
#include "Scenes/LevelCompletedScene.hpp"
#include "Scenes/SceneNames.hpp"
#include "Scenes/settingScene.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardDataHandler.hpp"
#include "Classes/Startup.hpp"
#include "Configs/EngineConfig.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Widgets/LeaderboardsButton.hpp"
#include "Widgets/ParentLock.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/core/Clock.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"
#include "platform/ui/System.hpp"

#include <algorithm>

namespace game {

namespace {

// One music stream for the whole module, by pack: coming back from the car choice, the race or the
// podium keeps the pack's music playing instead of starting a second copy.
struct PackMusic {
    // Pack the stream was loaded for; playMusic() compares it with the requested pack.
    std::string pack;
    platform::Sound stream;
};
PackMusic& music() {
    static PackMusic m;
    return m;
}

// Without a full path for a pack outside the resources it returns before touching the channel, so
// the earlier track plays on and m still describes it.
void playMusic(const std::string& pack, platform::fs::BaseDir dir) {
    auto& m = music();
    auto& audio = platform::audio();
    // The same pack alone is not enough: if the channel has fallen idle or there is no stream, the
    // track is loaded and started again.
    if (m.pack == pack && m.stream && audio.isBusy(channelNumber(Channel::Music))) return;
    const std::string rel = "Resource/" + pack + "/Sounds/music1.mp3";
    std::string path = rel;
    if (dir != platform::fs::BaseDir::Resource) {
        auto full = platform::fs::pathFor(rel, dir);
        if (!full) return;
        path = full->string();
    }
    // Stopped first, so the old stream is no longer playing when the assignment below lets it go.
    audio.stop(channelNumber(Channel::Music));
    m.pack = pack;
    m.stream = audio.loadStream(path);
    audio.play(m.stream, channelNumber(Channel::Music), -1);
}

bool isBackKey(const platform::KeyEvent& k) {
    return k.phase == platform::KeyEvent::Phase::Down && isBackKeyName(k.keyName);
}

void playFrom(const platform::Sound& s, Channel from) {
    if (!s) return;
    auto& audio = platform::audio();
    // Channel 0 means that none is free; the sound is then dropped and cuts off no other.
    if (int ch = audio.findFreeChannel(channelNumber(from))) audio.play(s, ch);
}

} // namespace

bool ratingPromptDue(const RatingFacts& f) {
    const std::int64_t s = f.secondsSinceTimestamp;
    // The running session counts toward the total: 200 stored seconds and a session of 130 give
    // 330 and pass both limits, while 500 stored and a session of 120 fail, because s must exceed
    // 120.
    const std::int64_t n = f.noRatingSecondsPlayed + s;
    const std::string place = f.ratingPopup.empty() ? "menuScene" : f.ratingPopup;
    LOGGER.debug("Rating Popup",
                 std::string("Conditions:\nSeconds: ") + std::to_string(n) +
                     "/300\nSession length: " + std::to_string(s) +
                     "/120\nRate App: " + (f.rateApp ? "true" : "false") + "\nMarket: " + f.market +
                     "\nOffline Mode: " + (f.offlineMode ? "true" : "false") + "\nPopup Scene: " + place);
    return n >= 300 && s > 120 && !f.rateApp && !f.offlineMode && place == "levelScene" &&
           f.market != markets::kApple;
}

std::string LevelScene::musicPack() {
    return music().stream ? music().pack : std::string();
}

// Clearing the pack name along with the stream makes the next playMusic() load afresh, even for
// the same pack.
void LevelScene::stopMusic() {
    platform::audio().stop(channelNumber(Channel::Music));
    music() = {};
}

void LevelScene::create(const platform::SceneEvent& e) {
    // Parameters that are not an object are ignored, because value() below throws on any other
    // JSON type.
    if (e.params && e.json().is_object()) params_ = e.json();
    auto& audio = platform::audio();
    gateSound_ = audio.loadSound(paths::kNavigationBlockedSound);

    std::vector<LevelEntry> list = levels;
    // The contains() test keeps operator[] from inserting a null entry into params_, which is
    // handed on to the next scene.
    const auto& app = params_.contains(scenes::kParamAppID) ? params_[scenes::kParamAppID] : nlohmann::json();
    // The id may come as text or as a number: 12 becomes "12" through dump(), and a missing or
    // null id becomes an empty string.
    appID_ = app.is_string() ? app.get<std::string>() : app.is_null() ? std::string() : app.dump();
    const bool bundled = params_.value(scenes::kParamIsBundled, false) == true;
    const auto dir = bundled ? platform::fs::BaseDir::Resource : platform::fs::BaseDir::Documents;
    if (isSafeName(appID_)) {
        playMusic(appID_, dir);
    } else {
        // A pack id names folders: one that could lead elsewhere gets the packaged stand-in pictures.
        LOGGER.warning("Core", "Level screen without a usable pack id: " + appID_);
        appID_.clear();
    }

    nlohmann::json adConfig = nlohmann::json::object();
    if (adManager)
        if (const nlohmann::json* c = adManager->getConfigForAdType(ads::kLevelSceneEntry)) adConfig = *c;

    PageView::Params rp;
    rp.parent = &view();
    rp.callback = [this](MenuItem& tile) { onTile(tile); };
    rp.appID = appID_;
    rp.directory = dir;
    rp.levels = list;
    rp.levelSceneAdConfig = adConfig;
    row_.create(rp);
    // The stored position goes in first, so it lasts only where neither branch below moves the
    // row.
    row_.setContentPosition(scrollPositionX, scrollPositionY);
    // show() repeats this condition to run the preview prepared here, so the two must change
    // together.
    if (params_.value(scenes::kParamFromMenu, false) == true && EngineConfig.runScrollPreview) {
        row_.prepareForPreview();
    } else if (EngineConfig.scrollToLastLevel) {
        row_.scrollToLevel();
    }

    auto& d = platform::display();
    const auto insets = d.safeAreaInsets();
    const double size = (reduceSize && device().model != "iPad" ? kButtonSize / 2 : kButtonSize) * 0.3;
    auto corner = [&](const std::string& file, bool right, std::function<void(platform::PushButton&)> act) {
        platform::PushButton::Options o;
        o.onRelease = std::move(act);
        o.parent = &view();
        o.defaultFile = std::string(paths::kButtons) + file;
        o.width = o.height = size;
        // With a size of 27 and a side inset of 60 this gives 10 + 5.4 + 13.5 = 28.9; the
        // right-hand button subtracts it from the content width.
        const double fromSide = (right ? insets.right : insets.left) / 6 + size / 5 + size / 2;
        o.x = right ? d.contentWidth() - fromSide : fromSide;
        o.y = insets.top / 3 + size / 5 + size / 2;
        auto b = platform::newButton(o);
        // endIntro() enables it, so nobody leaves by a corner button during the preview or the
        // rating prompt.
        b->setEnabled(false);
        return b;
    };
    back_ = corner("game_left.png", false, [this](platform::PushButton&) {
        playFrom(navigationSound_, Channel::Effects);
        toMenu(true);
    });
    back_->name = "back";
    if (showSettingsButton) {
        cog_ = corner("cogwheel.png", true, [this](platform::PushButton&) {
            // The gate may answer after this scene has gone, so the inner function holds a copy of
            // the parameters and not this.
            const nlohmann::json params = params_;
            openParentLock([params] {
                platform::SceneOptions o;
                o.effect = platform::SceneEffect::Fade;
                o.time = 100;
                o.params = platform::SceneParams(params);
                platform::sceneManager().gotoScene(scenes::kSettingScene, o);
            });
        });
        cog_->name = "settings";
    }
    // A pack the score service does not know has no board to lead to.
    if (LeaderboardDataHandler::packNumber(appID_))
        LeaderboardsButton::create(&view(), d.contentWidth() / 2, d.contentHeight() - 30, params_);
    blockedSound_ = audio.loadSound(paths::kNavigationBlockedSound);
    navigationSound_ = audio.loadSound(paths::kNavigationSound);
    if (Market != markets::kApple) {
        rating_ = RatingPopup::create("levelScene");
        view().insert(rating_->group());
    }
}

void LevelScene::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Did) return;
    Startup::setAndroidImmersive();
    platform::sceneManager().removeHidden();
    // Remembers the toasts already running so that hide() can spare them; the weak pointers keep
    // none of them alive.
    toastsBefore_.clear();
    for (const auto& t : toastMessagingService::runningToasts())
        toastsBefore_.push_back(t);

    own(platform::input().addKeyListener([this](const platform::KeyEvent& k) {
        if (!isBackKey(k) || !introDone_) return false;
        toMenu(false);
        return true;
    }));
    if (params_.value(scenes::kParamFromMenu, false) == true && EngineConfig.runScrollPreview) {
        row_.runPreview([this] { endIntro(); });
    } else {
        RatingFacts f;
        f.secondsSinceTimestamp =
            static_cast<std::int64_t>(platform::clock().epochSeconds()) - ratingTimeStamp;
        f.noRatingSecondsPlayed = noRatingSecondsPlayed;
        f.rateApp = rateApp;
        f.offlineMode = offlineMode;
        f.ratingPopup = EngineConfig.ratingPopup;
        f.market = Market;
        if (ratingPromptDue(f) && rating_) { // the conditions are logged on every market
            // The chain is popup closed, dark box hidden, intro ended, so the buttons stay
            // disabled until the box has gone. It is set before show(), so no close can be missed.
            rating_->setOnCloseCallback([this] { rating_->hideDarkBox([this] { endIntro(); }); });
            rating_->showDarkBox(&view());
            rating_->show(true);
        } else {
            endIntro();
        }
    }
    if (shouldPromptForIosReview) {
        platform::systemServices().requestReview();
        shouldPromptForIosReview = false;
    }
}

void LevelScene::endIntro() {
    panelCheck();
    if (back_) back_->setEnabled(true);
    if (cog_) cog_->setEnabled(true);
    introDone_ = true;
}

void LevelScene::panelCheck() {
    const nlohmann::json* panel = adManager ? adManager->getConfigForAdType(ads::kPanelView) : nullptr;
    const bool adsOn = adManager && adManager->areAdsEnabled();
    if (row_.canShowPanelAd()) {
        // is_object() must precede value(), and the timer test prevents a second attempt chain
        // while one is waiting.
        if (adsOn && panel && panel->is_object() && panel->value("enabled", false) && !panelTimer_) {
            panelTimer_ = platform::timers().performWithDelay(
                kPanelFirstMs, [this](const platform::TimerEvent&) { panelAttempt(0); });
            own(panelTimer_);
        }
    } else if (adsOn) {
        panelTimer_.cancel();
        adManager->showLevelScenePanel(false);
    }
}

// retries counts the repeats already made: calls with 0, 1 and 2 schedule another after a failure
// and the call with 3 gives up, which makes at most four attempts.
void LevelScene::panelAttempt(int retries) {
    panelTimer_ = {};
    if (!adManager || adManager->showLevelScenePanel(true)) return;
    if (retries >= kPanelRetries) return;
    panelTimer_ = platform::timers().performWithDelay(
        kPanelRetryMs, [this, retries](const platform::TimerEvent&) { panelAttempt(retries + 1); });
    own(panelTimer_);
}

// The level id and scroll position are stored before the lock test, so a tap on a locked tile
// changes them too.
void LevelScene::onTile(MenuItem& tile) {
    levelId = tile.levelNumber();
    // The global list may name the level differently from the tile's copy: its id wins.
    const int pos = tile.id();
    // pos counts from 1, so tile 1 is levels[0]; a position outside the list leaves the tile's own
    // number in force.
    if (pos >= 1 && pos <= static_cast<int>(levels.size()) && levels[pos - 1].id != levelId)
        levelId = levels[pos - 1].id;
    const auto [x, y] = row_.getContentPosition();
    scrollPositionX = x;
    scrollPositionY = y;
    auto& audio = platform::audio();
    audio.play(tile.lockLevel() ? blockedSound_ : navigationSound_, channelNumber(Channel::Effects));
    if (tile.lockLevel()) return;
    std::string next = scenes::kGameScene;
    auto entry =
        std::find_if(levels.begin(), levels.end(), [](const LevelEntry& l) { return l.id == levelId; });
    // A level missing from the list, or one that names no scene of its own, goes to the game
    // scene.
    if (entry != levels.end() && entry->levelSelectedScene) next = *entry->levelSelectedScene;
    platform::SceneOptions o;
    o.params = platform::SceneParams(params_);
    platform::sceneManager().gotoScene(next, o);
}

// The music stops here and not in hide(), which also runs on the way to the race, where the music
// should go on.
void LevelScene::toMenu(bool withEffect) {
    stopMusic();
    platform::SceneOptions o;
    if (withEffect) {
        o.effect = platform::SceneEffect::Fade;
        o.time = 100;
    }
    platform::sceneManager().gotoScene(scenes::kMenuScene, o);
}

void LevelScene::hide(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    row_.remove();
    // A waiting attempt would otherwise fire after the screen is left and bring the panel up over
    // the next scene.
    panelTimer_.cancel();
    if (adManager && adManager->areAdsEnabled()) {
        const nlohmann::json* panel = adManager->getConfigForAdType(ads::kPanelView);
        if (panel && panel->is_object() && panel->value("enabled", false))
            adManager->showLevelScenePanel(false);
    }
    if (rating_) rating_->cancel();
    // Toasts that came up while this screen was shown go with it.
    const auto running = toastMessagingService::runningToasts();
    for (const auto& t : running) {
        // An expired weak pointer locks to null and so matches no running toast.
        const bool earlier = std::any_of(toastsBefore_.begin(), toastsBefore_.end(),
                                         [&](const std::weak_ptr<Toast>& w) { return w.lock() == t; });
        if (!earlier) t->cleanUp();
    }
}

// Lets go of the scene's own sounds only; the pack's stream belongs to music() and stays.
void LevelScene::destroy(const platform::SceneEvent&) {
    gateSound_.reset();
    blockedSound_.reset();
    navigationSound_.reset();
}

void registerLevelFlowScenes() {
    auto& sm = platform::sceneManager();
    sm.registerScene<LevelScene>(LevelScene::kSceneName);
    sm.registerScene<CarSelectScene>(CarSelectScene::kSceneName);
    sm.registerScene<LevelCompletedScene>(LevelCompletedScene::kSceneName);
    sm.registerScene<settingScene>(settingScene::kSceneName); // behind the cogwheel's gate
}

} // namespace game
