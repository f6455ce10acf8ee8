#pragma once
// Shared pieces of the level-map and map-object tests: captured platform warnings, a car-part record
// the map objects recognise, and small level maps written inline.
#include "Classes/com/fernhollow/plankmap.hpp"
#include "platform/core/Log.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace maptest {

/// Collects the platform's warning and error lines and the loader's console messages (all but its
/// "LOADED:" lines, which `console` alone keeps) while it lives.
struct CapturedWarnings {
    std::vector<std::string> lines;
    std::vector<std::string> console; ///< the loader's console lines, as printed
    CapturedWarnings() {
        platform::setLogSink([this](platform::LogLevel level, std::string_view tag, std::string_view m) {
            if (level <= platform::LogLevel::Warning)
                lines.push_back(std::string(tag) + ": " + std::string(m));
        });
        plankmap::setConsole([this](std::string_view m) {
            console.emplace_back(m);
            if (m.rfind("LOADED:", 0) != 0) lines.push_back("console: " + std::string(m));
        });
    }
    ~CapturedWarnings() {
        platform::setLogSink(nullptr);
        plankmap::setConsole(nullptr);
    }
    bool has(std::string_view text) const {
        for (auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string all() const {
        std::string s;
        for (auto& l : lines)
            s += l + "\n";
        return s;
    }
};

/// A car part as the car marks its bodies.
struct TestPart : platform::physics::BodyUserData {
    std::string id;
    bool isPlayer = false;
    std::string appId = "pack";
    std::string terrain = "default";
};

/// Lets the map objects read `TestPart` records.
inline void installTestPartReader() {
    plankmap::setCarPartReader([](platform::physics::Body& b) -> std::optional<plankmap::CarPartInfo> {
        auto* p = b.userData<TestPart>();
        if (!p) return std::nullopt;
        return plankmap::CarPartInfo{p->id, p->isPlayer, p->appId, p->id == "wheel" ? &p->terrain : nullptr};
    });
}

/// The image-collection tileset the packaged levels use (ids 1..12 as in their files).
inline nlohmann::json tileset() {
    return nlohmann::json::parse(
        R"([{"firstgid":1,"columns":0,"tilecount":12,"tilewidth":256,"tileheight":320,
      "tiles":[{"id":0,"image":"../../Images/Tiles/groundTop.png"},{"id":5,"image":"../../Images/Tiles/ramp.png"},
               {"id":6,"image":"../../Images/Tiles/hill.png"},{"id":7,"image":"../../Images/Tiles/boxEmpty.png"},
               {"id":8,"image":"../../Images/Tiles/gemBlueStroked.png"},
               {"id":9,"image":"../../Images/Tiles/gemRedStroked.png"}]}])");
}
inline constexpr int kGround = 1, kRamp = 6, kHill = 7, kBox = 8, kBlueGem = 9, kRedGem = 10;

/// A map of 100 x 20 tiles of 64 px with the given object layers ({name, objects}) and a "Player" layer,
/// which holds a "Car Start" and a "finish" unless `withStart` is false.
inline nlohmann::json level(const std::vector<std::pair<std::string, nlohmann::json>>& layers,
                            bool withStart = true) {
    nlohmann::json m = {{"width", 100},
                        {"height", 20},
                        {"tilewidth", 64},
                        {"tileheight", 64},
                        {"properties", nlohmann::json::array()},
                        {"tilesets", tileset()}};
    m["layers"] = nlohmann::json::array();
    for (auto& [name, objects] : layers)
        m["layers"].push_back({{"type", "objectgroup"}, {"name", name}, {"objects", objects}});
    auto player = nlohmann::json::array();
    if (withStart)
        player =
            nlohmann::json::parse(R"([{"name":"Car Start","type":"","x":100,"y":100,"width":64,"height":64},
            {"name":"finish","type":"finish","x":5000,"y":0,"width":64,"height":700}])");
    m["layers"].push_back({{"type", "objectgroup"}, {"name", "Player"}, {"objects", player}});
    return m;
}

} // namespace maptest
