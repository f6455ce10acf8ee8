#pragma once
#include "Classes/Race/ControlState.hpp"
#include "Classes/Race/FinishLine.hpp"
#include "Classes/Race/FinishOrder.hpp"
#include "Classes/Race/GhostFile.hpp"
#include "Classes/Race/RaceCamera.hpp"
#include "Classes/Race/RaceCar.hpp"
#include "Classes/Race/RaceClock.hpp"
#include "platform/core/Log.hpp"

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game::race {

/// The params the race hands to the results screen.
struct RaceResult {
    std::string appId;
    bool isBundled = false;
    std::string filepath;                     ///< the ghost file, relative to the documents folder
    std::optional<std::string> formattedData; ///< the run's ghost file text; absent when untracked
    std::vector<WinningEntry> winningOrder;
    std::string theme;
};
nlohmann::json toJson(const RaceResult& r);

/// The saved state the race reads and changes (the shared globals in the game; a plain record in tests).
class RaceStore {
  public:
    virtual ~RaceStore() = default;
    virtual int gems() const = 0;
    virtual void setGems(int gems) = 0;
    virtual int raceCount() const = 0;
    virtual void setRaceCount(int n) = 0;
    virtual int maxLevel() const = 0;
    virtual void setMaxLevel(int n) = 0;
    virtual int sessions() const = 0;
    /// `db_idV2`: above 0 the player has a leaderboard identity.
    virtual double userId() const = 0;
    /// The level's stored best time (0 = none) and its taken red gems (0 to 5).
    virtual double bestTime() const = 0;
    virtual int redGemsTaken() const = 0;
    /// A new best time with this run's car and driver.
    virtual void storeBest(double time) = 0;
};

/// Facts of one race fixed at set-up.
struct RaceFacts {
    std::string appId;
    bool isBundled = false;
    int levelId = 1;
    int carIndex = 1, driverIndex = 1;
    std::string carAsset, driverAsset;
    std::string theme;
    std::string version;
    std::string statsURL;          ///< ends in "?": the query is appended
    std::optional<int> packNumber; ///< the pack's number in the catalogue, when it has one
    bool autodrive = false;
    bool statsMuted = false; ///< simulator or test device: statistics are not sent
    int restartCounter = 0;
    int bigGemValue = 10;
    // Camera and background.
    double baseScale = 0.6, scaleAdjustment = 0.2;
    double contentWidth = 480;
    MapPos mapStart;             ///< the map position that shows the start at its hold point
    double xStart = 0;           ///< the player's start x, map units
    double backgroundYStart = 0; ///< the background's rest height
    double groundOffsetY = 0, groundMaxY = 0;
};

/// What the race does to the world around it; every call does nothing unless a subclass says otherwise.
class RaceHooks {
  public:
    virtual ~RaceHooks() = default;
    virtual void placeMap(double /*scale*/, double /*x*/, double /*y*/) {}
    virtual void placeBackground(double /*y*/, double /*textureOffset*/) {}
    /// The running time.
    virtual void showTime(double /*ms*/) {}
    /// A new best.
    virtual void showBestTime(double /*ms*/) {}
    /// 150 too slow, 151 idling.
    virtual void toast(int /*stringId*/) {}
    virtual void enablePause(bool /*enabled*/) {}
    virtual void ghostStart() {}
    virtual void ghostStop() {}
    /// Physics, transitions and "flip" timers.
    virtual void pauseWorld(bool /*paused*/) {}
    /// Obstacles' physics and their transitions.
    virtual void stopObstacles() {}
    virtual void cancelFlipTimers() {}
    /// The new-record banner, counter and sound.
    virtual void celebrate(int /*bonusGems*/) {}
    virtual void playCarSound() {}
    virtual void save() {}
    virtual void submitHighscore(const std::string& /*url*/) {}
    virtual void sendStats(const std::string& /*url*/) {}
    /// "level_up" and "user_level".
    virtual void levelUp(int /*maxLevel*/) {}
    /// "earn_virtual_currency".
    virtual void earnGems(int /*value*/) {}
    /// Pause physics, go to the results screen.
    virtual void handOver(const RaceResult& /*result*/) {}
    virtual void log(platform::LogLevel /*level*/, const std::string& /*tag*/, const std::string& /*text*/) {}
};

/// One race from the moment it is shown: the landing, the frame work, pause and resume, the finish,
/// the reports and the hand-over. The race scene drives it with `frame` once per displayed frame.
class RaceSession {
  public:
    static constexpr double kHandOverDelay = 3000; ///< ms after the finish
    static constexpr double kSceneDelay = 500;     ///< ms after the hand-over
    static constexpr double kLandingGrace = 10000; ///< ms after showing until the pause button works anyway

    /// `hooks` outlives the session.
    RaceSession(RaceFacts facts, RaceStore& store, RaceHooks& hooks, RaceCar& player,
                std::vector<RaceCar*> aiCars, ControlState& controls);

    /// The race is shown: controls armed, camera zoomed out, waiting for the landing.
    void enter(double now);
    /// Once per displayed frame (never while the app is suspended).
    void frame(double now);
    /// The pause button was released; false when it does not work now.
    bool pause(double now);
    void resume(double now);
    /// Restart or quit from the pause overlay: stop, report, and (quit) save. The caller changes scene.
    void restart();
    void quit();
    /// A part of `car` began touching a finish object.
    void finishContact(RaceCar& car, bool hasCallback, double now);

    enum class Phase { Built, Waiting, Racing, Paused, Finished, HandingOver, Done };
    Phase phase() const { return phase_; }
    const RaceClock& clock() const { return clock_; }
    bool levelFinished() const { return clock_.finished(); }
    int playerEndPosition() const { return playerEndPosition_; }
    int gemsAtStart() const { return gemsAtStart_; }
    const GhostRecorder& recorder() const { return recorder_; }
    const std::optional<RaceResult>& result() const { return result_; }
    double mapScale() const { return scale_; }

  private:
    void land(double now);
    void frameWork(double now);
    void levelComplete(double now);
    void stopActions(bool finish);
    void reportStats(bool finished, bool firstCompletion);
    void handOver(double now);
    std::vector<WinningEntry> order() const;
    void log(platform::LogLevel level, const std::string& tag, const std::string& text) const;

    RaceFacts facts_;
    RaceStore& store_;
    RaceHooks& hooks_;
    RaceCar& player_;
    std::vector<RaceCar*> ai_;
    ControlState& controls_;

    Phase phase_ = Phase::Built;
    Phase beforePause_ = Phase::Built;
    RaceClock clock_;
    ZoomSampler zoom_;
    GhostRecorder recorder_;
    FinishLineState finishState_;
    MapPos hold_;
    double scale_ = 0;
    bool workRegistered_ = false;
    bool stopped_ = false;
    bool pauseEnabled_ = false;
    double shownAt_ = 0;
    std::optional<double> handOverAt_, sceneAt_;
    int gemsAtStart_ = 0, redGemsAtStart_ = 0;
    int playerEndPosition_ = 0;
    std::optional<RaceResult> result_;
};

} // namespace game::race
