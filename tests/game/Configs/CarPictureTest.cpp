/*
 * Checks the picture of a car from its computed layout to the pixels on screen. Layouts are worked
 * out from the catalogue entry at an index, and the display group built for that index carries the
 * same parts plus a record of the measurements. The first tests compare layout and group with
 * plain numbers, while the last one renders each built-in car on a headless display and compares
 * the frames. Parts come in a fixed order, body, mask and then two wheels, and the tests rely on
 * it.
 */
#include "Configs/CarPicture.hpp"

#include "Configs/CarConfig.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/display/Display.hpp"
#include "platform/display/Image.hpp"

#include <cstdlib>

namespace game::test {

using CarPictureTest = GameTest;

TEST_F(CarPictureTest, BottomPointWheelSizeAndTheSledsLowerBody) {
    auto sled = carPictureLayout(6);
    ASSERT_TRUE(sled);
    // The lowest point is damper length plus wheel radius: 33 + 25 for the sled, 50 + 30 = 80 for
    // the fire truck below.
    EXPECT_EQ(sled->bottomPoint, 58);
    // The sled's wheels are hidden, so no size is given for them, yet their radius still counts in
    // the bottom point.
    EXPECT_FALSE(sled->wheelSize);
    EXPECT_EQ(sled->parts[0].y, 20);
    EXPECT_EQ(sled->parts[1].y, 20);

    auto fire = carPictureLayout(3);
    ASSERT_TRUE(fire);
    EXPECT_EQ(fire->bottomPoint, 80);
    // Twice the wheel radius of 30. The wheels sit at plus and minus the wheel distance, 60, and
    // at the damper length, 50.
    EXPECT_EQ(fire->wheelSize, 60);
    ASSERT_EQ(fire->parts.size(), 4u);
    EXPECT_EQ(fire->parts[0].file, "Resource/Images/Game/firetruck.png");
    EXPECT_EQ(fire->parts[1].y, 28);
    EXPECT_EQ(fire->parts[2].x, 60);
    EXPECT_EQ(fire->parts[3].x, -60);
    EXPECT_EQ(fire->parts[3].y, 50);
    EXPECT_EQ(fire->parts[3].width, 60);
    EXPECT_FALSE(carPictureLayout(7));
}

TEST_F(CarPictureTest, PackCarsComeFromTheirFolderButWheelsShip) {
    // A copy, so the built-in entry keeps its own pictures. Once added, the copy takes index 7,
    // after the six built-in cars.
    CarEntry bus = CarConfig.cars[0];
    bus.imageConfig.body.img = "bus.png";
    bus.imageConfig.wheel.img = "wheelBig.png";
    CarConfig.addCar(bus, "pack.one");
    auto layout = carPictureLayout(7);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->parts[0].base, platform::fs::BaseDir::Documents);
    EXPECT_EQ(layout->parts[0].file, "Resource/pack.one/Cars/bus.png");
    EXPECT_EQ(layout->parts[2].base, platform::fs::BaseDir::Resource);
    EXPECT_EQ(layout->parts[2].file, "Resource/Images/Game/wheelBig.png");
    // The copied radius of 25 would give 50, so the size here follows the wheel picture and not
    // the radius.
    EXPECT_EQ(layout->wheelSize, 146);
}

TEST_F(CarPictureTest, DisplayCarBuildsAGroupWithItsRecord) {
    auto parent = platform::newGroup();
    auto sled = displayCar(6, parent.get());
    ASSERT_TRUE(sled);
    EXPECT_EQ(sled->parent(), parent.get());
    ASSERT_EQ(sled->children().size(), 4u);
    EXPECT_EQ(sled->children()[0]->name, "body");
    EXPECT_EQ(sled->children()[0]->y, 20);
    EXPECT_EQ(sled->children()[3]->x, -55);
    // The record is held through a base type; the cast gives null for any other kind, hence the
    // assertion before it is read.
    auto record = std::dynamic_pointer_cast<CarPictureRecord>(sled->record);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bottomPoint, 58);
    EXPECT_FALSE(record->wheelSize);

    auto loose = displayCar(3);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->parent(), nullptr) << "without a group the picture is in no parent";
    // Indices start at 1, so 0 finds no car and no group is made.
    EXPECT_FALSE(displayCar(0));
}

} // namespace game::test

