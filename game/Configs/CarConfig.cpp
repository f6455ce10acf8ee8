#include "Configs/CarConfig.hpp"

#include "Classes/Globals.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace game {

CarCatalogue CarConfig;

namespace {

struct BuiltInCar {
    const char* name;
    ImageSize body, mask;
    const char* wheel;
    double driverOffsetX, driverOffsetY, maskOffsetX, maskOffsetY, rotationMin, rotationMax;
    double damperLength, wheelRadius, wheelDistance, grip, jumpImpulse, jumpImpulseOffset;
    double carSpeed, wheelTorque, particleScaleMax;
    const char *engineSound, *jumpSound, *carSound;
    int price;
};

const BuiltInCar kCars[] = {
    {"icecreamtruck",
     {"icecream.png", 163, 106},
     {"icecreamMask.png", 163, 39.5},
     "wheel.png",
     32,
     15,
     0,
     32,
     -2,
     3,
     50,
     25,
     50,
     3,
     -300,
     12,
     1500,
     300,
     3,
     "engine_voice_high.wav",
     "jump_voice_high.wav",
     "select_icecream.mp3",
     0},
    {"ambulance",
     {"ambulance.png", 155, 109},
     {"ambulanceMask.png", 155, 46},
     "wheel.png",
     20,
     9,
     0,
     30,
     -2,
     3,
     50,
     25,
     50,
     3,
     -300,
     12,
     1600,
     350,
     3,
     "engine_voice.wav",
     "jump_voice_high.wav",
     "select_ambulance.mp3",
     0},
    {"firetruck",
     {"firetruck.png", 173, 103.5},
     {"firetruckMask.png", 173, 43},
     "wheel.png",
     50,
     9,
     0,
     28,
     -2,
     3,
     50,
     30,
     60,
     5,
     -300,
     6,
     2000,
     600,
     3,
     "engine_voice_low.wav",
     "jump_voice_low.wav",
     "select_firetruck.mp3",
     50},
    {"policecar",
     {"police.png", 165, 96},
     {"policeMask.png", 165, 34.5},
     "wheel.png",
     12,
     14,
     0,
     29,
     -4,
     5,
     50,
     25,
     50,
     3,
     -300,
     5,
     2800,
     500,
     3,
     "engine_voice.wav",
     "jump_voice_high.wav",
     "select_police.mp3",
     150},
    {"ufo",
     {"ufo.png", 159.5, 95},
     {"ufoMask.png", 159.5, 60.5},
     "hiddenwheel.png",
     4,
     12,
     0,
     16,
     -2,
     3,
     50,
     25,
     50,
     3,
     -300,
     5,
     2900,
     500,
     3,
     "engine_ufo.wav",
     "jump_ufo.wav",
     "select_ufo.mp3",
     500},
    {"sled",
     {"sled.png", 155, 118},
     {"sledMask.png", 155, 118},
     "hiddenwheel.png",
     8,
     12,
     0,
     0,
     -2,
     3,
     33,
     25,
     55,
     3,
     -400,
     7,
     2700,
     500,
     5,
     "engine_sled.wav",
     "jump_voice_low.wav",
     "select_sled.mp3",
     2000},
};

struct BuiltInDriver {
    const char* img;
    double width, height;
    const char* avatar;
    int price;
    double avatarWidth, avatarHeight, xOffset, yOffset;
};

const BuiltInDriver kDrivers[] = {
    {"cat.png", 62.5, 62.5, "avatarCat.png", 0, 256, 320, 0, 0},
    {"girl.png", 50.5, 49.5, "avatarGirl.png", 0, 256, 320, 0, 0},
    {"pizza.png", 620.0 / 9, 625.0 / 9, "avatarPizza.png", 100, 256, 320, 0, 0},
    {"fireman.png", 42, 58.5, "avatarFirefighter.png", 200, 256, 320, 0, 0},
    {"dino.png", 106.5, 62.5, "avatarDino.png", 300, 305.1, 288, 5, 2},
    {"alien.png", 55.5, 54, "avatarAlien.png", 400, 256, 320, 0, 0},
    {"robot.png", 66.5, 67, "avatarRobot.png", 500, 180, 320, 0, 0},
    {"santa.png", 66, 60.5, "avatarSanta.png", 1000, 256, 320, 0, 0},
};

int bars(double value, double min, double max, int count) {
    // Halves go up; the small allowance keeps 1.5 from landing just below itself in binary.
    return static_cast<int>(std::floor((value - min) / ((max - min) / count) + 0.5 + 1e-9));
}

std::string withoutExtension(const std::string& img) {
    return img.size() >= 4 ? img.substr(0, img.size() - 4) : "";
}

// Readers for pack settings: a missing number reads as 0, a field of the wrong type rejects the entry.
struct Reader {
    const nlohmann::json& j;
    std::string what;
    bool ok = true;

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
        if (!v->is_number() || !std::isfinite(v->get<double>())) return fail(*keys.begin()), 0;
        return v->get<double>();
    }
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
        if (ok) LOGGER.warning("DLC", "Pack " + what + " ignored, bad field:", key);
        ok = false;
    }
};

} // namespace

