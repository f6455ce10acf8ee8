/*
 * Builds dynamic boxes that react once to a car. The collision handler placed on the body checks
 * and sets the record's `touched` mark, then starts a transition that removes the body and the
 * object when it ends. The race holds weak references to the same bodies, which stopPhysics uses
 * to halt them.
 */
#include "Classes/obstacles.hpp"

#include "Classes/Race/RaceContext.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/core/Log.hpp"

#include <vector>

namespace game::obstacles {

std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map) {
    auto rec = plankmap::recordFor(instance, "obstacles");
    if (!rec) return nullptr;
    platform::physics::FixtureDef f = plankmap::boundsFixture(*instance);
    // Level 8 has heavier, bouncy obstacles: density 3 and bounce 0.8 instead of 1 and 0.
    f.density = map.levelId == 8 ? 3 : 1;
    f.friction = 0.03;
    f.bounce = map.levelId == 8 ? 0.8 : 0;
    auto body = plankmap::addBody(map, instance, platform::physics::BodyType::Dynamic, {f});
    rec->isGround = true;
    if (!body) return instance;
    if (map.race) map.race->obstacles.push_back(body);

    double delay = 3000;
    if (rec->has("delay")) {
        auto d = rec->number("delay");
        // Accepts 0 up to just under one hour in milliseconds; anything else keeps the 3000 set
        // above.
        if (d && *d >= 0 && *d < 3.6e6)
            delay = *d;
        else
            platform::logWarning("Physics",
                                 "obstacle " + rec->name + ": delay is not a usable number, 3000 ms");
    }
    bool keep = rec->flag("keep");
    // The body stores the handler, so it holds weak references and does not keep the object or its
    // record alive.
    std::weak_ptr<platform::DisplayObject> weak = instance;
    std::weak_ptr<plankmap::MapObjectRecord> weakRec = rec;
    body->onCollision = [weak, weakRec, delay, keep](const platform::physics::Collision& c) {
        auto record = weakRec.lock();
        if (c.phase != platform::physics::Phase::Began || !record || record->touched) return;
        if (!plankmap::carPartOf(c.other)) return;
        // Set before the `keep` test, so a kept obstacle also reacts only to its first car
        // contact.
        record->touched = true;
        auto object = weak.lock();
        if (keep || !object) return;
        platform::TransitionParams p;
        p.values = {{platform::Property::Alpha, 0}};
        p.time = delay;
        p.tag = "obstacles";
        p.onComplete = [weakRec](platform::DisplayObject& o) {
            // The body is looked up when the fade ends, as it may be gone by then, and goes before
            // its picture.
            if (auto r = weakRec.lock())
                if (auto b = r->body.lock()) b->removeSelf();
            o.removeSelf();
        };
        platform::transitions().to(object, std::move(p));
    };
    return instance;
}

void stopPhysics(race::RaceContext& race) {
    for (auto& weak : race.obstacles)
        if (auto body = weak.lock(); body && !body->removed()) body->setLinearVelocity(0, 0);
    race.obstacles.clear();
}

} // namespace game::obstacles
