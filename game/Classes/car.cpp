/*
 * Builds a race car from a catalogue entry and drives it. Creation makes the pictures, the bodies
 * around the origin, the joints between them, the contact hooks and the wheel dust, and last ties
 * the pictures to the bodies. The driving step then sets the wheel motors and takes dust, sounds
 * and engine pitch from the wheels' state. Contacts go from the body callbacks to the contact
 * handler, whose hooks start the gem burst, jump, flip recovery or change of direction. World,
 * timers and sounds are reached through plain pointers into the race context, so the race must
 * outlive the car.
 */
#include "Classes/car.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Race/RaceNumbers.hpp"
#include "Configs/CarConfig.hpp"
#include "Configs/Physics/customShapes.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/Image.hpp"
#include "platform/fs/Files.hpp"
#include "platform/particles/Particles.hpp"

#include <cmath>
#include <map>
#include <numbers>

namespace game {

namespace ph = platform::physics;
namespace px = platform::particles;

namespace {

// Held inside a function so that it exists whenever it is first asked for. It is empty until
// setTouchReader() runs, and onContact() checks for that.
TouchReader& touchReader() {
    static TouchReader r;
    return r;
}
// The ten burst gems of the last player's car built.
constexpr double kBurstOffsets[10][2] = {{0, -100}, {33, -66}, {66, -33}, {66, 0},    {33, 33},
                                         {0, 66},   {-33, 33}, {-66, 0},  {-66, -33}, {-33, -66}};

// Density of the mask and driver bodies when the catalogue gives none (0).
constexpr double kLightDensity = 0.05;

// Newton-seconds of our world per unit of the catalogue's jump impulse. At 30 px to the metre the
// catalogue's -300 lifts the cars 25 to 34 px, less than one of the levels' 64 px boxes; twice that lifts
// them 100 to 136 px, so every car clears a box from a run-up, and the cars keep their order (the
// sled's -400 still jumps highest). Only the jump's unit changes: scale, gravity, masses and motors
// stay as the rest of the catalogue was tuned at.
constexpr double kJumpImpulseUnit = 2;

// The part gets no parent here: create() inserts the parts itself, because the order of insertion
// decides which picture covers which.
std::shared_ptr<platform::DisplayObject> makePart(const std::string& name, const std::string& path, double w,
                                                  double h,
                                                  platform::BaseDir base = platform::BaseDir::Resource) {
    auto o = platform::newImageRect(nullptr, path, w, h, base);
    o->name = name;
    return o;
}

// A stand-in chassis: the body picture's box, solid in the cars' group, with roof, rear and front
// sensors so that a car on its back still comes back.
ChassisShape fallbackShape(const CarEntry& e) {
    const double w = e.imageConfig.body.width, h = e.imageConfig.body.height;
    ChassisShape s;
    ph::FixtureDef body;
    // A 100 by 40 picture gives a 90 by 28 box centred 4 px below the middle, as y grows
    // downwards.
    body.shape = ph::Shape::box(w * 0.9, h * 0.7, {0, h * 0.1});
    body.density = 2;
    body.friction = 0.5;
    body.bounce = 0;
    // Box2D never lets two fixtures of the same negative group collide. The wheels use -1 too, so
    // they do not push against the body they are mounted on.
    body.filter.groupIndex = -1;
    s.fixtures.push_back(body);
    s.fixtureIds.push_back("");
    // Pushes a fixture and its id together: the two lists must stay in step, since a sensor is
    // later known by its place in them. Zero density keeps the sensors from shifting the car's
    // weight.
    auto sensor = [&](std::string id, ph::Polygon pts) {
        ph::FixtureDef f;
        f.shape = ph::Shape::polygon(std::move(pts));
        f.density = 0;
        f.friction = 0;
        f.bounce = 0;
        f.isSensor = true;
        s.fixtures.push_back(f);
        s.fixtureIds.push_back(std::move(id));
    };
    // For a 100 by 40 picture the rear triangle is (-50, 20), (-50, 0), (-42, 16), the front one
    // mirrors it, and the roof's tip stands 8 px above the picture at (0, -28). All three corner
    // lists run in the same winding.
    sensor("rear", {{-w / 2, h / 2}, {-w / 2, 0}, {-w / 2 + 8, h / 2 - 4}});
    sensor("front", {{w / 2, 0}, {w / 2, h / 2}, {w / 2 - 8, h / 2 - 4}});
    sensor("roof", {{0, -h / 2 - 8}, {w / 3, -h / 2 + 4}, {-w / 3, -h / 2 + 4}});
    return s;
}

// A name the set lacks gives a shape without fixtures, which create() takes as the signal to use
// the fallback box.
ChassisShape fromSet(const customShapes::ShapeSet& set, const std::string& name) {
    ChassisShape out;
    if (!set.has(name)) return out;
    for (const customShapes::ShapeFixture& f : set.get(name)) {
        out.fixtures.push_back(f.toFixtureDef());
        out.fixtureIds.push_back(f.pe_fixture_id);
    }
    return out;
}

// An empty function here means that the packaged shapes are used.
BuiltInShapes& builtInShapes() {
    static BuiltInShapes s;
    return s;
}

// A car without a source asks the installed function first and the packaged shapes second; a car
// from a pack looks only in its pack's shapes.
ChassisShape shapeFor(const CarEntry& e, race::RaceContext& race) {
    if (!e.source) {
        // The function is asked on every build, and a name for which it returns nothing falls
        // through to the packaged shapes.
        if (builtInShapes())
            if (auto s = builtInShapes()(e.name)) return std::move(*s);
        // Read once: every race asks for every car.
        static const customShapes::ShapeSet shapes = customShapes::physicsData(0.5);
        return fromSet(shapes, e.name);
    }
    // A pack's shapes file is read once per pack and race.
    auto it = race.packShapes.find(*e.source);
    // The result is stored even when the read gave nothing, so a pack without usable shapes is not
    // read again for each of its cars in this race.
    if (it == race.packShapes.end())
        it = race.packShapes.emplace(*e.source, customShapes::readPackShapes(*e.source)).first;
    return it->second ? fromSet(*it->second, e.name) : ChassisShape{};
}

} // namespace

// Takes effect for cars built from now on; chassis bodies that already exist keep their fixtures.
void setBuiltInShapes(BuiltInShapes shapes) {
    builtInShapes() = std::move(shapes);
}
// The reader is looked up at each contact, so a new one also serves cars that are already driving.
void setTouchReader(TouchReader reader) {
    touchReader() = std::move(reader);
}

// The order matters: records before the bodies that carry them, bodies in their relative places
// before the joints, and particle types before the emitters that name them.
std::unique_ptr<car> car::create(const CarParams& p) {
    const CarEntry* e = CarConfig.car(p.carIndex);
    const DriverEntry* d = CarConfig.driver(p.driverIndex);
    // Everything needed is checked before the first part is made, so a refused car leaves nothing
    // behind in the group or the world.
    if (!e || !d || !p.group || !p.race || !p.race->world || !p.race->timers) {
        LOGGER.error("Game", "Cannot build car", p.carIndex, "with driver", p.driverIndex);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_unique. The car stays at one heap
    // address even when the pointer is moved, so the records and callbacks below may keep its
    // plain address.
    std::unique_ptr<car> c(new car());
    c->entry_ = e;
    c->theme_ = p.theme;
    c->appId_ = p.appId;
    c->isDummy_ = p.isDummy;
    c->race_ = p.race;
    c->world_ = p.race->world;
    c->timers_ = p.race->timers;
    c->isPlayer = p.isDummy == 0;
    c->carIndex = p.carIndex;
    c->driverIndex = p.driverIndex;
    const bool player = c->isPlayer;

    // Player's car: the ten gems of the red-gem burst, on top of the map.
    if (player) {
        // The race holds these gems weakly and the group owns them. Clearing first drops the
        // entries of an earlier player's car, so burst() moves only the latest ten. They stay
        // invisible until then.
        c->race_->burstGems.clear();
        for (int i = 0; i < 10; ++i) {
            auto g = makePart("burstGem", "Resource/Images/Tiles/gemBlueStroked.png", 40, 40);
            g->alpha = 0;
            p.group->insert(g);
            c->race_->burstGems.push_back(g);
        }
    }

    const double wd = e->wheelDistance, dl = e->damperLength, wr = e->wheelRadius;
    // The owner is a plain pointer, because an owning one would form a cycle with the car. The
    // destructor clears it.
    auto record = [&](std::string id) {
        auto r = std::make_shared<CarPartRecord>();
        r->id = std::move(id);
        r->isPlayer = player;
        r->appId = p.appId;
        r->owner = c.get();
        return r;
    };
    // A pack car's body and mask come from its pack in the documents folder; wheels always from the app.
    const platform::BaseDir carBase = e->source ? platform::BaseDir::Documents : platform::BaseDir::Resource;
    const std::string carDir = e->source ? "Resource/" + *e->source + "/Cars/" : "Resource/Images/Game/";
    const platform::BaseDir driverBase =
        d->source ? platform::BaseDir::Documents : platform::BaseDir::Resource;
    const std::string driverDir =
        d->source ? "Resource/" + *d->source + "/Drivers/" : "Resource/Images/Game/";
    const std::string wheelImage = "Resource/Images/Game/" + e->imageConfig.wheel.img;
    c->chassis = makePart("chassis", carDir + e->imageConfig.body.img, e->imageConfig.body.width,
                          e->imageConfig.body.height, carBase);
    c->chassisRecord = record("car" + std::to_string(p.carIndex));
    // Half the body's height plus one wheel radius: a 40 px body on wheels of radius 15 gives (40
    // + 30) / 2 = 35 px. Both putBack() and reset() lift by this much.
    c->chassisRecord->resetHeight = (e->imageConfig.body.height + 2 * wr) / 2;
    // Picture and body share one record, here and for the mask and wheels, so a terrain written
    // through either is seen through both.
    c->chassis->record = c->chassisRecord;
    c->chassisMask = makePart("mask", carDir + e->imageConfig.mask.img, e->imageConfig.mask.width,
                              e->imageConfig.mask.height, carBase);
    c->maskRecord = record("");
    c->chassisMask->record = c->maskRecord;
    c->chassisMask->x = e->maskOffsetX;
    c->chassisMask->y = e->maskOffsetY;
    c->frontWheel = makePart("frontWheel", wheelImage, 2 * wr, 2 * wr);
    c->frontRecord = record("wheel");
    c->frontRecord->isFrontWheel = true;
    c->frontWheel->record = c->frontRecord;
    // The wheel distance counts from the chassis centre to one wheel, so the two wheels stand
    // twice that far apart.
    c->frontWheel->x = wd;
    c->frontWheel->y = dl;
    c->rearWheel = makePart("rearWheel", wheelImage, 2 * wr, 2 * wr);
    c->rearRecord = record("wheel");
    c->rearWheel->record = c->rearRecord;
    c->rearWheel->x = -wd;
    c->rearWheel->y = dl;
    c->driver = makePart("driver", driverDir + d->img, d->width, d->height, driverBase);
    c->driver->x = e->driverOffsetX;
    c->driver->y = e->driverOffsetY;

    // Bodies. Parts are built around (0, 0); set-up moves the car to the start.
    ChassisShape shape = shapeFor(*e, *p.race);
    if (shape.fixtures.empty()) {
        LOGGER.warning("Game", "No body shape for " + e->name + ": a box stands in");
        shape = fallbackShape(*e);
    }
    // The sensors are numbered by their place in the list. The fixtures must reach the body in
    // this same order, or a roof contact would be taken for another part.
    race::FlipSensors sensors = race::flipSensors(shape.fixtureIds);
    c->chassisRecord->roofID = sensors.roofID;
    c->chassisRecord->rearID = sensors.rearID;
    c->chassisRecord->frontID = sensors.frontID;

    ph::BodyDef chassisDef;
    chassisDef.fixtures = std::move(shape.fixtures);
    chassisDef.userData = c->chassisRecord;
    c->chassisBody = c->world_->createBody(chassisDef);

    // Describes one wheel at its place beside the chassis. The wheels differ only in side, grip
    // and record.
    auto wheelDef = [&](double x, double grip, const std::shared_ptr<CarPartRecord>& r) {
        ph::BodyDef def;
        def.x = x;
        def.y = dl;
        ph::FixtureDef f;
        f.shape = ph::Shape::circle(wr);
        f.density = e->wheelDensity;
        f.friction = grip;
        f.bounce = 0.05;
        f.filter.groupIndex = -1;
        def.fixtures.push_back(f);
        def.userData = r;
        return def;
    };
    c->rearWheelBody = c->world_->createBody(wheelDef(-wd, e->rearTyreGrip, c->rearRecord));
    c->frontWheelBody = c->world_->createBody(wheelDef(wd, e->frontTyreGrip, c->frontRecord));

    auto sensorDef = [&](double x, double y, double w, double h, double density,
                         const std::shared_ptr<CarPartRecord>& r) {
        ph::BodyDef def;
        def.x = x;
        def.y = y;
        ph::FixtureDef f;
        // At least 1 px each way, so a catalogue entry without a size still yields a box with an
        // area.
        f.shape = ph::Shape::box(std::max(w, 1.0), std::max(h, 1.0));
        // Box2D cannot carry a massless body on a joint (the whole car freezes): "no weight" is a
        // light one.
        f.density = std::max(density, kLightDensity);
        f.friction = 0;
        f.bounce = 0;
        // As sensors the mask and driver add weight and follow the chassis but never push against
        // anything.
        f.isSensor = true;
        def.fixtures.push_back(f);
        def.userData = r;
        return def;
    };
    c->maskBody = c->world_->createBody(sensorDef(e->maskOffsetX, e->maskOffsetY, e->imageConfig.mask.width,
                                                  e->imageConfig.mask.height, 0, c->maskRecord));
    // The box is centred half its height above the offset, while the joint below is anchored at
    // the offset itself, so the driver tilts about the bottom edge. With offset -10 and height 40
    // the box spans -50 to -10. This body carries no record.
    c->driverBody = c->world_->createBody(sensorDef(e->driverOffsetX, e->driverOffsetY - d->height / 2,
                                                    d->width, d->height, e->driverDensity, nullptr));

    // One definition serves both wheels, with only the anchor's side changed in between. A running
    // motor with a target speed of 0 acts as a brake until move() sets another speed.
    ph::RevoluteJointDef wheelJoint;
    wheelJoint.motorEnabled = true;
    wheelJoint.maxMotorTorque = e->wheelTorque;
    wheelJoint.motorSpeed = 0;
    wheelJoint.anchorX = wd;
    wheelJoint.anchorY = dl;
    c->frontJoint = c->world_->createRevoluteJoint(*c->chassisBody, *c->frontWheelBody, wheelJoint);
    wheelJoint.anchorX = -wd;
    c->rearJoint = c->world_->createRevoluteJoint(*c->chassisBody, *c->rearWheelBody, wheelJoint);
    c->maskJoint = c->world_->createWeldJoint(*c->chassisBody, *c->maskBody, 0, 0);
    ph::RevoluteJointDef driverJoint;
    driverJoint.anchorX = e->driverOffsetX;
    driverJoint.anchorY = e->driverOffsetY;
    // The limits keep the driver's lean, measured against the chassis, between the catalogue's two
    // angles.
    driverJoint.limitEnabled = true;
    driverJoint.lowerAngle = e->driverRotationMin;
    driverJoint.upperAngle = e->driverRotationMax;
    c->driverJoint = c->world_->createRevoluteJoint(*c->chassisBody, *c->driverBody, driverJoint);

    // Contacts of the chassis and both wheels.
    car* self = c.get();
    // The hooks hold the car's plain address. They live in the contact handler, which the car
    // owns.
    race::CarContacts::Hooks hooks;
    hooks.burst = [self](double x, double y) { self->burst(x, y); };
    hooks.jump = [self] { self->jump(); };
    hooks.recover = [self](double angle) { self->reset(angle); };
    // Only stores the direction. move() drives by its own argument and uses the stored direction
    // for the dust margin and the engine pitch.
    hooks.steer = [self](race::Direction dir) { self->direction = dir; };
    c->contacts_ = std::make_unique<race::CarContacts>(player, p.carIndex, sensors, *c->timers_,
                                                       p.race->flipGate, hooks);
    // A body can outlive the car through a shared pointer, so the destructor has to take these
    // three callbacks off again.
    c->chassisBody->onCollision = [self](const ph::Collision& col) {
        self->onContact(race::CarPart::Chassis, col);
    };
    c->frontWheelBody->onCollision = [self](const ph::Collision& col) {
        self->onContact(race::CarPart::FrontWheel, col);
    };
    c->rearWheelBody->onCollision = [self](const ph::Collision& col) {
        self->onContact(race::CarPart::RearWheel, col);
    };

    if (!player) {
        c->direction = race::Direction::Right;
        // The particle library finds types and emitters by name, so each AI car needs its own
        // number: car 2 gets "FrontWheelDummy2". Two cars with one number would drive each other's
        // dust.
        const std::string suffix = "Dummy" + std::to_string(p.isDummy);
        c->frontEmitterName = "FrontWheel" + suffix;
        c->rearEmitterName = "RearWheel" + suffix;
        c->frontTypeName = "WheelSpinFront" + suffix;
        c->rearTypeName = "WheelSpinRear" + suffix;
    } else {
        c->frontEmitterName = "FrontWheel";
        c->rearEmitterName = "RearWheel";
        c->frontTypeName = "WheelSpinFront";
        c->rearTypeName = "WheelSpinRear";
        if (soundSetting && c->race_->carSounds.playEngine) c->race_->carSounds.playEngine();
    }

    // Wheel dust.
    px::TypeProps dust;
    dust.image = "Resource/Images/Particles/droplet.png";
    dust.faceDirection = true;
    dust.scaleStart = 0.4;
    dust.scaleVariation = 0.2;
    dust.scaleGrowth = 3;
    dust.scaleMax = 1.5;
    dust.rotationStart = 90;
    dust.directionSpread = 45;
    dust.lifeMs = 500;
    dust.speed = 150;
    dust.speedVariation = 20;
    dust.weight = 0.1;
    dust.fadeDelayMs = 1;
    dust.fadePerSecond = 1;
    dust.emissionLine = 10;
    dust.startColor = {0.855, 0.596, 0.322, 1};
    auto& lib = px::library();
    // Two types from the same settings, because move() and setDust() change speed, growth and
    // colour for each wheel separately.
    lib.createType(c->frontTypeName, dust);
    lib.createType(c->rearTypeName, dust);
    px::EmitterProps ep;
    ep.direction = 280;
    ep.looping = true;
    ep.visible = false;
    ep.autoDestroy = false;
    auto emitterGroup = [&](const std::string& emitter, const std::string& type) {
        auto g = std::make_shared<platform::Group>();
        g->name = emitter;
        // An index past the end is cut to the end: with 12 children, 50 becomes 12.
        p.group->insert(std::min(p.groupIndex, p.group->numChildren()), g);
        px::Emitter& em = lib.createEmitter(emitter, ep);
        em.attach(type, 15, 10000, 0);
        em.setGroup(g);
        return g;
    };
    c->frontEmitterGroup = emitterGroup(c->frontEmitterName, c->frontTypeName);
    c->rearEmitterGroup = emitterGroup(c->rearEmitterName, c->rearTypeName);

    // Each insertion lands directly below what stood at the index: back to front the car reads
    // chassis, driver, mask, rear wheel, front wheel, then the emitter groups.
    for (auto& part : {c->frontWheel, c->rearWheel, c->chassisMask, c->driver, c->chassis})
        p.group->insert(std::min(p.groupIndex, p.group->numChildren()), part);
    // From here on the physics places the pictures; the positions given to them above served only
    // for building.
    c->chassisBody->follow(c->chassis);
    c->frontWheelBody->follow(c->frontWheel);
    c->rearWheelBody->follow(c->rearWheel);
    c->maskBody->follow(c->chassisMask);
    c->driverBody->follow(c->driver);
    return c;
}

car::~car() {
    // Records and bodies are shared and may live on in the map or the world. Without this, a later
    // lookup or contact would reach into a destroyed car. The driver has no record, and mask and
    // driver have no callback.
    for (auto* r : {chassisRecord.get(), frontRecord.get(), rearRecord.get(), maskRecord.get()})
        if (r) r->owner = nullptr;
    for (auto* b : {chassisBody.get(), frontWheelBody.get(), rearWheelBody.get()})
        if (b && !b->removed()) b->onCollision = nullptr;
}

// Puts the wheels at their upright places whatever the chassis' angle, and sets neither rotation
// nor speed.
void car::setPosition(double x, double y) {
    const double wd = entry_->wheelDistance, dl = entry_->damperLength;
    // The mask and the driver move along by the same amount: left behind, Box2D's joints would
    // drag the whole car back towards them instead.
    const auto from = chassisBody->position();
    for (auto* b : {maskBody.get(), driverBody.get()}) {
        const auto at = b->position();
        // Uses the chassis' old position, so it has to run before the chassis moves. Going from
        // (0, 0) to (500, 300), a driver at (20, -30) lands at (520, 270).
        b->setPosition(at.x + x - from.x, at.y + y - from.y);
    }
    chassisBody->setPosition(x, y);
    frontWheelBody->setPosition(x + wd, y + dl);
    rearWheelBody->setPosition(x - wd, y + dl);
}

ph::Vec2 car::getPosition() const {
    return chassisBody->position();
}
ph::Vec2 car::getSpeed() const {
    return chassisBody->linearVelocity();
}
double car::x() const {
    return chassisBody->position().x;
}
double car::y() const {
    return chassisBody->position().y;
}
double car::rotation() const {
    return chassisBody->rotation();
}
double car::vx() const {
    return chassisBody->linearVelocity().x;
}
bool car::isCarOnGround() const {
    return contacts_->isCarOnGround();
}

void car::setDriverFixed(bool fixed) {
    if (driverBody) driverBody->setFixedRotation(fixed);
}

// Switches one wheel's dust and, when on, tints it for the terrain the wheel is on. Repeated calls
// are harmless: a running emitter is not restarted and a stopped one not stopped again.
void car::setDust(bool front, bool on) {
    auto& lib = px::library();
    px::Emitter* em = lib.emitter(front ? frontEmitterName : rearEmitterName);
    if (!em) return;
    if (!on) {
        if (em->isRunning()) em->stop();
        return;
    }
    const std::string& terrain = (front ? frontRecord : rearRecord)->terrain;
    race::Colour colour = race::dustColour(terrain, theme_);
    auto& last = lastDust_[front ? 0 : 1];
    // The type is recoloured only when the colour changes, which also happens while the emitter
    // runs, as when a wheel rolls into another terrain zone.
    if (!last || *last != colour) {
        if (px::ParticleType* t = lib.type(front ? frontTypeName : rearTypeName))
            t->setStartColor({colour[0], colour[1], colour[2], 1});
        last = colour;
    }
    if (!em->isRunning()) em->start();
}

void car::move(race::Direction heading) {
    // A car tipped over three of the last five seconds is put back on its wheels, lying still or bouncing,
    // whatever its flip sensors touch: a tumbling car is never left to a lucky roll.
    if (flipWatch_.update(rotation(), timers_->now())) {
        // Called off first: a recovery still waiting would run reset() and lift the car a second
        // time.
        contacts_->callOffRecovery();
        putBack();
    }
    const CarEntry& e = *entry_;
    // Both wheels get the same target speed, but each its own torque limit.
    race::MotorCommand m = race::driveCommand(heading, e.carSpeed, e.wheelTorque, e.wheelTorqueAtStandStill);
    frontJoint->setMaxMotorTorque(m.frontTorque);
    rearJoint->setMaxMotorTorque(m.rearTorque);
    frontJoint->setMotorSpeed(m.motorSpeed);
    rearJoint->setMotorSpeed(m.motorSpeed);

    const double f = race::roundHalfUp(frontJoint->jointSpeed());
    const double r = race::roundHalfUp(rearJoint->jointSpeed());
    auto& lib = px::library();
    if (px::ParticleType* t = lib.type(frontTypeName)) {
        t->setSpeed(race::particleValue(f, e.carSpeed, e.particleVelocity.min, e.particleVelocity.max));
        t->setScaleGrowth(race::particleValue(f, e.carSpeed, e.particleScale.min, e.particleScale.max));
    }
    if (px::ParticleType* t = lib.type(rearTypeName)) {
        t->setSpeed(race::particleValue(r, e.carSpeed, e.particleVelocity.min, e.particleVelocity.max));
        t->setScaleGrowth(race::particleValue(r, e.carSpeed, e.particleScale.min, e.particleScale.max));
    }
    const auto fw = frontWheelBody->position(), rw = rearWheelBody->position();
    frontEmitterGroup->x = fw.x;
    // The dust leaves just above the lowest point of the tyre: 19 px below the centre for a radius
    // of 20.
    frontEmitterGroup->y = fw.y + 0.95 * e.wheelRadius;
    rearEmitterGroup->x = rw.x;
    rearEmitterGroup->y = rw.y + 0.95 * e.wheelRadius;

    race::DustInput in;
    in.f = f;
    in.r = r;
    // The sign follows the stored direction; with no direction the margin is positive, as for
    // driving right.
    in.margin = direction == race::Direction::Left ? -50 : 50;
    in.frontOnGround = contacts_->onGround(race::CarPart::FrontWheel);
    in.rearOnGround = contacts_->onGround(race::CarPart::RearWheel);
    in.frontTerrain = frontRecord->terrain;
    in.rearTerrain = rearRecord->terrain;
    in.carSpeed = e.carSpeed;
    race::DustPlan plan = race::dustPlan(in);
    // An empty entry in the plan leaves that wheel's dust as it was.
    if (plan.frontDust) setDust(true, *plan.frontDust);
    if (plan.rearDust) setDust(false, *plan.rearDust);
    if (isPlayer && soundSetting) {
        if (plan.stopSurfaces && race_->carSounds.stopSurfaces) race_->carSounds.stopSurfaces();
        if (plan.playSurface && race_->carSounds.playSurface)
            race_->carSounds.playSurface(*plan.playSurface, plan.surfaceVolume);
    }

    // A car that stands still or creeps at up to 5 px per second to the right counts as not going
    // forward.
    const bool forward = vx() > 5;
    for (const std::string* name : {&frontEmitterName, &rearEmitterName})
        if (px::Emitter* em = lib.emitter(*name)) {
            em->setDirection(forward ? 290 : 70);
            em->x = forward ? 0 : 10;
        }

    if (isPlayer) {
        // The pitch follows the rear wheel when driving right and the front wheel otherwise, that
        // is, the trailing wheel when driving left as well.
        const double speed =
            direction == race::Direction::Right ? rearJoint->jointSpeed() : frontJoint->jointSpeed();
        const double pitch = race_->enginePitch.update(speed, e.carSpeed, direction != race::Direction::None);
        if (race_->carSounds.setEnginePitch) race_->carSounds.setEnginePitch(pitch);
    }
}

void car::jump() {
    // The contact handler decides whether a jump may happen; when it refuses, neither sound nor
    // impulse follows.
    if (!contacts_->takeJump()) return;
    if (isPlayer && race_->carSounds.playJump) race_->carSounds.playJump();
    race::JumpInput in;
    in.carName = entry_->name;
    in.rotation = rotation();
    in.vx = vx();
    const auto c = chassisBody->position();
    in.chassisX = c.x;
    in.chassisY = c.y;
    in.frontWheelX = frontWheelBody->position().x;
    in.frontWheelY = frontWheelBody->position().y;
    in.rearWheelY = rearWheelBody->position().y;
    in.jumpImpulse = entry_->jumpImpulse;
    in.jumpImpulseOffset = entry_->jumpImpulseOffset;
    race::JumpPlan plan = race::jumpPlan(in);
    // Upwards is negative, so a planned force of -300 is applied as -600. The log below prints the
    // planned -300. An impulse away from the centre of mass also turns the car, which is why the
    // plan names a point.
    chassisBody->applyLinearImpulse(0, plan.force * kJumpImpulseUnit, plan.pointX, plan.pointY);
    if (!isPlayer) return;
    LOGGER.dump("Game", "Jump variables:");
    LOGGER.dump("Game", "  Car:             " + entry_->name);
    LOGGER.dump("Game", "  Velocity:        " + race::formatNumber(plan.v));
    LOGGER.dump("Game", "  TravelDir:       " + std::string(race::directionText(plan.travelDir)));
    // Cut to two decimals by rounding down: 12.345 prints as 12.34, but -12.341 as -12.35.
    LOGGER.dump("Game", "  Tilt:            " + race::formatNumber(std::floor(plan.tilt * 100) / 100));
    LOGGER.dump("Game", "  CarState:        " + plan.state);
    LOGGER.dump("Game", std::string("  isDownhill:      ") + (plan.isDownhill ? "true" : "false"));
    LOGGER.dump("Game", "  Force: " + race::formatNumber(plan.force));
    LOGGER.dump("Game", "  OrigForceOffset: " + race::formatNumber(entry_->jumpImpulseOffset));
    LOGGER.dump("Game", "  ForceOffset:     " + race::formatNumber(plan.offset));
    LOGGER.dump("Game", "--------------");
}

void car::stop() {
    // Has to come first: its dust plan can still switch on dust or a surface sound, which the
    // lines below then end.
    move(race::Direction::None);
    if (race_->carSounds.stopEngine && isPlayer) race_->carSounds.stopEngine();
    setDust(true, false);
    setDust(false, false);
    if (isPlayer && soundSetting && race_->carSounds.stopSurfaces) race_->carSounds.stopSurfaces();
}

void car::putBack() {
    // Upright where it lay, lifted clear, every part in its upright place and at rest: turning the chassis
    // alone would leave the wheels where they were, and their joints would turn it straight back.
    const auto pos = chassisBody->position();
    const double x = pos.x, y = pos.y - chassisRecord->resetHeight;
    // Turns a part's offset from the chassis back by the chassis' angle. With the chassis at 90
    // degrees, a driver lying at (30, 0) from it returns to (0, -30), above it. The angle is read
    // from the chassis on each call, so this must run before the chassis is set to 0.
    const auto turnBack = [&](ph::Body* b) {
        if (!b) return;
        const auto at = b->position();
        const double r = -chassisBody->rotation() * std::numbers::pi / 180, c = std::cos(r), s = std::sin(r);
        const double dx = at.x - pos.x, dy = at.y - pos.y;
        b->setPosition(x + dx * c - dy * s, y + dx * s + dy * c);
        // The part keeps its lean against the chassis: a chassis at 170 and a driver at 180
        // degrees become 0 and 10.
        b->setRotation(b->rotation() - chassisBody->rotation());
    };
    turnBack(maskBody.get());
    turnBack(driverBody.get());
    chassisBody->setPosition(x, y);
    chassisBody->setRotation(0);
    // The wheels take their catalogue places directly; being round, they need no turning back.
    frontWheelBody->setPosition(x + entry_->wheelDistance, y + entry_->damperLength);
    rearWheelBody->setPosition(x - entry_->wheelDistance, y + entry_->damperLength);
    for (auto* b :
         {chassisBody.get(), frontWheelBody.get(), rearWheelBody.get(), maskBody.get(), driverBody.get()}) {
        if (!b) continue;
        // Any speed left over would carry the tumble on and tip the car again.
        b->setLinearVelocity(0, 0);
        b->setAngularVelocity(0);
        b->setAwake(true);
    }
    // Forgets the time spent tipped over, which would otherwise count against the car now standing
    // upright.
    flipWatch_.clear();
}

void car::reset(double angle) {
    // The recovery lifts the chassis and turns it to the angle of the sensor that found it down (upright
    // off the roof, tipped back onto its wheels off a side); the joints pull the wheels back.
    flipWatch_.clear();
    // Moves and turns the chassis alone, and unlike putBack() leaves the speeds as they are.
    const auto pos = chassisBody->position();
    chassisBody->setPosition(pos.x, pos.y - chassisRecord->resetHeight);
    chassisBody->setRotation(angle);
    if (driverBody) driverBody->setRotation(0);
    // A car lying still has fallen asleep, and moving a body does not wake it: left asleep it would hang
    // in the air where it was put.
    for (auto* b :
         {chassisBody.get(), frontWheelBody.get(), rearWheelBody.get(), maskBody.get(), driverBody.get()})
        if (b) b->setAwake(true);
}

void car::onContact(race::CarPart part, const ph::Collision& col) {
    race::Touched touched;
    // Without a reader the touched body counts as a default Touched value.
    if (touchReader()) touched = touchReader()(col.other);
    // Every phase other than Began is passed on as Ended.
    const race::CarContacts::Phase phase =
        col.phase == ph::Phase::Began ? race::CarContacts::Phase::Began : race::CarContacts::Phase::Ended;
    // Bodies count fixtures from 0 and the sensor numbers from 1, so chassis fixture 2 is reported
    // as 3. Wheels report 0, which is no fixture's number.
    contacts_->contact(part, part == race::CarPart::Chassis ? col.selfFixture + 1 : 0, touched, phase,
                       rotation(), timers_->now());
}

void car::burst(double gemX, double gemY) {
    // Each gem flies out from the red gem to twice its offset, then rises and fades.
    const ph::Vec2 at{gemX, gemY};
    auto& burstGems = race_->burstGems;
    // The limit of 10 guards the offset table. A gem already gone with its map is skipped.
    for (std::size_t i = 0; i < burstGems.size() && i < 10; ++i) {
        auto g = burstGems[i].lock();
        if (!g) continue;
        g->x = at.x;
        g->y = at.y;
        g->alpha = 1;
        platform::TransitionParams out;
        // For a red gem at (400, 300), the second burst gem with offset (33, -66) flies to (466,
        // 168) and then rises to y = -32 while fading out.
        out.values = {{platform::Property::X, at.x + kBurstOffsets[i][0] * 2},
                      {platform::Property::Y, at.y + kBurstOffsets[i][1] * 2}};
        out.time = 500;
        out.easing = platform::easing::outCirc;
        // Captures nothing of the car, so the rise still works if the car is destroyed during the
        // first half second.
        out.onComplete = [](platform::DisplayObject& o) {
            platform::TransitionParams up;
            up.values = {{platform::Property::Y, o.y - 200}, {platform::Property::Alpha, 0}};
            up.time = 500;
            platform::transitions().to(o.shared_from_this(), up);
        };
        platform::transitions().to(g, out);
    }
}

} // namespace game