const CarEntry* CarCatalogue::car(int index) const {
    return index >= 1 && index <= static_cast<int>(cars.size()) ? &cars[index - 1] : nullptr;
}

const DriverEntry* CarCatalogue::driver(int index) const {
    return index >= 1 && index <= static_cast<int>(drivers.size()) ? &drivers[index - 1] : nullptr;
}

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

void loadCarConfig() {
    CarConfig = {};
    for (const auto& b : kCars) {
        CarEntry c;
        c.name = b.name;
        c.imageConfig.body = b.body;
        c.imageConfig.mask = b.mask;
        c.imageConfig.wheel.img = b.wheel;
        c.driverOffsetX = b.driverOffsetX;
        c.driverOffsetY = b.driverOffsetY;
        c.maskOffsetX = b.maskOffsetX;
        c.maskOffsetY = b.maskOffsetY;
        c.driverRotationMin = b.rotationMin;
        c.driverRotationMax = b.rotationMax;
        c.damperLength = b.damperLength;
        c.wheelRadius = b.wheelRadius;
        c.wheelDistance = b.wheelDistance;
        c.frontTyreGrip = c.rearTyreGrip = b.grip;
        c.wheelDensity = 2;
        c.jumpImpulse = b.jumpImpulse;
        c.jumpImpulseOffset = b.jumpImpulseOffset;
        c.carSpeed = b.carSpeed;
        c.wheelTorque = b.wheelTorque;
        c.wheelTorqueAtStandStill = 50;
        c.particleVelocity = {50, 200};
        c.particleScale = {1, b.particleScaleMax};
        c.engineSound = b.engineSound;
        c.jumpSound = b.jumpSound;
        c.carSound = b.carSound;
        c.price = b.price;
        CarConfig.computeBars(c);
        CarConfig.cars.push_back(std::move(c));
    }
    for (const auto& b : kDrivers) {
        DriverEntry d;
        d.img = b.img;
        d.width = b.width;
        d.height = b.height;
        d.selectScene = {b.avatar, b.price, b.avatarWidth, b.avatarHeight, b.xOffset, b.yOffset};
        CarConfig.drivers.push_back(std::move(d));
    }
    CarConfig.createReverseIndices();
}

std::string carAssetName(const CarEntry& c) {
    return withoutExtension(c.imageConfig.body.img);
}
std::string driverAssetName(const DriverEntry& d) {
    return withoutExtension(d.img);
}

std::optional<CarEntry> carEntryFromJson(const nlohmann::json& j) {
    Reader r{j, "car"};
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
    c.price = static_cast<int>(std::max(0.0, std::min(1e9, r.number({"price"}))));
    if (!r.ok) return std::nullopt;
    return c;
}

std::optional<DriverEntry> driverEntryFromJson(const nlohmann::json& j) {
    Reader r{j, "driver"};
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
