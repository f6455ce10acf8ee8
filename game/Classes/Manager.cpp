#include "Classes/Manager.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardIdentity.hpp"
#include "Classes/Race/GhostStore.hpp"
#include "Classes/Race/PlatformTimers.hpp"
#include "Classes/Race/RaceLineup.hpp"
#include "Classes/Race/RaceMap.hpp"
#include "Classes/Race/RaceNumbers.hpp"
#include "Classes/Race/RaceReports.hpp"
#include "Classes/Translation.hpp"
#include "Classes/Utils.hpp"
#include "Classes/car.hpp"
#include "Classes/controller.hpp"
#include "Classes/finish.hpp"
#include "Classes/ghostCar.hpp"
#include "Classes/obstacles.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "Dynamic_Content/Classes/PackCatalogue.hpp"
#include "Libs/FirebaseAnalyticsWrapper.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Random.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/fs/Files.hpp"
#include "platform/input/Input.hpp"
#include "platform/particles/Particles.hpp"
#include "platform/physics/World.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneManager.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

namespace game {

const char* appVersion();

namespace Manager {

using nlohmann::json;
namespace ph = platform::physics;

namespace {

// The saved state as the race sees it: the shared globals and this level's progress record.
class GlobalStore : public race::RaceStore {
  public:
    GlobalStore(std::string appId, int level, std::string carAsset, std::string driverAsset)
        : appId_(std::move(appId)), level_(std::to_string(level)), car_(std::move(carAsset)),
          driver_(std::move(driverAsset)) {}
    int gems() const override { return game::gems; }
    void setGems(int g) override { game::gems = UserData::addToCounter(g, 0); }
    int raceCount() const override { return game::raceCount; }
    void setRaceCount(int n) override { game::raceCount = UserData::addToCounter(n, 0); }
    int maxLevel() const override { return game::maxLevel; }
    void setMaxLevel(int n) override { game::maxLevel = UserData::addToCounter(n, 0); }
    int sessions() const override { return game::sessions; }
    double userId() const override { return static_cast<double>(db_idV2); }
    double bestTime() const override { return record().time; }
    int redGemsTaken() const override {
        const LevelProgress& r = record();
        return static_cast<int>(std::count(r.gem.begin(), r.gem.end(), true));
    }
    void storeBest(double time) override {
        LevelProgress& r = record();
        r.time = time;
        r.car = car_;
        r.driver = driver_;
    }

  private:
    // The level tile creates the record; a race started without one gets a fresh one.
    LevelProgress& record() const { return carLevelProgress[appId_][level_]; }
    std::string appId_, level_, car_, driver_;
};

struct Race {
    json sceneParams;
    std::string appId;
    bool isBundled = false;
    bool autodrive = false;
    int currentMap = 1, currentCar = 1, currentDriver = 1;
    std::string theme;
    double groundOffsetY = 0, groundMaxY = 0;
    double contentW = 480, contentH = 320;

    platform::Scene* scene = nullptr;
    platform::Group* sceneGroup = nullptr;
    std::unique_ptr<ph::World> world;
    std::unique_ptr<race::PlatformTimers> timers;
    std::unique_ptr<race::RaceMap> map;
    std::shared_ptr<platform::Group> mapGroup;
    std::shared_ptr<platform::RectObject> parallax;
    double parallaxYStart = 0;
    std::unique_ptr<ghostCar> ghost;
    std::vector<std::unique_ptr<car>> dummyCar;
    std::unique_ptr<car> player;
    double xStart = 0, yStart = 0;
    race::MapPos mapStart;
    std::shared_ptr<controller> controls;
    std::shared_ptr<finish::FinishObject> finishLine;

    std::shared_ptr<platform::Group> groupUI;
    std::shared_ptr<platform::ImageObject> pauseBtn;
    std::shared_ptr<platform::TextObject> myTimerHeading, myTimer, myBestHeading, bestTimer;
    bool pauseEnabled = false;

