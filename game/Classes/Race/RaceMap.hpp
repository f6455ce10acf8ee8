#pragma once
#include "platform/display/DisplayObject.hpp"
#include "platform/physics/World.hpp"

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game::race {

struct RaceContext;

/// The level map as the race uses it: the map group, its theme and ground span, its named objects and
/// layers, and the behaviour of its map objects by type.
class RaceMap {
  public:
    virtual ~RaceMap() = default;
    /// The map's display group (the race scales and moves it).
    virtual std::shared_ptr<platform::Group> group() const = 0;
    virtual std::string theme() const = 0;
    /// The smallest and the largest y of the level's ground objects.
    virtual double groundMinY() const = 0;
    virtual double groundMaxY() const = 0;
    /// The last object of that name in map order.
    virtual std::shared_ptr<platform::DisplayObject> findObject(const std::string& name) const = 0;
    /// The current index of a layer's group within the map group.
    virtual std::optional<std::size_t> findLayerChildIndex(const std::string& layer) const = 0;
    /// Gives every object of each type its body and behaviour, type by type in this order; the objects
    /// belong to `race`.
    virtual void extend(const std::vector<std::string>& types, RaceContext& race) = 0;
};

/// Builds a level map (of the level `levelId`) from its decoded file into `world`; an error text when
/// the level cannot be used.
struct MapLoad {
    std::unique_ptr<RaceMap> map;
    std::string error;
};
using MapLoader = std::function<MapLoad(const nlohmann::json& level, const std::string& imageDir,
                                        const std::string& appId, platform::physics::World& world)>;
/// The level-map loader installs itself here.
void setMapLoader(MapLoader loader);
const MapLoader& mapLoader();

} // namespace game::race
