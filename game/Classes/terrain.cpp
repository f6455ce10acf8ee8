#include "Classes/terrain.hpp"

#include "platform/core/Log.hpp"

namespace game::terrain {

std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map) {
    if (!instance) {
        platform::logError("Game", "ERROR: Expected display object");
        return nullptr;
    }
    auto rec = std::dynamic_pointer_cast<plankmap::MapObjectRecord>(instance->record);
    if (!rec) {
        rec = std::make_shared<plankmap::MapObjectRecord>();
        rec->type = "terrain";
        rec->object = instance;
        instance->record = rec;
    }
    platform::physics::FixtureDef f = plankmap::boundsFixture(*instance);
    f.isSensor = true;
    auto body = plankmap::addBody(map, instance, platform::physics::BodyType::Static, {f});
    instance->isVisible = false;
    if (!body) return instance;
    std::string terrainType = rec->terrainType.empty() ? rec->text("terrainType") : rec->terrainType;
    body->onCollision = [terrainType](const platform::physics::Collision& c) {
        auto part = plankmap::carPartOf(c.other);
        if (!part || part->id != "wheel" || !part->terrain) return;
        *part->terrain = c.phase == platform::physics::Phase::Began ? terrainType : "default";
    };
    return instance;
}

} // namespace game::terrain
