/*
 * Simulates short-lived particles and shows them through display objects while their emitter's
 * group is alive. Emitters turn elapsed time into owed particles, emit() rolls one particle's
 * start values and makes its sprite, and update() then moves, fades and finally removes it.
 * Particles hold copies of their type's numbers and of both names, so types and emitters can be
 * replaced or destroyed while particles fly. The sprite functions are shared by the whole process;
 * the rest of the state belongs to a Library.
 */
#include "platform/particles/Particles.hpp"

#include "platform/display/Image.hpp"

#include <algorithm>
#include <cmath>

namespace platform::particles {

namespace {
// Particles are pictures of the display layer unless a caller installs something else.
SpriteOps defaultSpriteOps() {
    return {[](Group& parent, const std::string& image) -> std::shared_ptr<DisplayObject> {
                return newImage(&parent, image);
            },
            [](DisplayObject& o, const Color& c) {
                // Alpha goes in as 1 because the start colour's alpha reaches the object's own
                // alpha through Particle::alpha; passing c.a here as well would apply it twice.
                if (auto* img = dynamic_cast<ImageObject*>(&o)) img->setFillColor(c.r, c.g, c.b, 1);
            }};
}

SpriteOps& spriteOps() {
    static SpriteOps ops = defaultSpriteOps();
    return ops;
}
constexpr double kDegToRad = M_PI / 180.0;
} // namespace

void setSpriteOps(SpriteOps ops) {
    spriteOps() = std::move(ops);
}

void Emitter::attach(const std::string& typeName, double perSecond, double durationMs, double delayMs) {
    attached_.push_back({typeName, perSecond, durationMs, delayMs, 0});
}

void Emitter::start() {
    // Starting a running emitter changes nothing; to begin again from zero, call stop() first.
    if (running_) return;
    running_ = true;
    elapsedMs_ = 0;
    for (auto& a : attached_)
        a.owed = 0;
}

void Emitter::stop() {
    running_ = false;
}

// A fixed seed keeps every run of a race identical.
Library::Library() : rng_(12345u) {}

ParticleType& Library::createType(const std::string& name, const TypeProps& props) {
    auto t = std::make_unique<ParticleType>();
    t->name_ = name;
    t->props_ = props;
    auto& slot = types_[name];
    // Replacing a type destroys the old object, so references and pointers to it from earlier
    // calls dangle.
    slot = std::move(t);
    return *slot;
}

Emitter& Library::createEmitter(const std::string& name, const EmitterProps& props) {
    auto e = std::make_unique<Emitter>();
    e->name_ = name;
    e->props_ = props;
    auto& slot = emitters_[name];
    slot = std::move(e);
    return *slot;
}

ParticleType* Library::type(const std::string& name) {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

Emitter* Library::emitter(const std::string& name) {
    auto it = emitters_.find(name);
    return it == emitters_.end() ? nullptr : it->second.get();
}

double Library::random01() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
}

void Library::emit(Emitter& e, const ParticleType& t) {
    const TypeProps& p = t.props();
    // The four random draws are made in a fixed order, even when their range is 0, so a seed gives
    // a repeatable sequence. A spread of 30 around direction 90 gives 75 up to 105.
    double dir = e.props_.direction + (random01() - 0.5) * p.directionSpread;
    double rad = dir * kDegToRad;
    double ux = std::sin(rad), uy = -std::cos(rad); // y points down on screen
    double speed = p.speed + random01() * p.speedVariation;
    double across = (random01() - 0.5) * p.emissionLine;
    Particle q{};
    // (cos, sin) is at right angles to the travel vector (sin, -cos): direction 0 travels up and
    // spreads the starts along x, an emissionLine of 40 covering -20 to 20.
    q.x = e.x + std::cos(rad) * across;
    q.y = e.y + std::sin(rad) * across;
    q.vx = ux * speed;
    q.vy = uy * speed;
    q.age = 0;
    q.life = p.lifeMs;
    q.scale = std::min(p.scaleStart + random01() * p.scaleVariation, p.scaleMax);
    q.growth = p.scaleGrowth / 1000.0;
    q.scaleMax = p.scaleMax;
    q.face = p.faceDirection;
    q.rotationStart = p.rotationStart;
    q.rotation = p.rotationStart + (p.faceDirection ? dir : 0);
    q.weight = p.weight;
    q.alpha = p.startColor.a;
    q.fadeDelay = p.fadeDelayMs;
    q.fadePerMs = p.fadePerSecond / 1000.0;
    q.type = t.name();
    q.emitter = e.name();
    auto group = e.group();
    q.group = group;
    // Without a live group the particle still moves, ages and reports its death, only with no
    // sprite.
    if (group && spriteOps().create) {
        q.sprite = spriteOps().create(*group, p.image);
        if (q.sprite) {
            if (spriteOps().setColor) spriteOps().setColor(*q.sprite, p.startColor);
            q.sprite->x = q.x;
            q.sprite->y = q.y;
            q.sprite->xScale = q.sprite->yScale = q.scale;
            q.sprite->rotation = q.rotation;
            q.sprite->alpha = q.alpha;
        }
    }
    particles_.push_back(std::move(q));
}

void Library::burst(const std::string& emitterName, const std::string& typeName, int count) {
    Emitter* e = emitter(emitterName);
    ParticleType* t = type(typeName);
    if (!e || !t) return;
    for (int i = 0; i < count; ++i)
        emit(*e, *t);
}

void Library::update(double ms) {
    // Emission first, so a particle born this frame is drawn at its start.
    for (auto& [name, e] : emitters_) {
        if (!e->running_) continue;
        double before = e->elapsedMs_;
        e->elapsedMs_ += ms;
        bool anyActive = false;
        for (auto& a : e->attached_) {
            // Counts just the part of this step inside the type's emission window. With delay 100,
            // duration 200 and a step from 90 to 110 that is 10 ms, so 50 per second adds 0.5.
            double from = std::max(before, a.delayMs), to = std::min(e->elapsedMs_, a.delayMs + a.durationMs);
            if (to > from) a.owed += (to - from) * a.perSecond / 1000.0;
            if (e->elapsedMs_ < a.delayMs + a.durationMs) anyActive = true;
            ParticleType* t = type(a.type);
            // The fraction carries over: 60 per second in 16 ms steps owes 0.96, then 1.92, which
            // emits one and keeps 0.92. An unknown type is paid off too, so no backlog builds up
            // for it.
            while (a.owed >= 1.0) {
                a.owed -= 1.0;
                if (t) emit(*e, *t);
            }
        }
        if (!anyActive) {
            if (e->props_.looping) {
                e->elapsedMs_ = 0;
                for (auto& a : e->attached_)
                    a.owed = 0;
            } else {
                e->running_ = false;
            }
        }
    }

    double dt = ms / 1000.0;
    std::vector<KillEvent> killed;
    for (auto& q : particles_) {
        q.age += ms;
        // Skipped before moving, so the kill event reports where the particle was after the step
        // before.
        if (q.age >= q.life) continue;
        q.vx += gravityX_ * q.weight * dt;
        q.vy += gravityY_ * q.weight * dt;
        q.x += q.vx * dt;
        q.y += q.vy * dt;
        q.scale = std::min(q.scale + q.growth * ms, q.scaleMax);
        if (q.age > q.fadeDelay) q.alpha = std::max(0.0, q.alpha - q.fadePerMs * ms);
        if (q.face) {
            // Inverse of the vector built in emit(): velocity (0, -5) gives 0 and (5, 0) gives 90.
            double heading = std::atan2(q.vx, -q.vy) / kDegToRad;
            q.rotation = q.rotationStart + heading;
        }
        if (q.sprite) {
            q.sprite->x = q.x;
            q.sprite->y = q.y;
            q.sprite->xScale = q.sprite->yScale = q.scale;
            q.sprite->rotation = q.rotation;
            q.sprite->alpha = q.alpha;
        }
    }
    auto dead = std::stable_partition(particles_.begin(), particles_.end(),
                                      [](const Particle& q) { return q.age < q.life; });
    for (auto it = dead; it != particles_.end(); ++it) {
        KillEvent k{it->x, it->y, it->type, it->emitter};
        if (auto g = it->group.lock()) g->localToContent(it->x, it->y, k.x, k.y);
        if (it->sprite) it->sprite->removeSelf();
        killed.push_back(std::move(k));
    }
    particles_.erase(dead, particles_.end());

    for (auto it = emitters_.begin(); it != emitters_.end();) {
        // An emitter not yet started also passes this test while it has no particles, so an
        // auto-destroy one must be started before the next update.
        if (it->second->props_.autoDestroy && !it->second->running_ && count(it->first) == 0)
            it = emitters_.erase(it);
        else
            ++it;
    }
    // The listener runs last, over a local list, so it may burst, create emitters or call clear()
    // without upsetting the loops above.
    if (onKill_)
        for (auto& k : killed)
            onKill_(k);
}

void Library::frameUpdate(double ms) {
    if (autoUpdate_) update(ms);
}

std::size_t Library::count(const std::string& emitterName) const {
    return static_cast<std::size_t>(std::count_if(
        particles_.begin(), particles_.end(), [&](const Particle& q) { return q.emitter == emitterName; }));
}

// No kill events are sent. Gravity, the random state and the listener survive, but auto-update has
// to be switched on again.
void Library::clear() {
    for (auto& q : particles_)
        if (q.sprite) q.sprite->removeSelf();
    particles_.clear();
    emitters_.clear();
    types_.clear();
    autoUpdate_ = false;
}

Library& library() {
    static Library lib;
    return lib;
}

} // namespace platform::particles
