#pragma once
// The race's on-screen display in front of the map: the pause button, the running and best times,
// the gem counter, the driving controls and the new-record banner.
#include "platform/display/DisplayObject.hpp"
#include "platform/display/Text.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class Scene;
class ImageObject;
} // namespace platform

namespace game::race {

class RaceHud {
  public:
    /// Builds the display for a content area `width` wide over the gem counter and the driving
    /// `controls`; `bestTime` is the level's stored best (0: none). A released pause button calls
    /// `onPause` while the button is enabled.
    RaceHud(double width, const std::shared_ptr<platform::DisplayObject>& controls, double bestTime,
            std::function<void()> onPause);
    ~RaceHud();
    RaceHud(const RaceHud&) = delete;
    RaceHud& operator=(const RaceHud&) = delete;

    /// The display's group (insert it in front of the map).
    const std::shared_ptr<platform::Group>& group() const { return group_; }
    void showTime(double ms);
    void showBestTime(double ms);
    void setPauseEnabled(bool on) { pauseEnabled_ = on; }
    /// The new-record banner with `bonus` gems, the grown best time, the counter's catch-up and the
    /// fanfare; its timer belongs to `scene`.
    void celebrate(int bonus, platform::Scene& scene);

  private:
    double width_;
    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::ImageObject> pauseBtn_;
    std::shared_ptr<platform::TextObject> myTimerHeading_, myTimer_, myBestHeading_, bestTimer_;
    bool pauseEnabled_ = false;
};

} // namespace game::race
