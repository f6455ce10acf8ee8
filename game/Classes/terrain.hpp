#pragma once
// Surface zones: a hidden static sensor; a wheel entering it takes its `terrainType` ("mud", "water",
// "snow"), a wheel leaving it goes back to "default".
//
//   game::terrain::create(object, map);   // what `map.extend({"terrain"})` does
#include "Classes/com/fernhollow/plankmap.hpp"

#include <memory>

namespace game::terrain {

/// Gives a terrain zone its sensor body; null (with "ERROR: Expected display object") without an object.
std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map);

} // namespace game::terrain
