#pragma once
#include <cstdint>
#include <optional>
#include <random>

namespace platform {

/// The process's one random generator. The sequence for a seed is the same on every machine: the engine
/// is the standard's 64-bit Mersenne Twister and the ranges are our own arithmetic, not the library's
/// distributions, whose output differs between standard libraries.
class Random {
  public:
    /// Restarts the sequence from a seed.
    void seed(std::uint64_t n);
    /// Restarts the sequence from the launch time, or from the pinned seed when one is set.
    void seedFromTime(std::uint64_t epochSeconds);
    /// Pins the seed that `seedFromTime` uses instead of the time (none: the time again).
    void pinSeed(std::optional<std::uint64_t> n) { pinned_ = n; }
    std::optional<std::uint64_t> pinnedSeed() const { return pinned_; }
    /// A uniformly drawn whole number in [a, b]; a when b < a.
    std::int64_t integer(std::int64_t a, std::int64_t b);
    /// A uniformly drawn number in [0, 1).
    double real();

  private:
    std::mt19937_64 engine_{1};
    std::optional<std::uint64_t> pinned_;
};

/// The seed of a headless run without --seed, so that one command always plays the same race.
inline constexpr std::uint64_t kHeadlessSeed = 1;

/// The process generator (seeded with 1 until the game seeds it).
Random& random();

} // namespace platform
