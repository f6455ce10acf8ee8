#pragma once
// The analytics hit sender: one client, two trackers (`ga` of the app and `PromoAnalytics` of the promo
// layer). Each hit is one form-encoded POST to the collection path; unanswered hits wait in bounded
// queues and are resent, one per delivered answer, with their age as `qt`.
#include "platform/core/App.hpp"
#include "platform/core/Listeners.hpp"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace game {

class GoogleAnalytics {
  public:
    /// Hit parameters in order; a parameter whose value is empty is left out.
    using Extra = std::vector<std::pair<std::string, std::string>>;

    struct Params {
        /// The six facts both callers give, in this order; the others keep their defaults.
        Params(bool isLive = true, std::string client = {}, std::string testId = {},
               std::string productionId = {}, bool withDebug = false, std::string app = {})
            : live(isLive), clientId(std::move(client)), testTrackingId(std::move(testId)),
              trackingId(std::move(productionId)), debug(withDebug), appId(std::move(app)) {}
        bool live = true;
        std::string clientId;       ///< else "00000000-0000-0000-0000-000000000000"
        std::string testTrackingId; ///< required
        std::string trackingId;     ///< the production id; required when live
        bool debug = false;
        std::string appId;                  ///< absent when empty
        std::string appName;                ///< else the app's name
        std::string market;                 ///< else the build's target store
        std::string appVersion;             ///< else the app's version ("Unknown" for the promo tracker)
        std::optional<int> protocolVersion; ///< else 1
        Extra additionalDefaultParams;      ///< added to the defaults or replacing them
        Extra sessionParams;                ///< extra parameters of every session-start hit
    };

    /// The app tracker has an ignore flag, follows the app's system events once `listenToSystemEvents`
    /// runs and takes one `init`; the promo tracker may be initialised again.
    enum class Kind { App, Promo };

    /// Hits each queue holds at most; beyond it the oldest hit is dropped with a log line.
    static constexpr std::size_t kMaxQueued = 50;
    /// Milliseconds after which an unanswered hit counts as offline.
    static constexpr double kTimeoutMs = 10000;
    /// Failed resends after which an offline hit is dropped.
    static constexpr int kMaxRetries = 3;

    explicit GoogleAnalytics(Kind kind = Kind::Promo);
    virtual ~GoogleAnalytics();
    GoogleAnalytics(const GoogleAnalytics&) = delete;
    GoogleAnalytics& operator=(const GoogleAnalytics&) = delete;

    /// Sets the defaults of every hit. A missing test id, or a live tracker without a production id, is
    /// a programming error: logged, and the tracker stays inert.
    virtual void init(const Params& params);
    const Params& params() const { return params_; }
    bool initialised() const { return initialised_; }
    /// The tracking id in use (the test id in the simulator).
    const std::string& trackingId() const { return trackingId_; }

    /// An event hit (ec, ea, el, ev); no value sends no ev.
    virtual void event(const std::string& category, const std::string& action, const std::string& label,
                       std::optional<double> value, const Extra& extra = {});
    /// An exception hit (exd, exf).
    virtual void error(const std::string& description, bool fatal, const Extra& extra = {});
    void exception(const std::string& description, bool fatal) { error(description, fatal); }
    /// A screen view; the name becomes the current screen name first.
    virtual void enterScene(const std::string& name, const Extra& extra = {});

    /// App tracker: while on, no session hit is sent (a full-screen ad takes the app away and back).
    virtual void setIgnore(bool ignore) { ignore_ = ignore; }
    bool ignored() const { return ignore_; }
    /// App tracker: session hits follow the app's start, resume and suspend from now on.
    void listenToSystemEvents();
    /// Handles one system event (what the listener does).
    void onSystemEvent(platform::SystemEvent::Type type);

    /// Promo tracker: forgets the current screen name.
    void resetSceneName() { screenName_.reset(); }
    /// Promo tracker: "enter" starts a session, "exit" (after an "enter") ends it.
    void customSessionControlEvent(const std::string& kind);

    /// Hits sent and not answered yet, and hits waiting to be sent again (tests).
    std::size_t pendingCount() const { return pending_.size(); }
    std::size_t offlineCount() const { return offline_.size(); }

    /// The address hits go to: the collection host's "/collect" (our service unless set).
    static std::string collectionUrl();
    /// Sets the collection host ("http://host:port"); "" goes back to the web service's address.
    static void setCollectionHost(std::string host);
    /// The module flag: true on iOS, where no tracker sends anything.
    static bool disabled();

    /// A value as the body writes it: every byte but ASCII letters, digits and "_" as "%xx".
    static std::string encodeValue(const std::string& value);

  private:
    struct Hit {
        std::string id;
        double firstSent = 0;
        Extra params;
        std::optional<int> retries;
    };
    void send(Extra params);
    void transmit(const Hit& hit);
    void answered(const std::string& id, bool delivered);
    void offlinePass();
    void sessionStart();
    void sessionEnd();
    static void encodeInto(std::string& body, const Extra& params);

    Kind kind_;
    Params params_;
    bool initialised_ = false;
    std::string trackingId_;
    std::string defaults_; ///< encoded once at init
    std::optional<std::string> screenName_;
    int nextPayload_ = 1;
    std::list<Hit> pending_, offline_;
    std::optional<double> sessionStartMs_;
    bool ignore_ = false;
    platform::ListenerHandle systemListener_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0); ///< answers after the tracker is gone do nothing
};

} // namespace game
