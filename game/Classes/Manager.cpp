/*
 * Builds a race from the scene's parameters and runs it until the scene ends. Set-up is a fixed
 * chain from parameters, sounds and world over map, ghost and cars to camera, controls and
 * session, with the results kept in one Race object; a failed step discards the race. The session
 * holds the rules and acts on the scene through the hooks and on the saved state through the
 * store. Frames and physics drive it through callbacks that refer to the race, so they must be
 * detached before it is deleted. The ad schedule and the restart count outlive single races.
 */
#include "Classes/Manager.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/AdNetworks/AdTypes.hpp"
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardIdentity.hpp"
#include "Classes/Race/GhostStore.hpp"
#include "Classes/Race/PlatformTimers.hpp"
#include "Classes/Race/RaceContext.hpp"
#include "Classes/Race/RaceHud.hpp"
#include "Classes/Race/RaceLineup.hpp"
#include "Classes/Race/RaceMap.hpp"
#include "Classes/Race/RaceNumbers.hpp"
#include "Classes/Race/RaceReports.hpp"
#include "Classes/Race/RaceSounds.hpp"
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
#include "Scenes/SceneNames.hpp"
#include "Widgets/toastMessagingService.hpp"
#include "config.hpp"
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

namespace Manager {

using nlohmann::json;
namespace ph = platform::physics;

namespace {

// The saved state as the race sees it: the shared globals and this level's progress record.
class GlobalStore : public race::RaceStore {
  public:
    // The level number is kept as text because the progress records are looked up by text.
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
    // Even this read creates a missing record, since record() uses the map's inserting lookup.
    double bestTime() const override { return record().time; }
    int redGemsTaken() const override {
        const LevelProgress& r = record();
        return static_cast<int>(std::count(r.gem.begin(), r.gem.end(), true));
    }
    // Replaces time, car and driver together and compares nothing, so the caller has to know that
    // the time is a best.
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

Services& services() {
    static Services s;
    return s;
}
// Outliving races: the interstitial's schedule and the restarts since the last quit.
race::AdSchedule& adSchedule() {
    // Built on first use, so the configured delay is read then; a later change takes effect only
    // through resetModule.
    static race::AdSchedule a(EngineConfig.adDelay);
    return a;
}
// Goes up in onPauseClose on a restart and back to 0 on a quit; makeSession copies it into the
// race's facts. After two restarts the third run carries 2.
int& restarts() {
    static int n = 0;
    return n;
}

void logMapError(const std::string& path, const std::string& error, const std::string& decoded) {
    LOGGER.log("Game", "mapData error:\n\t" + path + "\n\t" + error + "\n\t" + decoded + "\n");
}

} // namespace

class Race {
  public:
    // Registers the race at once, so the lookups can find one that is still being built and has
    // null parts.
    Race() { current() = this; }
    ~Race() {
        // A new race may be built before the old one is deleted; the check keeps the old one's end
        // from clearing the new registration.
        if (current() == this) current() = nullptr;
    }
    // The hooks, the callbacks and the cars' parameters hold addresses of this object or its
    // context, so it must stay where it was created.
    Race(const Race&) = delete;
    Race& operator=(const Race&) = delete;

    /// The race on screen (the last one built that is still alive).
    static Race*& current() {
        static Race* r = nullptr;
        return r;
    }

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
    // First in, last out: the world's bodies and their handlers point into the context.
    race::RaceContext context;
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
    std::shared_ptr<platform::DisplayObject> startPoint, finishPoint;
    std::size_t playerLayer = 0;
    std::shared_ptr<controller> controls;
    std::shared_ptr<finish::FinishObject> finishLine;
    std::unique_ptr<race::RaceHud> hud;

