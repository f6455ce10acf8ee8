#pragma once
#include "platform/anim/Transition.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <memory>

namespace platform {

/// A scrolling area in one or two directions. Children go into `content()`; the content is moved by
/// dragging, with a glide after a flick, and stays within the content's extent plus the padding.
class ScrollView : public Group {
  public:
    struct Options {
        Group* parent = nullptr;
        double left = 0, top = 0;     ///< top-left corner in the parent
        double width = 0, height = 0; ///< the visible area
        bool horizontalScrollDisabled = false;
        bool verticalScrollDisabled = false;
        double rightPadding = 0, bottomPadding = 0; ///< extra room after the content
        double dragThreshold = 10;                  ///< how far a touch moves before it counts as a drag
    };

    /// The group the scrolled children belong to.
    Group& content() { return *content_; }
    /// Inserts a child into the content.
    void add(std::shared_ptr<DisplayObject> child) { content_->insert(std::move(child)); }
    /// The content's offset: 0, 0 at the start, negative once scrolled right or down.
    double contentX() const { return content_->x; }
    double contentY() const { return content_->y; }
    /// Moves the content to exactly this offset, at once or over `timeMs`; a drag brings an offset past
    /// the content's reach back within it.
    void scrollToPosition(double tx, double ty, double timeMs = 0, std::function<void()> onComplete = {});
    /// Locks or unlocks scrolling in a direction.
    void setHorizontalLocked(bool locked) { hLocked_ = locked; }
    void setVerticalLocked(bool locked) { vLocked_ = locked; }
    bool horizontalLocked() const { return hLocked_ || options_.horizontalScrollDisabled; }
    bool verticalLocked() const { return vLocked_ || options_.verticalScrollDisabled; }
    /// Takes over a touch that began on a child: the scroll view holds its focus and scrolls from here.
    void takeFocus(const TouchEvent& e);
    /// The extent of the content in its own units, padding included.
    double scrollWidth() const;
    double scrollHeight() const;
    /// True while a finger drags the content or it glides.
    bool moving() const { return dragging_ || glide_.active(); }

    double width() const override { return options_.width; }
    double height() const override { return options_.height; }

  private:
    friend std::shared_ptr<ScrollView> newScrollView(const Options& options);
    bool handle(const TouchEvent& e);
    void beginDrag(const TouchEvent& e);
    double clampX(double offset) const;
    double clampY(double offset) const;
    Options options_;
    std::shared_ptr<Group> content_;
    std::shared_ptr<DisplayObject> background_;
    bool hLocked_ = false, vLocked_ = false;
    bool dragging_ = false, tracking_ = false;
    int touchId_ = -1;
    double startX_ = 0, startY_ = 0, contentStartX_ = 0, contentStartY_ = 0;
    double lastX_ = 0, lastY_ = 0, lastTime_ = 0, velX_ = 0, velY_ = 0;
    TransitionHandle glide_;
};

/// Makes a scroll view, inserted into `options.parent` when given.
std::shared_ptr<ScrollView> newScrollView(const ScrollView::Options& options);

} // namespace platform
