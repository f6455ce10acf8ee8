/*
 * Turns shape-editor JSON into checked, scaled fixture lists and then into physics fixture
 * definitions. The packaged file and a pack's file pass through the same reader, which drops a bad
 * fixture with a warning, so one broken fixture doesn't cost the rest of its shape. Only the
 * packaged file's parsed JSON is cached, unscaled; each call builds a new set from it at the scale
 * asked for. A pack's file is read again on each call.
 */
#include "Configs/Physics/customShapes.hpp"

#include "platform/core/Log.hpp"
#include "platform/fs/Files.hpp"
#include "platform/physics/Geometry.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

using nlohmann::json;
namespace phys = platform::physics;

namespace game::customShapes {

namespace {

// Far beyond any car's outline (the packaged ones have at most ten fixtures of eight corners): a pack
// with more would make every race step crawl.
constexpr std::size_t kMaxShapeFixtures = 256;
// Counted in corners, so a shape list may hold up to 512 numbers.
constexpr std::size_t kMaxShapeCorners = 256;

void warn(const std::string& m) {
    platform::logWarning("Physics", m);
}

// The type test comes first because converting a string or null to double throws.
bool finite(const json& v) {
    return v.is_number() && std::isfinite(v.get<double>());
}

// A number field, the fallback when absent; nothing when present but unusable.
std::optional<double> numberField(const json& f, const char* key, double fallback, double lo, double hi) {
    // Null counts as absent. The limits are inclusive: with 0 to 65535, 65535 passes and 65536
    // gives nothing, on which `readFixture` drops the whole fixture.
    auto it = f.find(key);
    if (it == f.end() || it->is_null()) return fallback;
    if (!finite(*it)) return std::nullopt;
    double d = it->get<double>();
    if (d < lo || d > hi) return std::nullopt;
    return d;
}

// Sets `problem` whenever it returns nothing; the first failed check ends the reading.
std::optional<ShapeFixture> readFixture(const json& f, double scale, std::string& problem) {
    if (!f.is_object()) {
        problem = "not an object";
        return std::nullopt;
    }
    ShapeFixture out;
    if (auto it = f.find("pe_fixture_id"); it != f.end() && it->is_string()) out.pe_fixture_id = *it;
    auto density = numberField(f, "density", out.density, 0, 1e6);
    auto friction = numberField(f, "friction", out.friction, 0, 1e6);
    auto bounce = numberField(f, "bounce", out.bounce, 0, 1e3);
    if (!density || !friction || !bounce) {
        problem = "density, friction or bounce is not a usable number";
        return std::nullopt;
    }
    out.density = *density;
    out.friction = *friction;
    out.bounce = *bounce;
    // A value that is neither boolean nor null counts as true, so a number or a string makes a
    // sensor.
    if (auto it = f.find("isSensor"); it != f.end())
        out.isSensor = it->is_boolean() ? it->get<bool>() : !it->is_null();
    // The ranges are checked before the casts, because converting a double outside the target
    // type's range is undefined. A fraction is cut, so 2.5 becomes 2. A filter that isn't an
    // object is passed over and the defaults stay.
    if (auto it = f.find("filter"); it != f.end() && it->is_object()) {
        auto cat = numberField(*it, "categoryBits", 1, 0, 65535);
        auto mask = numberField(*it, "maskBits", 65535, 0, 65535);
        auto group = numberField(*it, "groupIndex", 0, -32768, 32767);
        if (!cat || !mask || !group) {
            problem = "filter out of range";
            return std::nullopt;
        }
        out.filter.categoryBits = static_cast<std::uint16_t>(*cat);
        out.filter.maskBits = static_cast<std::uint16_t>(*mask);
        out.filter.groupIndex = static_cast<std::int16_t>(*group);
    }
    // A present "shape" decides alone: if it is bad the fixture is dropped, even when a radius is
    // given as well.
    if (auto it = f.find("shape"); it != f.end()) {
        if (!it->is_array() || it->size() < 6 || it->size() % 2 != 0) {
            problem = "shape is not a list of at least three x, y pairs";
            return std::nullopt;
        }
        if (it->size() > 2 * kMaxShapeCorners) {
            problem = "shape has more than " + std::to_string(kMaxShapeCorners) + " corners";
            return std::nullopt;
        }
        for (const json& v : *it) {
            if (!finite(v) || std::abs(v.get<double>() * scale) > phys::kMaxCoordinate) {
                problem = "shape holds a coordinate that is not a usable number";
                return std::nullopt;
            }
            out.shape.push_back(v.get<double>() * scale);
        }
        return out;
    }
    // An absent radius falls back to 0 and fails the next test, so a fixture with neither outline
    // nor radius is refused there.
    auto radius = numberField(f, "radius", 0, 0, phys::kMaxCoordinate);
    if (!radius || *radius * scale <= 0) {
        problem = "neither a shape nor a usable radius";
        return std::nullopt;
    }
    out.radius = *radius * scale;
    return out;
}

// An empty optional means the file has yet to be read; a failed read leaves an empty object
// instead.
std::optional<json>& packagedJson() {
    static std::optional<json> cached;
    return cached;
}

} // namespace

phys::FixtureDef ShapeFixture::toFixtureDef() const {
    phys::FixtureDef d;
    if (shape.empty()) {
        d.shape = phys::Shape::circle(radius);
    } else {
        phys::Polygon points;
        // Pairs the flat list into points: 0, 0, 10, 0, 10, 5 gives three corners. The `i + 1`
        // bound keeps a lone last number from being read as half a pair.
        for (std::size_t i = 0; i + 1 < shape.size(); i += 2)
            points.push_back({shape[i], shape[i + 1]});
        d.shape = phys::Shape::polygon(std::move(points));
    }
    d.density = density;
    d.friction = friction;
    d.bounce = bounce;
    d.isSensor = isSensor;
    d.filter = filter;
    return d;
}

std::vector<ShapeFixture> ShapeSet::get(const std::string& name) const {
    auto it = data.find(name);
    if (it == data.end()) {
        warn("no physics shape named " + name);
        return {};
    }
    return it->second;
}

std::vector<phys::FixtureDef> ShapeSet::fixtureDefs(const std::string& name) const {
    std::vector<phys::FixtureDef> out;
    for (const ShapeFixture& f : get(name))
        out.push_back(f.toFixtureDef());
    return out;
}

// Positions count the kept fixtures, the same list that `fixtureDefs` walks, so both agree even
// when a fixture was left out on reading. Unlike `get`, an unknown name gives no warning.
std::string ShapeSet::getFixtureId(const std::string& name, int i) const {
    auto it = data.find(name);
    if (it == data.end() || i < 1 || i > static_cast<int>(it->second.size())) return "";
    return it->second[static_cast<std::size_t>(i - 1)].pe_fixture_id;
}

ShapeSet shapesFromJson(const json& j, double scale, const std::string& source) {
    ShapeSet set;
    if (!j.is_object()) {
        warn("physics shapes in " + source + " are not a name -> fixture list object");
        return set;
    }
    // A zero or negative scale would collapse or mirror the outlines, so it is replaced by 1, as
    // is a non-finite one.
    if (!std::isfinite(scale) || scale <= 0) scale = 1;
    for (auto& [name, list] : j.items()) {
        if (!list.is_array()) {
            warn("physics shape " + name + " in " + source + " is not a fixture list");
            continue;
        }
        if (list.size() > kMaxShapeFixtures) {
            warn("physics shape " + name + " in " + source + " left out: more than " +
                 std::to_string(kMaxShapeFixtures) + " fixtures");
            continue;
        }
        std::vector<ShapeFixture> fixtures;
        // Warnings number the fixtures by their place in the file. When fixture 2 of 3 is dropped,
        // the file's third becomes position 2 in the set.
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string problem;
            if (auto f = readFixture(list[i], scale, problem))
                fixtures.push_back(std::move(*f));
            else
                warn("physics shape " + name + " fixture " + std::to_string(i + 1) + " in " + source +
                     " left out: " + problem);
        }
        // Stored even when no fixture was kept: `has` is then true, and `get` returns an empty
        // list without a warning.
        set.data[name] = std::move(fixtures);
    }
    return set;
}

