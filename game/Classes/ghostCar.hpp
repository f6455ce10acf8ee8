#pragma once
// The ghost: a grey, translucent car replaying an earlier run of the same pack, level and car, one
// recorded pose per frame.
#include "Classes/Race/GhostFile.hpp"
#include "platform/display/DisplayObject.hpp"

#include <memory>
#include <string>

namespace platform {
class SnapshotObject;
}

namespace game {

/// Parameters of `new`.
struct GhostParams {
    double x = 0, y = 0; ///< where the ghost stands when its file does not say (the start point)
    int levelId = 1;
    int carId = 1; ///< not used: the car comes from the current car and the file
    platform::Group* group = nullptr;
    std::size_t groupIndex = 0;
    std::string appId;
};

class ghostCar {
  public:
    /// Looks up the ghost file for the pack, level and current car; without one the ghost does nothing.
    static std::unique_ptr<ghostCar> create(const GhostParams& params);

    /// Starts or continues the replay.
    void start() { replay_.start(); }
    /// Halts it; a later start continues from the same sample.
    void stop() { replay_.stop(); }
    /// One frame of the replay (the race calls it every frame; it does nothing unless started).
    void update();

    bool shown() const { return snapshot_ != nullptr; }
    const std::shared_ptr<platform::SnapshotObject>& snapshot() const { return snapshot_; }
    const race::GhostReplay& replay() const { return replay_; }

  private:
    ghostCar() = default;
    race::GhostReplay replay_;
    std::shared_ptr<platform::SnapshotObject> snapshot_;
    std::weak_ptr<platform::DisplayObject> frontWheel_, rearWheel_;
};

} // namespace game
