#pragma once
#include <deque>

namespace game::race {

/// Watches a car's chassis angle frame by frame and tells when the car has spent long enough upside
/// down or standing on its nose or tail to be put back: 3 s in all within the last 5 s, whether it lies
/// still or bounces, so a tumbling car is never left to a lucky roll and a child waits about 4 s at most.
class FlipWatch {
  public:
    static constexpr double kTiltDegrees = 50; ///< beyond this either way a car counts as tipped over
    static constexpr double kNeededMs = 3000;
    static constexpr double kWindowMs = 5000;

    /// One frame: the chassis rotation (degrees, any turn count) at `now` (ms). True when the car is
    /// due to be put back; the watch then starts afresh.
    bool update(double rotation, double now);
    /// Forgets what it saw (the car was put back, or the race starts anew).
    void clear();
    /// Tipped-over time within the window, ms.
    double tippedMs() const { return total_; }
    /// True when the rotation counts as upside down or on an end.
    static bool tipped(double rotation);

  private:
    struct Span {
        double end, length;
    };
    std::deque<Span> spans_;
    double total_ = 0;
    double last_ = -1;
};

} // namespace game::race
