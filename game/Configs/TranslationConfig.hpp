#pragma once
#include "platform/fs/Files.hpp"

#include <nlohmann/json_fwd.hpp>

namespace game::TranslationConfig {

/// The string table in the resource tree: {category: {key: {language: text}}}.
inline constexpr const char* kPath = "Resource/Config/TranslationConfig.json";

/// Loads the string table from the resource tree; false (and an error under "Localization") when it
/// cannot be read, leaving an empty table.
bool load();
/// Loads the string table from a file.
bool loadFrom(const platform::fs::Path& file);
/// The loaded table; an empty object before a load or after a failed one.
const nlohmann::json& table();

} // namespace game::TranslationConfig
