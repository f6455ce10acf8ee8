#pragma once
#include "platform/core/Listeners.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

/// Returns true when it took the key: listeners registered earlier do not see it.
using KeyListener = std::function<bool(const KeyEvent&)>;
/// Sees every touch before the display tree; returns true to swallow it.
using TouchFilter = std::function<bool(const TouchEvent&)>;

/// Touch and key dispatch. Touches go to the display tree under `root`, front to back in draw order
/// (the last drawn first), to visible objects (or hit-testable ones) with a touch listener, until a
/// listener returns true. An object holding a touch's focus gets that touch's later phases directly.
class Input {
  public:
    /// Largest distance in content units between the start and the end of a touch that is a tap.
    static constexpr double kTapSlop = 10;

    /// Input with no root and multi-touch off.
    Input() = default;
    /// The group whose tree receives touches (the stage in the app; any group in tests).
    void setRoot(Group* root) { root_ = root; }
    /// The group touches go to.
    Group* root() const { return root_; }

    /// Delivers one touch (content units); fills in the start point and the target.
    void touch(TouchEvent event);
    /// Shorthand for tests and input scripts.
    void touch(TouchEvent::Phase phase, double x, double y, int id = 0);
    /// Delivers one key event to the key listeners, newest first, until one returns true.
    bool key(const KeyEvent& event);
    /// Shorthand: a key press ("down" then "up"); true when the "down" was taken.
    bool pressKey(const std::string& keyName);

    /// Sends later phases of the touch `touchId` straight to `object`; null releases the focus.
    void setFocus(DisplayObject* object, int touchId = 0);
    /// The object holding the focus of the touch, or null.
    DisplayObject* focus(int touchId = 0) const;

    /// On: every finger is a touch of its own. Off (the default): only the first finger down counts.
    void setMultiTouch(bool on);
    /// True while multi-touch is on.
    bool multiTouch() const { return multiTouch_; }

    /// While blocked (a scene transition), new touches and keys are dropped; touches already held by
    /// a focus still end there.
    void setBlocked(bool blocked) { blocked_ = blocked; }
    /// True while input is blocked.
    bool blocked() const { return blocked_; }
    /// While set, objects drawn below `barrier` get no new touches (a modal overlay); null lifts it.
    void setModalBarrier(const std::shared_ptr<DisplayObject>& barrier) { modal_ = barrier; }

    /// Registers a key listener.
    ListenerHandle addKeyListener(KeyListener listener);
    /// Registers a filter that sees every touch first (development overlays, input recorders).
    ListenerHandle addTouchFilter(TouchFilter filter);

    /// Ends every touch in progress with Phase::Cancelled (suspend, a system cancel).
    void cancelAllTouches();
    /// The touches in progress (fingers down), by id.
    std::size_t activeTouches() const { return touches_.size(); }

    /// Objects under a content point that could take a touch, front to back.
    std::vector<std::shared_ptr<DisplayObject>> hitTest(double x, double y) const;

    /// Forgets focus, touches, listeners, barrier and block (tests).
    void reset();

  private:
    struct ActiveTouch {
        double xStart = 0, yStart = 0;
        double x = 0, y = 0; ///< the latest position
        std::weak_ptr<DisplayObject> focus;
        bool focused = false;
        std::vector<std::weak_ptr<DisplayObject>> tapCandidates; ///< objects under the start point
        bool ignored = false; ///< a second finger with multi-touch off, or begun while blocked
    };
    bool inTree(const DisplayObject& object) const;
    bool deliver(const std::shared_ptr<DisplayObject>& object, TouchEvent event, bool tap);
    bool dispatch(const TouchEvent& event, ActiveTouch& touch);
    void dispatchTap(const TouchEvent& event, const ActiveTouch& touch);
    Group* root_ = nullptr;
    bool multiTouch_ = false;
    bool blocked_ = false;
    std::weak_ptr<DisplayObject> modal_;
    std::map<int, ActiveTouch> touches_;
    ListenerList<KeyListener> keyListeners_;
    ListenerList<TouchFilter> touchFilters_;
};

/// The process input the app loop feeds.
Input& input();

} // namespace platform