namespace game::test {

// Every built-in car, pictured with a driver (the race's anchor: the middle of the driver's lower edge
// at the driver offset, between the body and the mask), through the real software renderer. The six
// pictures must all be drawn and all differ. Set BRUMMO_CAR_PICTURES to a folder to keep the PNGs.
class CarPictureRenderTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        platform::DisplayConfig config;
        config.headless = true;
        // Two pixels for each content unit in both directions; the pixel positions probed in the
        // test depend on this factor.
        config.pixelWidth = 480;
        config.pixelHeight = 320;
        config.contentWidth = 240;
        config.contentHeight = 160;
        config.clearR = 0.5;
        config.clearG = 0.7;
        config.clearB = 0.9;
        ASSERT_TRUE(platform::display().init(config));
    }
    void TearDown() override {
        platform::display().shutdown();
        GameTest::TearDown();
    }
};

TEST_F(CarPictureRenderTest, EachOfTheSixCarsIsDrawnWithADriverAndNoTwoLookAlike) {
    const char* keep = std::getenv("BRUMMO_CAR_PICTURES");
    std::filesystem::path folder = keep && *keep ? std::filesystem::path(keep) : dataDir;
    auto& d = platform::display();
    // Read before any car is on the stage, so this is the bare clear colour.
    const std::uint32_t sky = d.pixel(0, 0);
    const DriverEntry& cat = *CarConfig.driver(1);
    std::vector<std::uint64_t> hashes;
    for (int index = 1; index <= 6; ++index) {
        const CarEntry& car = *CarConfig.car(index);
        auto picture = displayCar(index, &d.stage());
        ASSERT_TRUE(picture);
        picture->x = 120;
        picture->y = 75;
        auto driver =
            platform::newImageRect(nullptr, "Resource/Images/Game/" + cat.img, cat.width, cat.height);
        driver->anchorY = 1;
        driver->x = car.driverOffsetX;
        // The sled's body and mask are drawn 20 lower than its offsets say, so its driver has to
        // move down with them: 12 + 20 = 32.
        driver->y = car.driverOffsetY + (car.name == "sled" ? 20 : 0);
        picture->insert(1, driver); // over the body, under the mask

        auto png = folder / ("car" + std::to_string(index) + "-" + car.name + ".png");
        ASSERT_TRUE(d.saveScreenshot(png.string()));
        EXPECT_TRUE(platform::fs::exists(png));
        // FNV-1a over every pixel, and how many differ from the sky behind the car.
        std::uint64_t hash = 1469598103934665603ULL;
        int drawn = 0;
        for (int y = 0; y < d.pixelHeight(); ++y)
            for (int x = 0; x < d.pixelWidth(); ++x) {
                std::uint32_t p = d.pixel(x, y);
                drawn += p != sky;
                // Multiplying after each xor makes the result depend on where a pixel is, not just
                // on which colours occur. Overflow simply wraps, as the type is unsigned.
                hash = (hash ^ p) * 1099511628211ULL;
            }
        // The frame has 480 x 320 = 153600 pixels, so a car must cover roughly an eighth of it.
        EXPECT_GT(drawn, 20000) << car.name << " left the screen almost empty";
        // The driver's middle stands on the picture, not on the sky.
        int dx = static_cast<int>((120 + car.driverOffsetX) * 2);
        // The driver is anchored at its lower edge, so half its height up is its middle. Adding
        // the group's position and doubling turns that into pixels; across, the fire truck gives
        // (120 + 50) * 2 = 340.
        int dy = static_cast<int>((75 + driver->y - cat.height / 2) * 2);
        EXPECT_NE(d.pixel(dx, dy), sky) << car.name;
        hashes.push_back(hash);
        // Clears the stage for the next car; otherwise the pictures would pile up and the hashes
        // would differ even for identical cars.
        picture->removeSelf();
    }
    for (size_t i = 0; i < hashes.size(); ++i)
        for (size_t j = i + 1; j < hashes.size(); ++j)
            EXPECT_NE(hashes[i], hashes[j]) << "cars " << i + 1 << " and " << j + 1 << " look the same";
}

} // namespace game::test
