#pragma once
// The finish line: a map object of type "finish" that tells the race when the player and each AI car
// cross it.
#include "Classes/Race/RaceCar.hpp"
#include "Classes/Race/RaceContext.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/physics/World.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace game::finish {

/// One finish object of the running race.
class FinishObject {
  public:
    /// The player's finish callback; only the object that has one ends the race for the player.
    void setFinishCallback(std::function<void()> callback);
    bool hasCallback() const { return static_cast<bool>(callback_); }
    /// Runs the callback (the player crossed this line first).
    void runCallback() const {
        if (callback_) callback_();
    }
    /// The player's place once the player crossed this line; 0 before.
    int playerEndPosition = 0;

    std::shared_ptr<platform::physics::Body> body;
    std::weak_ptr<platform::DisplayObject> object;

  private:
    std::function<void()> callback_;
};

/// Makes a map object the finish line: an invisible static sensor named "finish" over `shape` (its
/// bounds when none is given). Nothing, with the error "ERROR: Expected display object", without one.
std::shared_ptr<FinishObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                     race::RaceContext& race,
                                     std::optional<platform::physics::Shape> shape = std::nullopt);

/// Makes a finish object of a map object whose static sensor body another module already made.
/// Both list the object in the race's `finishLines` and report contacts to its `onFinishContact`.
std::shared_ptr<FinishObject> attach(const std::shared_ptr<platform::DisplayObject>& instance,
                                     const std::shared_ptr<platform::physics::Body>& body,
                                     race::RaceContext& race);

} // namespace game::finish
