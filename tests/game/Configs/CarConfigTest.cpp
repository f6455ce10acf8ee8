// The built-in catalogue comes from the resource tree through the pack cars' reader: what the race drives
// with is the file's numbers, and a broken file or entry is logged and left out.
#include "Configs/CarConfig.hpp"
#include "game/Classes/GameTestEnv.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace game::test {
namespace {

using nlohmann::json;

// Tests that need a damaged catalogue take the shipped one, change it in memory and save the
// result under dataDir, so the resource file itself stays as it is.
class CarConfigTest : public GameTest {
  protected:
    // Each call replaces the file from the call before, because the name is fixed and the stream
    // truncates. The stream is a temporary that closes at the end of its statement, so the text is
    // on disk before the path is returned.
    std::filesystem::path write(const std::string& text) {
        auto file = dataDir / "CarConfig.json";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }
    // With exceptions turned off, a syntax error yields a discarded value, and an unreadable file
    // yields a null one. Neither is an object, so an is_object() check on the result catches both.
    static json packagedCatalogue() {
        auto text = platform::fs::readFile(platform::fs::resourceDir() / kCarConfigPath);
        return text ? json::parse(*text, nullptr, false) : json();
    }
};

// One row of expected values. The arrays are compared by position with vectors built in the test,
// so the order inside each group has to match the order of the fields listed there.
struct CarNumbers {
    int index;
    const char* name;
    double body[2], mask[2]; // width, height
    double places[6];        // driver x, y, mask x, y, driver rotation min, max
    double wheels[5];        // damper length, radius, distance, front and rear grip
    double drive[5];         // jump impulse, its offset, speed, torque, torque at a stand
    double dust[4];          // particle velocity min, max, scale min, max
    const char* files[4];    // wheel, engine, jump and car sounds
    int price;
};

TEST_F(CarConfigTest, BuiltInCarsDriveWithTheNumbersTheRaceWasTunedWith) {
    // Cars 2 and 5 have no row here; the key comparison further down is what covers them.
    const CarNumbers table[] = {
        {1,
         "icecreamtruck",
         {163, 106},
         {163, 39.5},
         {32, 15, 0, 32, -2, 3},
         {50, 25, 50, 3, 3},
         {-300, 12, 1500, 300, 50},
         {50, 200, 1, 3},
         {"wheel.png", "engine_voice_high.wav", "jump_voice_high.wav", "select_icecream.mp3"},
         0},
        {3,
         "firetruck",
         {173, 103.5},
         {173, 43},
         {50, 9, 0, 28, -2, 3},
         {50, 30, 60, 5, 5},
         {-300, 6, 2000, 600, 50},
         {50, 200, 1, 3},
         {"wheel.png", "engine_voice_low.wav", "jump_voice_low.wav", "select_firetruck.mp3"},
         50},
        {4,
         "policecar",
         {165, 96},
         {165, 34.5},
         {12, 14, 0, 29, -4, 5},
         {50, 25, 50, 3, 3},
         {-300, 5, 2800, 500, 50},
         {50, 200, 1, 3},
         {"wheel.png", "engine_voice.wav", "jump_voice_high.wav", "select_police.mp3"},
         150},
        {6,
         "sled",
         {155, 118},
         {155, 118},
         {8, 12, 0, 0, -2, 3},
         {33, 25, 55, 3, 3},
         {-400, 7, 2700, 500, 50},
         {50, 200, 1, 5},
         {"hiddenwheel.png", "engine_sled.wav", "jump_voice_low.wav", "select_sled.mp3"},
         2000},
    };
    // An assertion rather than an expectation: with a wrong count the indices in the table could
    // point at other cars, and every later failure would mislead.
    ASSERT_EQ(CarConfig.cars.size(), 6u);
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        const CarEntry* c = CarConfig.car(t.index);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name, t.name);
        const auto& img = c->imageConfig;
        // Comparing a whole group as one vector makes a failure print all its numbers side by
        // side. Exact equality works for doubles here because the same decimal text is read to the
        // same double on both sides.
        EXPECT_EQ(std::vector<double>({img.body.width, img.body.height, img.mask.width, img.mask.height}),
                  std::vector<double>({t.body[0], t.body[1], t.mask[0], t.mask[1]}));
        EXPECT_EQ(std::vector<double>({c->driverOffsetX, c->driverOffsetY, c->maskOffsetX, c->maskOffsetY,
                                       c->driverRotationMin, c->driverRotationMax}),
                  std::vector<double>(std::begin(t.places), std::end(t.places)));
        EXPECT_EQ(std::vector<double>(
                      {c->damperLength, c->wheelRadius, c->wheelDistance, c->frontTyreGrip, c->rearTyreGrip}),
                  std::vector<double>(std::begin(t.wheels), std::end(t.wheels)));
        EXPECT_EQ(std::vector<double>({c->jumpImpulse, c->jumpImpulseOffset, c->carSpeed, c->wheelTorque,
                                       c->wheelTorqueAtStandStill}),
                  std::vector<double>(std::begin(t.drive), std::end(t.drive)));
        EXPECT_EQ(std::vector<double>({c->particleVelocity.min, c->particleVelocity.max, c->particleScale.min,
                                       c->particleScale.max}),
                  std::vector<double>(std::begin(t.dust), std::end(t.dust)));
        // These two densities are equal for the four cars, so they are checked here and not given
        // a column.
        EXPECT_EQ(c->driverDensity, 0);
        EXPECT_EQ(c->wheelDensity, 2);
        EXPECT_EQ(std::vector<std::string>({img.wheel.img, c->engineSound, c->jumpSound, c->carSound}),
                  std::vector<std::string>(std::begin(t.files), std::end(t.files)));
        // The body and mask pictures are derived from the asset name, so a car whose file names
        // stop following it fails here.
        EXPECT_EQ(img.body.img, carAssetName(*c) + ".png");
        EXPECT_EQ(img.mask.img, carAssetName(*c) + "Mask.png");
        EXPECT_EQ(c->price, t.price);
        // A source would send the pictures and shapes to a pack's folder.
        EXPECT_FALSE(c->source);
    }
    ASSERT_EQ(CarConfig.drivers.size(), 8u);
    // The pizza's odd size is kept to the last bit.
    EXPECT_EQ(CarConfig.driver(3)->width, 620.0 / 9);
    // 625 / 9 is 69.444... without end, so this passes only if the value read is the very double
    // the division gives; a size rounded to a few decimals would fail.
    EXPECT_EQ(CarConfig.driver(3)->height, 625.0 / 9);
    const DriverEntry* dino = CarConfig.driver(5);
    EXPECT_EQ(dino->img, "dino.png");
    EXPECT_EQ(dino->selectScene.img, "avatarDino.png");
    EXPECT_EQ(dino->selectScene.width, 305.1);
    EXPECT_EQ(dino->selectScene.xOffset, 5);
    EXPECT_EQ(dino->selectScene.yOffset, 2);
    EXPECT_EQ(CarConfig.driver(8)->selectScene.price, 1000);
    for (const auto& d : CarConfig.drivers)
        EXPECT_FALSE(d.source) << d.img;
}

