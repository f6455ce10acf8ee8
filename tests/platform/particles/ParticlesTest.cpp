/*
 * Steps the particle library by hand at 60 updates a second and checks emission, kills, clearing
 * and the change of scale and alpha. Sprite creation is replaced by a callback that adds a plain
 * DisplayObject to the group and counts it, so no image is loaded. The tests compare that count,
 * the library's own count and the group's children.
 */
#include "platform/particles/Particles.hpp"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::particles;

namespace {
// Common starting values; tests zero or change the ones that would blur what they measure.
TypeProps dust() {
    TypeProps p;
    p.image = "Resource/Images/Particles/droplet.png";
    p.lifeMs = 500;
    p.speed = 150;
    p.speedVariation = 20;
    p.directionSpread = 45;
    p.emissionLine = 10;
    p.weight = 0.1;
    p.fadeDelayMs = 1;
    p.fadePerSecond = 1;
    p.scaleStart = 0.4;
    p.scaleVariation = 0.2;
    p.scaleGrowth = 3;
    p.scaleMax = 1.5;
    return p;
}

struct ParticlesTest : ::testing::Test {
    Library lib;
    std::shared_ptr<Group> group = std::make_shared<Group>();
    int created = 0;
    void SetUp() override {
        // The callback captures this fixture and is installed outside it, so TearDown has to
        // remove it before the fixture goes away.
        setSpriteOps({[this](Group& parent, const std::string&) {
                          ++created;
                          auto o = std::make_shared<DisplayObject>();
                          parent.insert(o);
                          return std::shared_ptr<DisplayObject>(o);
                      },
                      nullptr});
    }
    void TearDown() override { setSpriteOps({}); }
    // Advances in steps of about 16.7 ms, so 600 ms takes about 36 updates.
    void run(double ms) {
        for (double t = 0; t < ms; t += 1000.0 / 60)
            lib.update(1000.0 / 60);
    }
};
} // namespace

TEST_F(ParticlesTest, EmitsAtTheSetRateAndLoops) {
    lib.createType("Spin", dust());
    auto& e = lib.createEmitter("Wheel", {280, true, false, false});
    e.setGroup(group);
    e.attach("Spin", 15, 1000);
    e.start();
    run(3000);
    // 15 a second for three seconds, looping after each second of emission.
    EXPECT_NEAR(created, 45, 1);
    // A life of 500 ms at 15 a second keeps about seven alive.
    EXPECT_NEAR(static_cast<int>(lib.count("Wheel")), 7, 2);
    // Stopping ends emission only. Particles already alive live out their 500 ms, which the 600 ms
    // below cover, and then take their sprites out of the group.
    e.stop();
    run(600);
    EXPECT_EQ(lib.count(), 0u);
    EXPECT_EQ(group->numChildren(), 0u);
}

TEST_F(ParticlesTest, ChangedStartValuesApplyToNewParticlesAndKillsAreReported) {
    auto& t = lib.createType("Spin", dust());
    auto& e = lib.createEmitter("Wheel", {});
    e.setGroup(group);
    e.x = 10;
    std::vector<KillEvent> kills;
    lib.setKillListener([&](const KillEvent& k) { kills.push_back(k); });
    // `t` refers to the library's own type, so changes made after creation reach particles born
    // later.
    t.setSpeed(0);
    t.props().speedVariation = 0;
    t.props().weight = 0;
    t.props().emissionLine = 0;
    // A burst emits at once, although the emitter was not started.
    lib.burst("Wheel", "Spin", 3);
    run(600);
    ASSERT_EQ(kills.size(), 3u);
    for (auto& k : kills) {
        EXPECT_EQ(k.typeName, "Spin");
        EXPECT_NEAR(k.x, 10, 1e-9); // no speed, no gravity: dies where it was born
    }
}

TEST_F(ParticlesTest, ClearRemovesEverythingSoNamesCanBeReused) {
    lib.createType("Spin", dust());
    auto& e = lib.createEmitter("Wheel", {0, true});
    e.setGroup(group);
    e.attach("Spin", 15, 10000);
    e.start();
    lib.burst("Wheel", "Spin", 200);
    run(200);
    // The burst gives exactly 200, and 200 ms at 15 a second adds about three, so more than 200
    // proves that both sources ran.
    EXPECT_GT(lib.count(), 200u);
    lib.clear();
    EXPECT_EQ(lib.count(), 0u);
    EXPECT_EQ(lib.emitterCount(), 0u);
    EXPECT_EQ(lib.typeCount(), 0u);
    EXPECT_EQ(group->numChildren(), 0u);
    EXPECT_EQ(lib.emitter("Wheel"), nullptr);
    lib.createEmitter("Wheel", {});
    EXPECT_NE(lib.emitter("Wheel"), nullptr);
}

TEST_F(ParticlesTest, ScaleGrowsToItsLimitAndAlphaFades) {
    TypeProps p = dust();
    p.scaleVariation = 0;
    // Longer than the run below, so that the particle is still there to be inspected.
    p.lifeMs = 2000;
    lib.createType("Spin", p);
    auto& e = lib.createEmitter("Wheel", {});
    e.setGroup(group);
    lib.burst("Wheel", "Spin", 1);
    run(1000);
    ASSERT_EQ(group->numChildren(), 1u);
    auto* s = group->child(0);
    // From 0.4, growing by 3 a second, the scale would be 3.4 by now. It reaches the limit after
    // about 0.37 seconds and must then equal it exactly.
    EXPECT_DOUBLE_EQ(s->xScale, 1.5);
    // The fade takes a full second after a delay of 1 ms, so a trace may remain; the tolerance is
    // a little under two frames of fading.
    EXPECT_NEAR(s->alpha, 0.0, 0.03);
}
