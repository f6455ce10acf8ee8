/*
 * Runs a Box2D world in content units and keeps the game's handles in step with it. createBody and
 * addFixture turn definitions into Box2D bodies and fixtures whose user data points back to a
 * FixtureRecord, by which ContactRecorder queues contacts in pending_. step removes doomed bodies,
 * steps Box2D, syncs followers and then hands the queued contacts to the handlers. While
 * dispatching_ is set or Box2D is locked, removals wait in doomed_. A callback may destroy the
 * world itself, so step and dispatch check alive_ before touching members again.
 */
#include "platform/physics/World.hpp"

#include "platform/core/Log.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace platform::physics {

namespace {

// Compared with the number of static bodies held at the moment, so after removals a new static
// body may get a body of its own again.
constexpr std::size_t kOwnStaticBodies = 2048;

// Scales and turns y upwards: content (60, 90) becomes (2, -3) metres.
b2Vec2 toB2(const Vec2& p) {
    return {static_cast<float>(toMetresX(p.x)), static_cast<float>(toMetresY(p.y))};
}

// Also refuses magnitudes of kMaxCoordinate and above, so it bounds sizes and angles as well as
// positions.
bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(),
                       [](double v) { return std::isfinite(v) && std::abs(v) < kMaxCoordinate; });
}

std::string fixtureName(int index) {
    return "fixture " + std::to_string(index);
}

/// A number from outside that must be finite and not negative; the default otherwise.
double material(double value, double fallback, int index, const char* what) {
    if (std::isfinite(value) && value >= 0 && value < 1.0e9) return value;
    logWarning("Physics",
               fixtureName(index) + ": " + what + " is not usable, using " + std::to_string(fallback));
    return fallback;
}