// The paths of an entry's keys ("imageConfig/body/width", ...).
std::set<std::string> keyPaths(const json& j, const std::string& prefix = "") {
    // Collects a key and then everything below it: {"a": {"b": 1}} gives "a" and "a/b". Numbers,
    // strings and arrays end the descent, so objects inside an array are not looked into.
    std::set<std::string> out;
    if (!j.is_object()) return out;
    for (const auto& [key, value] : j.items()) {
        out.insert(prefix + key);
        for (const auto& sub : keyPaths(value, prefix + key + "/"))
            out.insert(sub);
    }
    return out;
}

// The reader takes a missing number for 0, so a key lost from one entry would quietly change that car;
// the table above covers every key of the cars it holds, and every other entry must have the same keys.
TEST_F(CarConfigTest, EveryBuiltInEntryHasTheKeysOfTheOthers) {
    const json file = packagedCatalogue();
    ASSERT_TRUE(file.is_object());
    for (const char* list : {"cars", "drivers"}) {
        // The order matters: on a const json, operator[] with an absent key or index is undefined,
        // so presence, type and size are settled before the first entry is taken.
        ASSERT_TRUE(file.contains(list) && file[list].is_array() && !file[list].empty()) << list;
        // The first entry serves as the yardstick. If it is the one that lacks a key, the failures
        // show up on the others instead.
        const auto first = keyPaths(file[list][0]);
        for (const auto& entry : file[list])
            EXPECT_EQ(keyPaths(entry), first) << entry.dump();
    }
}

