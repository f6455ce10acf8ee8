#pragma once
#include "platform/physics/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class b2Body;
class b2Fixture;

namespace platform {
class DisplayObject;
}

namespace platform::physics {

class World;
class Body;

/// Only the world makes bodies and joints.
class WorldKey {
    friend class World;
    WorldKey() = default;
};

/// What kind of body: static bodies never move, kinematic ones move only as told, dynamic ones
/// answer to forces and contacts.
enum class BodyType { Static, Kinematic, Dynamic };

/// Which fixtures meet: two fixtures collide when each one's category is in the other's mask, except
/// that a shared non-zero group decides alone (positive: always, negative: never).
struct Filter {
    std::uint16_t categoryBits = 0x0001;
    std::uint16_t maskBits = 0xFFFF;
    std::int16_t groupIndex = 0;
};

/// A fixture's outline, in content units relative to the body's position (pixels, y down, degrees).
struct Shape {
    enum class Kind { Box, Circle, Polygonal, Chain, Edge };
    Kind kind = Kind::Box;
    double width = 0, height = 0; ///< box
    double radius = 0;            ///< circle
    Vec2 offset;                  ///< centre of a box or circle
    double angle = 0;             ///< rotation of a box, degrees clockwise
    Polygon vertices;             ///< polygon (any winding, may be concave), chain, edge (two points)
    bool closed = false;          ///< chain: joins the last point to the first

    /// A box of the given size centred at `offset`, turned by `angle` degrees.
    static Shape box(double width, double height, Vec2 offset = {}, double angle = 0);
    /// A circle of the given radius centred at `offset`.
    static Shape circle(double radius, Vec2 offset = {});
    /// A polygon; concave ones and ones of more than 8 vertices are split into convex pieces.
    static Shape polygon(Polygon vertices);
    /// A line through the points, solid from both sides; a closed one is solid from outside.
    static Shape chain(Polygon vertices, bool closed);
    /// One segment, solid from both sides.
    static Shape edge(Vec2 a, Vec2 b);
};

/// One fixture of a body. The defaults are the ones the game's level and shape files assume when a
/// parameter is missing.
struct FixtureDef {
    Shape shape;
    double density = 1; ///< kg per square metre (30 px to the metre)
    double friction = 0.3;
    double bounce = 0.2; ///< restitution
    bool isSensor = false;
    Filter filter;
};

/// The game's own record of what a body belongs to (a car part, a gem...). Derive from it; contact
/// handlers read it back with `userData<T>()`.
struct BodyUserData {
    virtual ~BodyUserData() = default;
};

/// Everything a body starts with, in content units.
struct BodyDef {
    BodyType type = BodyType::Dynamic;
    double x = 0, y = 0; ///< position, pixels, y down
    double rotation = 0; ///< degrees clockwise
    bool isFixedRotation = false;
    bool isBullet = false;
    bool isSleepingAllowed = true;
    bool isAwake = true;
    bool isActive = true;
    double linearDamping = 0, angularDamping = 0;
    double gravityScale = 1;
    std::vector<FixtureDef> fixtures;
    std::shared_ptr<BodyUserData> userData;
};

enum class Phase { Began, Ended };

/// A contact as one body's handler sees it. Fixture numbers are positions in the body's fixture
/// list, from 0; a split polygon or a two-sided chain still counts as the one fixture it was given as.
struct Collision {
    Phase phase;
    Body& self;
    Body& other;
    int selfFixture;
    int otherFixture;
    bool selfIsSensor;
    bool otherIsSensor;
};

/// A physics body. The world owns it; the game's handle reads as removed once the body is gone, and
/// calls on a removed body do nothing.
class Body : public std::enable_shared_from_this<Body> {
  public:
    Body(WorldKey, World& world, BodyType type) : world_(&world), type_(type) {}
    ~Body();
    Body(const Body&) = delete;
    Body& operator=(const Body&) = delete;

    /// True once removed (or once its world is gone).
    bool removed() const { return removed_; }
    /// Removes the body; inside a collision handler it goes after the handlers have run.
    void removeSelf();
    /// The body's kind.
    BodyType type() const { return type_; }
    /// How many fixtures the body was given (dropped ones included, so numbers stay put).
    int fixtureCount() const { return static_cast<int>(fixtures_.size()); }
    /// True when fixture `index` was made (not dropped as degenerate).
    bool hasFixture(int index) const;

