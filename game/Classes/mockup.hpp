#pragma once
// Mock-ups: plain solid blocks of friction 10 by their `rect`, `elipse` (with `radius`) or `polygon`
// property; without one of them no body.
//
//   game::mockup::create(object, map);   // what `map.extend({"mockup"})` does
#include "Classes/com/fernhollow/plankmap.hpp"

#include <memory>

namespace game::mockup {

/// Gives a mock-up its body and marks it as ground; null (with "ERROR: Expected display object")
/// without an object.
std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map);

} // namespace game::mockup
