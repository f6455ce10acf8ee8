#pragma once
// The level-map loader: turns one decoded level (Tiled JSON) into the race track, a display group with
// one group per map layer holding images, shapes and physics bodies.
//
//   game::race::installPlankMap();   // once: the race then finds this loader by itself
//   platform::physics::World world(0, 30);
//   plankmap::LevelMap level = plankmap::loadMapFile(path, "Resource", appId, levelId, &world);
//   if (!level.playable) { /* warned already: leave the race, the level lacks its start or finish */ }
//   level.map->extend({"coin", "obstacles", "finish", "mockup", "ground", "terrain"});
//   auto start = level.map->findObject("Car Start");          // null when there is none
//   auto player = level.map->findLayerChildIndex("Player");   // 1-based; ask again before each insert
//
// Every map object carries a `MapObjectRecord` (its type, name, Tiled properties and what the map
// objects mark on it) as its display object's `record` and as its body's user data, so a contact
// handler reads it with `plankmap::mapRecord(body)`.
//
// Paths from a level are resolved below the image folder only; a path that climbs out is refused with
// a warning and drawn as a half-transparent red box. Outside numbers are checked before they reach the
// physics layer. Broken levels give warnings under "Physics", never a crash. The loader's own messages
// about the file ("WARNING: Unsupported Tiled mirror x,y in tile ...", "LOADED: ...") are printed to the
// console as they are, not through the logger.
#include "platform/display/DisplayObject.hpp"
#include "platform/physics/World.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game::race {
struct RaceContext;
}

namespace plankmap {

/// What the loader and the map objects know of one map object.
struct MapObjectRecord : platform::ObjectRecord, platform::physics::BodyUserData {
    std::string type;             ///< the Tiled type ("coin", "ground", ...; "" when none)
    std::string name;             ///< the Tiled name
    std::uint32_t gid = 0;        ///< tile objects and tiles: the raw tile id with its flip flags
    int gemID = 0;                ///< gems: number from 1 in file order over the level
    bool isRed = false;           ///< gems: a red gem
    bool isGround = false;        ///< cars touching it stand on ground
    std::string sensorType;       ///< "dummySensor" rectangles: "jump", "left" or "right"
    std::string terrainType;      ///< terrain zones: "mud", "water" or "snow"
    double width = 0, height = 0; ///< the object's size in map pixels
    double _y = 0;                ///< gems: the resting y
    bool collected = false;       ///< gems: taken (counts once)
    bool touched = false;         ///< obstacles: a car touched it
    std::weak_ptr<platform::DisplayObject> object;
    std::weak_ptr<platform::physics::Body> body;

    /// True when the property is there and not false.
    bool flag(std::string_view property) const;
    /// A property as a number (numbers, and texts that are whole numbers); nothing otherwise.
    std::optional<double> number(std::string_view property) const;
    /// A property as text ("" when absent or no text).
    std::string text(std::string_view property) const;
    /// True when the property is there.
    bool has(std::string_view property) const;
    /// The properties (layer's, then the object's own) as copied onto the object.
    const nlohmann::json& fields() const;
    /// Replaces the properties.
    void setFields(const nlohmann::json& fields);

    MapObjectRecord();
    ~MapObjectRecord() override;

  private:
    std::shared_ptr<nlohmann::json> fields_;
};

/// The record of a map object's display object, or null.
MapObjectRecord* mapRecord(const platform::DisplayObject& object);
/// The record of a map object's body, or null (a car part, a body of someone else's).
MapObjectRecord* mapRecord(const platform::physics::Body& body);

/// Where the loader prints its console messages; standard error until replaced, again with null.
void setConsole(std::function<void(std::string_view)> console);

/// What the map objects read from a car part they touch.
struct CarPartInfo {
    std::string id;                 ///< "car<N>" on a chassis, "wheel" on a wheel
    bool isPlayer = false;          ///< a part of the player's car
    std::string appId;              ///< the pack id
    std::string* terrain = nullptr; ///< wheels: the terrain field terrain zones write
    /// A chassis ("car...") or a wheel.
    bool isCarPart() const { return id.rfind("car", 0) == 0 || id == "wheel"; }
};
/// How a body says it is a car part: the car installs the reader of its part record.
using CarPartReader = std::function<std::optional<CarPartInfo>(platform::physics::Body&)>;
/// Installs the car-part reader (none: nothing counts as a car part).
void setCarPartReader(CarPartReader reader);
/// The car part a body belongs to, or nothing.
std::optional<CarPartInfo> carPartOf(platform::physics::Body& body);

class Map;
/// A map-object module: gives one object of its type body and behaviour.
using ModuleNew = std::function<void(const std::shared_ptr<platform::DisplayObject>& object, Map& map)>;
/// Adds a module `extend` can call by name (the race's "finish"); the built-in ones are "coin",
/// "ground", "mockup", "obstacles" and "terrain".
void registerModule(const std::string& name, ModuleNew module);

/// The built map: its children are the layer groups in file order.
class Map : public platform::Group {
  public:
    double designedWidth = 0;  ///< map width in pixels (tiles times tile width)
    double designedHeight = 0; ///< map height in pixels
    std::string appId;         ///< the pack id
    int levelId = 0;           ///< the level number
    std::string theme = "grass";
    platform::physics::World* world = nullptr; ///< where the map's bodies live (null: no bodies)
    /// The race the map's objects belong to (null: a map on its own, whose objects list nothing).
    game::race::RaceContext* race = nullptr;

