/*
 * Loads one race's sounds and plays them on the process audio. The callbacks from carSoundsFor
 * read the race's sound table when they fire, so the table has to be filled before the first sound
 * is wanted. The race's surfaceChannels map records which channel each terrain holds: playSurface
 * adds to it and stopSurfaces empties it.
 */
#include "Classes/Race/RaceSounds.hpp"

#include "Classes/Globals.hpp"
#include "Configs/CarConfig.hpp"

namespace game::race {

SoundTable loadSounds(const CarEntry& e) {
    // All loaded whole: the platform's streams are the one music track, which takes no pitch and
    // would stop the engine loop at the first jump.
    auto& a = platform::audio();
    SoundTable s;
    const std::string dir = "Resource/Sounds/";
    s.coin = a.loadSound(dir + "coin.mp3");
    s.redcoin = a.loadSound(dir + "redcoin.mp3");
    s.jump = a.loadSound(dir + e.jumpSound);
    s.engineSound = a.loadSound(dir + e.engineSound);
    s.carSound = a.loadSound(dir + e.carSound);
    s.mud = s.water = s.snow = a.loadSound(dir + "water.mp3");
    return s;
}

void playOnFreeChannel(const platform::Sound& s, Channel from) {
    if (!s || !soundSetting) return;
    // A result of 0 means no channel is free, and the sound is dropped rather than cutting off
    // another.
    const int ch = platform::audio().findFreeChannel(channelNumber(from));
    if (ch) platform::audio().play(s, ch);
}

void stopSurfaces(RaceContext& race) {
    auto& audio = platform::audio();
    for (auto& [terrain, ch] : race.surfaceChannels) {
        if (audio.isBusy(ch)) audio.stop(ch);
        // Volume belongs to the channel, so the level playSurface left there is put back to 1
        // before the channel is reused.
        audio.setVolume(ch, 1);
    }
    race.surfaceChannels.clear();
}

// The callbacks capture `race` by reference, so the context must outlive the returned CarSounds.
CarSounds carSoundsFor(RaceContext& race) {
    constexpr int engine = channelNumber(Channel::Engine);
    CarSounds cs;
    cs.playEngine = [&race] { platform::audio().play(race.sounds.engineSound, engine, -1); };
    cs.stopEngine = [] { platform::audio().stop(engine); };
    cs.setEnginePitch = [](double pitch) { platform::audio().setPitch(engine, static_cast<float>(pitch)); };
    cs.playJump = [&race] { playOnFreeChannel(race.sounds.jump, Channel::Jump); };
    cs.playSurface = [&race](const std::string& terrain, double volume) {
        auto& audio = platform::audio();
        auto it = race.surfaceChannels.find(terrain);
        if (it == race.surfaceChannels.end()) {
            const int ch = audio.findFreeChannel(channelNumber(Channel::Surfaces));
            // Nothing is stored on failure, so the next call for this terrain searches again.
            if (!ch) return;
            it = race.surfaceChannels.emplace(terrain, ch).first;
        }
        const SoundTable& s = race.sounds;
        const platform::Sound& sound = terrain == "mud" ? s.mud : terrain == "water" ? s.water : s.snow;
        if (!audio.isBusy(it->second))
            audio.play(sound, it->second, -1);
        else
            audio.setVolume(it->second, static_cast<float>(volume));
    };
    cs.stopSurfaces = [&race] { stopSurfaces(race); };
    return cs;
}

} // namespace game::race
