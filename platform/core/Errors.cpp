#include "platform/core/Errors.hpp"

#include "platform/core/Log.hpp"

#include <execinfo.h>

#include <memory>

namespace platform {

namespace {
ListenerList<UnhandledErrorListener>& listeners() {
    static ListenerList<UnhandledErrorListener> l;
    return l;
}

// The throw site is gone by the time the loop catches, so the trace names the callback kind and
// the native frames of the catch site, which still show which loop step ran it.
std::string catchSiteTrace(std::string_view where) {
    std::string trace = "in " + std::string(where);
    // A short trace: it travels in an error report's query string.
    void* frames[16];
    int n = backtrace(frames, 16);
    std::unique_ptr<char*, decltype(&free)> symbols(backtrace_symbols(frames, n), &free);
    if (!symbols) return trace;
    for (int i = 1; i < n; ++i) {
        trace += "\n\t";
        trace += symbols.get()[i];
    }
    return trace;
}
} // namespace

ListenerHandle addUnhandledErrorListener(UnhandledErrorListener listener) {
    return listeners().add(std::move(listener));
}

void clearUnhandledErrorListeners() {
    listeners().clear();
}

void reportUnhandledError(const std::string& message, const std::string& stackTrace) {
    UnhandledErrorEvent event{message, stackTrace};
    bool handled = false;
    listeners().each([&](UnhandledErrorListener& fn) {
        try {
            handled = fn(event) || handled;
        } catch (const std::exception& e) {
            logError("App", std::string("Unhandled-error listener failed: ") + e.what());
        } catch (...) {
            logError("App", "Unhandled-error listener failed");
        }
    });
    if (!handled) logError("App", "Unhandled error: " + message + "\n" + stackTrace);
}

void reportException(std::string_view where, std::exception_ptr error) noexcept {
    try {
        std::string message = "unknown error";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
        }
        reportUnhandledError(message, catchSiteTrace(where));
    } catch (...) {
        // Out of memory while reporting: nothing sensible is left to do, and the loop must go on.
    }
}

} // namespace platform