    std::unique_ptr<GlobalStore> store;
    std::unique_ptr<race::RaceHooks> hooks;
    // Declared after the store, hooks, player and controls it works on: members are destroyed in
    // reverse, so the session goes before them.
    std::unique_ptr<race::RaceSession> session;
    platform::ListenerHandle frameListener;
};

// Race is defined only in this source, so the deletion has to happen here, where the type is
// complete.
void RaceDeleter::operator()(Race* race) const {
    delete race;
}

namespace {

Race* current() {
    return Race::current();
}

void showPauseOverlay() {
    platform::SceneOptions o;
    json params = {{"showNext", false}};
    o.params = platform::SceneParams(params);
    // The action goes to onPauseClose, which looks the race up again, so the overlay holds no
    // reference to a race that may be gone.
    o.extra =
        std::function<void(const std::string&)>([](const std::string& action) { onPauseClose(action); });
    platform::sceneManager().showOverlay(scenes::kMenuOverlay, o);
}

void handOver(const race::RaceResult& result) {
    Race* r = current();
    // Physics stops before the fade begins. Transitions and the flip timers are not paused here,
    // unlike in pauseWorld.
    if (r && r->world) r->world->pause();
    std::string order;
    for (const auto& e : result.winningOrder)
        order += (order.empty() ? "" : ", ") + std::string("{finishedTime=") +
                 race::formatNumber(e.finishedTime) + ", driverIndex=" + std::to_string(e.driverIndex) +
                 ", carIndex=" + std::to_string(e.carIndex) + "}";
    LOGGER.debug("Game", "Race over, order: [" + order + "]");
    platform::SceneOptions o;
    o.effect = platform::SceneEffect::Fade;
    o.time = 500;
    o.params = platform::SceneParams(race::toJson(result));
    platform::sceneManager().gotoScene(scenes::kLevelCompletedScene, o);
}

void placeBackground(Race& r, double y, double textureOffset) {
    if (!r.parallax) return;
    r.parallax->y = y;
    r.parallax->fill.x = -textureOffset; // the backdrop drifts left as the car goes right
}

// What the race does to the scene around it.
class SceneHooks : public race::RaceHooks {
  public:
    // Keeps only a reference. The map group, HUD and world are used without checks, so the hooks
    // must not be called before those exist; the ghost is checked because a race can run without
    // one.
    explicit SceneHooks(Race& r) : r_(r) {}
    void placeMap(double scale, double x, double y) override {
        r_.mapGroup->xScale = r_.mapGroup->yScale = scale;
        r_.mapGroup->x = x;
        r_.mapGroup->y = y;
    }
    void placeBackground(double y, double offset) override { Manager::placeBackground(r_, y, offset); }
    void showTime(double ms) override { r_.hud->showTime(ms); }
    void showBestTime(double ms) override { r_.hud->showBestTime(ms); }
    void toast(int id) override {
        auto t = toastMessagingService::createMessage(Translation::getString(id));
        if (t) t->showDialogue();
    }
    void enablePause(bool on) override { r_.hud->setPauseEnabled(on); }
    void ghostStart() override {
        if (r_.ghost) r_.ghost->start();
    }
    void ghostStop() override {
        if (r_.ghost) r_.ghost->stop();
    }
    // Stops bodies, transitions and the timers tagged "flip". Both branches must cover the same
    // three, or something would stay frozen after a resume.
    void pauseWorld(bool paused) override {
        if (paused) {
            r_.world->pause();
            platform::transitions().pauseAll();
            platform::timers().pause("flip");
        } else {
            r_.world->resume();
            platform::transitions().resumeAll();
            platform::timers().resume("flip");
        }
    }
    // Obstacles have a physics side and transitions tagged "obstacles", and stopping one leaves
    // the other running.
    void stopObstacles() override {
        obstacles::stopPhysics(r_.context);
        platform::transitions().cancel("obstacles");
    }
    void cancelFlipTimers() override { platform::timers().cancel("flip"); }
    void celebrate(int bonus) override { r_.hud->celebrate(bonus, *r_.scene); }
    void playCarSound() override { race::playOnFreeChannel(r_.context.sounds.carSound, Channel::Effects); }
    void save() override { UserData::save(); }
    // An installed service replaces the real request; with none, the address goes out with the
    // player's secret.
    void submitHighscore(const std::string& url) override {
        if (services().submitData)
            services().submitData(url);
        else
            sendHighscoreRequest(url);
    }
    void sendStats(const std::string& url) override {
        if (services().sendStats)
            services().sendStats(url);
        else
            race::sendStatsRequest(url);
    }
    void levelUp(int level) override {
        firebaseAnalytics().logEvent("level_up", json{{"level", level}});
        firebaseAnalytics().setUserProperties("user_level", level);
    }
    void earnGems(int value) override {
        firebaseAnalytics().logEvent("earn_virtual_currency",
                                     json{{"virtual_currency_name", "smallGem"}, {"value", value}});
    }
    void handOver(const race::RaceResult& result) override { Manager::handOver(result); }
    void log(LogLevel level, const std::string& tag, const std::string& text) override {
        LOGGER.at(level, tag, text);
    }

