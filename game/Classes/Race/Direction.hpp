#pragma once
#include <optional>
#include <string_view>

namespace game::race {

/// Which way a car drives; None brakes (the motors hold the wheels).
enum class Direction { None, Left, Right };

/// The direction a level's AI sensor type names: "left" or "right". Any other type ("jump", an
/// unknown one) steers nothing.
std::optional<Direction> sensorDirection(std::string_view sensorType);
/// The direction as the log lines write it: "", "left" or "right".
std::string_view directionText(Direction direction);

} // namespace game::race
