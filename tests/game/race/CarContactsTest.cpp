/*
 * Feeds hand-made contact events to a car's contact logic and checks the resulting jumps, flip
 * recoveries, steering and gem bursts, with no physics world and no real time. A test makes a car
 * through the fixture, reports parts beginning or ending contact, then moves the stepped clock
 * forward so that due timers run. The car answers through hooks that write into the fixture, where
 * the expectations read them. Time matters to the order of calls: a contact carries the clock's
 * current value, so the clock has to be advanced before the next contact is reported.
 */
#include "Classes/Race/CarContacts.hpp"

#include <gtest/gtest.h>
#include <map>

using namespace game::race;
using P = CarContacts::Phase;

namespace {
// Timers on a stepped clock.
struct SteppedTimers : RaceTimers {
    double t = 1000;
    int next = 1;
    struct T {
        double due;
        std::function<void()> fn;
        std::string tag;
    };
    // Ordered by id, which rises with each start, so timers due in the same advance fire in the
    // order they were started, not by due time.
    std::map<int, T> timers;
    int start(double ms, std::function<void()> fn, const std::string& tag) override {
        timers[next] = {t + ms, std::move(fn), tag};
        return next++;
    }
    // Erasing by key makes cancelling a timer that has already fired a harmless no-op.
    void cancel(int id) override { timers.erase(id); }
    double now() const override { return t; }
    // The clock jumps to its end value before anything fires, so a callback sees the end time in
    // now(), and a timer it starts counts from there. The scan begins again after each callback,
    // because the callback may start or cancel timers and leave the iterator invalid.
    void advance(double ms) {
        t += ms;
        for (bool fired = true; fired;) {
            fired = false;
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (it->second.due <= t) {
                    // Taken out and erased before the call, so the entry cannot fire twice and the
                    // function outlives its place in the map.
                    auto fn = std::move(it->second.fn);
                    timers.erase(it);
                    fn();
                    fired = true;
                    break;
                }
        }
    }
};

struct Contacts : ::testing::Test {
    SteppedTimers timers;
    FlipGate gate;
    std::vector<double> recovered;
    int bursts = 0, aiJumps = 0;
    std::optional<Direction> steer; ///< the last steering, none before any
    // The firetruck's sensors: roof 8, front 7, rear 10.
    FlipSensors sensors = flipSensors({"", "", "", "rear", "rear", "front", "front", "roof", "rear", "rear"});
    // Cars made in one test share the timers, the gate and index 3, and report into the same
    // counters, so a test with two cars reads their combined results.
    std::unique_ptr<CarContacts> make(bool player) {
        CarContacts::Hooks h;
        h.burst = [this](double, double) { ++bursts; };
        h.jump = [this] { ++aiJumps; };
        h.recover = [this](double a) { recovered.push_back(a); };
        h.steer = [this](Direction d) { steer = d; };
        return std::make_unique<CarContacts>(player, 3, sensors, timers, gate, h);
    }
    // In order: is it ground, is it a red gem, the gem's identity, the sensor type.
    Touched ground{true, false, nullptr, ""};
};
} // namespace

TEST_F(Contacts, JumpPermissionComesWithGroundAndGoesOnlyWithAJump) {
    auto car = make(true);
    EXPECT_FALSE(car->takeJump()) << "no jump before the first landing";
    car->contact(CarPart::RearWheel, 0, ground, P::Began, 0, timers.t);
    EXPECT_TRUE(car->onGround(CarPart::RearWheel));
    car->contact(CarPart::RearWheel, 0, ground, P::Ended, 0, timers.t); // off a ledge
    // The part counts as grounded for 100 ms after contact ends: 99 ms is still inside, and the 2
    // ms that follow make 101.
    timers.advance(99);
    EXPECT_TRUE(car->onGround(CarPart::RearWheel));
    timers.advance(2);
    EXPECT_FALSE(car->onGround(CarPart::RearWheel));
    EXPECT_TRUE(car->takeJump()) << "leaving the ground keeps the permission";
    EXPECT_FALSE(car->takeJump()) << "a second jump in the air does nothing";
}

