#pragma once
// Body shapes drawn in the physics-shape editor: one fixture list per car body and one each for the
// shaped ground pieces "ramp" and "hill".
//
//   auto set = customShapes::physicsData(0.5);              // a fresh, scaled copy of the packaged set
//   std::vector<FixtureDef> body = set.fixtureDefs("firetruck");
//   std::string roof = set.getFixtureId("firetruck", 8);    // "roof" (positions count from 1)
//   auto pack = customShapes::readPackShapes("se.quorvel.trundlewop3"); // documents dir, at 0.5
//
// Everything is checked on the way in: a fixture with a broken vertex list, radius or filter is left
// out with a warning under "Physics", so what reaches Box2D is always usable.
#include "platform/physics/Body.hpp"

#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game::customShapes {

/// One fixture as the shape editor writes it, coordinates in pixels around the body's centre, y down.
struct ShapeFixture {
    std::string pe_fixture_id; ///< "" plain; "roof", "rear", "front" flip sensors
    double density = 1;
    double friction = 0.3;
    double bounce = 0.2;
    bool isSensor = false;
    platform::physics::Filter filter;
    std::vector<double> shape; ///< x, y, x, y ...; empty for a circle
    double radius = 0;         ///< a circle's radius when there is no shape

    /// The fixture as the physics layer takes it.
    platform::physics::FixtureDef toFixtureDef() const;
};

/// A shape set: name -> fixture list, in the order the file gives them.
struct ShapeSet {
    std::map<std::string, std::vector<ShapeFixture>> data;

    /// The fixtures of a name in list order; empty (with a warning) when the set has no such name.
    std::vector<ShapeFixture> get(const std::string& name) const;
    /// The same as physics fixtures, ready to make one body.
    std::vector<platform::physics::FixtureDef> fixtureDefs(const std::string& name) const;
    /// The `pe_fixture_id` of fixture i (from 1); "" when there is none.
    std::string getFixtureId(const std::string& name, int i) const;
    /// True when the set holds the name.
    bool has(const std::string& name) const { return data.count(name) != 0; }
};

/// Reads a shape set (name -> fixture list) with every coordinate and radius multiplied by `scale`;
/// unusable names and fixtures are skipped with a warning naming `source`.
ShapeSet shapesFromJson(const nlohmann::json& j, double scale, const std::string& source);

/// A fresh copy of the packaged shapes ("Resource/Physics/customShapes.json") scaled by `scale`; the
/// file is read once. Empty (with an error) when the file is missing or broken.
ShapeSet physicsData(double scale = 1);

/// A pack's own car shapes, "Resource/<pack id>/Cars/customShapes.json" in the documents directory, at
/// scale 0.5; nothing (with a warning) when the file is missing or not a shape set.
std::optional<ShapeSet> readPackShapes(const std::string& packId);

/// Forgets the packaged set read so far, so that the next call reads the file again (tests).
void resetShapeCache();

} // namespace game::customShapes
