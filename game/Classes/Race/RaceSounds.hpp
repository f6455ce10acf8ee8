#pragma once
// The race's sounds: loaded for the player's car at set-up, played on the race's audio channels.
#include "Classes/AudioChannels.hpp"
#include "Classes/Race/RaceContext.hpp"

namespace game {
struct CarEntry;
}

namespace game::race {

/// The race's sounds for the player's car `entry`.
SoundTable loadSounds(const CarEntry& entry);
/// Plays `sound` on the first free channel from `from`, when sounds are on.
void playOnFreeChannel(const platform::Sound& sound, Channel from);
/// The player's car's sounds, over the race's table and its surface channels.
CarSounds carSoundsFor(RaceContext& race);
/// Silences the race's surface loops and hands their channels back.
void stopSurfaces(RaceContext& race);

} // namespace game::race
