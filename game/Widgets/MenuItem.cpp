/*
 * Builds one level tile in a scrolling row and turns its touches into a tap callback or a scroll
 * of the row. create() places the picture first; a locked tile then gets a lock and stops, while
 * an open one gets five gem markers and, once a time is recorded, a time badge. Progress comes
 * from the shared carLevelProgress, keyed by pack id and then by the level number as text. touch()
 * follows the press through pressed_, and remove() takes down all that create() listed in parts_.
 */
#include "Widgets/MenuItem.hpp"

#include "Classes/Globals.hpp"
#include "Classes/Utils.hpp"
#include "Configs/ResourcePaths.hpp"
#include "Scenes/SceneNames.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/SceneManager.hpp"
#include "platform/ui/ScrollView.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace game {

namespace {

constexpr const char* kMissingLevel = "Resource/Images/Fallback/missingLevel.png";
constexpr const char* kLock = "Resource/Images/Buttons/lock.png";
constexpr const char* kMarker = "Resource/Images/Tiles/gemRedStroked.png";
constexpr const char* kStopwatch = "Resource/Images/Buttons/stopwatch.png";

// Does nothing unless leaderboards are enabled and the id is positive, so a tap on the badge is
// then simply swallowed.
void openLeaderboards(const std::string& appID, int level, bool bundled) {
    if (!carLeaderboardsEnabled || db_idV2 <= 0) return;
    platform::SceneOptions o;
    o.effect = platform::SceneEffect::Fade;
    o.time = 250;
    o.params = platform::SceneParams(nlohmann::json{
        {scenes::kParamAppID, appID}, {scenes::kParamOpenLevel, level}, {scenes::kParamIsBundled, bundled}});
    platform::sceneManager().gotoScene(scenes::kLeaderboardsScene, o);
}

} // namespace

// A level opens once the one before it has a recorded time: at position 3 with previousLevel 2, it
// stays locked until record "2" has a time other than 0. The first position is open from the
// start. It searches with find(), so asking creates no records, and a pack without any is locked
// from position 2 on.
bool isLevelLocked(const std::string& packId, int position, int previousLevel, bool debugOrSimulator) {
    if (debugOrSimulator || position <= 1) return false;
    auto pack = carLevelProgress.find(packId);
    if (pack == carLevelProgress.end()) return true;
    auto record = pack->second.find(std::to_string(previousLevel));
    return record == pack->second.end() || record->second.time == 0;
}

// Adds the pack and the record when they are absent and leaves an existing record in place. An
// empty driver marks a record without a choice, and then the car is replaced as well. The result
// refers to the shared progress itself, so writing to it changes the stored state.
LevelProgress& ensureLevelRecord(const std::string& packId, int levelNumber) {
    auto& pack = carLevelProgress[packId];
    auto [it, made] = pack.try_emplace(std::to_string(levelNumber));
    LevelProgress& record = it->second;
    if (record.driver.empty()) {
        record.driver = "cat";
        record.car = "firetruck";
    }
    return record;
}

