/*
 * Makes a map object an invisible sensor that writes a surface name into the wheels touching it.
 * The name is settled once, at creation, and the collision handler carries its own copy.
 */
#include "Classes/terrain.hpp"

namespace game::terrain {

std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map) {
    auto rec = plankmap::recordFor(instance, "terrain");
    if (!rec) return nullptr;
    platform::physics::FixtureDef f = plankmap::boundsFixture(*instance);
    f.isSensor = true;
    auto body = plankmap::addBody(map, instance, platform::physics::BodyType::Static, {f});
    instance->isVisible = false;
    if (!body) return instance;
    // A type already in the record wins; the `terrainType` property is read only when that is
    // empty.
    std::string terrainType = rec->terrainType.empty() ? rec->text("terrainType") : rec->terrainType;
    body->onCollision = [terrainType](const platform::physics::Collision& c) {
        auto part = plankmap::carPartOf(c.other);
        // Other car parts are ignored, as are wheels without a place to store their terrain.
        if (!part || part->id != "wheel" || !part->terrain) return;
        *part->terrain = c.phase == platform::physics::Phase::Began ? terrainType : "default";
    };
    return instance;
}

} // namespace game::terrain
