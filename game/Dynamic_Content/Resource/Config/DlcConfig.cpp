/*
 * Serves per-pack settings from a table built on first use and keeps a separate, changeable copy
 * of the current pack's fields. Lookups go through settingsFor, which hands out pointers into that
 * static table, so they stay valid and must not be freed. setCustomGlobals fills the copy that
 * customGlobals exposes; before its first call that copy is an empty object.
 */
#include "Dynamic_Content/Resource/Config/DlcConfig.hpp"
#include "Scenes/SceneNames.hpp"

namespace game::dlcConfig {

using nlohmann::json;

namespace {

json eightLevels() {
    json list = json::array();
    for (int i = 1; i <= 8; ++i)
        list.push_back({{"id", i},
                        {"winParticle", "random"},
                        {"lockLevel", false},
                        {"levelSelectedScene", scenes::kCarSelectScene}});
    return list;
}

// Scales channels from 0..255 to 0..1: rgb(0, 121, 194) gives about [0, 0.475, 0.761].
json rgb(double r, double g, double b) {
    return json::array({r / 255, g / 255, b / 255});
}

json& globalsTable() {
    static json g = json::object();
    return g;
}

} // namespace

const json& config() {
    static const json table = {
        {"default", {{"gameSceneBgColor", rgb(220, 245, 247)}}},
        {"se.quorvel.trundlewop",
         {{"menuSceneHeadingColor", rgb(141, 57, 143)}, {"winParticles", eightLevels()}}},
        {"se.quorvel.trundlewop2",
         {{"menuSceneHeadingColor", rgb(0, 121, 194)}, {"winParticles", eightLevels()}}},
    };
    return table;
}

const json* settingsFor(const std::string& packId) {
    if (packId == "default") return nullptr;
    auto it = config().find(packId);
    return it == config().end() ? nullptr : &*it;
}

std::optional<std::vector<LevelEntry>> levelsOf(const std::string& packId) {
    const json* s = settingsFor(packId);
    // Missing settings and a missing or non-array list give nullopt; an empty array would give an
    // empty list instead.
    if (!s || !s->contains("winParticles") || !(*s)["winParticles"].is_array()) return std::nullopt;
    std::vector<LevelEntry> list;
    for (const auto& e : (*s)["winParticles"]) {
        LevelEntry l;
        l.id = e.value("id", 0);
        l.winParticle = e.value("winParticle", "random");
        l.lockLevel = e.value("lockLevel", false);
        if (e.contains("levelSelectedScene"))
            l.levelSelectedScene = e["levelSelectedScene"].get<std::string>();
        list.push_back(std::move(l));
    }
    return list;
}

void setCustomGlobals(const std::string& packageName) {
    json& g = globalsTable();
    // Starting from a fresh object keeps the previous fields from lingering: the pack entries have
    // no gameSceneBgColor, so one left by "default" would otherwise survive.
    g = json::object();
    const json* s = settingsFor(packageName);
    const json& source = s ? *s : config()["default"];
    for (const auto& [key, value] : source.items())
        g[key] = value;
}

const json& customGlobals() {
    return globalsTable();
}

} // namespace game::dlcConfig
