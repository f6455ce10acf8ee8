#pragma once
// Ground pieces: a plain box of friction 10, or with `peName` "ramp" or "hill" the shaped fixtures of
// the physics shapes, mirrored by the tile's flip flags and stretched to the tile's size.
//
//   game::ground::create(object, map);   // what `map.extend({"ground"})` does for each piece
#include "Classes/com/fernhollow/plankmap.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace game::customShapes {
struct ShapeFixture;
}

namespace game::ground {

/// Gives a ground piece its static body and marks it as ground; null (with "ERROR: Expected display
/// object") without an object.
std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map);

/// The design size of a shaped piece ("ramp" 208 x 96, "hill" 176 x 80); nothing for other names.
std::optional<std::pair<double, double>> designSize(const std::string& peName);
/// The fixtures of a shaped piece for a tile of `width` x `height` with the raw tile id `gid`: x
/// negated with bit 31, y with bit 30, then each axis stretched where the size differs from the design.
std::vector<customShapes::ShapeFixture> shapedFixtures(const std::string& peName, std::uint32_t gid,
                                                       double width, double height);

} // namespace game::ground
