#pragma once
#include "platform/anim/Timer.hpp"
#include "platform/anim/Transition.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace game {

/// One toast: a banner that slides down from the top edge, stays, and slides back up.
class Toast : public std::enable_shared_from_this<Toast> {
  public:
    /// Slides the banner down and schedules the slide-up.
    void showDialogue();
    /// Slides the banner up, then removes the toast and runs its callback.
    void hideDialogue();
    /// Stops its animations and timers and removes it at once; no callback runs.
    void cleanUp();

    std::shared_ptr<platform::Group> messageGroup;
    std::shared_ptr<platform::DisplayObject> bg;
    std::shared_ptr<platform::DisplayObject> messageText;
    std::vector<platform::TransitionHandle> transitionStash;
    std::vector<platform::TimerHandle> timerStash;
    double startTime = 0;
    std::function<void()> callback;

    /// The banner's height and its y while hidden (bottom edge on the screen's top edge).
    double bannerHeight() const { return height_; }
    double hiddenY() const { return -height_; }
    /// Gone: slid up and removed, cleaned up, or its banner taken from the screen by someone else.
    bool gone() const { return gone_ || (messageGroup && messageGroup->removed()); }

  private:
    friend std::shared_ptr<Toast> createToast(const std::string&, std::function<void()>);
    friend void dropLostToasts();
    void removeObjects();
    /// Stops its timers and animations and leaves the running list; no callback runs.
    void discard();
    double height_ = 0;
    bool hiding_ = false;
    bool gone_ = false;
};

namespace toastMessagingService {

inline constexpr double toastDuration = 2000; ///< from showDialogue to the start of the slide-up, ms
inline constexpr double toastFade = 500;      ///< the slide-down and the slide-up, ms
inline constexpr double kOverdueMs = toastDuration + toastFade + 100;
inline constexpr double kTextMargin = 10; ///< the least room left and right of the text

/// Where banners are drawn: a layer above every screen, and the content size they span.
struct Layer {
    platform::Group* group = nullptr;
    double contentWidth = 480;
    double contentHeight = 320;
};
void setLayer(Layer layer);

/// Makes a banner's background and its one-line text; by default a rectangle, black at 60 % opacity, and
/// white text in the system font at size 20 (tests may plug in plain boxes).
struct Look {
    std::function<std::shared_ptr<platform::DisplayObject>(double width, double height)> background;
    std::function<std::shared_ptr<platform::DisplayObject>(const std::string& text, double fontSize)> text;
};
void setLook(Look look);

/// A new toast, built hidden above the screen. Call its `showDialogue` at once.
std::shared_ptr<Toast> createMessage(const std::string& text, std::function<void()> callback = {});
/// Toasts shown and not yet gone, oldest first.
const std::vector<std::shared_ptr<Toast>>& runningToasts();
/// True while an overdue check is pending.
bool checkPending();
/// Forgets every toast and the pending check (tests).
void reset();

} // namespace toastMessagingService

} // namespace game