  private:
    Race& r_;
};

// Tells the schedule about the race even when ads are not ready, and shows one only on its
// decision. Installed services take precedence over the ad manager; with neither, ads count as not
// ready and nothing is shown.
void adTimer() {
    const double now = platform::clock().nowMs();
    const bool ready =
        services().adsEnabled ? services().adsEnabled() : adManager && adManager->areAdsEnabled();
    race::AdSchedule::Decision d = adSchedule().onRaceCreated(now, ready);
    LOGGER.debug("Ads", "Ad will show after " + race::formatNumber(d.secondsLeft) + " seconds");
    if (d.show) {
        if (services().showAd)
            services().showAd(ads::kInterstitial);
        else if (adManager)
            adManager->show(ads::kInterstitial);
    }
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
    // Bundled packs are read from the application's resources, others from the documents folder.
    auto full = platform::fs::pathFor(path, bundled ? platform::fs::BaseDir::Resource
                                                    : platform::fs::BaseDir::Documents);
    std::optional<std::string> text = full ? platform::fs::readFile(*full) : std::nullopt;
    if (!text) {
        logMapError(path, "the file cannot be read", "nil");
        return std::nullopt;
    }
    // Parsing without exceptions gives a discarded value on bad text, which is logged as nil.
    // Valid JSON that is no object, such as a list, is logged by its first 200 bytes.
    json level = json::parse(*text, nullptr, false);
    if (level.is_discarded() || !level.is_object()) {
        logMapError(path, "the file is not a JSON object",
                    level.is_discarded() ? "nil" : level.dump().substr(0, 200));
        return std::nullopt;
    }
    return level;
}

// The steps of a race's set-up, in order; each false ends it (with its own log line).

bool readParams(Race& r, const CreateParams& params) {
    r.sceneParams = params.sceneParams ? *params.sceneParams : json::object();
    r.appId = textParam(r.sceneParams, scenes::kParamAppID);
    r.isBundled = flagParam(r.sceneParams, scenes::kParamIsBundled);
    r.autodrive = EngineConfig.autodrive || flagParam(r.sceneParams, scenes::kParamAutodrive);
    // Level, car and driver come from globals, not from the scene parameters. A car or driver
    // index of 0 or less becomes 1, while one past the configuration is kept and refused below.
    r.currentMap = levelId;
    r.currentCar = carIndex > 0 ? carIndex : 1;
    r.currentDriver = driverIndex > 0 ? driverIndex : 1;
    LOGGER.debug("Game", "Map Index: " + std::to_string(r.currentMap));
    LOGGER.debug("Game", "Car Index: " + std::to_string(r.currentCar));
    LOGGER.debug("Game", std::string("Autodrive Enabled: ") + (r.autodrive ? "true" : "false"));
    // Later steps rely on this check: loadRaceSounds dereferences the car entry, and loadMap puts
    // the pack name into a file path.
    if (!CarConfig.car(r.currentCar) || !CarConfig.driver(r.currentDriver) || !isSafeName(r.appId)) {
        LOGGER.error("Game", "Cannot race pack", r.appId, "car", r.currentCar, "driver", r.currentDriver);
        return false;
    }
    return true;
}

void loadRaceSounds(Race& r) {
    // carSoundsFor is given the whole context, so the sounds are stored in it first.
    r.context.sounds = race::loadSounds(*CarConfig.car(r.currentCar));
    r.context.carSounds = race::carSoundsFor(r.context);
    // The engine loop's pitch until the first race frame.
    platform::audio().setPitch(channelNumber(Channel::Engine), 0);
}

// The context receives plain pointers while the race keeps ownership. This has to precede loadMap,
// which dereferences the world, and the steps that hand the context to map objects and cars.
void makeWorld(Race& r) {
    r.world = std::make_unique<ph::World>(0, 30);
    r.timers = std::make_unique<race::PlatformTimers>(platform::timers(), platform::clock());
    r.context.world = r.world.get();
    r.context.timers = r.timers.get();
}

// Reads the level, lets the installed loader build it and picks out the landmarks the later steps
// need; a failure is logged and gives false. For pack "alpha" and level 3 the path is
// "Resource/alpha/Levels/world3.json".
bool loadMap(Race& r) {
    const std::string path = "Resource/" + r.appId + "/Levels/world" + std::to_string(levelId) + ".json";
    std::optional<json> level = readLevel(path, r.isBundled);
    if (!level) return false;
    if (!race::mapLoader()) {
        logMapError(path, "no level-map loader is installed", "nil");
        return false;
    }
    race::MapLoad load = race::mapLoader()(*level, "Resource", r.appId, *r.world);
    if (!load.map) {
        logMapError(path, load.error, "table");
        return false;
    }
    r.map = std::move(load.map);
    r.mapGroup = r.map->group();
    r.theme = r.map->theme();
    r.mapGroup->xScale = r.mapGroup->yScale = EngineConfig.scale;
    r.groundOffsetY = r.map->groundMinY();
    // Stored as a range measured from the offset, not as a position: ground from 40 to 240 gives
    // offset 40 and groundMaxY 200.
    r.groundMaxY = r.map->groundMaxY() - r.map->groundMinY();
    r.startPoint = r.map->findObject("Car Start");
    r.finishPoint = r.map->findObject("finish");
    auto playerIndex = r.map->findLayerChildIndex("Player");
    // Later steps dereference the start point without a check, and the layer index serves as the
    // fallback when a new lookup finds nothing.
    if (!r.startPoint || !r.finishPoint || !playerIndex) {
        logMapError(path, "the level lacks \"Car Start\", \"finish\" or the \"Player\" layer", "table");
        return false;
    }
    r.playerLayer = *playerIndex;
    return true;
}

// The backdrop, then the map in front of it.
void placeScenery(Race& r) {
    // On a 480 by 320 screen the backdrop is 340 tall and centred at y 170, so it reaches 20 below
    // the lower edge; the horizontal fill scale becomes 340 / 480, about 0.71.
    const double bgH = r.contentH + 20;
    r.parallax = platform::newRect(r.sceneGroup, r.contentW / 2, r.contentH + 20 - bgH / 2, r.contentW, bgH);
    // Taken before the camera moves the backdrop, because placeCamera and the session compute its
    // height from this starting value.
    r.parallaxYStart = r.parallax->y;
    r.parallax->setFillImage(plankmap::backdropPath(r.theme), platform::BaseDir::Resource, true);
    r.parallax->fill.scaleX = bgH / r.contentW; // one copy is as wide as it is tall
    r.parallax->fill.scaleY = 1;
    r.sceneGroup->toBack(r.parallax.get());
    r.sceneGroup->insert(r.mapGroup);
}

// Map objects; the finish lines report to this race.
void extendMap(Race& r) {
    r.context.onFinishContact = [&r](race::RaceCar& c, finish::FinishObject& line) {
        // The session is made in the last set-up step; a contact before that is ignored.
        if (!r.session) return;
        const bool wasFinished = r.session->levelFinished();
        r.session->finishContact(c, line.hasCallback(), platform::clock().nowMs());
        // Comparing the state before and after the contact makes the callback run once, at the
        // contact that ends the race. The end position is stored first so that the callback can
        // read it.
        if (!wasFinished && r.session->levelFinished()) {
            line.playerEndPosition = r.session->playerEndPosition();
            line.runCallback();
        }
    };
    r.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"}, r.context);
}

// Puts the ghost at the player's start with the same level and car numbers. It is made before the
// cars so that they go in front of it. The result may be null, which the hooks and the frame
// listener check for.
void makeGhost(Race& r) {
    GhostParams gp;
    gp.x = r.startPoint->x;
    gp.y = r.startPoint->y;
    gp.levelId = levelId;
    gp.carId = r.currentCar;
    gp.group = r.mapGroup.get();
    gp.groupIndex = r.map->findLayerChildIndex("Player").value_or(r.playerLayer);
    gp.appId = r.appId;
    r.ghost = ghostCar::create(gp);
}

// The dummy number is 0 for the player's car and counts from 1 for the computer cars.
CarParams carParams(Race& r, int carIndex, int driverIndex, int dummy) {
    CarParams cp;
    cp.carIndex = carIndex;
    cp.driverIndex = driverIndex;
    cp.isDummy = dummy;
    cp.group = r.mapGroup.get();
    // Asked again for every car: each one inserted below the layer moves it up, and the next car goes
    // in front of the one before, so the player's car, made last, is in front of the computer cars.
    cp.groupIndex = r.map->findLayerChildIndex("Player").value_or(r.playerLayer);
    cp.theme = r.theme;
    cp.appId = r.appId;
    cp.race = &r.context;
    return cp;
}

void makeAiCars(Race& r) {
    race::LineupInput li;
    // Configuration positions count from 0 and car numbers from 1, so entry 0 adds car 1. The
    // unlock list may be shorter than the configuration; cars beyond its end count as locked.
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
    // Made in shuffle order, then placed slowest nearest.
    int n = 0;
    for (const race::AiEntry& a : race::aiLineup(li, rnd)) {
        // The number goes up even when a car cannot be made, so the numbers can have gaps; the
        // race then goes on with fewer cars.
        auto c = car::create(carParams(r, a.carIndex, a.driverIndex, ++n));
        if (!c) continue;
        c->setDriverFixed(true);
        // A car 60 behind a start at x 200 is placed at x 140.
        c->setPosition(r.startPoint->x - a.behind, r.startPoint->y);
        r.dummyCar.push_back(std::move(c));
    }
}

// The player's car, in front of the ghost and the AI cars.
bool makePlayerCar(Race& r) {
    r.player = car::create(carParams(r, r.currentCar, r.currentDriver, 0));
    // Unlike a missing computer car, this ends the set-up, because the camera and the session
    // dereference the player's car.
    if (!r.player) return false;
    r.player->setDriverFixed(true);
    r.player->setPosition(r.startPoint->x, r.startPoint->y);
    // Read back from the car, so that camera and session measure from the position the car itself
    // reports.
    r.xStart = r.player->x();
    r.yStart = r.player->y();
    return true;
}

// Backdrop and camera at the start: both offsets, so that the backdrop does not jump when the frame
// work takes over at the landing.
void placeCamera(Race& r) {
    // The start position is passed twice, as current and as starting place, which stands for no
    // distance travelled.
    placeBackground(r, race::parallaxY(r.parallaxYStart, r.yStart, r.groundOffsetY, r.groundMaxY),
                    race::parallaxOffset(r.xStart, r.xStart));
    const double S = EngineConfig.scale;
    // Solves for the map position that shows the car at a set share of the screen. With a share of
    // 0.25, width 480, car at 200 and scale 0.5, the map goes to 120 - 100 = 20, and the car
    // appears at 20 + 200 * 0.5 = 120.
    r.mapStart = {EngineConfig.playerStartX * r.contentW - r.xStart * S,
                  EngineConfig.playerStartY * r.contentH - r.yStart * S};
    r.mapGroup->x = r.mapStart.x;
    r.mapGroup->y = r.mapStart.y;
}

void makeHud(Race& r) {
    r.controls = controller::create(r.contentW, r.contentH, levelId, platform::input());
    // This lookup creates the record when there is none, and the HUD then starts with a fresh
    // record's time.
    const double best = carLevelProgress[r.appId][std::to_string(levelId)].time;
    r.hud = std::make_unique<race::RaceHud>(r.contentW, r.controls->view(), best, [&r] {
        // The HUD exists before the session does, hence the check. The overlay opens only when the
        // session accepts the pause.
        if (r.session && r.session->pause(platform::clock().nowMs())) showPauseOverlay();
    });
}

// The level's finish line ends the race for the player; the others only count AI cars.
void armFinishLine(Race& r) {
    // Matches by object, not by name, so it has to run after extendMap. If no registered line sits
    // on the level's "finish" object, one is created there.
    for (const auto& line : r.context.finishLines)
        if (line->object.lock() == r.finishPoint) r.finishLine = line;
    if (!r.finishLine) r.finishLine = finish::create(r.finishPoint, r.context);
    // The callback does nothing itself; its presence marks this line, since the contact handler
    // passes hasCallback() to the session. The change of scene comes from the handOver hook.
    if (r.finishLine) r.finishLine->setFinishCallback([] {});
}

// The race's rules over what was built.
void makeSession(Race& r) {
    r.store = std::make_unique<GlobalStore>(r.appId, levelId, getAssetName("car", r.currentCar),
                                            getAssetName("driver", r.currentDriver));
    // The facts are copies of what earlier steps worked out, such as the map position from
    // placeCamera and the car's start, so those steps must have run.
    race::RaceFacts f;
    f.appId = r.appId;
    f.isBundled = r.isBundled;
    f.levelId = r.currentMap;
    f.carIndex = r.currentCar;
    f.driverIndex = r.currentDriver;
    f.carAsset = getAssetName("car", r.currentCar);
    f.driverAsset = getAssetName("driver", r.currentDriver);
    f.theme = r.theme;
    f.version = std::string(config::kAppVersion);
    f.statsURL = EngineConfig.statsURL;
    f.packNumber =
        services().packNumber ? services().packNumber(r.appId) : PackCatalogue::packNumberFor(r.appId);
    f.autodrive = r.autodrive;
    f.statsMuted = isSimulator() || isDebugDevice();
    f.restartCounter = restarts();
    f.bigGemValue = EngineConfig.bigGemValue;
    f.baseScale = EngineConfig.scale;
    f.scaleAdjustment = EngineConfig.scaleAdjustment;
    f.contentWidth = r.contentW;
    f.mapStart = r.mapStart;
    f.xStart = r.xStart;
    f.backgroundYStart = r.parallaxYStart;
    f.groundOffsetY = r.groundOffsetY;
    f.groundMaxY = r.groundMaxY;
    // These are plain pointers to cars owned by dummyCar, so that list must not lose a car while
    // the session uses them.
    std::vector<race::RaceCar*> ai;
    for (auto& c : r.dummyCar)
        ai.push_back(c.get());
    r.hooks = std::make_unique<SceneHooks>(r);
    r.session =
        std::make_unique<race::RaceSession>(f, *r.store, *r.hooks, *r.player, ai, r.controls->state());
}

} // namespace

// Replaces the whole set, so a service left empty in the argument goes back to the built-in
// behaviour.
void setServices(Services s) {
    services() = std::move(s);
}
// This and the three lookups after it lend pointers owned by the current race; they are null
// without one and must not be kept beyond it.
ph::World* world() {
    return current() ? current()->world.get() : nullptr;
}
race::RaceSession* session() {
    return current() ? current()->session.get() : nullptr;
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

// Leaves a live race alone and resets only what outlasts races, reading the ad delay anew from the
// configuration.
void resetModule() {
    restarts() = 0;
    adSchedule() = race::AdSchedule(EngineConfig.adDelay);
    services() = Services{};
}

RacePtr onCreateScene(const CreateParams& params) {
    // Owned from the start, so an early return deletes the half-built race, and its destructor
    // withdraws it from current().
    RacePtr owned(new Race);
    Race& r = *owned;
    r.scene = params.scene;
    r.sceneGroup = params.group;
    r.contentW = platform::display().contentWidth();
    r.contentH = platform::display().contentHeight();
    race::ensureGhostFolder();
    // Comes before the parameters are checked, so a race that is then refused has still been
    // reported to the ad schedule.
    adTimer();
    if (!readParams(r, params)) return nullptr;
    loadRaceSounds(r);
    makeWorld(r);
    if (!loadMap(r)) return nullptr;
    placeScenery(r);
    extendMap(r);
    makeGhost(r);
    makeAiCars(r);
    if (!makePlayerCar(r)) return nullptr;
    placeCamera(r);
    makeHud(r);
    armFinishLine(r);
    // Inserted after the backdrop and the map, so that the HUD lies in front of them.
    params.group->insert(r.hud->group());
    makeSession(r);
    // Physics runs from set-up on, so the cars fall onto the track while the scene comes on screen.
    platform::app().setPhysicsHook([w = r.world.get()] { w->step(); });
    return owned;
}

void onEnterScene(Race& r) {
    if (!r.session) return;
    platform::input().setMultiTouch(true);
    platform::particles::library().setAutoUpdate(true);
    r.session->enter(platform::clock().nowMs());
    // The session goes first, then the ghost, then the particles, which advance by the fixed
    // kFrameMs instead of measured time. The session is not checked again here, so it must last as
    // long as the listener.
    r.frameListener = platform::app().addFrameListener([&r](const platform::FrameEvent& e) {
        r.session->frame(e.time);
        if (r.ghost) r.ghost->update();
        platform::particles::library().frameUpdate(platform::Clock::kFrameMs);
    });
}

// Undoes onEnterScene and the physics hook from set-up. The race and its session stay alive until
// the owner drops the RacePtr, so this has to run before that.
void onExitScene(Race& r) {
    removeGemCounter();
    platform::input().setMultiTouch(false);
    auto& lib = platform::particles::library();
    lib.setAutoUpdate(false);
    lib.clear();
    platform::transitions().cancelAll();
    // Cancelled by tag, so timers that belong to other parts of the game keep running.
    platform::timers().cancel("flip");
    r.frameListener.remove();
    platform::app().setPhysicsHook(nullptr);
    r.context.carSounds = {};
    r.context.onFinishContact = nullptr;
}

void onPauseClose(const std::string& action) {
    Race* r = current();
    // A choice that arrives after the race is gone is ignored, as is an action other than the
    // three below.
    if (!r || !r->session) return;
    const double now = platform::clock().nowMs();
    platform::SceneOptions o;
    // Restart and quit pass the original parameters on, so the next scene still knows the pack and
    // its flags.
    o.params = platform::SceneParams(r->sceneParams);
    if (action == "resume") {
        r->session->resume(now);
    } else if (action == "restart") {
        r->session->restart();
        // The running session keeps the count it was given; the raised number is for the next race
        // to be built.
        ++restarts();
        platform::sceneManager().gotoScene(scenes::kReloadScene, o);
    } else if (action == "quit") {
        r->session->quit();
        restarts() = 0;
        platform::sceneManager().gotoScene(scenes::kLevelScene, o);
    }
}

} // namespace Manager
} // namespace game
