/*
 * Reads cars and drivers from JSON into one shared catalogue and answers lookups by index. A load
 * empties the catalogue, parses the file, passes each array element through a Reader that accepts
 * or rejects it whole, appends the accepted ones and then rebuilds the name maps. Appending alone
 * leaves those maps as they were, so createReverseIndices has to follow it before new entries can
 * be found by name.
 */
#include "Configs/CarConfig.hpp"

#include "Classes/Globals.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace game {

CarCatalogue CarConfig;

namespace {

constexpr const char* kTag = "Cars";

// Scales `value` from min..max to 0..count and rounds. With 1000..3000 and 3 bars, a speed of 2000
// gives 1000 / 666.67 = 1.5, so 2 bars. A descending range works too, since both differences are
// negative: a jump of -300 in -200..-400 is again 1.5. The result is not clamped, so 4000 gives 5.
int bars(double value, double min, double max, int count) {
    // Halves go up; the small allowance keeps 1.5 from landing just below itself in binary.
    return static_cast<int>(std::floor((value - min) / ((max - min) / count) + 0.5 + 1e-9));
}

// Cuts a fixed four characters, which fits a dot and a three-letter extension: "abc.png" becomes
// "abc". A shorter name gives an empty string.
std::string withoutExtension(const std::string& img) {
    return img.size() >= 4 ? img.substr(0, img.size() - 4) : "";
}

// Readers for catalogue entries: a missing number reads as 0, a field of the wrong type rejects the entry.
struct Reader {
    // A reference, so the JSON value has to outlive the reader.
    const nlohmann::json& j;
    std::string what;
    EntryOrigin origin;
    // Once false it stays false; the entry readers test it after the last field.
    bool ok = true;

    // Follows the keys down through nested objects. A missing key and a parent that is not an
    // object both give null, so the callers treat the two alike.
    const nlohmann::json* at(std::initializer_list<const char*> keys) {
        const nlohmann::json* cur = &j;
        for (const char* k : keys) {
            if (!cur->is_object()) return nullptr;
            auto it = cur->find(k);
            if (it == cur->end()) return nullptr;
            cur = &*it;
        }
        return cur;
    }
    double number(std::initializer_list<const char*> keys) {
        const nlohmann::json* v = at(keys);
        if (!v) return 0;
        // The comma runs fail() and then returns 0, so reading goes on while the entry is already
        // refused. The warning names the outermost key, such as "imageConfig" for a bad body
        // width.
        if (!v->is_number() || !std::isfinite(v->get<double>())) return fail(*keys.begin()), 0;
        return v->get<double>();
    }
    // A file that is absent fails the entry only when `required`; one that is present must be a
    // string with a safe name either way, because these names are later joined into paths.
    std::string file(std::initializer_list<const char*> keys, bool required) {
        const nlohmann::json* v = at(keys);
        if (!v) {
            if (required) fail(*keys.begin());
            return "";
        }
        if (!v->is_string() || !isSafeName(v->get<std::string>())) return fail(*keys.begin()), "";
        return v->get<std::string>();
    }
    void fail(const char* key) {
        // Only the first bad field is logged, which keeps a badly broken entry to one warning.
        if (ok) {
            if (origin == EntryOrigin::Pack)
                LOGGER.warning("DLC", "Pack " + what + " ignored, bad field:", key);
            else
                LOGGER.warning(kTag, "Built-in " + what + " ignored, bad field:", key);
        }
        ok = false;
    }
};

} // namespace

// The pointer leads into the vector, so it must not be kept across an append or a reload. Index 0
// and negative indices give null.
const CarEntry* CarCatalogue::car(int index) const {
    return index >= 1 && index <= static_cast<int>(cars.size()) ? &cars[index - 1] : nullptr;
}

const DriverEntry* CarCatalogue::driver(int index) const {
    return index >= 1 && index <= static_cast<int>(drivers.size()) ? &drivers[index - 1] : nullptr;
}

// Uses the catalogue's current ranges and `displayBars`; changing those later does not update cars
// already added.
void CarCatalogue::computeBars(CarEntry& c) const {
    c.displaySpeed = bars(c.carSpeed, minSpeed, maxSpeed, displayBars);
    c.displayAcceleration = bars(c.wheelTorque, minAcceleration, maxAcceleration, displayBars);
    c.displayJump = bars(c.jumpImpulse, minJumpImpulse, maxJumpImpulse, displayBars);
}

void CarCatalogue::addCar(CarEntry c, const std::string& source) {
    c.source = source;
    computeBars(c);
    cars.push_back(std::move(c));
}

void CarCatalogue::addDriver(DriverEntry d, const std::string& source) {
    d.source = source;
    drivers.push_back(std::move(d));
}

void CarCatalogue::createReverseIndices() {
    carIndices.clear();
    driverIndices.clear();
    for (size_t i = 0; i < cars.size(); ++i)
        carIndices[carAssetName(cars[i])] = static_cast<int>(i + 1);
    for (size_t i = 0; i < drivers.size(); ++i)
        driverIndices[driverAssetName(drivers[i])] = static_cast<int>(i + 1);
}

