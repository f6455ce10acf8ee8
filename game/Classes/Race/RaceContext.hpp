#pragma once
// What one race shares between its cars, its map objects and its display. The race owns it and it
// goes with the race, so nothing of a race outlives it and the next race starts from nothing.
#include "Classes/Race/CarContacts.hpp"
#include "Classes/Race/Driving.hpp"
#include "Classes/Race/RaceCar.hpp"
#include "Configs/Physics/customShapes.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/physics/World.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game {

namespace finish {
class FinishObject;
}

/// Sounds a car plays (the player's car only); the race's sounds module fills them in.
struct CarSounds {
    std::function<void()> playEngine; ///< the engine loop
    std::function<void()> stopEngine;
    std::function<void(double pitch)> setEnginePitch;
    std::function<void()> playJump;
    std::function<void(const std::string& terrain, double volume)> playSurface;
    std::function<void()> stopSurfaces;
};

namespace race {

/// The race's loaded sounds; map objects and cars play them.
struct SoundTable {
    platform::Sound coin, redcoin, jump, engineSound, carSound, mud, water, snow;
};

struct RaceContext {
    platform::physics::World* world = nullptr; ///< the race's physics world
    RaceTimers* timers = nullptr;              ///< the race's timers

    SoundTable sounds;
    CarSounds carSounds;
    /// Flip contacts are gated per car index, over every car of the race.
    FlipGate flipGate;
    EnginePitch enginePitch;
    /// The ten burst gems of the last player's car's red-gem burst.
    std::vector<std::weak_ptr<platform::DisplayObject>> burstGems;
    /// A pack's chassis shapes, read once per pack.
    std::map<std::string, std::optional<customShapes::ShapeSet>> packShapes;

    /// The finish objects the map made.
    std::vector<std::shared_ptr<finish::FinishObject>> finishLines;
    /// Where a finish object reports a car part that began touching it.
    std::function<void(RaceCar& car, finish::FinishObject& line)> onFinishContact;
    /// The loose obstacles the map made.
    std::vector<std::weak_ptr<platform::physics::Body>> obstacles;
    /// Terrain sounds' channels ("mud", "water", "snow").
    std::map<std::string, int> surfaceChannels;
};

} // namespace race
} // namespace game
