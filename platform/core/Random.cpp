#include "platform/core/Random.hpp"

namespace platform {

void Random::seed(std::uint64_t n) {
    engine_.seed(n);
}

void Random::seedFromTime(std::uint64_t epochSeconds) {
    engine_.seed(pinned_ ? *pinned_ : epochSeconds);
}

std::int64_t Random::integer(std::int64_t a, std::int64_t b) {
    if (b <= a) return a;
    const std::uint64_t span = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) + 1;
    if (span == 0) return static_cast<std::int64_t>(engine_()); // the whole 64-bit range
    // Rejection keeps every value equally likely: drop the top sliver that would favour small values.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t x;
    do {
        x = engine_();
    } while (x >= limit);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + x % span);
}

double Random::real() {
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

Random& random() {
    static Random r;
    return r;
}

} // namespace platform