std::shared_ptr<MenuItem> MenuItem::create(platform::ScrollView& row, const Desc& desc, Callback callback,
                                           const std::string& appID) {
    auto tile = std::make_shared<MenuItem>();
    tile->desc_ = desc;
    tile->callback_ = std::move(callback);
    tile->appID_ = appID;
    // The row must already be owned by a shared pointer, or shared_from_this() throws.
    tile->row_ = std::static_pointer_cast<platform::ScrollView>(row.shared_from_this());
    platform::Group* g = &row.content();
    const LevelProgress& record = ensureLevelRecord(appID, desc.levelNumber);

    auto pic = platform::newImageRect(g, desc.image, desc.width, desc.height, desc.directory);
    if (!pic->loaded()) {
        LOGGER.warning("Core",
                       "No picture for level " + std::to_string(desc.levelNumber) + ": " + desc.image);
        pic->removeSelf();
        pic = platform::newImageRect(g, kMissingLevel, desc.width, desc.height);
        tile->missing_ = true;
    }
    // Makes desc.x and desc.y the picture's lower-left corner; the positions of the lock, the
    // markers and the badge below rely on this.
    pic->anchorX = 0;
    pic->anchorY = 1;
    pic->x = desc.x;
    pic->y = desc.y;
    pic->name = "level" + std::to_string(desc.levelNumber);
    tile->picture_ = pic;
    tile->scale_ = pic->xScale;
    tile->parts_.push_back(pic);
    // The tile owns the picture and the picture owns this handler, so a strong pointer would keep
    // both alive for good. Once the tile is gone, touches are reported as not handled.
    std::weak_ptr<MenuItem> weak = tile;
    pic->onTouch = [weak](const platform::TouchEvent& e) {
        auto self = weak.lock();
        return self && self->touch(e);
    };

    const double cx = desc.x + desc.width / 2;
    // The picture already has its touch handler, and touch() does not look at lockLevel, so a tap
    // on a locked tile reaches the callback as well.
    if (desc.lockLevel) {
        pic->alpha = kLockedAlpha;
        auto lock = platform::newImageRect(g, kLock, 35, 46);
        lock->anchorX = 1;
        lock->anchorY = 1;
        lock->x = desc.x + desc.width;
        lock->y = desc.y;
        tile->parts_.push_back(lock);
        return tile;
    }

    // Counts the gems taken, whichever they are: with the second and fifth taken, the two leftmost
    // markers are lit and the other three darkened.
    for (bool taken : record.gem)
        tile->lit_ += taken ? 1 : 0;
    for (int i = 0; i < 5; ++i) {
        auto m = platform::newImageRect(g, kMarker, kMarkerSize, kMarkerSize);
        m->x = cx + (i - 2) * kMarkerStep;
        m->y = desc.y - desc.height;
        if (i >= tile->lit_) {
            m->setFillColor(0, 0, 0);
            m->alpha = kDarkMarker;
        }
        tile->parts_.push_back(m);
    }

    // A time of 0 means that none is recorded. The badge group stays at the origin, so its
    // children use the row's own coordinates.
    if (record.time != 0) {
        auto badge = platform::newGroup(g);
        badge->name = "badge";
        auto plate = platform::newRoundedRect(badge.get(), cx, desc.y - 6, 70, 20, 3);
        plate->setFillColor(0.1, 0.6, 0.1);
        plate->setStrokeColor(0.05, 0.3, 0.05);
        plate->strokeWidth = 1;
        const double watchX = cx - 35;
        auto watch = platform::newImageRect(badge.get(), kStopwatch, 31.2, 31.2);
        watch->x = watchX;
        watch->y = desc.y - 6;
        auto time = platform::newText(
            {badge.get(), getTimerString(record.time), 0, desc.y - 6, 0, paths::kDisplayFontFace, 12});
        time->setFillColor(1);
        time->anchorX = 0;
        // Starts 5 past the stopwatch's right edge, at cx - 14.4.
        time->x = watchX + 31.2 / 2 + 5;
        const std::string app = appID;
        const int level = desc.levelNumber;
        const bool bundled = desc.directory == platform::fs::BaseDir::Resource;
        // Touches on the badge never scroll the row; a release opens the leaderboards when allowed.
        auto onBadge = [app, level, bundled](const platform::TouchEvent& e) {
            if (e.phase == platform::TouchEvent::Phase::Ended) openLeaderboards(app, level, bundled);
            return true;
        };
        plate->onTouch = onBadge;
        watch->onTouch = onBadge;
        tile->badge_ = badge;
        tile->parts_.push_back(badge);
    }
    return tile;
}

// Returns false while noTouches is set, leaving the touch to others; otherwise each phase is
// consumed.
bool MenuItem::touch(const platform::TouchEvent& e) {
    if (noTouches) return false;
    auto& input = platform::input();
    auto& pic = *picture_;
    switch (e.phase) {
    case platform::TouchEvent::Phase::Began:
        input.setFocus(&pic, e.id);
        pressed_ = true;
        pic.xScale = pic.yScale = scale_ - kShrink * scale_;
        return true;
    case platform::TouchEvent::Phase::Moved:
        if (!pressed_) return true;
        // Past either limit the press is given up and the touch handed to the row. The row gets a
        // copy marked Began, as it has not seen this touch start, and with pressed_ cleared the
        // later release runs no callback.
        if (std::abs(e.x - e.xStart) > kDragX || std::abs(e.y - e.yStart) > kDragY) {
            pressed_ = false;
            pic.xScale = pic.yScale = scale_;
            input.setFocus(nullptr, e.id);
            if (auto row = row_.lock()) {
                platform::TouchEvent began = e;
                began.phase = platform::TouchEvent::Phase::Began;
                row->takeFocus(began);
            }
        }
        return true;
    case platform::TouchEvent::Phase::Ended:
    case platform::TouchEvent::Phase::Cancelled: {
        // Remembered before the reset, because focus and scale are restored first and the callback
        // runs last. A cancelled touch restores the picture but runs nothing.
        const bool wasPressed = pressed_;
        pressed_ = false;
        input.setFocus(nullptr, e.id);
        pic.xScale = pic.yScale = scale_;
        if (e.phase == platform::TouchEvent::Phase::Ended && wasPressed && !missing_ && callback_) {
            // The callback may change the screen, which removes this tile.
            auto keep = callback_;
            keep(*this);
        }
        return true;
    }
    }
    return true;
}

// Clearing the list makes a second call harmless. The badge is listed as a group, so its plate,
// stopwatch and text need no entries of their own.
void MenuItem::remove() {
    for (auto& p : parts_)
        if (p) p->removeSelf();
    parts_.clear();
}

} // namespace game
