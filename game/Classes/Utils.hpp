#pragma once
#include "platform/display/DisplayObject.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

/// A race time as text: " 5.23", "1:05.23"; with `highPrecision` thousandths: "1:05.230".
std::string getTimerString(double timerVar, bool highPrecision = false);
/// The asset name of a driver (`assetType` "driver") or a car (anything else); the index defaults to
/// `driverIndex` or `carIndex`. "" (and a warning) for an index outside the catalogue.
std::string getAssetName(std::string_view assetType, std::optional<int> index = std::nullopt);
/// A query value as the maker's endpoints expect it; nothing gives nothing.
std::optional<std::string> urlEncode(const std::optional<std::string>& str);
std::string urlEncode(std::string_view str);
/// Makes the gem counter showing `gems` at the top-right corner, replacing a present one; its box,
/// number and icon go into `group`, else straight onto the stage.
void addGemCounter(platform::Group* group = nullptr);
/// Lets the counter run to the current `gems` in 30 ms steps; with `playSound` a rise of 6 or more
/// plays a coin sound. Does nothing without a counter.
void updateGemCounter(bool playSound = false);
/// Removes the counter's box, number and icon.
void removeGemCounter();
/// The box width the counter needs now (at least 60; it never narrows).
double getGemCounterWidth();
/// The number the counter shows, or nothing without a counter (tests).
std::optional<int> gemCounterShown();

/// The pieces of `text` between successive occurrences of `separator`, empty pieces included; an empty
/// separator gives the whole text.
std::vector<std::string> split(std::string_view text, std::string_view separator);

} // namespace game
