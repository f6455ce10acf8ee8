/*
 * Turns a map object into a finish line: a hidden object with a static sensor body whose first
 * contacts with car parts are passed to the race. One entry point makes the body and hands over to
 * the other, which also accepts a ready body, so naming, contact handling and listing happen in
 * one place.
 */
#include "Classes/finish.hpp"

#include "Classes/Globals.hpp"
#include "Classes/car.hpp"

namespace game::finish {

namespace ph = platform::physics;

void FinishObject::setFinishCallback(std::function<void()> callback) {
    callback_ = std::move(callback);
}

std::shared_ptr<FinishObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                     race::RaceContext& race, std::optional<ph::Shape> shape) {
    if (!instance) {
        LOGGER.error("Game", "ERROR: Expected display object");
        return nullptr;
    }
    ph::BodyDef def;
    def.type = ph::BodyType::Static;
    def.x = instance->x;
    def.y = instance->y;
    def.rotation = instance->rotation;
    ph::FixtureDef f;
    // Each side is at least 1, so an object without width or height still gives a valid box.
    f.shape =
        shape ? *shape : ph::Shape::box(std::max(instance->width(), 1.0), std::max(instance->height(), 1.0));
    f.isSensor = true;
    def.fixtures.push_back(f);
    // Without a world the object stays visible and unlisted, since attach is not reached.
    if (!race.world) return nullptr;
    return attach(instance, race.world->createBody(def), race);
}

std::shared_ptr<FinishObject> attach(const std::shared_ptr<platform::DisplayObject>& instance,
                                     const std::shared_ptr<ph::Body>& body, race::RaceContext& race) {
    if (!instance || !body) {
        LOGGER.error("Game", "ERROR: Expected display object");
        return nullptr;
    }
    auto line = std::make_shared<FinishObject>();
    instance->name = "finish";
    instance->isVisible = false;
    line->body = body;
    line->object = instance;
    // The line owns the body and the body owns the handler, so a strong pointer here would form a
    // cycle.
    std::weak_ptr<FinishObject> weak = line;
    // The race owns the world and so outlives the body and this handler.
    line->body->onCollision = [weak, &race](const ph::Collision& c) {
        auto self = weak.lock();
        if (!self || c.phase != ph::Phase::Began) return;
        auto* part = c.other.userData<CarPartRecord>();
        if (!part || !part->owner) return;
        // The prefix must stand at the start: "car2" passes, "mycar" does not.
        if (part->id.rfind("car", 0) != 0 && part->id != "wheel") return;
        // A chassis and its wheels each begin their own contact, so the receiver can be called
        // several times for one car.
        if (race.onFinishContact) race.onFinishContact(*part->owner, *self);
    };
    race.finishLines.push_back(line);
    return line;
}

} // namespace game::finish
