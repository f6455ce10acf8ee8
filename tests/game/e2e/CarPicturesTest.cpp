// The six cars of the catalogue as the car picture draws them, on the headless software screen: each
// body and each wheel is drawn where the picture puts it. The screenshot stays in the temporary
// folder (("brummo_cars_" + std::to_string(::getpid()) + ".png")) for a person to look at.
#include "Configs/CarConfig.hpp"
#include "Configs/CarPicture.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/display/Display.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class CarPictures : public game::test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        game::loadCarConfig();
        platform::DisplayConfig config;
        config.headless = true;
        config.pixelWidth = 960;
        config.pixelHeight = 640;
        config.contentWidth = 480;
        config.contentHeight = 320;
        config.clearR = config.clearG = config.clearB = 1;
        ASSERT_TRUE(platform::display().init(config));
    }
    void TearDown() override {
        while (platform::display().stage().numChildren() > 0)
            platform::display().stage().child(0)->removeSelf();
        platform::display().shutdown();
        GameTest::TearDown();
    }
};

} // namespace

TEST_F(CarPictures, EveryCarIsDrawnWithItsBodyAndWheels) {
    auto& display = platform::display();
    // Three to a row, at half size: car i's chassis centre at (80 + 160 col, 90 + 150 row) content.
    struct Spot {
        double x, y;
    };
    std::vector<Spot> spots;
    for (int i = 1; i <= 6; ++i) {
        auto g = game::displayCar(i, &display.stage());
        ASSERT_NE(g, nullptr) << "car " << i;
        g->xScale = g->yScale = 0.5;
        g->x = 80 + 160 * ((i - 1) % 3);
        g->y = 90 + 150 * ((i - 1) / 3);
        spots.push_back({g->x, g->y});
    }
    const auto file = std::filesystem::temp_directory_path() / ("brummo_cars_" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(display.saveScreenshot(file.string()));
    // The share of drawn (not white) pixels in a box of content units centred at (x, y).
    auto drawn = [&](double x, double y, double w, double h) {
        int inked = 0, all = 0;
        for (int py = static_cast<int>((y - h / 2) * 2); py < static_cast<int>((y + h / 2) * 2); ++py)
            for (int px = static_cast<int>((x - w / 2) * 2); px < static_cast<int>((x + w / 2) * 2);
                 ++px, ++all)
                inked += display.pixel(px, py) != 0xFFFFFFu;
        return all ? static_cast<double>(inked) / all : 0.0;
    };
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE("car " + std::to_string(i));
        const game::CarEntry& e = *game::CarConfig.car(i);
        const Spot s = spots[static_cast<std::size_t>(i - 1)];
        // At half size; the sled's body sits 20 px lower in its picture.
        const auto& body = e.imageConfig.body;
        const double bodyY = s.y + (e.name == "sled" ? 20 : 0) * 0.5;
        EXPECT_GT(drawn(s.x, bodyY, body.width * 0.5, body.height * 0.5), 0.2) << "the body";
        if (e.imageConfig.wheel.img == "wheel.png") {
            const double r = e.wheelRadius * 0.5;
            for (double side : {1.0, -1.0})
                EXPECT_GT(drawn(s.x + side * e.wheelDistance * 0.5, s.y + e.damperLength * 0.5, r, r), 0.9)
                    << "the wheel at " << side * e.wheelDistance;
        }
        // Nothing is drawn well away from the car.
        EXPECT_EQ(drawn(s.x, s.y - body.height * 0.5, 20, 10), 0.0) << "above the body";
    }
}
