#pragma once
// The one interface the ad manager walks its waterfalls with; one adapter per network.
#include "platform/anim/Timer.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace game {

class AdNetworkAdapter {
  public:
    using StartCallback = std::function<void(bool success)>;
    using LoadListener =
        std::function<void(const std::string& network, const std::string& type, bool success)>;
    /// AdMob: false after an interstitial, after a rewarded video true when it was closed before its
    /// reward; the other networks give nothing.
    using CloseCallback = std::function<void(std::optional<bool>)>;
    /// A full-screen ad that reports no close by then is taken as closed, so no screen waits for ever.
    static constexpr double kCloseTimeoutMs = 90000;

    explicit AdNetworkAdapter(std::string name) : name_(std::move(name)) {}
    virtual ~AdNetworkAdapter();
    AdNetworkAdapter(const AdNetworkAdapter&) = delete;
    AdNetworkAdapter& operator=(const AdNetworkAdapter&) = delete;

    /// "house", "admob" or "kidoz".
    const std::string& name() const { return name_; }
    /// True when an ad of the type can be shown now.
    virtual bool isLoaded(const std::string& type) const = 0;
    /// Loads an ad of the type; the listener hears (network, type, success) when the load is answered.
    virtual void load(const std::string& type, const nlohmann::json& options, LoadListener listener) = 0;
    /// Shows the loaded ad (options: the panel's {open = true}).
    virtual void show(const std::string& type, const nlohmann::json& options = nlohmann::json()) = 0;
    /// Takes the ad off the screen.
    virtual void hide(const std::string& type) = 0;
    /// Keeps the callback for the next closing full-screen ad of this adapter (one at a time).
    void setCallback(CloseCallback callback) { callback_ = std::move(callback); }
    /// True while a close callback is held.
    bool hasCallback() const { return static_cast<bool>(callback_); }
    /// True once the SDK reported its start.
    bool didInit() const { return didInit_; }
    /// Loads sent and not yet answered to a listener.
    int listenerCount() const { return listenerCount_; }
    /// True while a load of the type is under way.
    bool cacheInProgress(const std::string& type) const;

  protected:
    /// Runs the held close callback once and drops it.
    void runCallback(std::optional<bool> argument);
    /// Answers the SDK start's callback once (a later answer finds none) and drops it.
    void answerStart(bool started);
    /// The analytics client ignores hits while a full-screen ad is up.
    static void muteAnalytics(bool on);
    /// Starts the wait for the close of a shown full-screen ad; `onTimeout` runs when none comes.
    void watchClose(const std::string& type, std::function<void()> onTimeout);
    void stopWatchingClose();

    std::string name_;
    CloseCallback callback_;
    StartCallback startCallback_;
    LoadListener loadedListener_;
    int listenerCount_ = 0;
    std::map<std::string, bool> cacheInProgress_;
    bool didInit_ = false;
    std::optional<std::string> shown_; ///< the full-screen type on screen, until its close
    platform::TimerHandle closeWatch_;
};

} // namespace game
