#include "Configs/CarPicture.hpp"

#include "Configs/CarConfig.hpp"
#include "game/Classes/GameTestEnv.hpp"

namespace game::test {

using CarPictureTest = GameTest;

TEST_F(CarPictureTest, BottomPointWheelSizeAndTheSledsLowerBody) {
    auto sled = carPictureLayout(6);
    ASSERT_TRUE(sled);
    EXPECT_EQ(sled->bottomPoint, 58);
    EXPECT_FALSE(sled->wheelSize);
    EXPECT_EQ(sled->parts[0].y, 20);
    EXPECT_EQ(sled->parts[1].y, 20);

    auto fire = carPictureLayout(3);
    ASSERT_TRUE(fire);
    EXPECT_EQ(fire->bottomPoint, 80);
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
    auto record = std::dynamic_pointer_cast<CarPictureRecord>(sled->record);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->bottomPoint, 58);
    EXPECT_FALSE(record->wheelSize);

    auto loose = displayCar(3);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->parent(), nullptr) << "without a group the picture is in no parent";
    EXPECT_FALSE(displayCar(0));
}

} // namespace game::test