TEST_F(CarConfigTest, ABrokenBuiltInEntryIsLeftOutWithItsLine) {
    json file = packagedCatalogue();
    ASSERT_TRUE(file.is_object());
    file["cars"][1]["price"] = "cheap";
    // An array has no keys at all, so the reader stops at the name, which is why the expected line
    // for this car says name and not price.
    file["cars"][2] = json::array();
    // A picture name that climbs out of its folder must be refused, though it is a valid string.
    file["drivers"][0]["img"] = "../../cat.png";
    loadCarConfigFrom(write(file.dump()));

    // Six cars less two, and eight drivers less one.
    ASSERT_EQ(CarConfig.cars.size(), 4u);
    ASSERT_EQ(CarConfig.drivers.size(), 7u);
    // An index is the position among the entries kept: the police car was 4, and moves to 2 once
    // the two cars before it are dropped.
    EXPECT_EQ(CarConfig.car(2)->name, "policecar");
    EXPECT_EQ(CarConfig.car(2)->displaySpeed, 3) << "bars computed for the entries kept";
    // The lookup key is the short "police", not the entry's name "policecar", and it must give the
    // shifted index as well.
    EXPECT_EQ(CarConfig.carIndices.at("police"), 2);
    EXPECT_EQ(CarConfig.driverIndices.count("cat"), 0u);
    EXPECT_TRUE(logged("!WARN: [Cars] Built-in car ignored, bad field: price"));
    EXPECT_TRUE(logged("!WARN: [Cars] Built-in car ignored, bad field: name"));
    EXPECT_TRUE(logged("!WARN: [Cars] Built-in driver ignored, bad field: img"));
    EXPECT_FALSE(logged("[DLC]")) << "built-in entries are not a pack's";
}

TEST_F(CarConfigTest, AnUnreadableCatalogueLeavesItEmptyWithAnError) {
    const std::string packaged = packagedCatalogue().dump();
    struct Case {
        const char* what;
        // The file is made only when the case runs. Both written cases share one path, so creating
        // them up front would leave just the last text for both.
        std::function<std::filesystem::path()> file;
        const char* line;
    };
    const Case cases[] = {
        {"missing", [&] { return dataDir / "none.json"; }, "!ERR : [Cars] Car catalogue cannot be read:"},
        {"a folder",
         [&] {
             // The path exists but is no regular file, which must count as unreadable in the same
             // way as a missing one.
             std::filesystem::create_directories(dataDir / "folder.json");
             return dataDir / "folder.json";
         },
         "!ERR : [Cars] Car catalogue cannot be read:"},
        {"truncated", [&] { return write(packaged.substr(0, packaged.size() / 2)); },
         "!ERR : [Cars] Car catalogue is not a JSON object:"},
        {"a list", [&] { return write("[]"); }, "!ERR : [Cars] Car catalogue is not a JSON object:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first two cases expect the same message, so a line left from the first would let the
        // second pass without logging anything.
        lines.clear();
        // Fills the catalogue again, so that finding it empty afterwards proves the failed load
        // cleared it and did not merely leave it as the previous case had it.
        loadCarConfig();
        ASSERT_FALSE(CarConfig.cars.empty());
        loadCarConfigFrom(c.file());
        EXPECT_TRUE(CarConfig.cars.empty());
        EXPECT_TRUE(CarConfig.drivers.empty());
        EXPECT_TRUE(CarConfig.carIndices.empty());
        // A lookup in the empty catalogue gives null instead of reaching past the end.
        EXPECT_EQ(CarConfig.car(1), nullptr);
        EXPECT_TRUE(logged(c.line));
    }
}

} // namespace
} // namespace game::test