ShapeSet physicsData(double scale) {
    auto& cached = packagedJson();
    const std::string source = "Resource/Physics/customShapes.json";
    // A failed read is cached as well, so the error is logged once and later calls don't try the
    // disk again until `resetShapeCache`.
    if (!cached) {
        auto text = platform::fs::readFile(platform::fs::resourceDir() / source);
        json parsed = text ? json::parse(*text, nullptr, false) : json();
        if (!text || parsed.is_discarded()) {
            platform::logError("Physics",
                               "physics shapes " + source + (text ? " are not JSON" : " are missing"));
            parsed = json::object();
        }
        cached = std::move(parsed);
    }
    return shapesFromJson(*cached, scale, source);
}

std::optional<ShapeSet> readPackShapes(const std::string& packId) {
    auto path = platform::fs::pathFor("Resource/" + packId + "/Cars/customShapes.json",
                                      platform::fs::BaseDir::Documents);
    if (!path) return std::nullopt;
    auto text = platform::fs::readFile(*path);
    if (!text) {
        warn("pack shapes missing: " + path->string());
        return std::nullopt;
    }
    json parsed = json::parse(*text, nullptr, false);
    // Other JSON is refused here because `shapesFromJson` would turn it into an empty set, which
    // the caller couldn't tell from a pack with no shapes.
    if (parsed.is_discarded() || !parsed.is_object()) {
        warn("pack shapes are not a shape set: " + path->string());
        return std::nullopt;
    }
    return shapesFromJson(parsed, 0.5, path->string());
}

void resetShapeCache() {
    packagedJson().reset();
}

} // namespace game::customShapes
