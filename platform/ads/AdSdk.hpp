#pragma once
// The ad networks' SDKs as the game sees them: start, load, show, hide and events to one handler. No real
// network is linked on this platform: each SDK here answers by itself on the event thread and shows a
// full-screen test ad drawn in-game (a labelled card whose close button comes after a short delay; a
// rewarded one pays out when watched to its end). Every call and event is logged at debug level under
// "Ads" and appended as one JSON line to "ads.jsonl" in the documents folder. Tests script the answers.
#include "platform/anim/Timer.hpp"
#include "platform/core/Listeners.hpp"
#include "platform/display/DisplayObject.hpp"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::ads {

/// One event as an SDK reports it.
struct AdEvent {
    std::optional<std::string> type; ///< "interstitial", "rewardedVideo", "panelView"; none for the start
    std::string name;                ///< the SDK's own event name
    std::string phase;               ///< "init", "reward", "closed", "loaded" or "failed"
    bool isError = false;
};
using EventHandler = std::function<void(const AdEvent&)>;

/// How an SDK answers; tests change it before the calls they script.
struct Script {
    bool startFails = false;                ///< the start answers with an error
    bool startNeverAnswers = false;         ///< the start is never answered
    std::set<std::string> loadFails;        ///< ad types whose loads answer "failed"
    std::set<std::string> loadNeverAnswers; ///< ad types whose loads are never answered
    bool showFails = false;                 ///< a show answers "failed" and nothing appears
    bool closeNeverReported = false;        ///< the close button takes the card away but reports nothing
    double startDelayMs = 300;              ///< from start to its answer
    double loadDelayMs = 500;               ///< from a load to its answer
    double closeAfterMs = 2500;             ///< from a show to the close button appearing
    double rewardAfterMs = 5000;            ///< a rewarded video's length; its reward comes at the end
};

/// One network's SDK ("admob", "kidoz").
class AdSdk {
  public:
    explicit AdSdk(std::string network);
    ~AdSdk();
    AdSdk(const AdSdk&) = delete;
    AdSdk& operator=(const AdSdk&) = delete;

    /// Starts the SDK; the handler receives every later event. `settings` is logged only.
    void start(EventHandler handler, const nlohmann::json& settings = nlohmann::json::object());
    /// Loads an ad of the type; answered later with "loaded" or "failed".
    void load(const std::string& type, const nlohmann::json& options = nlohmann::json::object());
    /// True when an ad of the type is loaded and not yet shown.
    bool isLoaded(const std::string& type) const;
    /// Shows the loaded ad of the type; options {open = true} show the panel opened.
    void show(const std::string& type, const nlohmann::json& options = nlohmann::json::object());
    /// Takes the ad of the type off the screen ("" whatever is shown) without reporting a close.
    void hide(const std::string& type = {});

    /// The network's name.
    const std::string& network() const { return network_; }
    /// The answers of later calls (tests).
    Script& script() { return script_; }
    /// Reports an event to the handler as the SDK would (tests).
    void emit(const AdEvent& event);
    /// Taps the close button of the ad on screen; false when none is shown or it cannot be closed yet.
    bool tapClose();
    /// The full-screen ad type on screen, or nothing.
    const std::optional<std::string>& showing() const { return showing_; }
    /// True while the panel is on screen; `panelOpen` while it is shown opened.
    bool panelShown() const { return panelShown_; }
    bool panelOpen() const { return panelOpen_; }
    /// Every call and event since the last reset, as written to "ads.jsonl".
    const std::vector<nlohmann::json>& calls() const { return calls_; }
    /// Back to a fresh SDK: not started, nothing loaded or shown, the default script.
    void reset();

  private:
    void record(nlohmann::json entry);
    void later(double delayMs, std::function<void()> fn, const std::string& tag = {});
    void answer(double delayMs, AdEvent event);
    void buildCard(const std::string& type);
    void buildPanel();
    void removeCard();
    void finishShow(bool reportClose);

    std::string network_;
    Script script_;
    EventHandler handler_;
    bool started_ = false;
    std::set<std::string> loaded_;
    std::optional<std::string> showing_;
    bool closable_ = false, panelShown_ = false, panelOpen_ = false;
    std::shared_ptr<Group> card_, panel_;
    std::weak_ptr<Group> closeButton_;
    std::vector<TimerHandle> pending_;
    ListenerHandle keys_;
    std::vector<nlohmann::json> calls_;
};

/// The process SDK of a network, made on first use.
AdSdk& sdk(const std::string& network);
/// Resets every SDK made so far (tests).
void resetSdks();

} // namespace platform::ads
