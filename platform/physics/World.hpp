#pragma once
#include "platform/physics/Body.hpp"
#include "platform/physics/Joint.hpp"
#include "platform/physics/Units.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class b2World;

namespace platform::physics {

class ContactRecorder;
class JointWatcher;

/// A contact that began or ended, as the world's own handler sees it.
struct CollisionEvent {
    Phase phase;
    Body& bodyA;
    Body& bodyB;
    int fixtureA; ///< position in body A's fixture list, from 0
    int fixtureB;
    bool isSensorA;
    bool isSensorB;
};

/// The physics world of a race, in content units: pixels with y down, degrees clockwise, seconds.
/// Box2D's metres (30 pixels each), radians and y up stay inside.
///
/// Contacts are collected during the step and handed out after it, so handlers may remove bodies
/// and joints; a body removed while handlers run goes once they are done, and no later event naming
/// it is delivered. The same calls in the same order give bit-identical results.
class World {
  public:
    /// A world with gravity in m/s^2, y down (the game's races use (0, 30)).
    explicit World(double gravityX = 0, double gravityY = 9.8);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// Makes a body; unusable fixtures are dropped with a warning under "Physics".
    std::shared_ptr<Body> createBody(const BodyDef& def);
    /// Removes a body and its joints (after the handlers when called from one).
    void removeBody(Body& body);
    /// Makes a pivot between two bodies; a removed handle when either body is gone.
    std::shared_ptr<RevoluteJoint> createRevoluteJoint(Body& a, Body& b, const RevoluteJointDef& def);
    /// Welds two bodies together at a content point; a removed handle when either body is gone.
    std::shared_ptr<WeldJoint> createWeldJoint(Body& a, Body& b, double anchorX, double anchorY);
    /// Removes a joint.
    void removeJoint(Joint& joint);

    /// Gravity in m/s^2, y down.
    Vec2 gravity() const;
    /// Sets gravity in m/s^2, y down.
    void setGravity(double gx, double gy);

    /// Stops stepping: `step()` does nothing until `resume()`.
    void pause() { paused_ = true; }
    /// Starts stepping again.
    void resume() { paused_ = false; }
    /// True while paused.
    bool isPaused() const { return paused_; }

    /// One fixed step of 1/60 s, then the followers move, the collision handlers run and the
    /// removals they asked for happen. The app loop's physics hook calls it once a frame.
    void step();
    /// Steps taken so far (paused frames not counted).
    long long stepCount() const { return steps_; }

    /// Called for every contact that began or ended, before the bodies' own handlers.
    std::function<void(const CollisionEvent&)> onCollision;

    /// Bodies alive in the world.
    std::size_t bodyCount() const { return bodies_.size() + statics_.size(); }
    /// Joints alive in the world.
    std::size_t jointCount() const { return joints_.size(); }
    /// The Box2D world underneath, in its own units (benchmarks copy it to step bare).
    const b2World& box2d() const { return *world_; }

  private:
    friend class Body;
    friend class Joint;
    friend class ContactRecorder;
    friend class JointWatcher;

    struct PendingEvent {
        Phase phase;
        std::shared_ptr<Body> a, b;
        int fixtureA, fixtureB;
        bool sensorA, sensorB;
    };
    using PairKey = std::pair<std::uintptr_t, std::uintptr_t>;

    void destroyNow(Body& body);
    void flushRemovals();
    bool dispatch(const std::shared_ptr<bool>& alive);
    void addFixture(Body& body, int index, const FixtureDef& def);
    void forgetPairs(const Body& body);
    /// Gives a static body that shares the ground body a Box2D body of its own (before it moves, turns,
    /// sleeps or takes a joint).
    void unshare(Body& body);

    std::unique_ptr<ContactRecorder> recorder_;
    std::unique_ptr<JointWatcher> watcher_;
    std::unique_ptr<b2World> world_;
    b2Body* ground_ = nullptr; // the static bodies' shared one, made with the first
    std::vector<std::shared_ptr<Body>> bodies_;  // those that move, in creation order (synced so each step)
    std::vector<std::shared_ptr<Body>> statics_; // never synced: kept in any order, taken out in one move
    std::vector<std::shared_ptr<Body>> doomed_; // removed while handlers ran
    std::vector<std::shared_ptr<Joint>> joints_;
    std::vector<PendingEvent> pending_;
    std::map<PairKey, int> touching_; // piece contacts per fixture pair, for fixtures made of pieces
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // a handler may end the race, world and all
    bool paused_ = false;
    bool dispatching_ = false;
    long long steps_ = 0;
};

} // namespace platform::physics
