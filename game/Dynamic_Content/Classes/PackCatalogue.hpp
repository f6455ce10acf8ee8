#pragma once
// The packaged pack catalogue "Dynamic_Content/Resource/Config/content.json": which packs exist, in
// which order, where their files come from and which number the score server knows each by.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace game::PackCatalogue {

/// The decoded catalogue when it is an object with a list `apps`; nothing (logged under "DLC") when the
/// file is missing, does not decode or has no such list.
std::optional<nlohmann::json> read();

/// Pack id -> pack number for every entry with a text `package` and a whole-number `packID`.
std::map<std::string, int> packNumbersOf(const nlohmann::json& catalogue);

/// Rebuilds `carPackID` from the packaged catalogue; it stays empty when the catalogue is unreadable.
void loadPackNumbers();

/// The pack number of a pack id from `carPackID`, or nothing for a pack the catalogue lacks.
std::optional<int> packNumberFor(const std::string& appId);

} // namespace game::PackCatalogue
