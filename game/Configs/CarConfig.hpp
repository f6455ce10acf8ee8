#pragma once
#include "platform/fs/Files.hpp"

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct ImageSize {
    std::string img;
    double width = 0;
    double height = 0;
};

struct Range {
    double min = 0;
    double max = 0;
};

/// One car of the catalogue, with the numbers the physics car drives with.
struct CarEntry {
    std::string name; ///< key of its physics shapes and of its own jump rules
    struct {
        ImageSize body; ///< the car body
        ImageSize mask; ///< its front part, drawn over the driver
        struct {
            std::string img;
        } wheel;
    } imageConfig;
    double driverDensity = 0;
    double driverOffsetX = 0, driverOffsetY = 0;         ///< driver anchor from the chassis centre, px
    double maskOffsetX = 0, maskOffsetY = 0;             ///< mask centre from the chassis centre, px
    double driverRotationMin = 0, driverRotationMax = 0; ///< driver joint limits, degrees
    double damperLength = 0;                             ///< wheel centres below the chassis centre, px
    double wheelRadius = 0;                              ///< px
    double wheelDistance = 0; ///< wheel centres ahead of and behind the chassis centre, px
    double frontTyreGrip = 0, rearTyreGrip = 0;
    double wheelDensity = 0;
    double jumpImpulse = 0;       ///< negative is upward
    double jumpImpulseOffset = 0; ///< px
    double carSpeed = 0;          ///< motor speed while driving
    double wheelTorque = 0;       ///< leading wheel's torque while driving; the other gets half
    double wheelTorqueAtStandStill = 0;
    Range particleVelocity;
    Range particleScale;
    std::string engineSound, jumpSound, carSound;                   ///< files in "Resource/Sounds/"
    int price = 0;                                                  ///< gems; 0: owned from the start
    int displaySpeed = 0, displayAcceleration = 0, displayJump = 0; ///< bar counts
    std::optional<std::string> source;                              ///< pack cars: the pack id
};

/// One driver of the catalogue.
struct DriverEntry {
    std::string img; ///< in-race image file
    double width = 0, height = 0;
    struct {
        std::string img; ///< avatar on the selection, purchase and results screens
        int price = 0;   ///< gems; 0: owned from the start
        double width = 0, height = 0;
        double xOffset = 0, yOffset = 0; ///< avatar shift on its card, px
    } selectScene;
    std::optional<std::string> source; ///< pack drivers: the pack id
};

/// The catalogue of cars and drivers. Indices count from 1, as everywhere else in the game.
struct CarCatalogue {
    std::vector<CarEntry> cars;       ///< car index i is cars[i - 1]
    std::vector<DriverEntry> drivers; ///< driver index i is drivers[i - 1]
    double driverSelectScaleFactor = 0.25;
    double carSelectScaleFactor = 0.25;
    double driverPurchaseScaleFactor = 0.5;
    double carPurchaseScaleFactor = 1;
    double levelCompletedScaleFactor = 0.5;
    int displayBars = 3;
    double minSpeed = 1000, maxSpeed = 3000;
    double minAcceleration = 200, maxAcceleration = 600;
    double minJumpImpulse = -200, maxJumpImpulse = -400;
    std::map<std::string, int> carIndices;    ///< car asset name -> index
    std::map<std::string, int> driverIndices; ///< driver asset name -> index

    /// The car of an index, or nothing outside the catalogue.
    const CarEntry* car(int index) const;
    /// The driver of an index, or nothing outside the catalogue.
    const DriverEntry* driver(int index) const;
    /// Appends a pack car as the next index and computes its bar counts.
    void addCar(CarEntry car, const std::string& source);
    /// Appends a pack driver.
    void addDriver(DriverEntry driver, const std::string& source);
    /// Appends the `drivers` and then the `cars` of a settings object, each read by its reader below and
    /// a broken one left out. `source`: the pack id, or nothing for the built-in entries.
    void addEntries(const nlohmann::json& settings, const std::optional<std::string>& source);
    /// Rebuilds the asset name -> index maps; a later entry wins a shared name.
    void createReverseIndices();
    /// Computes a car's bar counts from its speed, torque and jump impulse.
    void computeBars(CarEntry& car) const;
};

/// The catalogue of this run: the built-in entries, then pack entries as packs add them.
extern CarCatalogue CarConfig;

/// The built-in cars and drivers in the resource tree: {"cars": [...], "drivers": [...]}, entries with
/// the keys of pack cars and drivers.
inline constexpr const char* kCarConfigPath = "Resource/Config/CarConfig.json";

/// Rebuilds the catalogue with only the built-in cars and drivers.
void loadCarConfig();
/// Rebuilds the catalogue with only the entries of a file shaped as the built-in one; a file that cannot
/// be read leaves the catalogue empty, with an error under "Cars".
void loadCarConfigFrom(const platform::fs::Path& file);

/// A car's asset name: its body image without the last four characters.
std::string carAssetName(const CarEntry& car);
/// A driver's asset name: its image without the last four characters.
std::string driverAssetName(const DriverEntry& driver);

/// Where an entry read from JSON comes from, which names it in the warning that refuses it.
enum class EntryOrigin {
    Pack,   ///< a pack's settings: "Pack car ignored, ..." under "DLC"
    BuiltIn ///< the built-in catalogue: "Built-in car ignored, ..." under "Cars"
};

/// A car from its settings; nothing (and a warning) when a field is missing or unsafe. A missing number
/// reads as 0.
std::optional<CarEntry> carEntryFromJson(const nlohmann::json& j, EntryOrigin origin = EntryOrigin::Pack);
/// A driver from its settings; nothing (and a warning) when a field is missing or unsafe.
std::optional<DriverEntry> driverEntryFromJson(const nlohmann::json& j,
                                               EntryOrigin origin = EntryOrigin::Pack);

} // namespace game