/// Points in Box2D metres, counter-clockwise with y up (Box2D's outward winding for loops).
std::vector<b2Vec2> loopPoints(const Polygon& points) {
    std::vector<b2Vec2> out;
    out.reserve(points.size());
    for (const Vec2& p : points)
        out.push_back(toB2(p));
    // The winding is judged after the y flip: a loop that looks clockwise on screen gives a
    // negative sum here and is reversed.
    double sum = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const b2Vec2& a = out[i];
        const b2Vec2& b = out[(i + 1) % out.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    if (sum < 0) std::reverse(out.begin(), out.end());
    return out;
}

/// Box2D 2.4 leaves a dynamic body of density 0 with no mass, and so immovable: a weightless driver
/// or mask welded to a car would nail the car in place. Such a body weighs 1 kg instead, spread over
/// its shapes as density would spread it, which is what the game's weightless parts were made for.
void giveMassWhenWeightless(b2Body& body) {
    if (body.GetMass() > 0) return;
    float area = 0, inertia = 0;
    b2Vec2 centre(0, 0);
    for (b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) {
        b2MassData unit;
        // At density 1 the mass equals the area, so the sums below are area-weighted. Dividing by
        // the total area then scales to 1 kg: shapes of 2 and 6 square metres carry 0.25 and 0.75
        // kg. Inertia is taken about the body origin, as SetMassData expects it.
        f->GetShape()->ComputeMass(&unit, 1.0f);
        area += unit.mass;
        centre += unit.mass * unit.center;
        inertia += unit.I;
    }
    b2MassData data;
    data.mass = 1;
    if (area > 0) {
        data.center = (1.0f / area) * centre;
        data.I = inertia / area;
    } else {
        data.center.SetZero();
        data.I = 0.01f; // lines only: a small wheel's worth of inertia
    }
    body.SetMassData(&data);
}

/// A shape made around its body's origin, moved to where the body stands on the shared ground body.
void place(b2Shape& shape, const b2Transform& at) {
    switch (shape.GetType()) {
    case b2Shape::e_circle: {
        auto& c = static_cast<b2CircleShape&>(shape);
        c.m_p = b2Mul(at, c.m_p);
        break;
    }
    case b2Shape::e_polygon: {
        auto& p = static_cast<b2PolygonShape&>(shape);
        // Vertices are points and take the full transform; normals are directions and take only
        // the rotation, or they would stop having unit length.
        for (int32 i = 0; i < p.m_count; ++i) {
            p.m_vertices[i] = b2Mul(at, p.m_vertices[i]);
            p.m_normals[i] = b2Mul(at.q, p.m_normals[i]);
        }
        p.m_centroid = b2Mul(at, p.m_centroid);
        break;
    }
    case b2Shape::e_edge: {
        auto& e = static_cast<b2EdgeShape&>(shape);
        for (b2Vec2* v : {&e.m_vertex0, &e.m_vertex1, &e.m_vertex2, &e.m_vertex3})
            *v = b2Mul(at, *v);
        break;
    }
    case b2Shape::e_chain: {
        auto& c = static_cast<b2ChainShape&>(shape);
        for (int32 i = 0; i < c.m_count; ++i)
            c.m_vertices[i] = b2Mul(at, c.m_vertices[i]);
        // The ghost points at both ends move along too, because Box2D uses them to smooth
        // collisions where the chain begins and ends.
        c.m_prevVertex = b2Mul(at, c.m_prevVertex);
        c.m_nextVertex = b2Mul(at, c.m_nextVertex);
        break;
    }
    default:
        break;
    }
}

/// A copy of a shape moved by `at` (chains own their points, so they are made anew).
std::unique_ptr<b2Shape> placedCopy(const b2Shape& shape, const b2Transform& at) {
    std::unique_ptr<b2Shape> out;
    switch (shape.GetType()) {
    case b2Shape::e_circle:
        out = std::make_unique<b2CircleShape>(static_cast<const b2CircleShape&>(shape));
        break;
    case b2Shape::e_polygon:
        out = std::make_unique<b2PolygonShape>(static_cast<const b2PolygonShape&>(shape));
        break;
    case b2Shape::e_edge:
        out = std::make_unique<b2EdgeShape>(static_cast<const b2EdgeShape&>(shape));
        break;
    case b2Shape::e_chain: {
        const auto& c = static_cast<const b2ChainShape&>(shape);
        std::vector<b2Vec2> points(c.m_vertices, c.m_vertices + c.m_count);
        for (b2Vec2& v : points)
            v = b2Mul(at, v);
        auto chain = std::make_unique<b2ChainShape>();
        chain->CreateChain(points.data(), c.m_count, b2Mul(at, c.m_prevVertex), b2Mul(at, c.m_nextVertex));
        return chain;
    }
    default:
        return std::make_unique<b2CircleShape>();
    }
    place(*out, at);
    return out;
}

// An exception stops here, so the remaining events still go out and step gets to clear
// dispatching_.
void runHandler(const char* what, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        logError("Physics", std::string(what) + " failed: " + e.what());
    } catch (...) {
        logError("Physics", std::string(what) + " failed");
    }
}

} // namespace

/// Collects Box2D's contact reports during the step; nothing of the game runs inside it.
class ContactRecorder : public b2ContactListener {
  public:
    explicit ContactRecorder(World& world) : world_(world) {}
    void BeginContact(b2Contact* contact) override { record(contact, Phase::Began); }
    void EndContact(b2Contact* contact) override { record(contact, Phase::Ended); }

