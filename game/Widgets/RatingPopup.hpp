#pragma once
#include "platform/anim/Transition.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/display/Image.hpp"
#include "platform/display/Shapes.hpp"
#include "platform/display/Text.hpp"
#include "platform/ui/Alert.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace game {

/// The store's rating page for this market: "google" the store's app-page pop-up, "amazon" the
/// Amazon page of the package, "apple" the App Store's review link; nothing on any other market.
/// True when there is a page to open and its store id is set (an empty `appleID` opens nothing).
bool canOpenRatePage();
/// True when the market has a rating page but its store id is not set: nothing to offer.
bool ratePageIdMissing();
/// Opens the rating page when `canOpenRatePage`; nothing otherwise.
void openRatePage();
/// The App Store review link for `appleID`.
std::string appleReviewLink();

/// The seasonal mascot of the prompt.
struct RatingMascot {
    const char* sheet; ///< image sheet of two frames side by side
    int frameWidth, frameHeight;
    const char* sound;
};
/// The mascot for a local date (month 1-12, day 1-31): Santa in December, the cat from 10 October to
/// 3 November, else the unicorn.
const RatingMascot& mascotFor(int month, int day);

/// The rate-the-app prompt: a seasonal mascot slides up into the bottom-right corner and asks in a
/// speech bubble, with yes and no. It records the answer in the saved counters and in analytics.
class RatingPopup : public std::enable_shared_from_this<RatingPopup> {
  public:
    static constexpr double kHiddenOffset = 150;
    enum class State { Hidden, Arriving, Shown, Leaving, Gone };

    /// Builds the prompt, 150 below its place and out of sight; put `group()` into the screen.
    static std::shared_ptr<RatingPopup> create(const std::string& tag = {});

    /// The display group the caller puts into its screen.
    const std::shared_ptr<platform::Group>& group() const { return group_; }
    /// True brings the prompt in; false takes it away, sending the "no" event unless `skipTracking`.
    void show(bool show = false, bool skipTracking = false);
    /// The function run once the prompt has gone.
    void setOnCloseCallback(std::function<void()> callback) { onClose_ = std::move(callback); }
    /// Puts the touch-swallowing backdrop into `parent` and brings the prompt to the front.
    void showDarkBox(platform::Group* parent);
    /// Fades the backdrop out, removes it, then runs the callback.
    void hideDarkBox(std::function<void()> callback = {});
    /// Stops what the prompt is doing: no close callback runs afterwards.
    void cancel();

    /// The answers as the buttons give them (tests and input scripts tap the buttons instead).
    void doRate();
    void doNotRate();

    // For tests and the screen that hosts it.
    State state() const { return state_; }
    const std::shared_ptr<platform::SpriteObject>& mascot() const { return mascot_; }
    const std::shared_ptr<platform::Group>& bubble() const { return bubble_; }
    const std::shared_ptr<platform::DisplayObject>& yesButton() const { return yes_; }
    const std::shared_ptr<platform::DisplayObject>& noButton() const { return no_; }
    const std::shared_ptr<platform::RectObject>& darkBox() const { return darkBox_; }
    const RatingMascot& mascotInfo() const { return *info_; }

  private:
    RatingPopup() = default;
    void build();
    std::shared_ptr<platform::DisplayObject> newButton(double x, double y, int stringId, bool yes);
    void takeAway(bool skipTracking);
    void closed();
    void stopSound();

    std::shared_ptr<platform::Group> group_;
    std::shared_ptr<platform::SpriteObject> mascot_;
    std::shared_ptr<platform::Group> bubble_;
    std::shared_ptr<platform::DisplayObject> yes_, no_;
    std::shared_ptr<platform::RectObject> darkBox_;
    const RatingMascot* info_ = nullptr;
    platform::Sound sound_;
    int soundChannel_ = 0;
    std::string transitionTag_;
    std::function<void()> onClose_;
    State state_ = State::Hidden;
    bool busy_ = false; ///< a bring-in or take-away is running
    platform::AlertHandle alert_;
};

} // namespace game
