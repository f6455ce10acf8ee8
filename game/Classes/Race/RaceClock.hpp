#pragma once

namespace game::race {

/// The race clock and the two limits that make a run untracked. Times are milliseconds of the platform
/// clock; the race passes `now` in, so the clock itself never reads time.
class RaceClock {
  public:
    static constexpr double kTimeBeforeIgnoreTracking = 60000; ///< ms of race time
    static constexpr int kFramesBeforeIdle = 300;              ///< frames without moving a whole unit

    /// What one frame's tracking check found; each is reported once per race at most.
    enum class FrameEvent { None, TooSlow, Idling };

    /// The player's first ground contact: the clock starts and the run is tracked.
    void land(double now, double x, double y);
    /// Pause and resume: the time in between never counts.
    void pause(double now);
    void resume(double now);
    /// The frame work before the finish: updates `myTime` and checks the limits with the chassis
    /// position; returns what made the run untracked on this frame, if anything.
    FrameEvent frame(double now, double x, double y);
    /// The frame work after the finish still remembers the chassis position.
    void notePosition(double x, double y);
    /// The player crossed the line: the clock stops at its last value.
    void finish() { finished_ = true; }

    bool landed() const { return landed_; }
    bool paused() const { return paused_; }
    bool finished() const { return finished_; }
    bool tracked() const { return tracked_; }
    /// The clock's shown value: race time at the last frame.
    double myTime() const { return myTime_; }
    /// The race time now, pauses excluded (an AI car's finishing time).
    double readingAt(double now) const { return now - startTime_; }
    int framesIdled() const { return framesIdled_; }

  private:
    bool landed_ = false;
    bool paused_ = false;
    bool finished_ = false;
    bool tracked_ = false;
    double startTime_ = 0;
    double pauseTime_ = 0;
    double myTime_ = 0;
    int framesIdled_ = 0;
    double xPrev_ = 0, yPrev_ = 0;
};

} // namespace game::race
