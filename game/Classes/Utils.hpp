#pragma once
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
/// The pieces of `text` between successive occurrences of `separator`, empty pieces included; an empty
/// separator gives the whole text.
std::vector<std::string> split(std::string_view text, std::string_view separator);

} // namespace game
