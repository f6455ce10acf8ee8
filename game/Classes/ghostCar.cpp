/*
 * Builds a grey picture of a car from a recorded run and moves it along that run, one sample per
 * update. Creation looks up the recording, draws body and wheels into a snapshot and loads the
 * samples into the replay; each update then takes the next pose from the replay and applies it.
 * When the recording, its car or the target group is absent, the result is still a valid object,
 * but one with no snapshot, whose updates change nothing.
 */
#include "Classes/ghostCar.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Race/GhostStore.hpp"
#include "Classes/Utils.hpp"
#include "Configs/CarConfig.hpp"
#include "platform/display/Filters.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Snapshot.hpp"

#include <algorithm>

namespace game {

std::unique_ptr<ghostCar> ghostCar::create(const GhostParams& p) {
    std::unique_ptr<ghostCar> g(new ghostCar());
    const std::string asset = getAssetName("car");
    race::GhostLookup found =
        race::loadGhost(p.appId, p.levelId, asset, static_cast<int>(CarConfig.cars.size()));
    if (!found.file || !p.group) return g;
    const race::GhostFile& file = *found.file;
    const CarEntry* e = CarConfig.car(file.car);
    if (!e) return g;

    const double bodyW = e->imageConfig.body.width, bodyH = e->imageConfig.body.height;
    // The snapshot must reach past the wheels as well as the body: with a wheel distance of 30 and
    // a radius of 12 it is at least 84 wide, even for a body of 70.
    const double w = std::max(bodyW, (e->wheelDistance + e->wheelRadius) * 2);
    const double h = bodyH / 2 + (e->damperLength + e->wheelRadius) * 2;
    auto snap = platform::newSnapshot(nullptr, w, h);
    // The index is capped at the child count, so a group with fewer children gets the ghost on
    // top.
    p.group->insert(std::min(p.groupIndex, p.group->numChildren()), snap);
    snap->x = file.xStart.value_or(p.x);
    snap->y = file.yStart.value_or(p.y);
    snap->rotation = file.rStart.value_or(0);
    snap->alpha = 0.6;
    snap->setFilter(platform::Filter::greyscale());

    std::string bodyPath;
    platform::BaseDir base = platform::BaseDir::Resource;
    // The sled has one full picture; a car with a source takes its body from the documents folder,
    // but its wheels still come from the game's own images.
    if (e->name == "sled") {
        bodyPath = "Resource/Images/Game/sledFull.png";
    } else if (e->source) {
        bodyPath = "Resource/" + *e->source + "/Cars/" + e->imageConfig.body.img;
        base = platform::BaseDir::Documents;
    } else {
        bodyPath = "Resource/Images/Game/" + e->imageConfig.body.img;
    }
    platform::Group& inside = snap->group();
    platform::newImageRect(&inside, bodyPath, bodyW, bodyH, base);
    const std::string wheel = "Resource/Images/Game/" + e->imageConfig.wheel.img;
    auto front = platform::newImageRect(&inside, wheel, 2 * e->wheelRadius, 2 * e->wheelRadius);
    front->x = e->wheelDistance;
    front->y = e->damperLength;
    auto rear = platform::newImageRect(&inside, wheel, 2 * e->wheelRadius, 2 * e->wheelRadius);
    rear->x = -e->wheelDistance;
    rear->y = e->damperLength;
    g->frontWheel_ = front;
    g->rearWheel_ = rear;
    g->snapshot_ = snap;
    g->replay_ = race::GhostReplay(file.xy);
    return g;
}

void ghostCar::update() {
    auto pose = replay_.step();
    if (!pose || !snapshot_) return;
    // Position and rotation are absolute values from the sample, while the wheel turn is added to
    // the wheels' current rotation.
    snapshot_->x = pose->at.x;
    snapshot_->y = pose->at.y;
    snapshot_->rotation = pose->at.r;
    if (pose->wheelTurn == 0) return; // the picture itself is unchanged: no new greyscale pass
    for (auto* w : {&frontWheel_, &rearWheel_})
        if (auto o = w->lock()) o->rotation += pose->wheelTurn;
    // The snapshot shows a stored picture, so turned wheels appear only after it is redrawn.
    snapshot_->invalidate();
}

} // namespace game