  private:
    using Record = Body::FixtureRecord;
    // The pointer was stored by addFixture. It stays valid as long as the body's fixtures_ vector
    // is not reallocated.
    static Record* recordOf(b2Fixture* fixture) {
        return reinterpret_cast<Record*>(fixture->GetUserData().pointer);
    }
    void record(b2Contact* contact, Phase phase) {
        Record* a = recordOf(contact->GetFixtureA());
        Record* b = recordOf(contact->GetFixtureB());
        // Destroying a body or its fixtures ends their contacts; since the body is already marked
        // removed, those ends are not reported.
        if (!a || !b || a->body->removed_ || b->body->removed_) return;
        if (a->pieces.size() > 1 || b->pieces.size() > 1) {
            // A fixture made of pieces touches once, however many of its pieces touch.
            auto ka = reinterpret_cast<std::uintptr_t>(a), kb = reinterpret_cast<std::uintptr_t>(b);
            // The two addresses are sorted so that a pair has one key whichever fixture comes
            // first. If two pieces touch and part again, the count runs 1, 2, 1, 0, and only the
            // first and last steps are reported.
            World::PairKey key{std::min(ka, kb), std::max(ka, kb)};
            if (phase == Phase::Began) {
                if (++world_.touching_[key] != 1) return;
            } else {
                auto it = world_.touching_.find(key);
                // forgetPairs may have taken the pair out already.
                if (it == world_.touching_.end()) return;
                if (--it->second > 0) return;
                world_.touching_.erase(it);
            }
        }
        // The shared pointers keep both bodies in memory until the event has been handed out, even
        // if one is removed before that.
        world_.pending_.push_back({phase, a->body->shared_from_this(), b->body->shared_from_this(), a->index,
                                   b->index, a->isSensor, b->isSensor});
    }
    World& world_;
};

/// Hears of joints that Box2D removes together with a body.
class JointWatcher : public b2DestructionListener {
  public:
    explicit JointWatcher(World& world) : world_(world) {}
    void SayGoodbye(b2Joint* joint) override {
        auto* ours = reinterpret_cast<Joint*>(joint->GetUserData().pointer);
        if (!ours) return;
        // The handle is cleared before the erase, which may drop the last reference and destroy
        // it. The predicate compares addresses only, so it does not read the joint afterwards.
        ours->joint_ = nullptr;
        std::erase_if(world_.joints_, [ours](const std::shared_ptr<Joint>& j) { return j.get() == ours; });
    }
    void SayGoodbye(b2Fixture*) override {}

  private:
    World& world_;
};

World::World(double gravityX, double gravityY)
    : recorder_(std::make_unique<ContactRecorder>(*this)), watcher_(std::make_unique<JointWatcher>(*this)) {
    // One unusable component clears both, so the world starts without gravity and not with half of
    // it.
    if (!std::isfinite(gravityX) || !std::isfinite(gravityY)) gravityX = gravityY = 0;
    world_ = std::make_unique<b2World>(b2Vec2(static_cast<float>(gravityX), static_cast<float>(-gravityY)));
    world_->SetContactListener(recorder_.get());
    world_->SetDestructionListener(watcher_.get());
}

// alive_ turns false first: a step still on the call stack holds its own reference to that flag
// and returns without touching members. Joint and body handles are then cut loose before the Box2D
// world goes, because callers may keep them longer than the world and must find null pointers in
// them.
World::~World() {
    *alive_ = false;
    for (auto& joint : joints_) {
        joint->joint_ = nullptr;
        joint->world_ = nullptr;
    }
    for (auto* list : {&bodies_, &statics_, &doomed_}) {
        for (auto& body : *list) {
            body->removed_ = true;
            body->body_ = nullptr;
            body->world_ = nullptr;
            body->detach();
        }
    }
    pending_.clear();
    world_.reset();
}

