/*
 * Turns a fraction of elapsed time into a fraction of progress, one pure function per curve, and
 * finds a curve by its text name. The in and out variants mirror each other, and the two-way ones
 * join a half-size copy of each at the midpoint. Nothing is stored between calls except the name
 * table, so one curve can serve many animations at once.
 */
#include "platform/anim/Easing.hpp"

#include "platform/core/Log.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace platform::easing {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Elastic period and amplitude as in Penner's defaults (period 0.3 of the duration, amplitude 1).
constexpr double kElasticPeriod = 0.3;
} // namespace

double linear(double t) {
    return t;
}
double inQuad(double t) {
    return t * t;
}
double outQuad(double t) {
    return -t * (t - 2);
}
// Both halves meet at the midpoint: 2 * 0.25 gives 0.5, and -0.5 + 2 - 1 gives 0.5.
double inOutQuad(double t) {
    return t < 0.5 ? 2 * t * t : -2 * t * t + 4 * t - 1;
}
double inCubic(double t) {
    return t * t * t;
}
double outCubic(double t) {
    double u = t - 1;
    return u * u * u + 1;
}
double inOutCubic(double t) {
    if (t < 0.5) return 4 * t * t * t;
    double u = 2 * t - 2;
    return 0.5 * u * u * u + 1;
}
// The bare formula gives 2^-10, about 0.001, at t = 0, so the guard is what makes the start
// exactly 0.
double inExpo(double t) {
    return t <= 0 ? 0 : std::pow(2, 10 * (t - 1));
}
double outExpo(double t) {
    return t >= 1 ? 1 : 1 - std::pow(2, -10 * t);
}
double inOutExpo(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    return t < 0.5 ? 0.5 * std::pow(2, 20 * t - 10) : 1 - 0.5 * std::pow(2, -20 * t + 10);
}
double inBack(double t) {
    return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot);
}
double outBack(double t) {
    double u = t - 1;
    return u * u * ((kBackOvershoot + 1) * u + kBackOvershoot) + 1;
}
double inOutBack(double t) {
    const double s = kBackOvershoot * 1.525;
    double u = 2 * t;
    if (u < 1) return 0.5 * (u * u * ((s + 1) * u - s));
    u -= 2;
    return 0.5 * (u * u * ((s + 1) * u + s) + 2);
}
// Four parabolas of equal steepness, 7.5625 being 2.75 squared, so the first reaches 1 at t =
// 1/2.75. Each later one is centred on its shift and dips to its added constant: the second falls
// to 0.75 at t = 1.5/2.75.
double outBounce(double t) {
    if (t < 1 / 2.75) return 7.5625 * t * t;
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return 7.5625 * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return 7.5625 * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}
double inBounce(double t) {
    return 1 - outBounce(1 - t);
}
double inOutBounce(double t) {
    return t < 0.5 ? 0.5 * inBounce(2 * t) : 0.5 * outBounce(2 * t - 1) + 0.5;
}
// The clamp keeps the square root from returning NaN when t lands slightly outside the unit range.
double inCirc(double t) {
    return 1 - std::sqrt(std::max(0.0, 1 - t * t));
}
double outCirc(double t) {
    double u = t - 1;
    return std::sqrt(std::max(0.0, 1 - u * u));
}
double inOutCirc(double t) {
    double u = 2 * t;
    if (u < 1) return -0.5 * (std::sqrt(std::max(0.0, 1 - u * u)) - 1);
    u -= 2;
    return 0.5 * (std::sqrt(std::max(0.0, 1 - u * u)) + 1);
}
double inSine(double t) {
    return 1 - std::cos(t * kPi / 2);
}
double outSine(double t) {
    return std::sin(t * kPi / 2);
}
double inOutSine(double t) {
    return -0.5 * (std::cos(kPi * t) - 1);
}
double inElastic(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double s = kElasticPeriod / 4;
    double u = t - 1;
    return -(std::pow(2, 10 * u) * std::sin((u - s) * 2 * kPi / kElasticPeriod));
}
double outElastic(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double s = kElasticPeriod / 4;
    return std::pow(2, -10 * t) * std::sin((t - s) * 2 * kPi / kElasticPeriod) + 1;
}

Easing byName(std::string_view name) {
    // The transparent comparator lets the string_view be looked up without building a string.
    // Names must match exactly, including case.
    static const std::map<std::string, double (*)(double), std::less<>> table = {
        {"linear", linear},           {"inQuad", inQuad},       {"outQuad", outQuad},
        {"inOutQuad", inOutQuad},     {"inCubic", inCubic},     {"outCubic", outCubic},
        {"inOutCubic", inOutCubic},   {"inExpo", inExpo},       {"outExpo", outExpo},
        {"inOutExpo", inOutExpo},     {"inBack", inBack},       {"outBack", outBack},
        {"inOutBack", inOutBack},     {"inBounce", inBounce},   {"outBounce", outBounce},
        {"inOutBounce", inOutBounce}, {"inCirc", inCirc},       {"outCirc", outCirc},
        {"inOutCirc", inOutCirc},     {"inSine", inSine},       {"outSine", outSine},
        {"inOutSine", inOutSine},     {"inElastic", inElastic}, {"outElastic", outElastic},
    };
    auto it = table.find(name);
    if (it != table.end()) return it->second;
    logWarning("Core", "Unknown easing '" + std::string(name) + "', using linear");
    return linear;
}

} // namespace platform::easing
