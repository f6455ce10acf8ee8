#pragma once
// The race controller: builds a race when the race scene is created, runs it while the scene is
// shown, and stops it when the scene hides; the scene owns the race, and it goes with the scene.
#include "Classes/Race/RaceSession.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace platform {
class Scene;
namespace physics {
class World;
}
} // namespace platform

namespace game {

namespace race {
class RaceMap;
}
class ghostCar;
class car;

namespace Manager {

/// What the race calls outside itself: the ad manager, the best-time submission and the statistics
/// endpoint. Each does nothing but log until its own module is installed.
struct Services {
    std::function<bool()> adsEnabled;
    std::function<void(const std::string& type)> showAd;
    std::function<void(const std::string& url)> submitData;
    std::function<void(const std::string& url)> sendStats;
    /// The pack's number; without this service it is read from `carPackID`, and without a number
    /// no report is sent.
    std::function<std::optional<int>(const std::string& appId)> packNumber;
};
void setServices(Services services);

/// Params of `onCreateScene`.
struct CreateParams {
    platform::Group* group = nullptr;
    platform::Scene* scene = nullptr;
    const nlohmann::json* sceneParams = nullptr; ///< `GameSceneParams`
};

/// One race: its context, world, map, cars, display and rules. The race scene owns it; leaving the
/// race frees all of it.
class Race;
struct RaceDeleter {
    void operator()(Race* race) const;
};
using RacePtr = std::unique_ptr<Race, RaceDeleter>;

/// Builds the race; null when the level cannot be used (the scene then leads back to the level
/// screen).
RacePtr onCreateScene(const CreateParams& params);
/// The race is shown: controls armed, waiting for the landing.
void onEnterScene(Race& race);
/// The race is hidden: everything the race started ends.
void onExitScene(Race& race);
/// The pause overlay closed with "resume", "restart" or "quit" (for the race on screen).
void onPauseClose(const std::string& action);

/// The physics world of the race on screen, or null.
platform::physics::World* world();
/// The race on screen, or null (tests).
race::RaceSession* session();
ghostCar* ghost();
car* playerCar();
/// Restarts since the last quit.
int restartCounter();
/// What outlives races (the restart count, the ad schedule, the services) back to a new process.
void resetModule();

} // namespace Manager
} // namespace game
