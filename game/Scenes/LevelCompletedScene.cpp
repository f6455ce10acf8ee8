#include "Scenes/LevelCompletedScene.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Race/RaceNumbers.hpp"
#include "platform/input/Input.hpp"

#include <nlohmann/json.hpp>

namespace game {

void LevelCompletedScene::create(const platform::SceneEvent& e) {
    const nlohmann::json& r = e.json();
    std::string order;
    if (auto it = r.find("winningOrder"); it != r.end() && it->is_array()) {
        for (const auto& entry : *it) {
            if (!order.empty()) order += ", ";
            order += "{finishedTime=" + race::formatNumber(entry.value("finishedTime", 0.0)) +
                     ", driverIndex=" + std::to_string(entry.value("driverIndex", 0)) +
                     ", carIndex=" + std::to_string(entry.value("carIndex", 0)) + "}";
        }
    }
    LOGGER.log("Game", "RaceResult winningOrder=[" + order +
                           "] filepath=" + r.value("filepath", std::string()) +
                           (r.contains("formattedData") ? " (ghost recorded)" : " (no ghost)"));
    // The recorded run, for whoever saves it in the results screen's place.
    if (auto it = r.find("formattedData"); it != r.end() && it->is_string())
        LOGGER.debug("Game", "RaceResult formattedData " + it->get<std::string>());
}

void LevelCompletedScene::show(const platform::SceneEvent& e) {
    if (e.phase != platform::SceneEvent::Phase::Will) return;
    // The results are no way out of the app: a back press right after the finish would close it.
    own(platform::input().addKeyListener([](const platform::KeyEvent& k) {
        return k.phase == platform::KeyEvent::Phase::Down &&
               (k.keyName == "back" || k.keyName == "deleteBack");
    }));
}

} // namespace game
