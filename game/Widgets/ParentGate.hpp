#pragma once
#include <string>

namespace game {

/// The rules of the parental gate: one sum of two small numbers, one answer, seven seconds. The overlay
/// scene draws it and feeds it touches, the time limit and the back key.
class ParentGate {
  public:
    static constexpr double kTimeoutMs = 7000;
    /// The close image's "digit": it never matches.
    static constexpr int kClose = 0;

    /// Draws a new question: a from 1 to 5, b from 1 to 4; always 1 + 1 on a developer test device.
    void open(bool debugDevice);
    /// A touch-down on a digit key (1-9) or the close image; true when it was the answer (the gate
    /// closes), false when an answer was taken already.
    bool press(int digit);
    /// The time limit passed or the back key went down: true when that closes the gate.
    bool cancel();

    int a() const { return a_; }
    int b() const { return b_; }
    int answer() const { return a_ + b_; }
    /// "<a> + <b> = ?"
    std::string question() const;
    /// An answer was taken (or the gate was cancelled).
    bool blocked() const { return block_; }
    /// The answer was right: the protected action runs once the gate has closed.
    bool success() const { return success_; }

  private:
    int a_ = 1, b_ = 1;
    bool block_ = false;
    bool success_ = false;
};

} // namespace game
