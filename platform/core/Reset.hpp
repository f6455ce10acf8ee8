#pragma once

namespace platform {

/// Puts the process services back as they are at start: the app loop's listeners and hooks, scenes,
/// timers, transitions, input, the event queue, the clock, the device (its default profile) and the
/// particle library. For tests and benchmarks that run several games in one process.
void resetServices();

} // namespace platform
