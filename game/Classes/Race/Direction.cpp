/*
 * Maps sensor type strings to driving directions and directions to log text; an unknown type gives
 * nullopt, not None, which would mean braking.
 */
#include "Classes/Race/Direction.hpp"

namespace game::race {

std::optional<Direction> sensorDirection(std::string_view sensorType) {
    if (sensorType == "left") return Direction::Left;
    if (sensorType == "right") return Direction::Right;
    return std::nullopt;
}

std::string_view directionText(Direction direction) {
    switch (direction) {
    case Direction::Left:
        return "left";
    case Direction::Right:
        return "right";
    case Direction::None:
        break;
    }
    return "";
}

} // namespace game::race
