#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// What an alert asks.
struct AlertInfo {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

/// An alert on screen; reads as empty once answered or cancelled.
class AlertHandle {
  public:
    AlertHandle() = default;
    bool active() const;
    explicit operator bool() const { return active(); }

  private:
    friend class Alerts;
    explicit AlertHandle(std::weak_ptr<int> token) : token_(std::move(token)) {}
    std::weak_ptr<int> token_;
};

/// Native-style alerts, drawn by the game as a modal layer above everything; while one is open no key
/// reaches the screens, and the back key cancels it. The callback gets the 1-based index of the button
/// chosen, or 0 when the alert was cancelled.
class Alerts {
  public:
    using Callback = std::function<void(int index)>;
    /// Answers alerts without a touch (tests): return a button index to choose it, nothing to leave the
    /// alert on screen.
    using Responder = std::function<std::optional<int>(const AlertInfo&)>;

    /// Shows an alert; a responder's answer arrives on the event queue, never inside this call.
    AlertHandle show(const AlertInfo& info, Callback callback);
    /// Takes an alert away without an answer; its callback gets 0.
    void cancel(const AlertHandle& handle);
    /// Chooses a button of the newest alert, as a tap would; false when none is open or out of range.
    bool answer(int index);
    /// The alerts open now, oldest first.
    std::vector<AlertInfo> open() const;
    /// Every alert shown since the last reset, in order.
    const std::vector<AlertInfo>& history() const { return history_; }
    void setResponder(Responder responder) { responder_ = std::move(responder); }
    /// Forgets every alert without calling anything (tests).
    void reset();

  private:
    struct Open;
    void finish(std::shared_ptr<Open> alert, int index);
    std::vector<std::shared_ptr<Open>> open_;
    std::vector<AlertInfo> history_;
    Responder responder_;
};

/// The process alerts; registers the input-script verb `alert <index>` on first use.
Alerts& alerts();

} // namespace platform
