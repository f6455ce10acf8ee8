#pragma once
#include "platform/display/DisplayObject.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace platform::particles {

struct Color {
    double r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

/// What a particle of a type looks like and how it moves. Angles are degrees clockwise from straight up.
struct TypeProps {
    std::string image;          ///< resource path of the particle picture
    bool faceDirection = false; ///< turn to face the direction of travel
    double scaleStart = 1;      ///< start scale ...
    double scaleVariation = 0;  ///< ... plus up to this much at random
    double scaleGrowth = 0;     ///< scale added per second
    double scaleMax = 1e9;      ///< the scale never grows past this
    double rotationStart = 0;   ///< degrees, added to the travel direction when facing it
    double directionSpread = 0; ///< total spread of the emission direction, degrees
    double lifeMs = 1000;
    double speed = 0;          ///< start speed, content units per second ...
    double speedVariation = 0; ///< ... plus up to this much at random
    double weight = 0;         ///< how strongly the library's gravity pulls
    double fadeDelayMs = 0;    ///< alpha starts falling this long after emission ...
    double fadePerSecond = 0;  ///< ... by this much per second
    double emissionLine = 0;   ///< emit at a random point of a line this long across the direction
    Color startColor;
};

class Library;

/// A named particle type; its start values may change while particles of it are in flight.
class ParticleType {
  public:
    const std::string& name() const { return name_; }
    TypeProps& props() { return props_; }
    const TypeProps& props() const { return props_; }
    void setStartColor(Color c) { props_.startColor = c; }
    void setSpeed(double s) { props_.speed = s; }
    void setScaleGrowth(double g) { props_.scaleGrowth = g; }

  private:
    friend class Library;
    std::string name_;
    TypeProps props_;
};

/// Settings of an emitter.
struct EmitterProps {
    double direction = 0;     ///< degrees clockwise from straight up
    bool looping = false;     ///< start again when the emission time runs out
    bool visible = false;     ///< draw a marker for the emitter itself (never needed in the game)
    bool autoDestroy = false; ///< remove the emitter when its emission ends and its particles died
};

/// A named emitter that emits its attached types into a display group.
class Emitter {
  public:
    const std::string& name() const { return name_; }
    EmitterProps& props() { return props_; }
    /// Position of the emitter inside its group.
    double x = 0, y = 0;
    /// Attaches a type: `perSecond` particles for `durationMs` after `delayMs`.
    void attach(const std::string& typeName, double perSecond, double durationMs, double delayMs = 0);
    void start();
    void stop();
    bool isRunning() const { return running_; }
    void setDirection(double degrees) { props_.direction = degrees; }
    /// The group the particles are drawn in (the emitter group of its owner).
    void setGroup(const std::shared_ptr<Group>& g) { group_ = g; }
    std::shared_ptr<Group> group() const { return group_.lock(); }

  private:
    friend class Library;
    struct Attached {
        std::string type;
        double perSecond = 0, durationMs = 0, delayMs = 0, owed = 0;
    };
    std::string name_;
    EmitterProps props_;
    std::vector<Attached> attached_;
    bool running_ = false;
    double elapsedMs_ = 0;
    std::weak_ptr<Group> group_;
};

/// How particles become display objects: pictures by default; tests may install counting ones.
struct SpriteOps {
    std::function<std::shared_ptr<DisplayObject>(Group& parent, const std::string& image)> create;
    std::function<void(DisplayObject&, const Color&)> setColor;
};
/// Installs sprite operations; empty ones bring back the pictures.
void setSpriteOps(SpriteOps ops);

/// A particle's death: where (content coordinates) and of which type.
struct KillEvent {
    double x = 0, y = 0;
    std::string typeName;
    std::string emitterName;
};

/// The particle-effects library: emitters and types by name, per-frame update, full clean-up.
class Library {
  public:
    Library();
    /// Creates (or replaces) a type; returns it.
    ParticleType& createType(const std::string& name, const TypeProps& props);
    /// Creates an emitter; an existing emitter of that name is replaced.
    Emitter& createEmitter(const std::string& name, const EmitterProps& props);
    ParticleType* type(const std::string& name);
    Emitter* emitter(const std::string& name);
    /// Emits `count` particles of a type at once from an emitter.
    void burst(const std::string& emitterName, const std::string& typeName, int count);
    /// Advances every emitter and particle by `ms`.
    void update(double ms);
    /// Per-frame updates driven by the app loop (see `frameUpdate`).
    void setAutoUpdate(bool on) { autoUpdate_ = on; }
    bool autoUpdate() const { return autoUpdate_; }
    /// Called once a frame by whoever drives the loop; updates only while auto-update is on.
    void frameUpdate(double ms);
    /// Removes every particle, emitter and type.
    void clear();
    /// Living particles in all, or of one emitter.
    std::size_t count() const { return particles_.size(); }
    std::size_t count(const std::string& emitterName) const;
    std::size_t emitterCount() const { return emitters_.size(); }
    std::size_t typeCount() const { return types_.size(); }
    /// Gravity in content units per second squared, scaled per type by its weight.
    void setGravity(double gx, double gy) { gravityX_ = gx, gravityY_ = gy; }
    void setKillListener(std::function<void(const KillEvent&)> fn) { onKill_ = std::move(fn); }
    void seed(std::uint32_t s) { rng_.seed(s); }

  private:
    struct Particle {
        double x, y, vx, vy, age, life, scale, growth, scaleMax, rotation, rotationStart, alpha, fadeDelay,
            fadePerMs, weight;
        bool face;
        std::string type, emitter;
        std::shared_ptr<DisplayObject> sprite;
        std::weak_ptr<Group> group;
    };
    void emit(Emitter& e, const ParticleType& t);
    double random01();

    std::map<std::string, std::unique_ptr<ParticleType>> types_;
    std::map<std::string, std::unique_ptr<Emitter>> emitters_;
    std::vector<Particle> particles_;
    std::function<void(const KillEvent&)> onKill_;
    std::mt19937 rng_;
    double gravityX_ = 0, gravityY_ = 900;
    bool autoUpdate_ = false;
};

/// The process particle library.
Library& library();

} // namespace platform::particles
