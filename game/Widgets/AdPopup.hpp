#pragma once
// The consent prompt over the main menu: a mascot in the bottom-right corner with a speech bubble holding
// the consent text and two buttons, learn more and agree. Agreeing records consent level 1 and starts the
// ad manager again without the consent gate. There is no close button: it leaves only by agreeing.
#include "platform/anim/Transition.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <memory>

namespace game {

class AdPopup : public std::enable_shared_from_this<AdPopup> {
  public:
    static constexpr double kDrop = 150; ///< how far below its place the prompt waits

    /// Builds the prompt, hidden below its place, inside `parent`.
    static std::shared_ptr<AdPopup> create(platform::Group* parent);
    ~AdPopup();

    /// true: slide in; false: slide out, then run the close callback. Ignored while an animation runs.
    void show(bool show);
    /// Run when a slide-out ends.
    void setOnCloseCallback(std::function<void()> callback) { onCloseCallback_ = std::move(callback); }
    /// Dims the screen behind the prompt and blocks its touches.
    void showDarkBox(platform::Group* parent);
    /// Fades the dim box out, removes it, then runs the callback.
    void hideDarkBox(std::function<void()> callback);
    /// Stops the running animations and the sound at once.
    void cancel();

    /// The main menu's rule, on the prompt held in `adPrompt`: offered when the stored ad configuration is
    /// enabled, consent is missing, offline mode is off and the market is neither "amazon" nor "apple".
    /// The dark box then covers `view` until the user agrees; `onClosed` runs when it has faded. True
    /// when offered.
    static bool offer(platform::Group& view, std::function<void()> onClosed);

    /// What the agree button does; it acts once.
    void agree();
    /// What the learn-more button does: opens the consent page; the prompt stays.
    void learnMore();

    /// The prompt's group (in its parent).
    const std::shared_ptr<platform::Group>& group() const { return group_; }
    /// True while a slide runs.
    bool animating() const { return animating_; }
    /// True while the bubble is on screen.
    bool bubbleVisible() const;
    /// True while the dark box stands.
    bool darkBoxShown() const { return static_cast<bool>(dBox_.lock()); }

  private:
    AdPopup() = default;
    void build(platform::Group* parent);
    std::shared_ptr<platform::DisplayObject> button(platform::Group* parent, double x, double y, int textId,
                                                    bool agree);

    std::shared_ptr<platform::Group> group_, bubble_;
    std::weak_ptr<platform::DisplayObject> dBox_;
    platform::TransitionHandle trans_, boxTrans_;
    platform::Sound sound_;
    int audioChannel_ = 0;
    double restY_ = 0;
    bool animating_ = false, agreed_ = false;
    std::function<void()> onCloseCallback_;
};

} // namespace game