TEST_F(Contacts, ANewContactWithin100msKeepsThePartOnGround) {
    auto car = make(true);
    car->contact(CarPart::FrontWheel, 0, ground, P::Began, 0, timers.t);
    car->contact(CarPart::FrontWheel, 0, ground, P::Ended, 0, timers.t);
    timers.advance(50);
    car->contact(CarPart::FrontWheel, 0, ground, P::Began, 0, timers.t);
    // Reaches 250 ms after the contact ended, well past the 100 ms at which the part would have
    // left the ground had the new contact not intervened.
    timers.advance(200);
    EXPECT_TRUE(car->onGround(CarPart::FrontWheel));
}

TEST_F(Contacts, FlipRecoveryByRotationSensorAndTime) {
    auto car = make(true);
    car->contact(CarPart::Chassis, 10, ground, P::Began, 40, timers.t);
    EXPECT_FALSE(car->recoveryPending()) << "rotation 40 is no flip";
    // Fixture 4 is named "rear" as well, but the last entry of a name is the sensor, here number
    // 10 counting from 1.
    car->contact(CarPart::Chassis, 4, ground, P::Began, 320, timers.t);
    EXPECT_FALSE(car->recoveryPending()) << "an earlier rear fixture is no sensor";
    car->contact(CarPart::Chassis, 10, ground, P::Began, 320, timers.t);
    EXPECT_TRUE(car->canFlip());
    timers.advance(200);
    car->contact(CarPart::Chassis, 8, ground, P::Began, 180, timers.t); // 200 ms later: ignored
    // 200 + 2800 is exactly the 3000 ms of the first timer. Had the roof contact restarted it,
    // nothing would have fired yet; had it replaced the angle, the result would be the roof's 0
    // instead of 50.
    timers.advance(2800);
    EXPECT_EQ(recovered, std::vector<double>{50}) << "the first timer ran on, with the rear angle";
    EXPECT_FALSE(car->canFlip());
}

TEST_F(Contacts, ASensorLeavingTheGroundCancelsTheRecovery) {
    auto car = make(true);
    car->contact(CarPart::Chassis, 8, ground, P::Began, 170, timers.t);
    timers.advance(1000);
    car->contact(CarPart::Chassis, 8, ground, P::Ended, 170, timers.t);
    timers.advance(5000);
    EXPECT_TRUE(recovered.empty());
}

TEST_F(Contacts, ASensorBouncingBackWithinTheGateStillGetsTheCarPutBack) {
    auto car = make(true);
    // On its side: the rear sensor lands, bounces off (the recovery is called off) and lands again 80 ms
    // later, inside the 300 ms gate, and stays down.
    car->contact(CarPart::Chassis, 10, ground, P::Began, 250, timers.t);
    timers.advance(20);
    car->contact(CarPart::Chassis, 10, ground, P::Ended, 250, timers.t);
    EXPECT_FALSE(car->recoveryPending());
    timers.advance(80);
    // The gate alone would refuse this contact, but no recovery is pending, so a new one starts,
    // due 3000 ms from here.
    car->contact(CarPart::Chassis, 10, ground, P::Began, 252, timers.t);
    EXPECT_TRUE(car->recoveryPending()) << "nothing else would put it back";
    // A second car of the same index that tips over now has no recovery of its own under way either.
    auto other = make(false);
    other->contact(CarPart::Chassis, 8, ground, P::Began, 180, timers.t);
    EXPECT_TRUE(other->recoveryPending());
    timers.advance(3000);
    // Both recoveries fall due together and fire in the order started: 50 for the rear sensor,
    // then 0 for the other car's roof.
    EXPECT_EQ(recovered, (std::vector<double>{50, 0}));
}