    /// Position in content pixels.
    Vec2 position() const;
    /// Moves the body (and what follows it) at once, keeping its rotation.
    void setPosition(double x, double y);
    /// Rotation in degrees clockwise; not folded into 0..360.
    double rotation() const;
    /// Turns the body (and what follows it) at once.
    void setRotation(double degrees);
    /// Linear velocity in pixels per second.
    Vec2 linearVelocity() const;
    /// Sets the linear velocity in pixels per second.
    void setLinearVelocity(double vx, double vy);
    /// Angular velocity in degrees per second, clockwise.
    double angularVelocity() const;
    /// Sets the angular velocity in degrees per second, clockwise.
    void setAngularVelocity(double degreesPerSecond);
    /// Mass in kg.
    double mass() const;

    /// Applies an impulse (N*s, y down) at a content point.
    void applyLinearImpulse(double ix, double iy, double px, double py);
    /// Applies an impulse (N*s, y down) at the centre of mass.
    void applyLinearImpulse(double ix, double iy);
    /// Applies a force (N, y down) at a content point for this step.
    void applyForce(double fx, double fy, double px, double py);
    /// Applies a force (N, y down) at the centre of mass for this step.
    void applyForce(double fx, double fy);
    /// Applies a torque (N*m, clockwise) for this step.
    void applyTorque(double torque);
    /// Applies an angular impulse (N*m*s, clockwise).
    void applyAngularImpulse(double impulse);

    /// True when the body may not turn.
    bool isFixedRotation() const;
    /// Stops or allows turning.
    void setFixedRotation(bool flag);
    /// True while the body is simulated (not asleep).
    bool isAwake() const;
    /// Wakes or puts the body to sleep.
    void setAwake(bool flag);
    /// True when the body gets continuous collision against other moving bodies.
    bool isBullet() const;
    /// Turns continuous collision against moving bodies on or off.
    void setBullet(bool flag);
    /// True when the body may fall asleep at rest.
    bool isSleepingAllowed() const;
    /// Allows or forbids sleeping.
    void setSleepingAllowed(bool flag);
    /// How strongly gravity pulls the body (1 = fully).
    double gravityScale() const;
    /// Sets how strongly gravity pulls the body.
    void setGravityScale(double scale);
    /// Linear damping, per second.
    double linearDamping() const;
    /// Sets the linear damping.
    void setLinearDamping(double damping);
    /// Angular damping, per second.
    double angularDamping() const;
    /// Sets the angular damping.
    void setAngularDamping(double damping);
    /// True while the body takes part in the world.
    bool isActive() const;
    /// Takes the body out of the world (its contacts end) or puts it back.
    void setActive(bool flag);
    /// True when fixture `index` is a sensor.
    bool isSensor(int index) const;
    /// Makes every fixture a sensor, or solid again.
    void setSensor(bool flag);

    /// The game's record, when it is of type T.
    template <class T> T* userData() const { return dynamic_cast<T*>(userData_.get()); }
    /// The game's record as given.
    const std::shared_ptr<BodyUserData>& userDataPtr() const { return userData_; }
    /// Replaces the game's record.
    void setUserData(std::shared_ptr<BodyUserData> data) { userData_ = std::move(data); }

    /// Makes a display object follow the body: after every step (and every move the game makes)
    /// its x, y and rotation become the body's. Following ends when the object is gone.
    void follow(std::weak_ptr<DisplayObject> object);
    /// Called with the body's x, y and rotation wherever a followed display object would be moved.
    std::function<void(double x, double y, double rotation)> onSync;

    /// Called after the step for each contact of this body that began or ended.
    std::function<void(const Collision&)> onCollision;

  private:
    friend class World;
    friend class ContactRecorder;
    struct FixtureRecord {
        Body* body = nullptr;
        int index = 0;
        bool isSensor = false;
        std::vector<b2Fixture*> pieces;
    };
    void sync();
    void detach();

    World* world_;
    BodyType type_;
    b2Body* body_ = nullptr;
    bool removed_ = false;
    std::vector<FixtureRecord> fixtures_; // sized once: Box2D fixtures point at these records
    std::shared_ptr<BodyUserData> userData_;
    std::weak_ptr<DisplayObject> follower_;
    bool following_ = false;
    std::size_t slot_ = 0; ///< a static body's place in its world's list of them
    // A static body's fixtures may sit on its world's one shared ground body, placed where this body
    // stands: Box2D visits every body each step, however still. Its place is then kept here.
    bool shared_ = false;
    double atX_ = 0, atY_ = 0, angle_ = 0;
};

} // namespace platform::physics
