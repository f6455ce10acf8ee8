/*
 * Keeps one string table in memory and replaces it on each load. `load` only builds the packaged
 * path for `loadFrom`; `table` refers to the stored object itself, so a holder of that reference
 * sees the next load too.
 */
#include "Configs/TranslationConfig.hpp"

#include "Classes/Globals.hpp"

#include <nlohmann/json.hpp>

namespace game::TranslationConfig {

namespace {
nlohmann::json& stored() {
    static nlohmann::json t = nlohmann::json::object();
    return t;
}
} // namespace

bool load() {
    return loadFrom(platform::fs::baseDir(platform::fs::BaseDir::Resource) / kPath);
}

bool loadFrom(const platform::fs::Path& file) {
    // Cleared first, so a failed load leaves no strings of the earlier table.
    stored() = nlohmann::json::object();
    auto content = platform::fs::readFile(file);
    if (!content) {
        LOGGER.error("Localization", "String table missing:", file.string());
        return false;
    }
    auto t = nlohmann::json::parse(*content, nullptr, false);
    if (t.is_discarded() || !t.is_object()) {
        LOGGER.error("Localization", "String table is not a JSON object:", file.string());
        return false;
    }
    stored() = std::move(t);
    return true;
}

const nlohmann::json& table() {
    return stored();
}

} // namespace game::TranslationConfig
