/*
 * Runs one race as a chain of phases: enter places the map and waits, land starts the clock and
 * the recording, frame drives the work, and finishContact leads through levelComplete to a delayed
 * hand-over. The caller passes the time in, and effects go out through the hooks and the store.
 * enter must come first, because frame does nothing in the Built phase. restart and quit end the
 * race early and report it as unfinished.
 */
#include "Classes/Race/RaceSession.hpp"

#include "Classes/Race/RaceReports.hpp"
#include "Scenes/SceneNames.hpp"

#include <nlohmann/json.hpp>

namespace game::race {

nlohmann::json toJson(const RaceResult& r) {
    nlohmann::json order = nlohmann::json::array();
    for (const WinningEntry& e : r.winningOrder)
        order.push_back(
            {{"finishedTime", e.finishedTime}, {"driverIndex", e.driverIndex}, {"carIndex", e.carIndex}});
    nlohmann::json j = {{"appId", r.appId},
                        {scenes::kParamIsBundled, r.isBundled},
                        {"filepath", r.filepath},
                        {"winningOrder", order},
                        {"theme", r.theme}};
    // The key exists only when there is a recording; handOver sets none for an untracked run, so a
    // reader has to test for it.
    if (r.formattedData) j["formattedData"] = *r.formattedData;
    return j;
}

// The cars are borrowed, not owned, and must outlive the session. zoom_ is built from facts_,
// since facts has been moved from by then, so facts_ has to stay declared before zoom_.
RaceSession::RaceSession(RaceFacts facts, RaceStore& store, RaceHooks& hooks, RaceCar& player,
                         std::vector<RaceCar*> aiCars, ControlState& controls)
    : facts_(std::move(facts)), store_(store), hooks_(hooks), player_(player), ai_(std::move(aiCars)),
      controls_(controls), zoom_(facts_.baseScale, facts_.scaleAdjustment) {
    player_.isPlayer = true;
    player_.carIndex = facts_.carIndex;
    player_.driverIndex = facts_.driverIndex;
}

void RaceSession::log(platform::LogLevel level, const std::string& tag, const std::string& text) const {
    hooks_.log(level, tag, text);
}

void RaceSession::enter(double now) {
    // The handler tests the clock at each press, so a jump asked for after the finish does
    // nothing.
    controls_.setJump([this] {
        if (!clock_.finished()) player_.jump();
    });
    controls_.setAutoDrive(facts_.autodrive);
    controls_.setEnabled(true);
    recorder_.clear();
    zoom_.reset();
    const double S = facts_.baseScale;
    hold_ = {player_.x() * S, player_.y() * S};
    scale_ = S - facts_.scaleAdjustment;
    MapPos m =
        holdMapPosition(S, scale_, facts_.contentWidth, facts_.mapStart, hold_, player_.x(), player_.y());
    // Only this first placement adds 10 to y; frameWork uses the computed position as it is.
    hooks_.placeMap(scale_, m.x, m.y + 10);
    // Taken again at the landing; read here too so a race left before it ever lands earns nothing.
    gemsAtStart_ = store_.gems();
    redGemsAtStart_ = store_.redGemsTaken();
    shownAt_ = now;
    phase_ = Phase::Waiting;
}

// Turns waiting into racing. The hold point, recording, clock and gem baselines are all taken at
// this same moment, so gems collected during the drop do not count as earned in the race.
void RaceSession::land(double now) {
    const double S = facts_.baseScale;
    hold_ = {player_.x() * S, player_.y() * S};
    recorder_.land(player_.x(), player_.y(), player_.rotation());
    clock_.land(now, player_.x(), player_.y());
    gemsAtStart_ = store_.gems();
    redGemsAtStart_ = store_.redGemsTaken();
    player_.setDriverFixed(false);
    for (RaceCar* c : ai_)
        c->setDriverFixed(false);
    workRegistered_ = true;
    hooks_.ghostStart();
    if (facts_.autodrive) controls_.setDirection(Direction::Right);
    pauseEnabled_ = true;
    hooks_.enablePause(true);
    phase_ = Phase::Racing;
}

void RaceSession::frame(double now) {
    if (phase_ == Phase::Paused || phase_ == Phase::Built || phase_ == Phase::Done) return;
    // Read before the landing check, because land registers the frame work: the landing frame
    // itself skips frameWork, and the first recorder sample after the landing comes one frame
    // later.
    const bool runWork = workRegistered_;
    if (phase_ == Phase::Waiting && !stopped_) {
        if (player_.isCarOnGround()) {
            land(now);
        } else if (!pauseEnabled_ && now - shownAt_ >= kLandingGrace) {
            // A car that never lands must not trap the child: the pause menu leads out.
            pauseEnabled_ = true;
            hooks_.enablePause(true);
            log(platform::LogLevel::Warning, "Game", "The car has not landed: the pause button works now");
        }
    }
    if (runWork && workRegistered_) frameWork(now);
    // Checked before sceneAt_, which handOver sets to a time after now; with a positive scene
    // delay the result is built on one frame and passed on in a later one.
    if (handOverAt_ && now >= *handOverAt_) handOver(now);
    if (sceneAt_ && now >= *sceneAt_) {
        sceneAt_.reset();
        phase_ = Phase::Done;
        if (result_) hooks_.handOver(*result_);
    }
}

void RaceSession::frameWork(double now) {
    // The zoom is sampled first because the map position depends on the scale. After the finish
    // the map still follows the car and the recorder still samples until handOver; only the
    // driving commands and the clock stop.
    scale_ = zoom_.sample(player_.vx());
    const double x = player_.x(), y = player_.y();
    MapPos m = holdMapPosition(facts_.baseScale, scale_, facts_.contentWidth, facts_.mapStart, hold_, x, y);
    hooks_.placeMap(scale_, m.x, m.y);
    hooks_.placeBackground(parallaxY(facts_.backgroundYStart, y, facts_.groundOffsetY, facts_.groundMaxY),
                           parallaxOffset(facts_.xStart, x));
    if (!clock_.finished()) {
        player_.move(controls_.getDirection());
        for (RaceCar* c : ai_)
            c->move(c->direction);
        RaceClock::FrameEvent ev = clock_.frame(now, x, y);
        hooks_.showTime(clock_.myTime());
        if (ev == RaceClock::FrameEvent::TooSlow) hooks_.toast(150);
        if (ev == RaceClock::FrameEvent::Idling) hooks_.toast(151);
    } else {
        clock_.notePosition(x, y);
    }
    recorder_.sample(x, y, player_.rotation());
}

// A pause can also come before the landing, once the grace time has enabled the button. The phase
// is remembered so that resume starts the frame work and the ghost only if the car had already
// landed. A clock shift made while waiting is overwritten by land.
bool RaceSession::pause(double now) {
    if (!pauseEnabled_ || stopped_ || (phase_ != Phase::Racing && phase_ != Phase::Waiting)) return false;
    beforePause_ = phase_;
    phase_ = Phase::Paused;
    workRegistered_ = false;
    hooks_.ghostStop();
    clock_.pause(now);
    hooks_.pauseWorld(true);
    return true;
}

void RaceSession::resume(double now) {
    if (phase_ != Phase::Paused) return;
    phase_ = beforePause_;
    clock_.resume(now);
    if (phase_ == Phase::Racing) {
        workRegistered_ = true;
        hooks_.ghostStart();
    }
    hooks_.pauseWorld(false);
}

// Shared by finishing and leaving. With finish true, the frame work and the ghost go on until
// handOver; otherwise both end here. Once stopped_ is set, frame no longer lands the car and pause
// refuses.
void RaceSession::stopActions(bool finish) {
    hooks_.stopObstacles();
    hooks_.cancelFlipTimers();
    player_.stop();
    if (!finish) {
        hooks_.ghostStop();
        workRegistered_ = false;
    }
    controls_.setEnabled(false);
    controls_.cleanup();
    pauseEnabled_ = false;
    hooks_.enablePause(false);
    stopped_ = true;
}

// Reported as unfinished, so the race count is not stored, though gems earned so far can still be
// reported. Unlike quit, this does not call the save hook.
void RaceSession::restart() {
    stopActions(false);
    reportStats(false, false);
    phase_ = Phase::Done;
}

void RaceSession::quit() {
    stopActions(false);
    reportStats(false, false);
    hooks_.save();
    phase_ = Phase::Done;
}

void RaceSession::finishContact(RaceCar& car, bool hasCallback, double now) {
    // Two times go in: the clock's value from the last frame, which the player saw, and the
    // reading at this moment. Only a contact of kind Player moves the race on.
    FinishContact c =
        game::race::finishContact(finishState_, car, hasCallback, clock_.myTime(), clock_.readingAt(now));
    if (c.kind == FinishContact::Kind::Player) {
        playerEndPosition_ = c.place;
        levelComplete(now);
    }
}

// Rebuilt from the cars' current state on each call, so the order stored by handOver can include a
// car that crossed after the player's place was reported.
std::vector<WinningEntry> RaceSession::order() const {
    std::vector<Crossing> cars;
    auto add = [&](const RaceCar& c) {
        cars.push_back({c.carIndex, c.driverIndex, c.isPlayer, c.finished, c.finishedTime, c.crossingSeq});
    };
    for (const RaceCar* c : ai_)
        add(*c);
    add(player_);
    return winningOrder(cars, facts_.driverIndex);
}

// The order of steps matters. The clock stops before its time is read, the old best is compared
// before storeBest replaces it, and bonus gems are added before reportStats so that they count as
// earned. Saving comes last to cover all of these changes.
void RaceSession::levelComplete(double now) {
    clock_.finish();
    phase_ = Phase::Finished;
    handOverAt_ = now + kHandOverDelay;
    controls_.setAutoDrive(false);
    stopActions(true);

    const double myTime = clock_.myTime();
    BestTimeOutcome best = bestTimeOutcome(store_.bestTime(), myTime, facts_.bigGemValue);
    if (best.newBest) {
        hooks_.showBestTime(myTime);
        store_.storeBest(myTime);
        // The best is already stored locally at this point; a missing user id or pack number
        // prevents only the submission.
        if (store_.userId() > 0) {
            if (!facts_.packNumber) {
                log(platform::LogLevel::Warning, "Stats",
                    "No pack number for " + facts_.appId + ": best time not submitted");
            } else {
                HighscoreReport r{store_.userId(), *facts_.packNumber, facts_.levelId,
                                  facts_.carAsset, facts_.driverAsset, myTime,
                                  facts_.version};
                hooks_.submitHighscore(facts_.statsURL + highscoreQuery(r));
            }
        }
        if (best.celebrate) {
            store_.setGems(store_.gems() + best.bonusGems);
            hooks_.celebrate(best.bonusGems);
        }
    }
    if (best.playCarSound) hooks_.playCarSound();
    reportStats(true, best.firstCompletion);
    hooks_.save();
}

// Applies the counters first and reports afterwards, so a player without a user id still gains
// race count and level. Each early return ends only the reporting.
void RaceSession::reportStats(bool finished, bool firstCompletion) {
    StatsInput in;
    in.finished = finished;
    in.firstCompletion = firstCompletion;
    in.raceCount = store_.raceCount();
    in.maxLevel = store_.maxLevel();
    in.userId = store_.userId();
    in.gems = store_.gems();
    in.gemsAtStart = gemsAtStart_;
    in.redGemsNow = store_.redGemsTaken();
    in.redGemsAtStart = redGemsAtStart_;
    // The place comes from the same order the podium pays by.
    in.place = finished ? playerPlace(order(), facts_.driverIndex) : 0;
    in.bigGemValue = facts_.bigGemValue;
    StatsPlan plan = planStats(in);

    if (finished) store_.setRaceCount(plan.raceCount);
    if (plan.levelUp) {
        store_.setMaxLevel(plan.maxLevel);
        hooks_.levelUp(plan.maxLevel);
        log(platform::LogLevel::Debug, "Analytics",
            "Updating user level to " + std::to_string(plan.maxLevel));
    }
    if (!plan.report) return;
    // Comes before the finished test, so gems from an abandoned race are reported although its
    // statistics are not.
    if (plan.earnGems) hooks_.earnGems(*plan.earnGems);
    if (!finished) {
        log(platform::LogLevel::Error, "Analytics", "Statistics NOT logged (did not finish level)");
        return;
    }
    if (!facts_.packNumber) {
        log(platform::LogLevel::Warning, "Stats",
            "No pack number for " + facts_.appId + ": statistics not sent");
        return;
    }
    StatsReport r;
    r.version = facts_.version;
    r.userId = in.userId;
    r.sessions = store_.sessions();
    r.raceCount = plan.raceCount;
    r.packNumber = *facts_.packNumber;
    r.levelId = facts_.levelId;
    r.carAsset = facts_.carAsset;
    r.driverAsset = facts_.driverAsset;
    r.time = clock_.myTime();
    r.position = in.place;
    if (firstCompletion) r.unlockedLevel = plan.maxLevel;
    r.restarts = facts_.restartCounter;
    r.newGems = plan.newGems;
    r.totalGems = plan.totalGems;
    r.newRedGems = plan.newRedGems;
    r.redGemsTaken = in.redGemsNow;
    const std::string url = facts_.statsURL + statsQuery(r);
    log(platform::LogLevel::Debug, "Analytics", "Reporting statistics to URL: " + url);
    // The URL is built and logged even when sending is muted, which lets a debug run show what
    // would have been sent.
    if (facts_.statsMuted)
        log(platform::LogLevel::Debug, "Analytics", "Statistics NOT logged (sim or debug)");
    else
        hooks_.sendStats(url);
}

// Clears its own deadline first so that it runs once. The recording must be encoded before the
// recorder is cleared, and only a tracked run gets one; the file path is filled in either way. The
// result then waits in result_ until frame reaches sceneAt_.
void RaceSession::handOver(double now) {
    handOverAt_.reset();
    workRegistered_ = false;
    RaceResult r;
    r.appId = facts_.appId;
    r.isBundled = facts_.isBundled;
    r.theme = facts_.theme;
    r.filepath = ghostFilePath(facts_.appId, facts_.levelId, facts_.carAsset);
    if (clock_.tracked())
        r.formattedData = encodeGhost(recorder_.file(facts_.levelId, facts_.carIndex, clock_.myTime()));
    recorder_.clear();
    hooks_.ghostStop();
    r.winningOrder = order();
    result_ = std::move(r);
    phase_ = Phase::HandingOver;
    sceneAt_ = now + kSceneDelay;
}

} // namespace game::race
