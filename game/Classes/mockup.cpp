/*
 * Turns a map object into a solid static block. The fixture starts as a box over the object's
 * bounds, and the shape flags then keep it, swap it for a circle or drop the body altogether. The
 * object counts as ground in each case.
 */
#include "Classes/mockup.hpp"

#include "platform/core/Log.hpp"

namespace game::mockup {

std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map) {
    auto rec = plankmap::recordFor(instance, "mockup");
    if (!rec) return nullptr;
    platform::physics::FixtureDef f = plankmap::boundsFixture(*instance);
    f.friction = 10;
    bool body = true;
    // `rect` beats `elipse`, and `elipse` beats `polygon`: a piece flagged with the last two takes
    // the circle branch.
    if (rec->flag("rect") || (!rec->flag("elipse") && rec->flag("polygon"))) {
        // the box over its bounds
    } else if (rec->flag("elipse")) {
        auto radius = rec->number("radius");
        if (radius && *radius > 0 && *radius < platform::physics::kMaxCoordinate)
            f.shape = platform::physics::Shape::circle(*radius);
        else
            platform::logWarning("Physics",
                                 "mockup " + rec->name + ": elipse without a usable radius, a box instead");
    } else {
        // Without a shape flag nothing is added to the physics world, yet the piece is still
        // marked as ground and returned.
        body = false;
    }
    if (body) plankmap::addBody(map, instance, platform::physics::BodyType::Static, {f});
    rec->isGround = true;
    return instance;
}

} // namespace game::mockup
