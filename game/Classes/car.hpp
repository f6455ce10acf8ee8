#pragma once
// The physics car: a chassis, two motorised wheels, a welded mask and a driver on a limited pivot,
// built from a catalogue entry inside the map group, and its driving, jumping and flip recovery.
#include "Classes/Race/CarContacts.hpp"
#include "Classes/Race/Driving.hpp"
#include "Classes/Race/FlipWatch.hpp"
#include "Classes/Race/RaceCar.hpp"
#include "Classes/Race/RaceContext.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/physics/World.hpp"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game {

class car;
struct CarEntry;

/// The game's facts on a car part, on both its display object and its body: map objects (gems,
/// obstacles, terrain, the finish line) recognise cars by them.
struct CarPartRecord : platform::ObjectRecord, platform::physics::BodyUserData {
    std::string id;                  ///< "car<index>" on a chassis, "wheel" on a wheel, "" on mask and driver
    bool isPlayer = false;           ///< a part of the player's car
    std::string appId;               ///< the pack id
    car* owner = nullptr;            ///< the car the part belongs to (`car`); cleared when the car goes
    bool isFrontWheel = false;       ///< wheels
    std::string terrain = "default"; ///< wheels: the terrain zone last entered
    double resetHeight = 0;          ///< chassis: how far the recovery lifts it
    int roofID = 0, rearID = 0, frontID = 0; ///< chassis: flip sensor fixture positions, from 1
};

/// What a car's contact handler reads from the body it touches.
using TouchReader = std::function<race::Touched(const platform::physics::Body&)>;
/// Installs how map bodies say what they are (ground, red gem, AI sensor); the map objects set it.
void setTouchReader(TouchReader reader);

/// A chassis' fixtures with the shape editor's id of each.
struct ChassisShape {
    std::vector<platform::physics::FixtureDef> fixtures;
    std::vector<std::string> fixtureIds; ///< pe_fixture_id per fixture
};
/// Replaces where the app's own cars take their chassis shapes from (the packaged physics shapes
/// unless set; empty puts them back).
using BuiltInShapes = std::function<std::optional<ChassisShape>(const std::string& carName)>;
void setBuiltInShapes(BuiltInShapes shapes);

/// Parameters of `new`.
struct CarParams {
    int carIndex = 1;
    int driverIndex = 1;
    int isDummy = 0; ///< 0 for the player's car; the AI car's number otherwise
    platform::Group* group = nullptr;
    std::size_t groupIndex = 0;
    std::string theme;
    std::string appId;
    race::RaceContext* race = nullptr; ///< the race the car is part of: its world, timers, sounds
};

/// One car of a race.
class car : public race::RaceCar {
  public:
    /// Builds a car; nothing (with an error line under "Game") when its catalogue entries are missing.
    static std::unique_ptr<car> create(const CarParams& params);
    ~car() override;

    /// Moves the chassis centre to (x, y) and the wheels to their places below it.
    void setPosition(double x, double y);
    /// The chassis centre in map coordinates.
    platform::physics::Vec2 getPosition() const;
    /// The chassis' linear velocity (vx, vy), map pixels per second.
    platform::physics::Vec2 getSpeed() const;

    double x() const override;
    double y() const override;
    double rotation() const override;
    double vx() const override;
    bool isCarOnGround() const override;
    void move(race::Direction direction) override;
    void jump() override;
    void stop() override;
    void setDriverFixed(bool fixed) override;
    /// The flip recovery (the recovery timer runs it), turning the chassis to `angle` degrees.
    void reset(double angle);
    /// Puts a car that has lain tipped over too long back on its wheels, upright and at rest.
    void putBack();

    const CarEntry& entry() const { return *entry_; }
    race::CarContacts& contacts() { return *contacts_; }
    /// How long the car has lain tipped over lately (tests).
    const race::FlipWatch& flipWatch() const { return flipWatch_; }

    std::shared_ptr<platform::DisplayObject> chassis, chassisMask, frontWheel, rearWheel, driver;
    std::shared_ptr<platform::Group> frontEmitterGroup, rearEmitterGroup;
    std::shared_ptr<platform::physics::Body> chassisBody, maskBody, frontWheelBody, rearWheelBody, driverBody;
    std::shared_ptr<platform::physics::RevoluteJoint> frontJoint, rearJoint, driverJoint;
    std::shared_ptr<platform::physics::WeldJoint> maskJoint;
    std::shared_ptr<CarPartRecord> chassisRecord, frontRecord, rearRecord, maskRecord;
    std::string frontEmitterName, rearEmitterName, frontTypeName, rearTypeName;

  private:
    car() = default;
    void onContact(race::CarPart part, const platform::physics::Collision& c);
    void setDust(bool front, bool on);
    void burst(double gemX, double gemY);

    const CarEntry* entry_ = nullptr;
    std::string theme_;
    std::string appId_;
    int isDummy_ = 0;
    race::RaceContext* race_ = nullptr;
    platform::physics::World* world_ = nullptr;
    race::RaceTimers* timers_ = nullptr;
    std::unique_ptr<race::CarContacts> contacts_;
    race::FlipWatch flipWatch_;
    std::optional<race::Colour> lastDust_[2];
};

} // namespace game
