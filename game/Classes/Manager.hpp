#pragma once
// The race controller: builds one race when the race scene is created, runs it while the scene is
// shown, and tears it down when the scene hides. There is only ever one race.
#include "Classes/Race/RaceSession.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>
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

/// The race scene's sounds; map objects and cars read them while they are built.
struct Sounds {
    platform::Sound coin, redcoin, jump, engineSound, carSound, mud, water, snow;
};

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
/// Builds the race; false when the level cannot be used (the scene then leads back to the level
/// screen).
bool onCreateScene(const CreateParams& params);
/// The race is shown: controls armed, waiting for the landing.
void onEnterScene();
/// The race is hidden: everything the race started ends.
void onExitScene();
/// The pause overlay closed with "resume", "restart" or "quit".
void onPauseClose(const std::string& action);

/// The race's sounds (valid from set-up to the next race).
const Sounds& sounds();
/// The physics world of the running race, or null.
platform::physics::World* world();
/// The running race, or null (tests).
race::RaceSession* session();
ghostCar* ghost();
car* playerCar();
/// True when the last set-up could not build the race.
bool buildFailed();
/// Restarts since the last quit.
int restartCounter();
/// The module's state between races back to a new process (tests).
void resetModule();

} // namespace Manager
} // namespace game
