#pragma once

namespace platform {

/// Closes the process services in order, as at the end of the program: unpacking workers joined,
/// scenes, timers, transitions, listeners and queued events dropped (with the objects they hold), the
/// network, the audio, the display (its pictures, renderer and window), the fonts, then the SDL
/// libraries. Anything used afterwards opens again as in a fresh process.
void closeServices();

} // namespace platform