std::shared_ptr<Body> World::createBody(const BodyDef& def) {
    auto body = std::make_shared<Body>(WorldKey{}, *this, def.type);
    b2BodyDef bd;
    bd.type = def.type == BodyType::Static      ? b2_staticBody
              : def.type == BodyType::Kinematic ? b2_kinematicBody
                                                : b2_dynamicBody;
    Vec2 position{def.x, def.y};
    double rotation = def.rotation;
    if (!finite({def.x, def.y})) {
        logWarning("Physics", "body position is not usable, placing it at 0, 0");
        position = {};
    }
    if (!finite({rotation})) rotation = 0;
    bd.position = toB2(position);
    bd.angle = static_cast<float>(toRadians(rotation));
    bd.fixedRotation = def.isFixedRotation;
    bd.bullet = def.isBullet;
    bd.allowSleep = def.isSleepingAllowed;
    bd.awake = def.isAwake;
    bd.enabled = def.isActive;
    bd.linearDamping = static_cast<float>(material(def.linearDamping, 0, -1, "linear damping"));
    bd.angularDamping = static_cast<float>(material(def.angularDamping, 0, -1, "angular damping"));
    // A negative scale is let through, which makes the body fall upwards; only non-finite values
    // become 1.
    bd.gravityScale = std::isfinite(def.gravityScale) ? static_cast<float>(def.gravityScale) : 1.0f;
    // Past the first many, a plain static body's fixtures go onto the shared ground body, placed where
    // it stands: Box2D visits every body on every step. The first ones keep bodies of their own, so that
    // a level of an ordinary size steps to the same bits as ever (a shape placed on the ground body is
    // rounded differently).
    const bool share = def.type == BodyType::Static && statics_.size() >= kOwnStaticBodies && def.isActive &&
                       !def.isFixedRotation && !def.isBullet && bd.linearDamping == 0 &&
                       bd.angularDamping == 0 && bd.gravityScale == 1;
    if (share) {
        if (!ground_) {
            b2BodyDef gd;
            gd.type = b2_staticBody;
            ground_ = world_->CreateBody(&gd);
        }
        // The ground body stands at the origin and carries many bodies' fixtures, so this body's
        // own position and angle are kept in its handle.
        body->body_ = ground_;
        body->shared_ = true;
        body->atX_ = position.x;
        body->atY_ = position.y;
        body->angle_ = rotation;
    } else {
        body->body_ = world_->CreateBody(&bd);
    }
    body->userData_ = def.userData;
    // Sized once before any fixture is made: Box2D fixtures and the touching_ keys hold the
    // addresses of these records, and growing the vector later would leave them dangling.
    body->fixtures_.resize(def.fixtures.size());
    for (std::size_t i = 0; i < def.fixtures.size(); ++i)
        addFixture(*body, static_cast<int>(i), def.fixtures[i]);
    // Has to follow the last fixture, as its test looks at the mass they gave and its sums run
    // over their shapes.
    if (def.type == BodyType::Dynamic) giveMassWhenWeightless(*body->body_);
    if (def.type == BodyType::Static) {
        // The slot remembers the place in statics_, so that flushRemovals can take the body out
        // without a search.
        body->slot_ = statics_.size();
        statics_.push_back(body);
    } else {
        bodies_.push_back(body);
    }
    return body;
}

