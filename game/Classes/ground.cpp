/*
 * Gives ground objects a static body and marks them as ground for the cars. An object that names a
 * known shape gets that shape's fixtures, mirrored and stretched to its size on the map; every
 * other object, and a shape without fixtures, falls back to a box over its bounds. The shape step
 * depends on the design sizes, which are the base for the stretch.
 */
#include "Classes/ground.hpp"

#include "Classes/Globals.hpp"
#include "Configs/Physics/customShapes.hpp"
#include "platform/core/Log.hpp"

#include <cmath>
#include <cstdio>

namespace game::ground {

namespace {
// Numbers as the game's texts print them: whole numbers bare, fractions to 14 significant digits.
std::string numText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.14g", v);
    return buf;
}
} // namespace

std::optional<std::pair<double, double>> designSize(const std::string& peName) {
    if (peName == "ramp") return std::pair{208.0, 96.0};
    if (peName == "hill") return std::pair{176.0, 80.0};
    return std::nullopt;
}

std::vector<customShapes::ShapeFixture> shapedFixtures(const std::string& peName, std::uint32_t gid,
                                                       double width, double height) {
    auto design = designSize(peName);
    if (!design) return {};
    auto fixtures = customShapes::physicsData(1).get(peName);
    // The top two bits of the tile id are the flip flags: 0x80000005 mirrors x only, 0x40000005
    // mirrors y only.
    bool flipX = (gid & 0x80000000u) != 0, flipY = (gid & 0x40000000u) != 0;
    // A size of zero or less means no stretch on that axis. A ramp placed at 416 by 48 gets sx = 2
    // and sy = 0.5.
    double sx = width > 0 && width != design->first ? width / design->first : 1;
    double sy = height > 0 && height != design->second ? height / design->second : 1;
    if (sx != 1 || sy != 1)
        LOGGER.dump("Physics", "stretching " + peName + ", id: " + std::to_string(gid) +
                                   ", stretch: " + numText(width) + "/" + numText(design->first) + "," +
                                   numText(height) + "/" + numText(design->second));
    for (auto& f : fixtures) {
        // Coordinates lie in x, y pairs, so the step is 2, and the i + 1 test keeps an odd last
        // value from being read as a pair.
        for (std::size_t i = 0; i + 1 < f.shape.size(); i += 2) {
            if (flipX) f.shape[i] = -f.shape[i];
            if (flipY) f.shape[i + 1] = -f.shape[i + 1];
            f.shape[i] *= sx;
            f.shape[i + 1] *= sy;
        }
        // A fixture without points is sized by its radius, which can't stretch per axis; the
        // geometric mean keeps the area in proportion, so 4 by 1 doubles the radius.
        if (f.shape.empty()) f.radius *= std::sqrt(sx * sy);
    }
    return fixtures;
}

std::shared_ptr<platform::DisplayObject> create(const std::shared_ptr<platform::DisplayObject>& instance,
                                                plankmap::Map& map) {
    auto rec = plankmap::recordFor(instance, "ground");
    if (!rec) return nullptr;
    std::vector<platform::physics::FixtureDef> fixtures;
    std::string peName = rec->text("peName");
    if (!peName.empty()) {
        if (!designSize(peName)) {
            platform::logWarning("Physics", "ground " + rec->name + ": no shape for peName " + peName +
                                                ", a box instead");
        } else {
            // The size from the map record comes first; the picture's own size only fills in where
            // the record has none.
            double w = rec->width > 0 ? rec->width : instance->width();
            double h = rec->height > 0 ? rec->height : instance->height();
            for (auto& f : shapedFixtures(peName, rec->gid, w, h))
                fixtures.push_back(f.toFixtureDef());
            if (fixtures.empty())
                platform::logWarning("Physics", "ground " + rec->name + ": shape " + peName +
                                                    " is empty, a box instead");
        }
    }
    if (fixtures.empty()) {
        platform::physics::FixtureDef box = plankmap::boundsFixture(*instance);
        // This friction applies to the fallback box only; shaped fixtures bring their own values.
        box.friction = 10;
        fixtures.push_back(box);
    }
    plankmap::addBody(map, instance, platform::physics::BodyType::Static, std::move(fixtures));
    // Set even when the map has no world and so no body was made.
    rec->isGround = true;
    return instance;
}

} // namespace game::ground