    std::unique_ptr<GlobalStore> store;
    std::unique_ptr<race::RaceSession> session;
    platform::ListenerHandle frameListener;
    platform::TimerHandle graceTimer;
    std::map<std::string, int> surfaceChannels;
};

std::unique_ptr<Race>& current() {
    static std::unique_ptr<Race> r;
    return r;
}
Sounds& soundTable() {
    static Sounds s;
    return s;
}
Services& services() {
    static Services s;
    return s;
}
// Module-wide, outliving races.
race::AdSchedule& adSchedule() {
    static race::AdSchedule a(EngineConfig.adDelay);
    return a;
}
int& restarts() {
    static int n = 0;
    return n;
}
bool& failed() {
    static bool f = false;
    return f;
}
bool& ghostFolderChecked() {
    static bool b = false;
    return b;
}

void logMapError(const std::string& path, const std::string& error, const std::string& decoded) {
    LOGGER.log("Game", "mapData error:\n\t" + path + "\n\t" + error + "\n\t" + decoded + "\n");
}

void playOnFreeChannel(const platform::Sound& s, int from) {
    if (!s || !soundSetting) return;
    const int ch = platform::audio().findFreeChannel(from);
    if (ch) platform::audio().play(s, ch);
}

void installCarSounds() {
    CarSounds cs;
    cs.playEngine = [] { platform::audio().play(soundTable().engineSound, 5, -1); };
    cs.stopEngine = [] { platform::audio().stop(5); };
    cs.setEnginePitch = [](double pitch) { platform::audio().setPitch(5, static_cast<float>(pitch)); };
    cs.playJump = [] { playOnFreeChannel(soundTable().jump, 6); };
    cs.playSurface = [](const std::string& terrain, double volume) {
        Race* r = current().get();
        if (!r) return;
        auto& audio = platform::audio();
        auto it = r->surfaceChannels.find(terrain);
        if (it == r->surfaceChannels.end()) {
            const int ch = audio.findFreeChannel(3);
            if (!ch) return;
            it = r->surfaceChannels.emplace(terrain, ch).first;
        }
        const Sounds& s = soundTable();
        const platform::Sound& sound = terrain == "mud" ? s.mud : terrain == "water" ? s.water : s.snow;
        if (!audio.isBusy(it->second))
            audio.play(sound, it->second, -1);
        else
            audio.setVolume(it->second, static_cast<float>(volume));
    };
    cs.stopSurfaces = [] {
        Race* r = current().get();
        if (!r) return;
        for (auto& [terrain, ch] : r->surfaceChannels) {
            if (platform::audio().isBusy(ch)) platform::audio().stop(ch);
            platform::audio().setVolume(ch, 1);
        }
        r->surfaceChannels.clear();
    };
    setCarSounds(std::move(cs));
}

std::shared_ptr<platform::TextObject> hudText(platform::Group* parent, const std::string& text, double x,
                                              double y, platform::TextAlign align, double grey) {
    platform::TextOptions o;
    o.parent = parent;
    o.text = text;
    o.font = "RobotoMono-Regular";
    o.fontSize = 12;
    o.align = align;
    auto t = platform::newText(o);
    // Right-aligned texts end at x, left-aligned ones start there.
    t->anchorX = align == platform::TextAlign::Right ? 1 : 0;
    t->x = x;
    t->y = y;
    t->setFillColor(grey);
    return t;
}

void setPauseEnabled(bool on) {
    if (Race* r = current().get()) r->pauseEnabled = on;
}

void showPauseOverlay() {
    platform::SceneOptions o;
    json params = {{"showNext", false}};
    o.params = platform::SceneParams(params);
    o.extra =
        std::function<void(const std::string&)>([](const std::string& action) { onPauseClose(action); });
    platform::sceneManager().showOverlay("Scenes.MenuOverlay", o);
}

void celebrate(int bonus) {
    Race* r = current().get();
    if (!r || !r->groupUI) return;
    auto banner = platform::newGroup(r->groupUI.get());
    banner->x = r->contentW / 2;
    banner->y = -45;
    auto rect = platform::newRoundedRect(banner.get(), 0, 0, 220, 50, 10);
    rect->setStrokeColor(0.5);
    rect->strokeWidth = 2;
    platform::TextOptions o;
    o.parent = banner.get();
    o.text = Translation::getString(149);
    o.font = "DoodleRound";
    o.fontSize = 16;
    o.align = platform::TextAlign::Center;
    o.y = -10;
    auto text = platform::newText(o);
    text->setFillColor(0);
    // As wide as the wider of its text and its row of gems, with a margin on each side.
    rect->setWidth(std::max(text->width(), bonus * 16.0) + 20);
    for (int i = 0; i < bonus; ++i) {
        auto gem = platform::newImageRect(banner.get(), "Resource/Images/Tiles/gemBlueStroked.png", 16, 16);
        gem->x = (i - (bonus - 1) / 2.0) * 16;
        gem->y = 10;
    }
    platform::TransitionParams slide;
    slide.values = {{platform::Property::Y, r->bestTimer->y + 95}};
    slide.time = 1000;
    slide.easing = platform::easing::inOutBack;
    platform::transitions().to(banner, slide);
    for (auto& t : {r->myBestHeading, r->bestTimer}) {
        const double grow = (t->fontSize() + 5) / t->fontSize();
        platform::TransitionParams g;
        g.values = {{platform::Property::XScale, grow}, {platform::Property::YScale, grow}};
        g.time = 100;
        g.easing = platform::easing::inOutBack;
        platform::transitions().to(t, g);
        t->setFillColor(0);
    }
    r->scene->own(platform::timers().performWithDelay(
        1500, [](const platform::TimerEvent&) { updateGemCounter(true); }));
    playOnFreeChannel(platform::audio().loadSound("Resource/Sounds/star_tadaa.mp3"), 2);
}

void handOver(const race::RaceResult& result) {
    Race* r = current().get();
    if (r && r->world) r->world->pause();
    std::string order;
    for (const auto& e : result.winningOrder)
        order += (order.empty() ? "" : ", ") + std::string("{finishedTime=") +
                 race::formatNumber(e.finishedTime) + ", driverIndex=" + std::to_string(e.driverIndex) +
                 ", carIndex=" + std::to_string(e.carIndex) + "}";
    LOGGER.debug("Game", "Race over, order: [" + order + "]");
    platform::SceneOptions o;
    o.effect = "fade";
    o.time = 500;
    o.params = platform::SceneParams(race::toJson(result));
    platform::sceneManager().gotoScene("Scenes.LevelCompletedScene", o);
}

void placeBackground(Race& r, double y, double textureOffset) {
    if (!r.parallax) return;
    r.parallax->y = y;
    r.parallax->fill.x = -textureOffset; // the backdrop drifts left as the car goes right
}

race::RaceHooks makeHooks(Race& r) {
    race::RaceHooks h;
    h.placeMap = [&r](double scale, double x, double y) {
        r.mapGroup->xScale = r.mapGroup->yScale = scale;
        r.mapGroup->x = x;
        r.mapGroup->y = y;
    };
    h.placeBackground = [&r](double y, double offset) { placeBackground(r, y, offset); };
    h.showTime = [&r](double ms) { r.myTimer->setText(getTimerString(ms)); };
    h.showBestTime = [&r](double ms) { r.bestTimer->setText(getTimerString(ms)); };
    h.toast = [](int id) {
        auto t = toastMessagingService::createMessage(Translation::getString(id));
        if (t) t->showDialogue();
    };
    h.enablePause = setPauseEnabled;
    h.ghostStart = [&r] {
        if (r.ghost) r.ghost->start();
    };
    h.ghostStop = [&r] {
        if (r.ghost) r.ghost->stop();
    };
    h.pauseWorld = [&r](bool paused) {
        if (paused) {
            r.world->pause();
            platform::transitions().pauseAll();
            platform::timers().pause("flip");
        } else {
            r.world->resume();
            platform::transitions().resumeAll();
            platform::timers().resume("flip");
        }
    };
    h.stopObstacles = [] {
        obstacles::stopPhysics();
        platform::transitions().cancel("obstacles");
    };
    h.cancelFlipTimers = [] { platform::timers().cancel("flip"); };
    h.celebrate = celebrate;
    h.playCarSound = [] { playOnFreeChannel(soundTable().carSound, 2); };
    h.save = [] { UserData::save(); };
    h.submitHighscore = [](const std::string& url) {
        if (services().submitData)
            services().submitData(url);
        else
            sendHighscoreRequest(url);
    };
    h.sendStats = [](const std::string& url) {
        if (services().sendStats)
            services().sendStats(url);
        else
            race::sendStatsRequest(url);
    };
    h.levelUp = [](int level) {
        firebaseAnalytics().logEvent("level_up", json{{"level", level}});
        firebaseAnalytics().setUserProperties("user_level", level);
    };
    h.earnGems = [](int value) {
        firebaseAnalytics().logEvent("earn_virtual_currency",
                                     json{{"virtual_currency_name", "smallGem"}, {"value", value}});
    };
    h.handOver = handOver;
    h.log = [](int level, const std::string& tag, const std::string& text) {
        LOGGER.at(static_cast<LogLevel>(level), tag, text);
    };
    return h;
}

void adTimer() {
    const double now = platform::clock().nowMs();
    const bool ready =
        services().adsEnabled ? services().adsEnabled() : adManager && adManager->areAdsEnabled();
    race::AdSchedule::Decision d = adSchedule().onRaceCreated(now, ready);
    LOGGER.debug("Ads", "Ad will show after " + race::formatNumber(d.secondsLeft) + " seconds");
    if (d.show) {
        if (services().showAd)
            services().showAd("interstitial");
        else if (adManager)
            adManager->show("interstitial");
    }
}

void loadSounds(const CarEntry& e) {
    // All loaded whole: the platform's streams are the one music track, which takes no pitch and
    // would stop the engine loop at the first jump.
    auto& a = platform::audio();
    Sounds& s = soundTable();
    const std::string dir = "Resource/Sounds/";
    s.coin = a.loadSound(dir + "coin.mp3");
    s.redcoin = a.loadSound(dir + "redcoin.mp3");
    s.jump = a.loadSound(dir + e.jumpSound);
    s.engineSound = a.loadSound(dir + e.engineSound);
    s.carSound = a.loadSound(dir + e.carSound);
    s.mud = s.water = s.snow = a.loadSound(dir + "water.mp3");
}

// Params of the wrong type read as absent: the race then refuses the pack with a clear line.
std::string textParam(const json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}
bool flagParam(const json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_boolean() && it->get<bool>();
}

std::optional<json> readLevel(const std::string& path, bool bundled) {
    auto full = platform::fs::pathFor(path, bundled ? platform::fs::BaseDir::Resource
                                                    : platform::fs::BaseDir::Documents);
    std::optional<std::string> text = full ? platform::fs::readFile(*full) : std::nullopt;
    if (!text) {
        logMapError(path, "the file cannot be read", "nil");
        return std::nullopt;
    }
    json level = json::parse(*text, nullptr, false);
    if (level.is_discarded() || !level.is_object()) {
        logMapError(path, "the file is not a JSON object",
                    level.is_discarded() ? "nil" : level.dump().substr(0, 200));
        return std::nullopt;
    }
    return level;
}

} // namespace

void setServices(Services s) {
    services() = std::move(s);
}
const Sounds& sounds() {
    return soundTable();
}
ph::World* world() {
    return current() ? current()->world.get() : nullptr;
}
race::RaceSession* session() {
    return current() ? current()->session.get() : nullptr;
}
bool buildFailed() {
    return failed();
}
ghostCar* ghost() {
    return current() ? current()->ghost.get() : nullptr;
}
car* playerCar() {
    return current() ? current()->player.get() : nullptr;
}
int restartCounter() {
    return restarts();
}

void resetModule() {
    current().reset();
    restarts() = 0;
    failed() = false;
    adSchedule() = race::AdSchedule(EngineConfig.adDelay);
    soundTable() = Sounds{};
}

bool onCreateScene(const CreateParams& params) {
    failed() = true;
    // 1. A fresh display for this race.
    if (Race* old = current().get(); old && old->groupUI) old->groupUI->removeSelf();
    current().reset();
    auto owned = std::make_unique<Race>();
    Race& r = *owned;
    r.groupUI = platform::newGroup();
    r.scene = params.scene;
    r.sceneGroup = params.group;
    r.contentW = platform::display().contentWidth();
    r.contentH = platform::display().contentHeight();
    if (!ghostFolderChecked()) ghostFolderChecked() = race::ensureGhostFolder();

    // 2. The timed interstitial.
    adTimer();

    // 3. Params.
    r.sceneParams = params.sceneParams ? *params.sceneParams : json::object();
    r.appId = textParam(r.sceneParams, "appID");
    r.isBundled = flagParam(r.sceneParams, "isBundled");
    r.autodrive = EngineConfig.autodrive || flagParam(r.sceneParams, "autodrive");
    r.currentMap = levelId;
    r.currentCar = carIndex > 0 ? carIndex : 1;
    r.currentDriver = driverIndex > 0 ? driverIndex : 1;
    LOGGER.debug("Game", "Map Index: " + std::to_string(r.currentMap));
    LOGGER.debug("Game", "Car Index: " + std::to_string(r.currentCar));
    LOGGER.debug("Game", std::string("Autodrive Enabled: ") + (r.autodrive ? "true" : "false"));
    const CarEntry* playerEntry = CarConfig.car(r.currentCar);
    if (!playerEntry || !CarConfig.driver(r.currentDriver) || !isSafeName(r.appId)) {
        LOGGER.error("Game", "Cannot race pack", r.appId, "car", r.currentCar, "driver", r.currentDriver);
        return false;
    }

    // 4., 5. Sounds; the engine loop's pitch until the first race frame.
    loadSounds(*playerEntry);
    installCarSounds();
    platform::audio().setPitch(5, 0);

    // 6. Physics.
    r.world = std::make_unique<ph::World>(0, 30);
    r.timers = std::make_unique<race::PlatformTimers>(platform::timers(), platform::clock());
    ph::World* w = r.world.get();

    // 7., 8. The level map.
    const std::string path = "Resource/" + r.appId + "/Levels/world" + std::to_string(levelId) + ".json";
    std::optional<json> level = readLevel(path, r.isBundled);
    if (!level) return false;
    if (!race::mapLoader()) {
        logMapError(path, "no level-map loader is installed", "nil");
        return false;
    }
    race::MapLoad load = race::mapLoader()(*level, "Resource", r.appId, *w);
    if (!load.map) {
        logMapError(path, load.error, "table");
        return false;
    }
    r.map = std::move(load.map);
    r.mapGroup = r.map->group();
    r.theme = r.map->theme();
    const double S = EngineConfig.scale;
    r.mapGroup->xScale = r.mapGroup->yScale = S;
    r.groundOffsetY = r.map->groundMinY();
    r.groundMaxY = r.map->groundMaxY() - r.map->groundMinY();
    auto start = r.map->findObject("Car Start");
    auto finishObj = r.map->findObject("finish");
    auto playerIndex = r.map->findLayerChildIndex("Player");
    if (!start || !finishObj || !playerIndex) {
        logMapError(path, "the level lacks \"Car Start\", \"finish\" or the \"Player\" layer", "table");
        return false;
    }

    // 9., 10. Background, then the map in front of it.
    const double bgH = r.contentH + 20;
    r.parallax = platform::newRect(params.group, r.contentW / 2, r.contentH + 20 - bgH / 2, r.contentW, bgH);
    r.parallaxYStart = r.parallax->y;
    r.parallax->setFillImage("Resource/Images/Tiles/Themes/" + r.theme + "/parallax.png",
                             platform::BaseDir::Resource, true);
    r.parallax->fill.scaleX = bgH / r.contentW; // one copy is as wide as it is tall
    r.parallax->fill.scaleY = 1;
    params.group->toBack(r.parallax.get());
    params.group->insert(r.mapGroup);

    // 11. Map objects; the finish lines report to this race.
    finish::setContactSink([](race::RaceCar& c, finish::FinishObject& line) {
        Race* cur = current().get();
        if (!cur || !cur->session) return;
        const bool wasFinished = cur->session->levelFinished();
        cur->session->finishContact(c, line.hasCallback(), platform::clock().nowMs());
        if (!wasFinished && cur->session->levelFinished()) {
            line.playerEndPosition = cur->session->playerEndPosition();
            line.runCallback();
        }
    });
    finish::clearObjects();
    r.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"});

    // 12., 13. Start point and ghost.
    GhostParams gp;
    gp.x = start->x;
    gp.y = start->y;
    gp.levelId = levelId;
    gp.carId = r.currentCar;
    gp.group = r.mapGroup.get();
    gp.groupIndex = *r.map->findLayerChildIndex("Player");
    gp.appId = r.appId;
    r.ghost = ghostCar::create(gp);

    // 14. AI cars.
    race::LineupInput li;
    for (std::size_t i = 0; i < CarConfig.cars.size(); ++i)
        if (i < unlockedVehicles.size() && unlockedVehicles[i])
            li.ownedCars.push_back(static_cast<int>(i) + 1);
    li.driverCount = static_cast<int>(CarConfig.drivers.size());
    li.playerCar = r.currentCar;
    li.playerDriver = r.currentDriver;
    li.dummyCarCount = EngineConfig.dummyCarCount;
    li.levelId = levelId;
    li.carSpeed = [](int index) {
        const CarEntry* e = CarConfig.car(index);
        return e ? e->carSpeed : 0.0;
    };
    race::RandomInt rnd = [](int lo, int hi) { return static_cast<int>(platform::random().integer(lo, hi)); };
    std::vector<race::AiEntry> lineup = race::aiLineup(li, rnd);
    // Made in shuffle order, then placed slowest nearest.
    int n = 0;
    for (const race::AiEntry& a : lineup) {
        CarParams cp;
        cp.carIndex = a.carIndex;
        cp.driverIndex = a.driverIndex;
        cp.isDummy = ++n;
        cp.group = r.mapGroup.get();
        cp.groupIndex = *r.map->findLayerChildIndex("Player");
        cp.theme = r.theme;
        cp.appId = r.appId;
        cp.world = w;
        cp.timers = r.timers.get();
        auto c = car::create(cp);
        if (!c) continue;
        c->setDriverFixed(true);
        c->setPosition(start->x - a.behind, start->y);
        r.dummyCar.push_back(std::move(c));
    }

    // 15. The player's car, in front of the ghost and the AI cars.
    CarParams pp;
    pp.carIndex = r.currentCar;
    pp.driverIndex = r.currentDriver;
    pp.group = r.mapGroup.get();
    pp.groupIndex = *r.map->findLayerChildIndex("Player");
    pp.theme = r.theme;
    pp.appId = r.appId;
    pp.world = w;
    pp.timers = r.timers.get();
    r.player = car::create(pp);
    if (!r.player) return false;
    r.player->setDriverFixed(true);
    r.player->setPosition(start->x, start->y);
    r.xStart = r.player->x();
    r.yStart = r.player->y();

    // 16., 17. Background and camera at the start.
    // Both offsets, so that the backdrop does not jump when the frame work takes over at the landing.
    placeBackground(r, race::parallaxY(r.parallaxYStart, r.yStart, r.groundOffsetY, r.groundMaxY),
                    race::parallaxOffset(r.xStart, r.xStart));
    r.mapStart = {EngineConfig.playerStartX * r.contentW - r.xStart * S,
                  EngineConfig.playerStartY * r.contentH - r.yStart * S};
    r.mapGroup->x = r.mapStart.x;
    r.mapGroup->y = r.mapStart.y;

    // 18. The on-screen display.
    addGemCounter(r.groupUI.get());
    r.controls = controller::create(r.contentW, r.contentH, levelId, platform::input());
    r.groupUI->insert(r.controls->view());
    const auto insets = platform::display().safeAreaInsets();
    r.pauseBtn = platform::newImageRect(r.groupUI.get(), "Resource/Images/Buttons/game_home.png", 64, 64);
    r.pauseBtn->x = insets.left / 6 + 4.4 + 32;
    r.pauseBtn->y = insets.top / 3 + 4.4 + 32;
    r.pauseBtn->onTouch = [](const platform::TouchEvent& e) {
        Race* cur = current().get();
        if (!cur || !cur->pauseEnabled) return false;
        auto& input = platform::input();
        if (e.phase == platform::TouchEvent::Phase::Began) {
            input.setFocus(cur->pauseBtn.get(), e.id);
        } else if (e.phase == platform::TouchEvent::Phase::Ended &&
                   input.focus(e.id) == cur->pauseBtn.get()) {
            input.setFocus(nullptr, e.id);
            if (cur->session && cur->session->pause(platform::clock().nowMs())) showPauseOverlay();
        } else if (e.phase == platform::TouchEvent::Phase::Cancelled) {
            input.setFocus(nullptr, e.id);
        }
        return true;
    };
    const double top = r.pauseBtn->y - 32 - 3;
    const double mid = r.contentW / 2;
    r.myTimerHeading =
        hudText(r.groupUI.get(), Translation::getString(147) + ":", mid, top, platform::TextAlign::Right, 0);
    r.myTimerHeading->anchorY = 0;
    r.myTimer = hudText(r.groupUI.get(), " 0.00", mid, top, platform::TextAlign::Left, 0);
    r.myTimer->anchorY = 0;
    const double second = top + r.myTimerHeading->height();
    r.myBestHeading = hudText(r.groupUI.get(), Translation::getString(148) + ":", mid, second,
                              platform::TextAlign::Right, 0.5);
    r.myBestHeading->anchorY = 0;
    const double best = carLevelProgress[r.appId][std::to_string(levelId)].time;
    r.bestTimer = hudText(r.groupUI.get(), best == 0 ? "-" : getTimerString(best), mid, second,
                          platform::TextAlign::Left, 0.5);
    r.bestTimer->anchorY = 0;

    // 19. The level's finish line ends the race for the player; the others only count AI cars.
    for (const auto& line : finish::objects())
        if (line->object.lock() == finishObj) r.finishLine = line;
    if (!r.finishLine) r.finishLine = finish::create(finishObj, *w);
    if (r.finishLine) r.finishLine->setFinishCallback([] {});

    // 20. The display in front of the map.
    params.group->insert(r.groupUI);

    // The race's rules over what was built.
    r.store = std::make_unique<GlobalStore>(r.appId, levelId, getAssetName("car", r.currentCar),
                                            getAssetName("driver", r.currentDriver));
    race::RaceFacts f;
    f.appId = r.appId;
    f.isBundled = r.isBundled;
    f.levelId = r.currentMap;
    f.carIndex = r.currentCar;
    f.driverIndex = r.currentDriver;
    f.carAsset = getAssetName("car", r.currentCar);
    f.driverAsset = getAssetName("driver", r.currentDriver);
    f.theme = r.theme;
    f.version = appVersion();
    f.statsURL = EngineConfig.statsURL;
    f.packNumber =
        services().packNumber ? services().packNumber(r.appId) : PackCatalogue::packNumberFor(r.appId);
    f.autodrive = r.autodrive;
    f.statsMuted = isSimulator() || isDebugDevice();
    f.restartCounter = restarts();
    f.bigGemValue = EngineConfig.bigGemValue;
    f.baseScale = S;
    f.scaleAdjustment = EngineConfig.scaleAdjustment;
    f.contentWidth = r.contentW;
    f.mapStart = r.mapStart;
    f.xStart = r.xStart;
    f.backgroundYStart = r.parallaxYStart;
    f.groundOffsetY = r.groundOffsetY;
    f.groundMaxY = r.groundMaxY;
    std::vector<race::RaceCar*> ai;
    for (auto& c : r.dummyCar)
        ai.push_back(c.get());
    r.session =
        std::make_unique<race::RaceSession>(f, *r.store, makeHooks(r), *r.player, ai, r.controls->state());
    // Physics runs from set-up on, so the cars fall onto the track while the scene comes on screen.
    platform::app().setPhysicsHook([w] { w->step(); });
    current() = std::move(owned);
    failed() = false;
    return true;
}

void onEnterScene() {
    Race* r = current().get();
    if (!r || !r->session) return;
    platform::input().setMultiTouch(true);
    platform::particles::library().setAutoUpdate(true);
    r->session->enter(platform::clock().nowMs());
    r->frameListener = platform::app().addFrameListener([](const platform::FrameEvent& e) {
        Race* cur = current().get();
        if (!cur || !cur->session) return;
        cur->session->frame(e.time);
        if (cur->ghost) cur->ghost->update();
        platform::particles::library().frameUpdate(platform::Clock::kFrameMs);
    });
}

void onExitScene() {
    removeGemCounter();
    platform::input().setMultiTouch(false);
    auto& lib = platform::particles::library();
    lib.setAutoUpdate(false);
    lib.clear();
    platform::transitions().cancelAll();
    platform::timers().cancel("flip");
    Race* r = current().get();
    if (!r) return;
    r->frameListener.remove();
    platform::app().setPhysicsHook(nullptr);
    setCarSounds({});
    finish::setContactSink({});
}

void onPauseClose(const std::string& action) {
    Race* r = current().get();
    if (!r || !r->session) return;
    const double now = platform::clock().nowMs();
    platform::SceneOptions o;
    o.params = platform::SceneParams(r->sceneParams);
    if (action == "resume") {
        r->session->resume(now);
    } else if (action == "restart") {
        r->session->restart();
        ++restarts();
        platform::sceneManager().gotoScene("Scenes.ReloadScene", o);
    } else if (action == "quit") {
        r->session->quit();
        restarts() = 0;
        platform::sceneManager().gotoScene("Scenes.LevelScene", o);
    }
}

} // namespace Manager
} // namespace game