// Fills the record first and then attaches one or more Box2D fixtures to it. A shape that is
// refused leaves the record without pieces but in its place, so the indices of later fixtures
// still match the definition.
void World::addFixture(Body& body, int index, const FixtureDef& def) {
    Body::FixtureRecord& record = body.fixtures_[static_cast<std::size_t>(index)];
    record.body = &body;
    record.index = index;
    record.isSensor = def.isSensor;

    b2FixtureDef fd;
    fd.density = static_cast<float>(material(def.density, 1, index, "density"));
    fd.friction = static_cast<float>(material(def.friction, 0.3, index, "friction"));
    fd.restitution = static_cast<float>(material(def.bounce, 0, index, "bounce"));
    fd.isSensor = def.isSensor;
    fd.filter.categoryBits = def.filter.categoryBits;
    fd.filter.maskBits = def.filter.maskBits;
    fd.filter.groupIndex = def.filter.groupIndex;
    fd.userData.pointer = reinterpret_cast<std::uintptr_t>(&record);
    b2Transform at;
    if (body.shared_)
        at.Set(toB2({body.atX_, body.atY_}), static_cast<float>(toRadians(body.angle_)));
    // CreateFixture clones the shape, so a local one will do, and fd can be used again for the
    // next piece.
    auto add = [&](b2Shape& shape) {
        if (body.shared_) place(shape, at);
        fd.shape = &shape;
        record.pieces.push_back(body.body_->CreateFixture(&fd));
    };
    auto drop = [&](const std::string& why) {
        logWarning("Physics", fixtureName(index) + " dropped: " + why);
    };

    const Shape& s = def.shape;
    switch (s.kind) {
    case Shape::Kind::Box: {
        // Each side needs 0.2 px and the area 1 square pixel: 0.2 by 4 is dropped for its area of
        // 0.8, while 0.5 by 4 passes with 2.
        if (!finite({s.width, s.height, s.offset.x, s.offset.y, s.angle}) ||
            s.width < 2 * kCollinearDistance || s.height < 2 * kCollinearDistance ||
            s.width * s.height < kMinArea) {
            drop("box of no usable size");
            return;
        }
        b2PolygonShape box;
        // SetAsBox takes half sizes, hence the division by 2.
        box.SetAsBox(static_cast<float>(toMetres(s.width / 2)), static_cast<float>(toMetres(s.height / 2)),
                     toB2(s.offset), static_cast<float>(toRadians(s.angle)));
        add(box);
        return;
    }
    case Shape::Kind::Circle: {
        if (!finite({s.radius, s.offset.x, s.offset.y}) || s.radius < kWeldDistance) {
            drop("circle of no usable radius");
            return;
        }
        b2CircleShape circle;
        circle.m_radius = static_cast<float>(toMetres(s.radius));
        circle.m_p = toB2(s.offset);
        add(circle);
        return;
    }
    case Shape::Kind::Polygonal: {
        Decomposition d = decomposeConvex(s.vertices);
        if (d.pieces.empty()) {
            drop("polygon of " + std::to_string(s.vertices.size()) + " points: " + d.problem);
            return;
        }
        for (const Polygon& piece : d.pieces) {
            // decomposeConvex keeps its pieces within kMaxPolygonVertices, which is what this
            // fixed array relies on. The y flip reverses their winding, but Set builds the hull
            // itself and does not depend on the order.
            b2Vec2 points[b2_maxPolygonVertices];
            int n = 0;
            for (const Vec2& p : piece)
                points[n++] = toB2(p);
            b2PolygonShape polygon;
            polygon.Set(points, n);
            add(polygon);
        }
        return;
    }
    case Shape::Kind::Chain:
    case Shape::Kind::Edge: {
        bool closed = s.kind == Shape::Kind::Chain && s.closed;
        Polygon points = cleanChain(s.vertices, closed);
        // An edge is made from the first two points that survive cleaning; further ones are
        // ignored.
        if (s.kind == Shape::Kind::Edge && points.size() > 2) points.resize(2);
        if (points.size() < 2) {
            drop("line of fewer than 2 distinct points");
            return;
        }
        // This also takes in a closed chain that has shrunk to 2 points, since a Box2D loop needs
        // at least 3.
        if (points.size() == 2) {
            b2EdgeShape edge;
            edge.SetTwoSided(toB2(points[0]), toB2(points[1]));
            add(edge);
            return;
        }
        if (closed) {
            // A loop wound counter-clockwise (y up) is solid from outside, whichever way it was drawn.
            std::vector<b2Vec2> loop = loopPoints(points);
            b2ChainShape chain;
            chain.CreateLoop(loop.data(), static_cast<int32>(loop.size()));
            add(chain);
            return;
        }
        // Box2D chains hold from one side only: an open line is laid twice, once each way, so it holds
        // from both sides and keeps the smooth joints a chain has over loose edges.
        std::vector<b2Vec2> line;
        line.reserve(points.size());
        for (const Vec2& p : points)
            line.push_back(toB2(p));
        for (int pass = 0; pass < 2; ++pass) {
            std::size_t n = line.size();
            // The ghost points carry the end segments straight on, so the ends add no bend: from
            // (0,0) and (2,1) the one before is (-2,-1).
            b2Vec2 before = line[0] + (line[0] - line[1]);
            b2Vec2 after = line[n - 1] + (line[n - 1] - line[n - 2]);
            b2ChainShape chain;
            chain.CreateChain(line.data(), static_cast<int32>(n), before, after);
            add(chain);
            std::reverse(line.begin(), line.end());
        }
        return;
    }
    }
}

