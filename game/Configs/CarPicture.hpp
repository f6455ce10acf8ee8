#pragma once
#include "platform/fs/Files.hpp"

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

} // namespace game