    /// The objects whose type is one of `types`, layers from the last to the first and each layer's
    /// children from the last to the first; an object matching two types is listed twice.
    std::vector<std::shared_ptr<platform::DisplayObject>>
    listTypes(const std::vector<std::string>& types) const;
    /// The first object of that name, layers from the last to the first, children from the last; null
    /// when there is none.
    std::shared_ptr<platform::DisplayObject> findObject(std::string_view objectName) const;
    /// The 1-based position from the back of the first child of the map with that name; nothing when
    /// there is none.
    std::optional<int> findLayerChildIndex(std::string_view layerName) const;
    /// Re-stacks every layer by its objects' lower edges (y + height / 2), lowest edge in front.
    void sort();
    /// For each module name in order, hands every object of that type (as `listTypes` orders them) to
    /// the module; an unknown module name is skipped with a warning.
    void extend(const std::vector<std::string>& names);
};

/// The vertical span of the ground tile objects (map pixels).
struct GroundSpan {
    double max = -999999999;
    double min = 999999999;
};

/// What `newMap` returns.
struct LevelMap {
    std::shared_ptr<Map> map; ///< never null: a broken level gives an empty map
    std::string world = "grassland";
    std::string theme = "grass";
    GroundSpan groundSpan;
    bool whiteBackground = false; ///< the level has `backgroundcolor`: the default background is white
    bool playable = false;        ///< it has a "Player" layer, a "Car Start" and a "finish" object
};

/// Builds the map of a decoded level. `dir` is the image folder prefix ("Resource"; "" uses paths as
/// they are), `appId` the pack id, `levelId` the level number (the red gems taken before, read from
/// `carLevelProgress`, are not placed again), `world` where bodies are made (null: none).
LevelMap newMap(const nlohmann::json& data, const std::string& dir, const std::string& appId, int levelId,
                platform::physics::World* world);
/// The default theme, used when a level names none or one that is not a theme folder's name.
inline constexpr const char* kDefaultTheme = "grass";
/// The race backdrop of a theme, "Resource/Images/Tiles/Themes/<theme>/parallax.png", confined below the
/// resources like every path a level names; the default theme's when that theme has none.
std::string backdropPath(const std::string& theme);

/// Reads and decodes a level file, then builds it; a missing or undecodable file gives an empty map
/// with a warning.
LevelMap loadMapFile(const std::filesystem::path& file, const std::string& dir, const std::string& appId,
                     int levelId, platform::physics::World* world);

/// Gives a map object a body at its position and rotation, with its record as user data; a dynamic
/// body moves its object. Null when the map has no world.
std::shared_ptr<platform::physics::Body> addBody(Map& map,
                                                 const std::shared_ptr<platform::DisplayObject>& object,
                                                 platform::physics::BodyType type,
                                                 std::vector<platform::physics::FixtureDef> fixtures);
/// The record a map-object module works on: the object's own, or a new one of `type` when it has none.
/// Null, with the error "ERROR: Expected display object", when there is no object.
std::shared_ptr<MapObjectRecord> recordFor(const std::shared_ptr<platform::DisplayObject>& instance,
                                           const std::string& type);
/// A box over the object's own bounds, in body coordinates.
platform::physics::Shape boundsShape(const platform::DisplayObject& object);
/// A fixture of the physics layer's default parameters over the object's own bounds.
platform::physics::FixtureDef boundsFixture(const platform::DisplayObject& object);

} // namespace plankmap
