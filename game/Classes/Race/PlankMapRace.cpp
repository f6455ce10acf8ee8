/*
 * Joins the level-map loader to the race by registering callbacks, so none of it takes effect
 * until installPlankMap has run. The loader callback builds a level and wraps it in PlankRaceMap,
 * which the race uses through the RaceMap interface. Its extend method hands the race context to
 * the map, and the finish module needs that context to attach. The two readers translate body
 * records in both directions: map objects for the race, car parts for the map.
 */
#include "Classes/Race/PlankMapRace.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Manager.hpp"
#include "Classes/Race/RaceMap.hpp"
#include "Classes/car.hpp"
#include "Classes/com/fernhollow/plankmap.hpp"
#include "Classes/finish.hpp"
#include "platform/display/Display.hpp"

namespace game::race {

namespace {

class PlankRaceMap : public RaceMap {
  public:
    explicit PlankRaceMap(plankmap::LevelMap level) : level_(std::move(level)) {}
    std::shared_ptr<platform::Group> group() const override { return level_.map; }
    std::string theme() const override { return level_.theme; }
    double groundMinY() const override { return level_.groundSpan.min; }
    double groundMaxY() const override { return level_.groundSpan.max; }
    std::shared_ptr<platform::DisplayObject> findObject(const std::string& name) const override {
        return level_.map->findObject(name);
    }
    std::optional<std::size_t> findLayerChildIndex(const std::string& layer) const override {
        // The loader counts from 1; an insertion at the 0-based index lands directly below the layer.
        auto at = level_.map->findLayerChildIndex(layer);
        // Refusing values below 1 keeps the subtraction from going negative and wrapping to a huge
        // size_t. A loader index of 3 comes out as 2.
        if (!at || *at < 1) return std::nullopt;
        return static_cast<std::size_t>(*at - 1);
    }
    void extend(const std::vector<std::string>& types, RaceContext& race) override {
        // Set before extending, so that the finish module finds the context. The map holds only
        // its address, so the context must outlive that use.
        level_.map->race = &race;
        level_.map->extend(types);
    }

  private:
    plankmap::LevelMap level_;
};

} // namespace

void installPlankMap() {
    setMapLoader([](const nlohmann::json& level, const std::string& imageDir, const std::string& appId,
                    platform::physics::World& world) {
        MapLoad out;
        // `levelId` is no parameter: it is read from a wider scope at each load, so it must be
        // right before loading starts.
        plankmap::LevelMap map = plankmap::newMap(level, imageDir, appId, levelId, &world);
        if (!map.map || !map.playable) {
            out.error = "the level lacks its \"Player\" layer, \"Car Start\" or \"finish\"";
            return out;
        }
        // A level with a background colour makes the screen's default background white, as drawn.
        if (map.whiteBackground) platform::display().setBackgroundColor(1, 1, 1);
        // The move comes last because the checks and the background flag above still read `map`.
        out.map = std::make_unique<PlankRaceMap>(std::move(map));
        return out;
    });
    plankmap::registerModule(
        "finish", [](const std::shared_ptr<platform::DisplayObject>& object, plankmap::Map& map) {
            if (!map.world) return;
            platform::physics::FixtureDef f = plankmap::boundsFixture(*object);
            // A sensor reports contacts without pushing back, so cars drive through the finish.
            f.isSensor = true;
            auto body = plankmap::addBody(map, object, platform::physics::BodyType::Static, {f});
            if (map.race) finish::attach(object, body, *map.race);
        });
    // Map bodies say what they are through their record; car parts through theirs.
    setTouchReader([](const platform::physics::Body& body) {
        Touched t;
        // A body without a map record yields the default Touched.
        if (const plankmap::MapObjectRecord* r = plankmap::mapRecord(body)) {
            t.isGround = r->isGround;
            t.isRed = r->isRed;
            t.identity = r;
            t.sensorType = r->sensorType;
            const auto at = body.position();
            t.x = at.x;
            t.y = at.y;
        }
        return t;
    });
    plankmap::setCarPartReader([](platform::physics::Body& body) -> std::optional<plankmap::CarPartInfo> {
        auto* part = body.userData<CarPartRecord>();
        if (!part) return std::nullopt;
        plankmap::CarPartInfo info;
        info.id = part->id;
        info.isPlayer = part->isPlayer;
        info.appId = part->appId;
        // Given for wheels only, and as a pointer into the part's record rather than a copy, so it
        // must not be used after the record is gone.
        if (part->id == "wheel") info.terrain = &part->terrain;
        return info;
    });
}

} // namespace game::race
