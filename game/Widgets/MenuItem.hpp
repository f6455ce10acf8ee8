#pragma once
#include "Classes/UserData.hpp"
#include "platform/display/DisplayObject.hpp"
#include "platform/fs/Files.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class ScrollView;
class ImageObject;
} // namespace platform

namespace game {

/// A level tile of the level row: the level's picture with a lock or five red-gem markers and, once the
/// level has a best time, a best-time badge. Its touches hand drags on to the row and taps to the level
/// screen.
class MenuItem {
  public:
    /// What the row hands a tile.
    struct Desc {
        int id = 0;          ///< position in the row, from 1
        int levelNumber = 0; ///< the level's id (the race's `levelId`, the key of its progress record)
        double x = 0, y = 0; ///< the picture's bottom-left corner in the row's content
        double width = 140, height = 160;
        std::string image; ///< "Resource/<pack id>/Levels/<level id>.png"
        platform::fs::BaseDir directory = platform::fs::BaseDir::Resource;
        bool lockLevel = false;
    };
    using Callback = std::function<void(MenuItem&)>;

    static constexpr double kShrink = 0.02;    ///< of its scale, while pressed
    static constexpr double kDragX = 5;        ///< a press moving further across scrolls the row
    static constexpr double kDragY = 50;       ///< or further up or down
    static constexpr double kMarkerSize = 24;  ///< red-gem markers
    static constexpr double kMarkerStep = 25;  ///< between marker centres
    static constexpr double kDarkMarker = 0.4; ///< the opacity of a gem not yet taken
    static constexpr double kLockedAlpha = 0.6;

    /// Builds the tile into the scroll view's content, with its lock, markers and badge, and makes sure
    /// the level's progress record exists.
    static std::shared_ptr<MenuItem> create(platform::ScrollView& row, const Desc& desc, Callback callback,
                                            const std::string& appID);

    int id() const { return desc_.id; }
    int levelNumber() const { return desc_.levelNumber; }
    bool lockLevel() const { return desc_.lockLevel; }
    /// The picture could not be loaded: the stand-in shows and taps are ignored.
    bool pictureMissing() const { return missing_; }
    /// Inert while the row plays its preview: touches go on to the row.
    bool noTouches = false;
    /// The picture's left edge in the row's content.
    double left() const { return desc_.x; }
    /// The picture (tests touch it).
    const std::shared_ptr<platform::ImageObject>& picture() const { return picture_; }
    /// The best-time badge, or null (tests touch it).
    const std::shared_ptr<platform::DisplayObject>& badge() const { return badge_; }
    /// Everything the tile drew: picture, lock, markers, badge.
    const std::vector<std::shared_ptr<platform::DisplayObject>>& parts() const { return parts_; }
    /// Number of lit red-gem markers.
    int litMarkers() const { return lit_; }
    /// Takes every part out of the row.
    void remove();

  private:
    bool touch(const platform::TouchEvent& e);
    Desc desc_;
    Callback callback_;
    std::string appID_;
    std::weak_ptr<platform::ScrollView> row_;
    std::shared_ptr<platform::ImageObject> picture_;
    std::shared_ptr<platform::DisplayObject> badge_;
    std::vector<std::shared_ptr<platform::DisplayObject>> parts_;
    double scale_ = 1;
    bool missing_ = false;
    bool pressed_ = false;
    int lit_ = 0;
};

/// The lock rule of the tile at row position `position` (from 1): open on a developer test device or
/// in the simulator, for the first tile, and once the level before it (`previousLevel`, its level id)
/// has a best time; locked otherwise.
bool isLevelLocked(const std::string& packId, int position, int previousLevel, bool debugOrSimulator);

/// The progress record of a level of a pack, made when missing (time 0, no red gems; driver "cat" and
/// car "firetruck" of a record without them). In memory only: the next save writes it.
LevelProgress& ensureLevelRecord(const std::string& packId, int levelNumber);

} // namespace game
