// The seams through which the race and the car reach the level map and the map objects.
#include "Classes/Globals.hpp"
#include "Classes/Manager.hpp"
#include "Classes/Race/RaceMap.hpp"
#include "Classes/car.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "Classes/finish.hpp"
#include "Configs/Physics/customShapes.hpp"

namespace plankmap {

namespace {

// The map as the race sees it.
class LoadedMap : public game::race::RaceMap {
  public:
    // Takes the built level over by move and keeps the map group alive for as long as the race
    // holds this object.
    explicit LoadedMap(LevelMap level) : level_(std::move(level)) {}
    std::shared_ptr<platform::Group> group() const override { return level_.map; }
    std::string theme() const override { return level_.theme; }
    double groundMinY() const override { return level_.groundSpan.min; }
    double groundMaxY() const override { return level_.groundSpan.max; }
    std::shared_ptr<platform::DisplayObject> findObject(const std::string& name) const override {
        return level_.map->findObject(name);
    }
    // The race inserts at this index, directly below the layer: the 0-based position.
    std::optional<std::size_t> findLayerChildIndex(const std::string& layer) const override {
        auto index = level_.map->findLayerChildIndex(layer);
        if (!index) return std::nullopt;
        // The map counts layers from 1, so a layer that is second from the bottom comes as 2 and
        // leaves as 1.
        return static_cast<std::size_t>(*index - 1);
    }
    void extend(const std::vector<std::string>& types) override { level_.map->extend(types); }

  private:
    LevelMap level_;
};

} // namespace

// Has to run before a level is loaded and extended: until then the module table has no "finish"
// entry and carPartOf answers nothing for any body.
void installRaceHooks() {
    registerModule("finish", [](const std::shared_ptr<platform::DisplayObject>& o, Map& map) {
        // A finish needs a world for its body; a map built without one skips it.
        if (map.world) game::finish::create(o, *map.world, boundsShape(*o));
    });
    game::race::setMapLoader([](const nlohmann::json& level, const std::string& imageDir,
                                const std::string& appId, platform::physics::World& world) {
        game::race::MapLoad load;
        // game::levelId is read at each load, not when the hooks are installed, so it must be set
        // before the race asks for its map.
        LevelMap built = newMap(level, imageDir, appId, game::levelId, &world);
        if (!built.playable) {
            load.error = "the level lacks \"Car Start\", \"finish\" or the \"Player\" layer";
            return load;
        }
        load.map = std::make_unique<LoadedMap>(std::move(built));
        return load;
    });
    setCarPartReader([](platform::physics::Body& body) -> std::optional<CarPartInfo> {
        auto* part = body.userData<game::CarPartRecord>();
        if (!part) return std::nullopt;
        // The terrain pointer is given for wheels alone and points into the body's own record, so
        // it must not be kept longer than that record.
        return CarPartInfo{part->id, part->isPlayer, part->appId,
                           part->id == "wheel" ? &part->terrain : nullptr};
    });
    game::setTouchReader([](const platform::physics::Body& body) {
        game::race::Touched touched;
        // A body without a map record, such as a car part, yields the default values.
        if (auto* rec = mapRecord(body)) {
            touched.isGround = rec->isGround;
            touched.isRed = rec->type == "coin" && rec->isRed;
            touched.identity = rec;
            touched.sensorType = rec->sensorType;
        }
        return touched;
    });
    game::setBuiltInShapes([](const std::string& carName) -> std::optional<game::ChassisShape> {
        // Read once: the car asks for every car of every race.
        static const game::customShapes::ShapeSet shapes = game::customShapes::physicsData(0.5);
        if (!shapes.has(carName)) return std::nullopt;
        game::ChassisShape out;
        // Shapes and ids are pushed in step, so index i names the same fixture in both lists.
        for (const auto& f : shapes.data.at(carName)) {
            out.fixtures.push_back(f.toFixtureDef());
            out.fixtureIds.push_back(f.pe_fixture_id);
        }
        if (out.fixtures.empty()) return std::nullopt;
        return out;
    });
}

} // namespace plankmap
