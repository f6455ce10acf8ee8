#pragma once
#include <array>

namespace game::race {

/// The camera's zoom: the map scale follows the average of the last 100 speed samples.
class ZoomSampler {
  public:
    static constexpr int kMaxSamples = 100;
    static constexpr double kSpeedDivisor = 600; ///< map units per second for a full sample

    explicit ZoomSampler(double scale = 0.6, double scaleAdjustment = 0.2);
    /// The race is shown: every sample at its largest, the map fully zoomed out.
    void reset();
    /// One frame at horizontal chassis speed `vx`; returns the map scale.
    double sample(double vx);
    double scale() const;

  private:
    double scale_, adjustment_;
    std::array<double, kMaxSamples> samples_{};
    int count_ = 0;
};

/// The map position that keeps the chassis at its hold point on screen while the map is zoomed.
struct MapPos {
    double x = 0, y = 0;
};
MapPos holdMapPosition(double baseScale, double scale, double contentWidth, MapPos mapStart, MapPos hold,
                       double chassisX, double chassisY);

/// The background's height: it rises by up to 20 as the car goes from the highest ground line of the
/// level down to the lowest.
double parallaxY(double yStart, double chassisY, double groundOffsetY, double groundMaxY);
/// The background texture's horizontal offset in image copies.
double parallaxOffset(double xStart, double chassisX);

} // namespace game::race
