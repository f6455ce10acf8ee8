#pragma once
// The race's sounds: loaded for the player's car at set-up, played on the race's audio channels.
#include "Classes/Race/RaceContext.hpp"

namespace game {
struct CarEntry;
}

namespace game::race {

/// The race's audio channels: where a sound plays, or the first one searched for a free channel.
enum class Channel : int {
    Effects = 2,  ///< the car's own sound, the new-record fanfare (from here up)
    Surfaces = 3, ///< mud, water and snow loops (from here up)
    Engine = 5,   ///< the engine loop; blue gems from here up
    Jump = 6,     ///< jumps and red gems from here up
};
constexpr int channelNumber(Channel c) {
    return static_cast<int>(c);
}

/// The race's sounds for the player's car `entry`.
SoundTable loadSounds(const CarEntry& entry);
/// Plays `sound` on the first free channel from `from`, when sounds are on.
void playOnFreeChannel(const platform::Sound& sound, Channel from);
/// The player's car's sounds, over the race's table and its surface channels.
CarSounds carSoundsFor(RaceContext& race);
/// Silences the race's surface loops and hands their channels back.
void stopSurfaces(RaceContext& race);

} // namespace game::race
