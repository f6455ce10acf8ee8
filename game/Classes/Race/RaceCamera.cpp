/*
 * Turns chassis speed and position into map scale, map position and background shifts; only
 * ZoomSampler keeps state between frames.
 */
#include "Classes/Race/RaceCamera.hpp"

#include "Classes/Race/RaceNumbers.hpp"

#include <algorithm>
#include <cmath>

namespace game::race {

ZoomSampler::ZoomSampler(double scale, double scaleAdjustment) : scale_(scale), adjustment_(scaleAdjustment) {
    reset();
}

void ZoomSampler::reset() {
    samples_.fill(adjustment_);
    count_ = 0;
}

double ZoomSampler::sample(double vx) {
    const double s = roundHalfUp(std::fabs(vx) * adjustment_ / kSpeedDivisor, 3);
    // Runs from 1 to 100 and wraps to 1, overwriting the oldest sample.
    count_ = count_ % kMaxSamples + 1;
    samples_[count_ - 1] = s;
    return scale();
}

double ZoomSampler::scale() const {
    double sum = 0;
    for (double s : samples_)
        sum += s;
    // With 0.6 and 0.2, a steady speed of 600 gives 0.4 and a long rest 0.6; the cap stops faster
    // cars zooming out further.
    return scale_ - std::min(sum / kMaxSamples, adjustment_);
}

MapPos holdMapPosition(double baseScale, double scale, double contentWidth, MapPos mapStart, MapPos hold,
                       double chassisX, double chassisY) {
    return {mapStart.x + 0.5 * contentWidth * (baseScale - scale) - (chassisX * scale - hold.x),
            mapStart.y - (chassisY * scale - hold.y)};
}

double parallaxY(double yStart, double chassisY, double groundOffsetY, double groundMaxY) {
    const double d = chassisY - groundOffsetY;
    if (d > groundMaxY) return yStart - 20;
    // The zero test protects the division below.
    if (d < 0 || groundMaxY == 0) return yStart;
    return yStart - d / groundMaxY * 20;
}

double parallaxOffset(double xStart, double chassisX) {
    return (xStart + chassisX) * 0.0005;
}

} // namespace game::race
