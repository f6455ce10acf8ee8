/*
 * Brings the game up in a fixed order and then reacts to the system events. `run` sets up logging,
 * configuration, language, saved data and services one after another, and registers the event
 * listener near the end, when what the handlers use is in place. Counting the session and starting
 * the intro are left to the ApplicationStart event, not to `run`. The hooks passed to `run` are
 * kept in a static, so later events can reach them until `shutdown` clears them.
 */
#include "Classes/Startup.hpp"

#include "Classes/AdManagerNew.hpp"
#include "Classes/AudioChannels.hpp"
#include "Classes/Device.hpp"
#include "Classes/GDPRManager.hpp"
#include "Classes/Globals.hpp"
#include "Classes/LeaderboardDataHandler.hpp"
#include "Classes/LeaderboardIdentity.hpp"
#include "Classes/Manager.hpp"
#include "Classes/Markets.hpp"
#include "Classes/Translation.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "Dynamic_Content/Classes/PackCatalogue.hpp"
#include "Dynamic_Content/Resource/Config/DlcConfig.hpp"
#include "Libs/FirebaseAnalyticsWrapper.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Promo/PromoInfo.hpp"
#include "Promo/PromoLoader.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Random.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Resources.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"

#include <cmath>
#include <cstdlib>

namespace game::Startup {

namespace {

// Holds a copy, because system events still need the hooks after `run` has returned.
Hooks& hooks() {
    static Hooks h;
    return h;
}

platform::ListenerHandle& systemListener() {
    static platform::ListenerHandle handle;
    return handle;
}

// Calling an empty std::function throws std::bad_function_call, so the test is what makes a
// missing hook harmless.
template <class F, class... A> void call(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

} // namespace

// A reported store wins over the platform. With "none" or an empty store, "ios" and "android" give
// their own store id and other platforms stay at "none".
std::string marketFor(const std::string& store, const std::string& platform) {
    if (store != "none" && !store.empty()) return store;
    if (platform == "ios") return std::string(markets::kApple);
    if (platform == "android") return std::string(markets::kGoogle);
    return "none";
}

// The simulator is tested first, so it gets Debug even when the debug device flag is set too.
LogLevel logLevelFor(bool simulator, bool debugDevice) {
    if (simulator) return LogLevel::Debug;
    return debugDevice ? LogLevel::Dump : LogLevel::Log;
}

bool reviewPromptArmed(const std::string& platform, const std::string& version, int sessions) {
    if (platform != "ios") return false;
    // The first four characters must read as a number: "10.3.1" gives 10.3, "9.3.5" gives "9.3." (none).
    std::string head = version.substr(0, 4);
    char* end = nullptr;
    double v = std::strtod(head.c_str(), &end);
    // strtod must consume the whole head, which is why "9.3." fails: parsing stops before the last
    // dot. The negated comparison also turns down NaN, which `v < 10.3` would let through.
    if (head.empty() || end != head.c_str() + head.size() || !(v >= 10.3)) return false;
    // Sessions 1 to 5, 15 and 25 are left out; from 26 on there is no upper limit.
    return (sessions >= 6 && sessions <= 14) || (sessions >= 16 && sessions <= 24) || sessions >= 26;
}

// The order decides when several flags are set: the simulator never shows a notice, and "Debug"
// hides the error reporting text.
std::optional<std::string> testDeviceNotice() {
    if (isSimulator()) return std::nullopt;
    if (isDebugDevice()) return "Test device: Debug";
    if (noErrorReporting()) return "Test device: No error reporting";
    return std::nullopt;
}

void setAndroidImmersive() {
    // Only Android has an immersive mode; this build runs on the desktop, where the request has no effect.
}

void showTestDeviceNotice(const std::string& text) {
    auto& d = platform::display();
    double cw = d.contentWidth(), ch = d.contentHeight();
    auto cover = platform::newRect(&d.stage(), cw / 2, ch / 2, cw, ch);
    cover->setFillColor(0, 0, 0, 0.8);
    cover->name = "testDeviceNotice";
    auto label = platform::newText(
        {&d.stage(), text, cw / 2, ch / 2, 0, platform::kSystemFontBold, 24, platform::TextAlign::Center});
    label->setFillColor(1);
    // The handler is stored in the cover itself, so capturing the cover's shared_ptr would form a
    // cycle that keeps it alive. With weak pointers, an object that is already gone is simply
    // skipped.
    std::weak_ptr<platform::DisplayObject> weakCover = cover, weakLabel = label;
    cover->onTouch = [weakCover, weakLabel](const platform::TouchEvent& t) {
        if (t.phase == platform::TouchEvent::Phase::Ended) {
            if (auto l = weakLabel.lock()) l->removeSelf();
            if (auto c = weakCover.lock()) c->removeSelf();
        }
        return true;
    };
}

Hooks standardHooks(std::function<void()> runIntro) {
    Hooks h;
    h.showTestDeviceNotice = showTestDeviceNotice;
    h.setVolumes = [](double music, double sound) {
        LOGGER.debug("App", "Audio volumes: music", music, "sound", sound);
        auto& audio = platform::audio();
        audio.setVolume(channelNumber(Channel::Music), static_cast<float>(music));
        // Channels count from 1, so numChannels() is itself a valid channel and the loop includes
        // it.
        for (int channel = channelNumber(Channel::Effects); channel <= audio.numChannels(); ++channel)
            audio.setVolume(channel, static_cast<float>(sound));
    };
    h.pauseAllAudio = [] { platform::audio().pause(channelNumber(Channel::All)); };
    h.resumeAllAudio = [] { platform::audio().resume(channelNumber(Channel::All)); };
    h.runIntro = std::move(runIntro);
    return h;
}

void run(const Hooks& h) {
    hooks() = h;
    logMessage = "";
    Market = marketFor(device().targetStore, device().platform);
    call(h.hideStatusBar);
    // One reading of the clock, cut to whole seconds, seeds the random numbers and starts both
    // time stamps, so they agree exactly.
    std::int64_t t0 = static_cast<std::int64_t>(std::floor(platform::clock().epochSeconds()));
    platform::random().seedFromTime(static_cast<std::uint64_t>(t0));
    sessionTimeStamp = ratingTimeStamp = t0;

    LOGGER.setSimulator(isSimulator());
    LOGGER.setShortPaths(isSimulator() || isDebugDevice());
    installPlatformLogSink();

    loadCoreConfig();
    loadEngineConfig();
    loadGameConfig();
    // The installed package name wins where the platform reports one.
    if (!device().installedPackageName.empty()) packageName = device().installedPackageName;

    Translation::load();
    loadCarConfig();
    setAndroidImmersive();

    gdpr = std::make_unique<GDPRManager>();
    gdpr->init();

    if (auto notice = testDeviceNotice()) call(h.showTestDeviceNotice, *notice);

    // The level is kept twice, in the global and in the logger; change both together.
    LOG_LEVEL = logLevelFor(isSimulator(), isDebugDevice());
    LOGGER.setLogLevel(LOG_LEVEL);
    LOGGER.printLogLevels();
    LOGGER.debug("App", "Market: " + Market);
    LOGGER.debug("App", "Package: " + packageName);
    LOGGER.log("System", "Device id: " + device().deviceId);

    // The lookup is handed over before init, so it is already in place while init runs.
    UserData::setPackSettingsLookup(dlcConfig::settingsFor);
    UserData::init();
    PackCatalogue::loadPackNumbers();
    ensureLeaderboardIdentity();
    // The race's best times go through the score client, which keeps them until the service takes them;
    // the ones an earlier run could not deliver go now.
    Manager::Services raceServices;
    raceServices.submitData = [](const std::string& url) { LeaderboardDataHandler::submitData(url, false); };
    Manager::setServices(std::move(raceServices));
    LeaderboardDataHandler::resendPending();

    // Needs both a configured id and online mode; otherwise this block leaves `ga` untouched, so
    // its users can't count on it being set.
    if (GameConfig.googleAnalyticsID && !offlineMode) {
        LOGGER.debug("Analytics", "Google Analytics for APP enabled: " + *GameConfig.googleAnalyticsID);
        ga = std::make_unique<GoogleAnalytics>(GoogleAnalytics::Kind::App);
        ga->init({true, UUID, googleAnalyticsTestID, *GameConfig.googleAnalyticsID, false, packageName});
        ga->listenToSystemEvents();
    }
    // The wrapper is installed even in offline mode, so firebaseAnalytics() has an object to
    // return; only its init is skipped.
    setFirebaseAnalytics(FirebaseAnalyticsWrapper::create(isSimulator(), engine));
    if (!offlineMode) firebaseAnalytics().init();

    if (!offlineMode) PromoLoader::init();
    adManager = std::make_unique<AdManagerNew>();
    // Passed as a function, so the promo info is read when it is asked for, not fixed here. It is
    // set before init so that init can already use it.
    adManager->promoConfig = [] { return PromoInfo::getInfo(); };
    adManager->init(true);

    // A setting that is off gives volume 0; the channels themselves are not stopped.
    call(h.setVolumes, musicSetting ? 0.3 : 0.0, soundSetting ? 1.0 : 0.0);

    numberOfLaunches = UserData::addToCounter(numberOfLaunches, 1);
    LOGGER.debug("Stats", "Launches: " + std::to_string(numberOfLaunches));
    // Drops the listener of an earlier `run` first; otherwise each event would be handled twice.
    systemListener().remove();
    systemListener() =
        platform::app().addSystemListener([](const platform::SystemEvent& e) { onSystemEvent(e.type); });
    installUnhandledErrorListener();
}

// The listener goes before the hooks, so no event arrives in between. The globals and services
// that `run` published stay as they are.
void shutdown() {
    systemListener().remove();
    removeUnhandledErrorListener();
    hooks() = {};
}

// Every event is logged, but types without a branch below, such as exit, do nothing more.
void onSystemEvent(platform::SystemEvent::Type type) {
    using Type = platform::SystemEvent::Type;
    LOGGER.dump("System", platform::SystemEvent{type}.name());
    if (type == Type::ApplicationStart) {
        setAndroidImmersive();
        // Must come before reviewPromptArmed below, which judges the session now starting: a
        // counter going from 5 to 6 opens the first window in this very run.
        sessions = UserData::addToCounter(sessions, 1);
        DlcPacksLoaded = 0;
        call(hooks().runIntro);
        // Relies on `run` having set sessionTimeStamp to the launch time.
        panelTimeStamp = sessionTimeStamp;
        shouldPromptForIosReview = reviewPromptArmed(device().platform, device().platformVersion, sessions);
    } else if (type == Type::ApplicationSuspend) {
        call(hooks().pauseAllAudio);
        // A suspended mobile app can be ended by the system without another event, so this may be
        // the last chance to save.
        UserData::save();
    } else if (type == Type::ApplicationResume) {
        setAndroidImmersive();
        DlcPacksLoaded = 1;
        call(hooks().resumeAllAudio);
    }
}

} // namespace game::Startup