TEST_F(Contacts, ACarRockingOnItsRoofIsStillPutBackThreeSecondsAfterItLanded) {
    auto car = make(true);
    // On its roof across two ground pieces: the roof touches one, then the next, then leaves the first.
    car->contact(CarPart::Chassis, 8, ground, P::Began, 175, timers.t);
    timers.advance(1000);
    car->contact(CarPart::Chassis, 8, ground, P::Began, 185, timers.t); // a new accepted flip contact
    car->contact(CarPart::Chassis, 8, ground, P::Ended, 185, timers.t); // the first piece lets go
    EXPECT_TRUE(car->recoveryPending()) << "a flip sensor still touches ground";
    timers.advance(1000);
    car->contact(CarPart::Chassis, 10, ground, P::Began, 200, timers.t); // rocks onto the rear sensor
    timers.advance(1000);
    // The timer still dates from the first roof contact, while the angle is that of the rear
    // sensor it rocked onto, not the roof's 0.
    EXPECT_EQ(recovered, std::vector<double>{50}) << "put back 3 s after it first lay there";

    // Once every flip sensor has left the ground, the car is on its wheels: nothing more to do.
    recovered.clear();
    // The roof began contact twice and has ended once, so this second end is what clears it. A
    // leftover count would keep the front sensor's recovery below from being called off.
    car->contact(CarPart::Chassis, 8, ground, P::Ended, 0, timers.t);
    car->contact(CarPart::Chassis, 10, ground, P::Ended, 0, timers.t);
    car->contact(CarPart::Chassis, 7, ground, P::Began, 300, timers.t);
    car->contact(CarPart::Chassis, 7, ground, P::Ended, 300, timers.t);
    timers.advance(5000);
    EXPECT_TRUE(recovered.empty());
}

TEST_F(Contacts, OnlyExactLeftAndRightSensorsSteer) {
    const struct {
        const char* sensorType;
        std::optional<Direction> steers;
    } cases[] = {
        {"left", Direction::Left}, {"right", Direction::Right}, {"Right", std::nullopt},
        {"up", std::nullopt},      {"jump", std::nullopt},      {"right ", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sensorType);
        steer.reset();
        auto ai = make(false);
        ai->contact(CarPart::FrontWheel, 0, Touched{false, false, nullptr, c.sensorType}, P::Began, 0,
                    timers.t);
        EXPECT_EQ(steer, c.steers);
        auto player = make(true);
        // Clears what the computer car has just steered, which would otherwise be read as the
        // player's.
        steer.reset();
        player->contact(CarPart::FrontWheel, 0, Touched{false, false, nullptr, c.sensorType}, P::Began, 0,
                        timers.t);
        EXPECT_EQ(steer, std::nullopt) << "the player's car steers by the buttons only";
    }
}

TEST_F(Contacts, RedGemBurstsOncePerGemOnThePlayersCar) {
    auto car = make(true);
    // Only the addresses matter: they tell one gem from another.
    int gemA = 0, gemB = 0;
    Touched red{false, true, &gemA, ""};
    car->contact(CarPart::Chassis, 1, red, P::Began, 0, timers.t);
    car->contact(CarPart::FrontWheel, 0, red, P::Began, 0, timers.t);
    EXPECT_EQ(bursts, 1);
    red.identity = &gemB;
    car->contact(CarPart::FrontWheel, 0, red, P::Began, 0, timers.t);
    EXPECT_EQ(bursts, 2);
    auto ai = make(false);
    ai->contact(CarPart::Chassis, 1, red, P::Began, 0, timers.t);
    EXPECT_EQ(bursts, 2);
}

TEST_F(Contacts, AiSensorsJumpOncePerCrossingAndSteer) {
    auto ai = make(false);
    Touched jump{false, false, nullptr, "jump"};
    ai->contact(CarPart::FrontWheel, 0, jump, P::Began, 0, timers.t);
    // A second beginning without an end belongs to the same crossing; the end below arms the
    // sensor again.
    ai->contact(CarPart::FrontWheel, 0, jump, P::Began, 0, timers.t);
    EXPECT_EQ(aiJumps, 1);
    ai->contact(CarPart::FrontWheel, 0, jump, P::Ended, 0, timers.t);
    // The crossing has ended, so a front wheel would jump here.
    ai->contact(CarPart::RearWheel, 0, jump, P::Began, 0, timers.t);
    EXPECT_EQ(aiJumps, 1) << "only the front wheel reads sensors";
    ai->contact(CarPart::FrontWheel, 0, jump, P::Began, 0, timers.t);
    EXPECT_EQ(aiJumps, 2);
    ai->contact(CarPart::FrontWheel, 0, Touched{false, false, nullptr, "left"}, P::Began, 0, timers.t);
    EXPECT_EQ(steer, Direction::Left);
    // An AI car recovers without a `canFlip` latch.
    ai->contact(CarPart::Chassis, 7, ground, P::Began, -100, timers.t);
    timers.advance(3000);
    // The front sensor puts the car back at -40.
    EXPECT_EQ(recovered, std::vector<double>{-40});
}
