/*
 * Reads the packaged catalogue, checks its outer shape and turns it into the map from pack id to
 * number kept in `carPackID`. Single entries are checked only in packNumbersOf, so a bad one is
 * skipped without losing the rest.
 */
#include "Dynamic_Content/Classes/PackCatalogue.hpp"

#include "Classes/Globals.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/fs/Files.hpp"

namespace game::PackCatalogue {

using nlohmann::json;

std::optional<json> read() {
    auto path = platform::fs::pathFor(paths::kPackCatalogue, platform::fs::BaseDir::Resource);
    auto text = path ? platform::fs::readFile(*path) : std::nullopt;
    if (!text) {
        LOGGER.error("DLC", std::string("Pack catalogue missing: ") + paths::kPackCatalogue);
        return std::nullopt;
    }
    // With exceptions switched off, broken text yields a discarded value, which the check below
    // turns into an empty result.
    json catalogue = json::parse(*text, nullptr, false);
    if (catalogue.is_discarded() || !catalogue.is_object() || !catalogue.contains("apps") ||
        !catalogue["apps"].is_array()) {
        LOGGER.error("DLC", "Pack catalogue is not an object with a list of apps");
        return std::nullopt;
    }
    return catalogue;
}

std::map<std::string, int> packNumbersOf(const json& catalogue) {
    std::map<std::string, int> numbers;
    auto apps = catalogue.find("apps");
    if (apps == catalogue.end() || !apps->is_array()) return numbers;
    for (const auto& entry : *apps) {
        if (!entry.is_object()) continue;
        auto package = entry.find("package");
        auto id = entry.find("packID");
        if (package == entry.end() || !package->is_string() || id == entry.end() || !id->is_number_integer())
            continue;
        // When an id appears twice, the later entry's number wins.
        numbers[package->get<std::string>()] = id->get<int>();
    }
    return numbers;
}

void loadPackNumbers() {
    auto catalogue = read();
    // Replaces the whole map, so numbers from an earlier load do not survive a failed read.
    carPackID = catalogue ? packNumbersOf(*catalogue) : std::map<std::string, int>{};
}

std::optional<int> packNumberFor(const std::string& appId) {
    auto it = carPackID.find(appId);
    if (it == carPackID.end()) return std::nullopt;
    return it->second;
}

} // namespace game::PackCatalogue
