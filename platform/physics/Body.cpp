/*
 * Wraps a Box2D body in content units: pixels, y down, degrees clockwise. Setters that take
 * numbers refuse what usable() rejects, convert the rest and write it to body_; a move or turn
 * then calls sync() to carry the new place to the follower and onSync. Without a body_, getters
 * that read it return zero or false and setters leave Box2D alone. A shared body's body_ also
 * serves other bodies, so its place comes from atX_, atY_ and angle_, and changes that would reach
 * those others call World::unshare() first.
 */
#include "platform/physics/Body.hpp"

#include "platform/core/Log.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/physics/Units.hpp"
#include "platform/physics/World.hpp"

#include <box2d/box2d.h>

#include <cmath>
#include <string>

namespace platform::physics {

namespace {

/// Values from the game go through here: Box2D asserts on (or silently spreads) NaN and infinity.
bool usable(std::initializer_list<double> values, const char* what) {
    for (double v : values) {
        // One bad value rejects the whole call, so a good x is not applied beside a bad y. NaN,
        // infinity and 2.0e9 fail; exactly 1.0e9 passes.
        if (!std::isfinite(v) || std::abs(v) > 1.0e9) {
            logWarning("Physics", std::string(what) + ": ignoring a value that is not a usable number");
            return false;
        }
    }
    return true;
}

b2Vec2 toB2(double x, double y) {
    return {static_cast<float>(toMetresX(x)), static_cast<float>(toMetresY(y))};
}

/// A vector (velocity, force, impulse) in y-down content axes to Box2D's y-up axes.
b2Vec2 vectorToB2(double x, double y) {
    // Only the sign of y changes, with no pixel scaling, because forces and impulses come in
    // newtons: (3, 5) becomes (3, -5). Velocities in pixels have to go through toMetres instead.
    return {static_cast<float>(x), static_cast<float>(-y)};
}

} // namespace

Shape Shape::box(double width, double height, Vec2 offset, double angle) {
    Shape s;
    s.kind = Kind::Box;
    s.width = width;
    s.height = height;
    s.offset = offset;
    s.angle = angle;
    return s;
}

Shape Shape::circle(double radius, Vec2 offset) {
    Shape s;
    s.kind = Kind::Circle;
    s.radius = radius;
    s.offset = offset;
    return s;
}

Shape Shape::polygon(Polygon vertices) {
    Shape s;
    s.kind = Kind::Polygonal;
    s.vertices = std::move(vertices);
    return s;
}

Shape Shape::chain(Polygon vertices, bool closed) {
    Shape s;
    s.kind = Kind::Chain;
    s.vertices = std::move(vertices);
    s.closed = closed;
    return s;
}

Shape Shape::edge(Vec2 a, Vec2 b) {
    Shape s;
    s.kind = Kind::Edge;
    s.vertices = {a, b};
    return s;
}

Body::~Body() = default;

void Body::removeSelf() {
    if (world_ && !removed_) world_->removeBody(*this);
}

bool Body::hasFixture(int index) const {
    // A dropped fixture keeps its record with no pieces, so later fixtures keep their numbers.
    // After detach() every index gives false.
    return index >= 0 && index < fixtureCount() && !fixtures_[static_cast<std::size_t>(index)].pieces.empty();
}

Vec2 Body::position() const {
    if (!body_) return {};
    if (shared_) return {atX_, atY_};
    const b2Vec2& p = body_->GetPosition();
    return {toPixelsX(p.x), toPixelsY(p.y)};
}

void Body::setPosition(double x, double y) {
    if (!body_ || !usable({x, y}, "setPosition")) return;
    // Must come before SetTransform, which would otherwise move the Box2D body that other bodies
    // share. A rejected value has already returned, leaving the sharing intact.
    if (shared_) world_->unshare(*this);
    body_->SetTransform(toB2(x, y), body_->GetAngle());
    sync();
}

double Body::rotation() const {
    if (body_ && shared_) return angle_;
    return body_ ? toDegrees(body_->GetAngle()) : 0.0;
}

void Body::setRotation(double degrees) {
    if (!body_ || !usable({degrees}, "setRotation")) return;
    if (shared_) world_->unshare(*this);
    body_->SetTransform(body_->GetPosition(), static_cast<float>(toRadians(degrees)));
    sync();
}

Vec2 Body::linearVelocity() const {
    if (!body_) return {};
    const b2Vec2& v = body_->GetLinearVelocity();
    return {toPixels(v.x), -toPixels(v.y)};
}

void Body::setLinearVelocity(double vx, double vy) {
    if (!body_ || !usable({vx, vy}, "setLinearVelocity")) return;
    // No unshare() is needed: sharing is for static bodies, and Box2D ignores a velocity set on
    // those.
    body_->SetLinearVelocity({static_cast<float>(toMetres(vx)), static_cast<float>(-toMetres(vy))});
}

double Body::angularVelocity() const {
    return body_ ? toDegrees(body_->GetAngularVelocity()) : 0.0;
}

void Body::setAngularVelocity(double degreesPerSecond) {
    if (!body_ || !usable({degreesPerSecond}, "setAngularVelocity")) return;
    body_->SetAngularVelocity(static_cast<float>(toRadians(degreesPerSecond)));
}

double Body::mass() const {
    return body_ ? body_->GetMass() : 0.0;
}

void Body::applyLinearImpulse(double ix, double iy, double px, double py) {
    if (!body_ || !usable({ix, iy, px, py}, "applyLinearImpulse")) return;
    // The final true wakes a sleeping body; without it Box2D would drop the impulse.
    body_->ApplyLinearImpulse(vectorToB2(ix, iy), toB2(px, py), true);
}

void Body::applyLinearImpulse(double ix, double iy) {
    if (!body_ || !usable({ix, iy}, "applyLinearImpulse")) return;
    body_->ApplyLinearImpulseToCenter(vectorToB2(ix, iy), true);
}

void Body::applyForce(double fx, double fy, double px, double py) {
    if (!body_ || !usable({fx, fy, px, py}, "applyForce")) return;
    body_->ApplyForce(vectorToB2(fx, fy), toB2(px, py), true);
}

void Body::applyForce(double fx, double fy) {
    if (!body_ || !usable({fx, fy}, "applyForce")) return;
    body_->ApplyForceToCenter(vectorToB2(fx, fy), true);
}

void Body::applyTorque(double torque) {
    if (!body_ || !usable({torque}, "applyTorque")) return;
    // Clockwise is negative in Box2D's y-up axes, so a torque of 2 goes in as -2.
    body_->ApplyTorque(static_cast<float>(-torque), true);
}

void Body::applyAngularImpulse(double impulse) {
    if (!body_ || !usable({impulse}, "applyAngularImpulse")) return;
    body_->ApplyAngularImpulse(static_cast<float>(-impulse), true);
}

bool Body::isFixedRotation() const {
    return body_ && body_->IsFixedRotation();
}
void Body::setFixedRotation(bool flag) {
    // The flag belongs to the whole Box2D body, so a shared one is split off first; the bullet,
    // sleeping, gravity and damping setters follow the same rule.
    if (body_ && shared_) world_->unshare(*this);
    if (body_) body_->SetFixedRotation(flag);
}
bool Body::isAwake() const {
    return body_ && body_->IsAwake();
}
void Body::setAwake(bool flag) {
    if (body_) body_->SetAwake(flag);
}
bool Body::isBullet() const {
    return body_ && body_->IsBullet();
}
void Body::setBullet(bool flag) {
    if (body_ && shared_) world_->unshare(*this);
    if (body_) body_->SetBullet(flag);
}
bool Body::isSleepingAllowed() const {
    return body_ && body_->IsSleepingAllowed();
}
void Body::setSleepingAllowed(bool flag) {
    if (body_ && shared_) world_->unshare(*this);
    if (body_) body_->SetSleepingAllowed(flag);
}
double Body::gravityScale() const {
    return body_ ? body_->GetGravityScale() : 0.0;
}
void Body::setGravityScale(double scale) {
    if (body_ && shared_) world_->unshare(*this);
    if (body_ && usable({scale}, "setGravityScale")) body_->SetGravityScale(static_cast<float>(scale));
}
double Body::linearDamping() const {
    return body_ ? body_->GetLinearDamping() : 0.0;
}
void Body::setLinearDamping(double damping) {
    if (body_ && shared_) world_->unshare(*this);
    // Negative damping would speed the body up, so -0.5 is stored as 0.
    if (body_ && usable({damping}, "setLinearDamping"))
        body_->SetLinearDamping(static_cast<float>(std::max(0.0, damping)));
}
double Body::angularDamping() const {
    return body_ ? body_->GetAngularDamping() : 0.0;
}
void Body::setAngularDamping(double damping) {
    if (body_ && shared_) world_->unshare(*this);
    if (body_ && usable({damping}, "setAngularDamping"))
        body_->SetAngularDamping(static_cast<float>(std::max(0.0, damping)));
}
bool Body::isActive() const {
    return body_ && body_->IsEnabled();
}
void Body::setActive(bool flag) {
    // Only switching off needs a body of its own, since disabling the shared one would take its
    // other users out of the world too.
    if (body_ && shared_ && !flag) world_->unshare(*this);
    if (body_) body_->SetEnabled(flag);
}

bool Body::isSensor(int index) const {
    return index >= 0 && index < fixtureCount() && fixtures_[static_cast<std::size_t>(index)].isSensor;
}

void Body::setSensor(bool flag) {
    if (!body_) return;
    // Sensor flags sit on single Box2D fixtures, so a shared body needs no split. A record without
    // pieces is updated too, and isSensor() reads the record.
    for (FixtureRecord& record : fixtures_) {
        record.isSensor = flag;
        for (b2Fixture* piece : record.pieces)
            piece->SetSensor(flag);
    }
}

void Body::follow(std::weak_ptr<DisplayObject> object) {
    follower_ = std::move(object);
    // An empty or expired pointer ends following; a live object is put in place by the sync()
    // below, without waiting for a step.
    following_ = !follower_.expired();
    if (auto o = follower_.lock()) o->setFixedInPlace(false);
    sync();
}

void Body::sync() {
    if (!body_) return;
    const b2Vec2& p = body_->GetPosition();
    double x = toPixelsX(p.x), y = toPixelsY(p.y), r = toDegrees(body_->GetAngle());
    if (shared_) x = atX_, y = atY_, r = angle_;
    if (following_) {
        if (auto object = follower_.lock()) {
            object->x = x;
            object->y = y;
            object->rotation = r;
        } else {
            // Spares later syncs the attempt to lock a dead object; onSync still runs.
            following_ = false;
        }
    }
    if (onSync) onSync(x, y, r);
}

void Body::detach() {
    // Handlers and user data may own handles to this body or others, so dropping them breaks such
    // ownership cycles.
    onCollision = nullptr;
    onSync = nullptr;
    follower_.reset();
    following_ = false;
    userData_.reset();
    // The records stay, so fixtureCount() is unchanged; only the pointers go, as they must not
    // outlive Box2D's fixtures.
    for (FixtureRecord& record : fixtures_)
        record.pieces.clear();
}

} // namespace platform::physics
