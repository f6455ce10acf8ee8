#pragma once
#include "platform/core/Listeners.hpp"

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

/// An error that escaped a frame callback, timer, transition or listener and that the loop caught.
struct UnhandledErrorEvent {
    std::string message;    ///< what the error said
    std::string stackTrace; ///< where it was caught, newest frame first
};

/// Returns true when it handled the error; when none does, the platform logs it under "App".
using UnhandledErrorListener = std::function<bool(const UnhandledErrorEvent&)>;

/// Registers a listener for unhandled errors.
ListenerHandle addUnhandledErrorListener(UnhandledErrorListener listener);
/// Delivers an unhandled-error event to the listeners (a listener that throws is logged, not rethrown).
void reportUnhandledError(const std::string& message, const std::string& stackTrace);
/// Drops every unhandled-error listener (tests).
void clearUnhandledErrorListeners();

/// Turns a caught exception into an unhandled-error event whose trace names `where`.
void reportException(std::string_view where, std::exception_ptr error) noexcept;

/// Runs `fn`; an exception escaping it becomes an unhandled-error event naming `where`. False when
/// it threw. Every callback the loop runs goes through here, so nothing throws across a frame.
template <class F> bool runGuarded(std::string_view where, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        reportException(where, std::current_exception());
        return false;
    }
}

} // namespace platform
