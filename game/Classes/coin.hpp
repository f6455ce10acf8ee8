#pragma once
// Gems: a static sensor that bobs in place; the player's car takes it once, a red gem is recorded in
// the level's progress record and is not placed again.
//
//   game::coin::create(object, map);           // what `map.extend({"coin"})` does for each gem
//   game::coin::setSounds(sounds.coin, sounds.redcoin);   // the race's sound table
//   game::coin::setGemCounterUpdate([] { game::updateGemCounter(false); });
#include "Classes/com/fernhollow/plankmap.hpp"
#include "platform/audio/Audio.hpp"

#include <functional>
#include <memory>

namespace game::coin {

/// Gives a gem its sensor body, its motion and its pick-up; null (with "ERROR: Expected display object")
/// without an object.
std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map);
/// The race's "coin.mp3" and "redcoin.mp3" (empty handles: each pick-up loads its file).
void setSounds(platform::Sound coin, platform::Sound redcoin);
/// What runs after a gem changed `gems` (the gem counter's update without its sounds).
void setGemCounterUpdate(std::function<void()> update);

} // namespace game::coin