// The body reads as removed at once, but its Box2D part goes only when neither a step nor a
// dispatch is under way. Until then doomed_ keeps it alive. A second call finds removed_ set and
// does nothing.
void World::removeBody(Body& body) {
    if (body.world_ != this || body.removed_) return;
    body.removed_ = true;
    doomed_.push_back(body.shared_from_this());
    if (!dispatching_ && !world_->IsLocked()) flushRemovals();
}

void World::forgetPairs(const Body& body) {
    if (touching_.empty() || body.fixtures_.empty()) return;
    // The records lie in one block, so an address range tells whether a key belongs to this body.
    // A count left behind could be taken up by a new record at the same address, which would then
    // never report its first touch.
    auto first = reinterpret_cast<std::uintptr_t>(body.fixtures_.data());
    auto last = reinterpret_cast<std::uintptr_t>(body.fixtures_.data() + body.fixtures_.size());
    auto mine = [&](std::uintptr_t k) { return k >= first && k < last; };
    std::erase_if(touching_,
                  [&](const auto& entry) { return mine(entry.first.first) || mine(entry.first.second); });
}

void World::destroyNow(Body& body) {
    forgetPairs(body);
    // A shared body gives up only its own fixtures, because the ground body still carries those of
    // others.
    if (body.body_ && body.shared_) {
        for (Body::FixtureRecord& record : body.fixtures_)
            for (b2Fixture* piece : record.pieces)
                body.body_->DestroyFixture(piece); // as with a body, its contact ends are ignored
        body.body_ = nullptr;
    } else if (body.body_) {
        b2Body* b = body.body_;
        body.body_ = nullptr;
        world_->DestroyBody(b); // its contact ends are ignored: the body reads as removed
    }
    body.detach();
}

// Gives a body from the shared ground a Box2D body of its own, at the place and angle kept in the
// handle. The fixtures are made anew with the same settings and user data, so contacts still lead
// to the same records.
void World::unshare(Body& body) {
    if (!body.shared_ || !body.body_ || world_->IsLocked()) return;
    b2BodyDef bd;
    bd.type = b2_staticBody;
    bd.position = toB2({body.atX_, body.atY_});
    bd.angle = static_cast<float>(toRadians(body.angle_));
    b2Body* own = world_->CreateBody(&bd);
    // The inverse of the new body's transform: it takes points from ground coordinates back to
    // local ones. With the body at (2,0) and unrotated, a vertex at (3,1) becomes (1,1).
    const b2Transform back = b2MulT(own->GetTransform(), b2Transform(b2Vec2(0, 0), b2Rot(0)));
    for (Body::FixtureRecord& record : body.fixtures_) {
        for (b2Fixture*& piece : record.pieces) {
            b2FixtureDef fd;
            fd.density = piece->GetDensity();
            fd.friction = piece->GetFriction();
            fd.restitution = piece->GetRestitution();
            fd.restitutionThreshold = piece->GetRestitutionThreshold();
            fd.isSensor = piece->IsSensor();
            fd.filter = piece->GetFilterData();
            fd.userData = piece->GetUserData();
            std::unique_ptr<b2Shape> copy = placedCopy(*piece->GetShape(), back);
            fd.shape = copy.get();
            b2Fixture* moved = own->CreateFixture(&fd);
            ground_->DestroyFixture(piece);
            // piece is a reference into the record, so later removal finds the new fixture and not
            // the destroyed one.
            piece = moved;
        }
    }
    body.body_ = own;
    body.shared_ = false;
}

void World::flushRemovals() {
    if (doomed_.empty()) return;
    // The list is taken aside first, so a removal asked for during the teardown goes into an empty
    // doomed_ and not into the vector being walked.
    auto doomed = std::move(doomed_);
    doomed_.clear();
    bool moving = false;
    for (auto& body : doomed) {
        destroyNow(*body);
        if (body->type_ != BodyType::Static) {
            moving = true;
            continue;
        }
        const std::size_t slot = body->slot_;
        if (slot >= statics_.size() || statics_[slot] != body) continue;
        // The last static body moves into the gap and learns its new slot: with five bodies and
        // slot 1 freed, the one at 4 goes to 1. This avoids shifting the rest but does not keep
        // their order.
        if (slot + 1 != statics_.size()) {
            statics_[slot] = std::move(statics_.back());
            statics_[slot]->slot_ = slot;
        }
        statics_.pop_back();
    }
    // Moving bodies have no slot, so they are swept out in a single pass after the loop, which
    // keeps the order of the others.
    if (moving) std::erase_if(bodies_, [](const std::shared_ptr<Body>& b) { return b->removed_; });
}

