#pragma once
#include "platform/display/DisplayObject.hpp"
#include "platform/fs/Files.hpp"

#include <memory>

#include <optional>
#include <string>
#include <vector>

namespace game {

/// One picture of a still car: which file, where its centre stands and at what size.
struct CarPicturePart {
    std::string name; ///< "body", "mask", "frontWheel", "rearWheel"
    platform::fs::BaseDir base = platform::fs::BaseDir::Resource;
    std::string file; ///< relative to `base`
    double x = 0, y = 0;
    double width = 0, height = 0;
};

/// The still picture of a car, back to front, in the car's own coordinates (chassis centre at 0, 0).
struct CarPictureLayout {
    std::vector<CarPicturePart> parts;
    double bottomPoint = 0;          ///< the rear wheel's lower edge
    std::optional<double> wheelSize; ///< set for the plain and the big wheel pictures only
};

/// The layout of a car of the catalogue; nothing for an index outside it.
std::optional<CarPictureLayout> carPictureLayout(int carIndex);

/// The facts a car picture's group carries for the screens that place it.
struct CarPictureRecord : platform::ObjectRecord {
    int carIndex = 0;
    double bottomPoint = 0;          ///< the rear wheel's lower edge below the group's origin
    std::optional<double> wheelSize; ///< unset for wheel pictures other than the plain and big ones
};

/// A new group picturing the car (body, mask, front and rear wheel; no driver, no bodies), inserted
/// into `group` when given; its record is a CarPictureRecord. Nothing for an index outside the catalogue.
std::shared_ptr<platform::Group> displayCar(int carIndex, platform::Group* group = nullptr);

} // namespace game
