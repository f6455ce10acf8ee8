#pragma once
// Loose obstacles: dynamic boxes that fade out (`delay` ms, default 3000) after the first car touches
// them, unless `keep` is set. The race keeps the list of the obstacles its map built.
//
//   game::obstacles::create(object, map);   // what `map.extend({"obstacles"})` does
//   game::obstacles::stopPhysics(race);     // at the finish, restart or quit; then cancel "obstacles"
#include "Classes/com/fernhollow/plankmap.hpp"

#include <cstddef>
#include <memory>

namespace game::obstacles {

/// Gives an obstacle its dynamic body and its fade; null (with "ERROR: Expected display object")
/// without an object.
std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map);
/// Stops every obstacle the race lists that still has a body and empties the list.
void stopPhysics(race::RaceContext& race);

} // namespace game::obstacles