void CarCatalogue::addEntries(const nlohmann::json& settings, const std::optional<std::string>& source) {
    // The presence of a pack id selects the wording and the tag of the warnings.
    const EntryOrigin origin = source ? EntryOrigin::Pack : EntryOrigin::BuiltIn;
    // Drivers first: at start-up the order of appending decides the indices the saved state holds.
    if (auto d = settings.find("drivers"); d != settings.end() && d->is_array())
        for (const auto& entry : *d)
            if (auto driver = driverEntryFromJson(entry, origin)) {
                driver->source = source;
                drivers.push_back(std::move(*driver));
            }
    if (auto c = settings.find("cars"); c != settings.end() && c->is_array())
        for (const auto& entry : *c)
            if (auto car = carEntryFromJson(entry, origin)) {
                car->source = source;
                // Has to come before the move below, which empties `car`.
                computeBars(*car);
                cars.push_back(std::move(*car));
            }
}

void loadCarConfig() {
    loadCarConfigFrom(platform::fs::resourceDir() / kCarConfigPath);
}

void loadCarConfigFrom(const platform::fs::Path& file) {
    // Emptied before reading, so a failed load leaves no entries from an earlier one, and pack
    // entries have to be added again after any load.
    CarConfig = {};
    auto read = platform::fs::readFileChecked(file);
    if (!read.content) {
        LOGGER.error(kTag, "Car catalogue cannot be read:", file.string(), read.reason);
        return;
    }
    // With the last argument false a syntax error yields a discarded value instead of an
    // exception, which the next test catches.
    auto j = nlohmann::json::parse(*read.content, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        LOGGER.error(kTag, "Car catalogue is not a JSON object:", file.string());
        return;
    }
    CarConfig.addEntries(j, std::nullopt);
    CarConfig.createReverseIndices();
}

std::string carAssetName(const CarEntry& c) {
    return withoutExtension(c.imageConfig.body.img);
}
std::string driverAssetName(const DriverEntry& d) {
    return withoutExtension(d.img);
}

// Reads every field even after a failure and decides at the end. The name and the body, mask and
// wheel images are required; numbers and sounds may be absent.
std::optional<CarEntry> carEntryFromJson(const nlohmann::json& j, EntryOrigin origin) {
    Reader r{j, "car", origin};
    CarEntry c;
    if (auto n = r.at({"name"}); n && n->is_string())
        c.name = n->get<std::string>();
    else
        r.fail("name");
    c.imageConfig.body = {r.file({"imageConfig", "body", "img"}, true),
                          r.number({"imageConfig", "body", "width"}),
                          r.number({"imageConfig", "body", "height"})};
    c.imageConfig.mask = {r.file({"imageConfig", "mask", "img"}, true),
                          r.number({"imageConfig", "mask", "width"}),
                          r.number({"imageConfig", "mask", "height"})};
    c.imageConfig.wheel.img = r.file({"imageConfig", "wheel", "img"}, true);
    c.driverDensity = r.number({"driverDensity"});
    c.driverOffsetX = r.number({"driverOffsetX"});
    c.driverOffsetY = r.number({"driverOffsetY"});
    c.maskOffsetX = r.number({"maskOffsetX"});
    c.maskOffsetY = r.number({"maskOffsetY"});
    c.driverRotationMin = r.number({"driverRotationMin"});
    c.driverRotationMax = r.number({"driverRotationMax"});
    c.damperLength = r.number({"damperLength"});
    c.wheelRadius = r.number({"wheelRadius"});
    c.wheelDistance = r.number({"wheelDistance"});
    c.frontTyreGrip = r.number({"frontTyreGrip"});
    c.rearTyreGrip = r.number({"rearTyreGrip"});
    c.wheelDensity = r.number({"wheelDensity"});
    c.jumpImpulse = r.number({"jumpImpulse"});
    c.jumpImpulseOffset = r.number({"jumpImpulseOffset"});
    c.carSpeed = r.number({"carSpeed"});
    c.wheelTorque = r.number({"wheelTorque"});
    c.wheelTorqueAtStandStill = r.number({"wheelTorqueAtStandStill"});
    c.particleVelocity = {r.number({"particleVelocity", "min"}), r.number({"particleVelocity", "max"})};
    c.particleScale = {r.number({"particleScale", "min"}), r.number({"particleScale", "max"})};
    c.engineSound = r.file({"engineSound"}, false);
    c.jumpSound = r.file({"jumpSound"}, false);
    c.carSound = r.file({"carSound"}, false);
    // Clamped while still a double, since converting one that does not fit an int is undefined. A
    // price of -5 becomes 0, and 2.9 is cut to 2.
    c.price = static_cast<int>(std::max(0.0, std::min(1e9, r.number({"price"}))));
    if (!r.ok) return std::nullopt;
    return c;
}

// Works as the car reader does; both the race image and the selection image are required.
std::optional<DriverEntry> driverEntryFromJson(const nlohmann::json& j, EntryOrigin origin) {
    Reader r{j, "driver", origin};
    DriverEntry d;
    d.img = r.file({"img"}, true);
    d.width = r.number({"width"});
    d.height = r.number({"height"});
    d.selectScene.img = r.file({"selectScene", "img"}, true);
    d.selectScene.price = static_cast<int>(std::max(0.0, std::min(1e9, r.number({"selectScene", "price"}))));
    d.selectScene.width = r.number({"selectScene", "width"});
    d.selectScene.height = r.number({"selectScene", "height"});
    d.selectScene.xOffset = r.number({"selectScene", "xOffset"});
    d.selectScene.yOffset = r.number({"selectScene", "yOffset"});
    if (!r.ok) return std::nullopt;
    return d;
}

} // namespace game