// The returned pointer is not null even on refusal: the handle then has no Box2D joint and reads
// as removed, so callers can use it without a check.
std::shared_ptr<RevoluteJoint> World::createRevoluteJoint(Body& a, Body& b, const RevoluteJointDef& def) {
    auto joint = std::make_shared<RevoluteJoint>(WorldKey{}, *this);
    if (!a.body_ || !b.body_ || &a == &b || a.world_ != this || b.world_ != this ||
        !finite({def.anchorX, def.anchorY})) {
        logWarning("Physics", "pivot joint not made: it needs two different live bodies and a usable anchor");
        return joint;
    }
    unshare(a); // a joint goes with its bodies: each needs one of its own
    unshare(b);
    b2RevoluteJointDef jd;
    // Initialize reads the bodies' present positions and angles, so the angle of the joint counts
    // from the pose they have now. It has to come after unshare, which replaces the body_
    // pointers.
    jd.Initialize(a.body_, b.body_, toB2({def.anchorX, def.anchorY}));
    jd.enableMotor = def.motorEnabled;
    jd.motorSpeed = std::isfinite(def.motorSpeed) ? static_cast<float>(toRadians(def.motorSpeed)) : 0.0f;
    jd.maxMotorTorque =
        std::isfinite(def.maxMotorTorque) ? static_cast<float>(std::max(0.0, def.maxMotorTorque)) : 0.0f;
    jd.enableLimit = def.limitEnabled;
    double lower = std::isfinite(def.lowerAngle) ? def.lowerAngle : 0;
    double upper = std::isfinite(def.upperAngle) ? def.upperAngle : 0;
    if (lower > upper) std::swap(lower, upper);
    // toRadians negates, so the upper content angle becomes Box2D's lower limit: 10 and 40 degrees
    // clockwise turn into -0.698 and -0.175.
    jd.lowerAngle = static_cast<float>(toRadians(upper));
    jd.upperAngle = static_cast<float>(toRadians(lower));
    jd.collideConnected = def.collideConnected;
    // The cast to Joint* comes before the pointer becomes an integer, because JointWatcher turns
    // it back into a Joint*.
    jd.userData.pointer = reinterpret_cast<std::uintptr_t>(static_cast<Joint*>(joint.get()));
    joint->joint_ = world_->CreateJoint(&jd);
    joints_.push_back(joint);
    return joint;
}

std::shared_ptr<WeldJoint> World::createWeldJoint(Body& a, Body& b, double anchorX, double anchorY) {
    auto joint = std::make_shared<WeldJoint>(WorldKey{}, *this);
    if (!a.body_ || !b.body_ || &a == &b || a.world_ != this || b.world_ != this ||
        !finite({anchorX, anchorY})) {
        logWarning("Physics", "weld joint not made: it needs two different live bodies and a usable anchor");
        return joint;
    }
    unshare(a); // a joint goes with its bodies: each needs one of its own
    unshare(b);
    b2WeldJointDef jd;
    // Initialize stores the present relative angle, so the two bodies are held in the pose they
    // have now.
    jd.Initialize(a.body_, b.body_, toB2({anchorX, anchorY}));
    jd.userData.pointer = reinterpret_cast<std::uintptr_t>(static_cast<Joint*>(joint.get()));
    joint->joint_ = world_->CreateJoint(&jd);
    joints_.push_back(joint);
    return joint;
}

