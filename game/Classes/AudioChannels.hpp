#pragma once
// The game's audio channels: where a sound plays, or the first channel searched for a free one.

namespace game {

enum class Channel : int {
    All = 0,      ///< pause and resume: every channel at once
    Music = 1,    ///< the level screen's music stream; its volume is the music setting's
    Effects = 2,  ///< screen sounds, the car's own sound, the new-record fanfare (from here up)
    Surfaces = 3, ///< the race's mud, water and snow loops; the car shop's sounds (from here up)
    Engine = 5,   ///< the player's engine loop; blue gems, the gem counter, an inline ad's tap from here up
    Jump = 6,     ///< jumps and red gems from here up
    BlueGem = Engine,
    RedGem = Jump,
};
constexpr int channelNumber(Channel c) {
    return static_cast<int>(c);
}

} // namespace game
