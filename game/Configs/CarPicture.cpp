/*
 * Works out where the pictures of a still car go and builds them as a display group.
 * carPictureLayout does the arithmetic from the catalogue entry alone, without creating display
 * objects; displayCar turns each part into an image and copies the measurements into the group's
 * record.
 */
#include "Configs/CarPicture.hpp"

#include "Configs/CarConfig.hpp"
#include "Configs/ResourcePaths.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Resources.hpp"

namespace game {

std::optional<CarPictureLayout> carPictureLayout(int carIndex) {
    const CarEntry* car = CarConfig.car(carIndex);
    if (!car) return std::nullopt;
    using platform::fs::BaseDir;
    // Pack cars bring their pictures in their folder in the documents directory; wheels always ship.
    BaseDir base = car->source ? BaseDir::Documents : BaseDir::Resource;
    // A pack with id "abc" is read from "Resource/abc/Cars/" under the documents directory.
    std::string folder = car->source ? "Resource/" + *car->source + "/Cars/" : paths::kGameImages;
    const auto& img = car->imageConfig;
    // The catalogue holds a radius, while the pictures are sized by their diameter.
    double wheel = 2 * car->wheelRadius;

    CarPictureLayout layout;
    layout.parts = {
        {"body", base, folder + img.body.img, 0, 0, img.body.width, img.body.height},
        {"mask", base, folder + img.mask.img, car->maskOffsetX, car->maskOffsetY, img.mask.width,
         img.mask.height},
        {"frontWheel", BaseDir::Resource, paths::kGameImages + img.wheel.img, car->wheelDistance,
         car->damperLength, wheel, wheel},
        {"rearWheel", BaseDir::Resource, paths::kGameImages + img.wheel.img, -car->wheelDistance,
         car->damperLength, wheel, wheel},
    };
    // Wheel centres sit `damperLength` below the chassis and reach one radius further: 30 and 20
    // give 50.
    layout.bottomPoint = car->damperLength + car->wheelRadius;
    if (img.wheel.img == "wheel.png")
        layout.wheelSize = wheel;
    else if (img.wheel.img == "wheelBig.png")
        layout.wheelSize = wheel + 96;
    // The sled's body and mask are drawn 20 lower; the bottom point is taken from the wheels before.
    if (car->name == "sled") {
        // Relies on the order of the list above: 0 is the body, 1 the mask.
        layout.parts[0].y += 20;
        layout.parts[1].y += 20;
    }
    return layout;
}

namespace {
// Translates between the two directory enums of the file and display layers. Resource leaves the
// switch and shares the final return.
platform::BaseDir displayBase(platform::fs::BaseDir base) {
    switch (base) {
    case platform::fs::BaseDir::Documents:
        return platform::BaseDir::Documents;
    case platform::fs::BaseDir::Caches:
        return platform::BaseDir::Caches;
    case platform::fs::BaseDir::Temporary:
        return platform::BaseDir::Temporary;
    case platform::fs::BaseDir::Resource:
        break;
    }
    return platform::BaseDir::Resource;
}
} // namespace

std::shared_ptr<platform::Group> displayCar(int carIndex, platform::Group* group) {
    auto layout = carPictureLayout(carIndex);
    // Checked before the group is made, so a bad index leaves no empty group in the parent.
    if (!layout) return nullptr;
    auto picture = platform::newGroup(group);
    picture->name = "car" + std::to_string(carIndex);
    // Images are inserted in list order, which sets what is drawn over what; reordering the parts
    // changes the picture.
    for (const auto& part : layout->parts) {
        auto image =
            platform::newImageRect(picture.get(), part.file, part.width, part.height, displayBase(part.base));
        image->name = part.name;
        image->x = part.x;
        image->y = part.y;
    }
    auto record = std::make_shared<CarPictureRecord>();
    record->carIndex = carIndex;
    record->bottomPoint = layout->bottomPoint;
    record->wheelSize = layout->wheelSize;
    picture->record = record;
    return picture;
}

} // namespace game
