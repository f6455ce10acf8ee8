#pragma once
// Gems: a static sensor that bobs in place; the player's car takes it once, a red gem is recorded in
// the level's progress record and is not placed again.
//
//   game::coin::create(object, map);           // what `map.extend({"coin"})` does for each gem
//
// A taken gem leaves the display at once and loses its body on the next timer update, after the car's
// own handlers have heard the contact. Sounds come from the race's table (`map.race`).
#include "Classes/com/fernhollow/plankmap.hpp"

#include <memory>

namespace game::coin {

/// Gives a gem its sensor body, its motion and its pick-up; null (with "ERROR: Expected display object")
/// without an object.
std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map);

} // namespace game::coin
