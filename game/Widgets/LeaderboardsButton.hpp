#pragma once
#include "platform/display/DisplayObject.hpp"

#include <nlohmann/json_fwd.hpp>

namespace game::LeaderboardsButton {

/// Builds the button that leads to the leaderboards in `parent` at (x, y); a release goes there with
/// `sceneParams`. Without a leaderboard id it is fully transparent and takes no touches.
void create(platform::Group* parent, double x, double y, const nlohmann::json& sceneParams);

} // namespace game::LeaderboardsButton
