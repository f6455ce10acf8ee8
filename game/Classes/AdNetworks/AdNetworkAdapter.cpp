/*
 * Shared bookkeeping of the network adapters: callbacks that are answered at most once, and a
 * timer that stands in for a close the network does not report.
 */
#include "Classes/AdNetworks/AdNetworkAdapter.hpp"

#include "Classes/Globals.hpp"
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"

namespace game {

// The timer's function holds `this`, so it must not outlive the adapter.
AdNetworkAdapter::~AdNetworkAdapter() {
    closeWatch_.cancel();
}

bool AdNetworkAdapter::cacheInProgress(const std::string& type) const {
    auto it = cacheInProgress_.find(type);
    return it != cacheInProgress_.end() && it->second;
}

void AdNetworkAdapter::answerStart(bool started) {
    if (!startCallback_) return;
    auto cb = std::move(startCallback_);
    startCallback_ = nullptr;
    cb(started);
}

void AdNetworkAdapter::runCallback(std::optional<bool> argument) {
    if (!callback_) return;
    // Emptied before the call, so a callback that sets its successor does not have it wiped
    // afterwards.
    auto callback = std::move(callback_);
    callback_ = nullptr;
    callback(argument);
}

void AdNetworkAdapter::muteAnalytics(bool on) {
    if (ga) ga->setIgnore(on);
}

void AdNetworkAdapter::watchClose(const std::string& type, std::function<void()> onTimeout) {
    // One watch at a time: a new show replaces the earlier wait and its type.
    closeWatch_.cancel();
    shown_ = type;
    closeWatch_ = platform::timers().performWithDelay(kCloseTimeoutMs, [this, type, onTimeout](
                                                                           const platform::TimerEvent&) {
        LOGGER.warning("Ads", name_ + ": no close reported for " + type + " after " +
                                  std::to_string(static_cast<int>(kCloseTimeoutMs / 1000)) + " s, going on");
        shown_.reset();
        onTimeout();
    });
}

void AdNetworkAdapter::stopWatchingClose() {
    closeWatch_.cancel();
    shown_.reset();
}

} // namespace game
