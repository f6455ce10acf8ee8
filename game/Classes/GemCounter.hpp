#pragma once
#include <optional>
#include <string>

namespace game {

/// Where the gem counter's parts stand, in content units.
struct GemCounterLayout {
    double boxRight = 0, boxTop = 0, boxWidth = 0, boxHeight = 32;
    double numberRight = 0; ///< the number is right-aligned here
    double centreY = 0;     ///< the number's and the icon's centre height
    double iconX = 0;       ///< the icon's centre
    double iconSize = 20;
};

/// The counter sits at the top-right corner, clear of a third of the safe-area insets.
GemCounterLayout gemCounterLayout(double contentWidth, double insetTop, double insetRight, double boxWidth);

/// The arithmetic of the gem counter: the shown value runs to the balance in 30 ms steps of a twelfth of
/// the remainder, rounded up; a fall shows at once. The box only ever widens. Drawing is separate.
class GemCounterState {
  public:
    static constexpr double kStepMs = 30;
    static constexpr double kMinWidth = 60;

    explicit GemCounterState(int gems = 0) : shown_(gems), target_(gems) {}

    /// Lets the counter run to `gems`; with `playSound`, the coin sound a rise calls for (if any).
    std::optional<std::string> update(int gems, bool playSound);
    /// One animation step; true when the shown value reached the target (the animation ends).
    bool step();
    /// The box width for a number of this width: never below 60, never narrower than before.
    double widthFor(double numberWidth);

    int shown() const { return shown_; }
    int target() const { return target_; }
    bool animating() const { return animating_; }
    double widest() const { return widest_; }

  private:
    int shown_;
    int target_;
    bool animating_ = false;
    double widest_ = kMinWidth;
};

} // namespace game