void World::removeJoint(Joint& joint) {
    if (joint.world_ != this || !joint.joint_) return;
    b2Joint* j = joint.joint_;
    joint.joint_ = nullptr;
    // Box2D reports to the destruction listener only joints that go with a body, not ones
    // destroyed directly, so the entry in joints_ is taken out here.
    world_->DestroyJoint(j);
    std::shared_ptr<Joint> keep; // the caller may hold no handle: let it go after we are done with it
    for (auto it = joints_.begin(); it != joints_.end(); ++it) {
        if (it->get() == &joint) {
            keep = std::move(*it);
            joints_.erase(it);
            break;
        }
    }
}

Vec2 World::gravity() const {
    b2Vec2 g = world_->GetGravity();
    return {g.x, -g.y};
}

// Gravity is in metres per second squared with y down, not in pixels: (0, 30) reaches Box2D as (0,
// -30). An unusable value leaves the old gravity in place.
void World::setGravity(double gx, double gy) {
    if (!std::isfinite(gx) || !std::isfinite(gy)) return;
    world_->SetGravity(b2Vec2(static_cast<float>(gx), static_cast<float>(-gy)));
}

void World::step() {
    // A handler that calls step again gets nothing, since its call comes from within a running
    // step.
    if (paused_ || dispatching_) return;
    flushRemovals();
    world_->Step(static_cast<float>(kTimeStep), kVelocityIterations, kPositionIterations);
    ++steps_;
    // A follower's callback or a collision handler may end the race and this world with it: after each
    // one, only locals are touched until the world is known to be still there.
    std::shared_ptr<bool> alive = alive_;
    dispatching_ = true;
    // The count is fixed beforehand, so bodies made by a callback wait for the next step. Indexing
    // survives growth of the vector, and it does not shrink here because removals are deferred
    // while dispatching_ is set.
    for (std::size_t i = 0, n = bodies_.size(); i < n; ++i) {
        const Body& candidate = *bodies_[i];
        if (candidate.removed_ || !(candidate.following_ || candidate.onSync))
            continue;
        // A reference of its own keeps the body alive through its callback, even if that callback
        // destroys the world.
        std::shared_ptr<Body> body = bodies_[i];
        body->sync();
        // dispatching_ is not reset on this way out, because the member no longer exists.
        if (!*alive) return;
    }
    if (!dispatch(alive)) return;
    dispatching_ = false;
    flushRemovals();
}

bool World::dispatch(const std::shared_ptr<bool>& alive) {
    if (pending_.empty()) return true;
    // The events move into a local list, so the loop does not depend on a member that a handler
    // may add to or destroy.
    std::vector<PendingEvent> events = std::move(pending_);
    pending_.clear();
    for (const PendingEvent& e : events) {
        Body& a = *e.a;
        Body& b = *e.b;
        // The world's handler goes first, then that of a, then that of b. Both checks are repeated
        // before each turn, since the handler just run may have ended the world or removed a body;
        // a removed body ends the event for those still waiting.
        for (int turn = 0; turn < 3; ++turn) {
            if (!*alive) return false;
            if (a.removed_ || b.removed_) break;
            if (turn == 0 && onCollision) {
                // The handler is copied before the call, because it may replace or clear
                // onCollision, or destroy its owner, while it runs.
                auto handler = onCollision;
                runHandler("collision handler", [&] {
                    handler(CollisionEvent{e.phase, a, b, e.fixtureA, e.fixtureB, e.sensorA, e.sensorB});
                });
            } else if (turn == 1 && a.onCollision) {
                auto handler = a.onCollision;
                runHandler("collision handler", [&] {
                    handler(Collision{e.phase, a, b, e.fixtureA, e.fixtureB, e.sensorA, e.sensorB});
                });
            } else if (turn == 2 && b.onCollision) {
                auto handler = b.onCollision;
                runHandler("collision handler", [&] {
                    // The sides are swapped so that the handler of b finds its own body, fixture
                    // and sensor flag first, just as that of a does.
                    handler(Collision{e.phase, b, a, e.fixtureB, e.fixtureA, e.sensorB, e.sensorA});
                });
            }
        }
    }
    return *alive;
}

} // namespace platform::physics
