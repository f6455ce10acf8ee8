#pragma once
#include <cstdint>

namespace platform {

/// The one clock of the process: milliseconds since start, advanced by the app loop a whole frame at a
/// time. Headless it runs as fast as the machine allows; in a window the loop paces it to the wall clock.
/// Nothing else reads the wall clock: timestamps for saves and seeds come from `epochSeconds`.
class Clock {
  public:
    static constexpr int kFps = 60;
    static constexpr double kFrameMs = 1000.0 / kFps;

    /// Milliseconds since the clock started (a fraction is normal: 16.67 per frame).
    double nowMs() const { return nowMs_; }
    /// Whole frames run since start.
    std::uint64_t frame() const { return frame_; }
    /// Advances by one frame; does nothing while suspended.
    void advanceFrame();
    /// Advances by an arbitrary amount (tests).
    void advance(double ms);
    /// Seconds since the Unix epoch as the game sees them: the launch time plus the clock's time.
    double epochSeconds() const { return startEpoch_ + nowMs_ / 1000.0; }
    /// The launch time, read once from the system at start (tests may pin it).
    void setStartEpoch(double seconds) { startEpoch_ = seconds; }
    double startEpoch() const { return startEpoch_; }
    /// While suspended the clock stands still.
    void setSuspended(bool s) { suspended_ = s; }
    bool suspended() const { return suspended_; }
    /// Back to zero with the current wall time as launch time (tests).
    void reset();

    Clock();

  private:
    double nowMs_ = 0;
    std::uint64_t frame_ = 0;
    double startEpoch_ = 0;
    bool suspended_ = false;
};

/// The process clock.
Clock& clock();

/// Wall-clock seconds since the epoch, read from the system. Only the app loop's pacing and the
/// clock's launch time use it.
double systemEpochSeconds();

} // namespace platform
