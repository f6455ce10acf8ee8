/*
 * Builds analytics hits, posts them and keeps them until they are answered. init must succeed
 * first: it encodes the default parameters once, and send drops hits until then. Events, errors,
 * screen views and session hits all meet in send, which puts the hit in pending_ and passes it to
 * transmit. The answer returns to answered by hit id: a failure moves the hit to offline_, a
 * success removes it and lets offlinePass resend the oldest offline hit.
 */
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"

#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Race/RaceNumbers.hpp"
#include "Configs/EngineConfig.hpp"
#include "config.hpp"
#include "platform/core/App.hpp"
#include "platform/core/Clock.hpp"
#include "platform/net/Network.hpp"

#include <cmath>
#include <ctime>
#include <memory>

namespace game {

namespace {

constexpr const char* kTag = "Analytics";

// Shared by both trackers; an empty host means serverBase() is used.
std::string& collectionHost() {
    static std::string host;
    return host;
}

double now() {
    return platform::clock().nowMs();
}

// Overwrites an existing key in place, so keys stay unique and keep their order; a new key goes to
// the end.
void put(GoogleAnalytics::Extra& params, const std::string& key, const std::string& value) {
    for (auto& [k, v] : params)
        if (k == key) {
            v = value;
            return;
        }
    params.emplace_back(key, value);
}

void merge(GoogleAnalytics::Extra& params, const GoogleAnalytics::Extra& extra) {
    for (const auto& [k, v] : extra)
        put(params, k, v);
}

// An empty value counts as absent because encodeInto would leave it out of the body.
bool has(const GoogleAnalytics::Extra& params, const std::string& key) {
    for (const auto& entry : params)
        if (entry.first == key && !entry.second.empty()) return true;
    return false;
}

std::string whole(double v) {
    return race::formatNumber(std::floor(v));
}

} // namespace

GoogleAnalytics::GoogleAnalytics(Kind kind) : kind_(kind) {}

// The listener's callback holds `this`, so it must be gone before the object is.
GoogleAnalytics::~GoogleAnalytics() {
    systemListener_.remove();
}

std::string GoogleAnalytics::collectionUrl() {
    return (collectionHost().empty() ? serverBase() : collectionHost()) + "/collect";
}

void GoogleAnalytics::setCollectionHost(std::string host) {
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    collectionHost() = std::move(host);
}

bool GoogleAnalytics::disabled() {
    return device().platform == "ios";
}

std::string GoogleAnalytics::encodeValue(const std::string& value) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a negative char would make c >> 4 a negative index into hex. A
    // space becomes "%20", and the UTF-8 bytes of "é" become "%c3%a9".
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Each written pair ends in '&', so transmit can append a hit's parameters straight after
// defaults_ with no separator.
void GoogleAnalytics::encodeInto(std::string& body, const Extra& params) {
    for (const auto& [key, value] : params) {
        const std::string v = encodeValue(value);
        if (v.empty()) continue;
        body += key;
        body += '=';
        body += v;
        body += '&';
    }
}

void GoogleAnalytics::init(const Params& p) {
    // The checks come before any assignment, so a refused init leaves the earlier state as it was.
    if (kind_ == Kind::App && initialised_) {
        LOGGER.error(kTag, "Google Analytics should only be initialized once");
        return;
    }
    if (p.testTrackingId.empty()) {
        LOGGER.error(kTag, "Google Analytics fatal error. Test tracking ID is required.");
        return;
    }
    if (p.live && p.trackingId.empty()) {
        LOGGER.error(kTag, "Google Analytics fatal error. Production tracking ID is required when Live.");
        return;
    }
    params_ = p;
    // The test id is the starting choice; the production id replaces it only for a live tracker
    // outside the simulator.
    trackingId_ = p.testTrackingId;
    if (p.live) {
        if (isSimulator())
            LOGGER.debug(kTag, "GA is live but simulator uses test tracking ID");
        else
            trackingId_ = p.trackingId;
    }
    const std::string appVersion = !p.appVersion.empty()  ? p.appVersion
                                   : kind_ == Kind::Promo ? std::string("Unknown")
                                                          : platform::device().appVersion();
    Extra defaults = {
        {"tid", trackingId_},
        {"v", std::to_string(p.protocolVersion.value_or(1))},
        {"aip", "1"},
        {"cid", p.clientId.empty() ? "00000000-0000-0000-0000-000000000000" : p.clientId},
        {"an", p.appName.empty() ? std::string(config::kAppName) : p.appName},
        {"aid", p.appId},
        {"aiid", p.market.empty() ? device().targetStore : p.market},
        {"av", appVersion},
        {"ul", platform::device().language()},
    };
    // Merging before encoding lets a caller replace a default in its place, or remove it from the
    // body by giving an empty value.
    merge(defaults, p.additionalDefaultParams);
    defaults_.clear();
    encodeInto(defaults_, defaults);
    initialised_ = true;
    if (p.debug) LOGGER.debug(kTag, "GA DEBUG: init", defaults_);
}

void GoogleAnalytics::event(const std::string& category, const std::string& action, const std::string& label,
                            std::optional<double> value, const Extra& extra) {
    Extra p = {{"t", "event"}, {"ec", category}, {"ea", action}, {"el", label}};
    if (value) p.emplace_back("ev", race::formatNumber(*value));
    // Extra parameters are merged last, so they override the standard ones, even `t`.
    merge(p, extra);
    send(std::move(p));
}

void GoogleAnalytics::error(const std::string& description, bool fatal, const Extra& extra) {
    Extra p = {{"t", "exception"}, {"exd", description}, {"exf", fatal ? "1" : "0"}};
    merge(p, extra);
    send(std::move(p));
}

void GoogleAnalytics::enterScene(const std::string& name, const Extra& extra) {
    // The name is set before send so that this hit already carries it as `cd`. It is stored even
    // when send then drops the hit.
    screenName_ = name;
    Extra p = {{"t", "screenview"}};
    merge(p, extra);
    send(std::move(p));
}

void GoogleAnalytics::send(Extra params) {
    if (disabled() || !initialised_) return;
    // A non-empty `cd` given by the caller wins over the current screen name.
    if (screenName_ && !has(params, "cd")) params.emplace_back("cd", *screenName_);
    Hit hit{"pid" + std::to_string(nextPayload_++), now(), std::move(params), std::nullopt};
    if (pending_.size() >= kMaxQueued) {
        // The dropped hit's request is still under way. Its late answer finds the id in neither
        // queue, though a success still starts an offline pass.
        LOGGER.warning(kTag, "Analytics queue full: hit " + pending_.front().id + " dropped");
        pending_.pop_front();
    }
    // The hit is queued before it is sent so that its answer can find it. transmit gets the local
    // copy, which stays valid if the queue entry is erased meanwhile.
    pending_.push_back(hit);
    transmit(hit);
}

void GoogleAnalytics::transmit(const Hit& hit) {
    std::string body = defaults_;
    encodeInto(body, hit.params);
    if (params_.debug) LOGGER.debug(kTag, "GA DEBUG: send " + hit.id, body);
    platform::RequestParams rp;
    rp.headers["Content-Type"] = "application/x-www-form-urlencoded";
    rp.body = std::move(body);
    // The request timeout is in seconds: 10000 / 1000 = 10.
    rp.timeout = kTimeoutMs / 1000;
    // The callback keeps the id, not the hit, because the hit may change queue or be dropped
    // before the answer. It tests life_ before it touches `this`.
    const std::string id = hit.id;
    // The fragment names the hit; the answer is matched by the id the listener keeps.
    platform::network().request(
        collectionUrl() + "#payloadID" + id, "POST",
        [this, id, life = std::weak_ptr<int>(life_)](const platform::NetworkEvent& e) {
            if (!e.ended() || life.expired()) return;
            // An error status is no delivery: the hit waits to be sent again.
            answered(id, !e.isError && e.status >= 200 && e.status < 300);
        },
        rp);
}

void GoogleAnalytics::answered(const std::string& id, bool delivered) {
    auto find = [&id](std::list<Hit>& queue) {
        for (auto it = queue.begin(); it != queue.end(); ++it)
            if (it->id == id) return it;
        return queue.end();
    };
    auto inPending = find(pending_);
    auto inOffline = find(offline_);
    // A first failure moves the hit from pending_ to offline_ with no retry count. Later failures
    // count 1, 2, 3, and the next one, finding 3, erases it. The late failure of a first request
    // counts too if offlinePass has already moved the hit. No failure starts a resend, so an
    // unreachable server does not set off a loop of requests.
    if (!delivered) {
        if (inOffline != offline_.end()) {
            int retries = inOffline->retries.value_or(0);
            if (retries >= kMaxRetries)
                offline_.erase(inOffline);
            else
                inOffline->retries = retries + 1;
        } else if (inPending != pending_.end()) {
            Hit hit = std::move(*inPending);
            pending_.erase(inPending);
            if (offline_.size() >= kMaxQueued) {
                LOGGER.warning(kTag, "Analytics offline queue full: hit " + offline_.front().id + " dropped");
                offline_.pop_front();
            }
            offline_.push_back(std::move(hit));
        }
        return;
    }
    if (inPending != pending_.end()) pending_.erase(inPending);
    if (inOffline != offline_.end()) offline_.erase(inOffline);
    // Success shows that the server can be reached, so it is the moment to try an older hit. That
    // resend's own success leads back here, which drains the queue one hit at a time.
    offlinePass();
}

void GoogleAnalytics::offlinePass() {
    const double t = now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        // The limit is strict: a hit aged exactly 10000 ms stays pending. Those moved here get no
        // retry count yet.
        if (t - it->firstSent > kTimeoutMs) {
            if (offline_.size() >= kMaxQueued) {
                LOGGER.warning(kTag, "Analytics offline queue full: hit " + offline_.front().id + " dropped");
                offline_.pop_front();
            }
            offline_.push_back(std::move(*it));
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    if (offline_.empty()) return;
    // The resend works on a copy: the stored hit stays in offline_ until answered, and its
    // parameters stay free of `qt`. A hit first sent at 5000 and resent at 17000 carries a `qt` of
    // 12000, and a later try works out the age afresh.
    Hit resend = offline_.front();
    put(resend.params, "qt", whole(t - resend.firstSent));
    transmit(resend);
}

void GoogleAnalytics::sessionStart() {
    // The start time is kept even when send drops the hit; sessionEnd measures from it.
    sessionStartMs_ = now();
    const auto epoch = static_cast<std::time_t>(std::floor(platform::clock().epochSeconds()));
    std::tm local{};
    localtime_r(&epoch, &local);
    char hour[8];
    // The start hit's value is the local hour in two digits, such as "07".
    std::snprintf(hour, sizeof hour, "%02d", local.tm_hour);
    Extra p = {{"t", "event"},  {"ec", "Sessions"}, {"ea", "Session control"},
               {"el", "start"}, {"ev", hour},       {"sc", "start"}};
    merge(p, params_.sessionParams);
    send(std::move(p));
}

// Needs sessionStartMs_ to be set, which both callers check before the dereference. The value is
// whole seconds, cut down: 61900 ms gives 61.
void GoogleAnalytics::sessionEnd() {
    Extra p = {{"t", "event"},
               {"ec", "Sessions"},
               {"ea", "Session control"},
               {"el", "end"},
               {"ev", whole((now() - *sessionStartMs_) / 1000)},
               {"sc", "end"}};
    send(std::move(p));
}

void GoogleAnalytics::listenToSystemEvents() {
    // Removing the old listener first means a second call does not double the session hits.
    systemListener_.remove();
    systemListener_ = platform::app().addSystemListener(
        [this](const platform::SystemEvent& e) { onSystemEvent(e.type); });
}

void GoogleAnalytics::onSystemEvent(platform::SystemEvent::Type type) {
    using Type = platform::SystemEvent::Type;
    // While ignored, a suspend and resume leave sessionStartMs_ alone, so the session goes on and
    // its end hit covers the time away as well.
    if (kind_ != Kind::App || ignore_) return;
    if (type == Type::ApplicationStart || type == Type::ApplicationResume)
        sessionStart();
    else if (type == Type::ApplicationSuspend && sessionStartMs_)
        sessionEnd();
}

// Unlike onSystemEvent, this checks neither the tracker's kind nor the ignore flag. Words other
// than "enter" and "exit" do nothing.
void GoogleAnalytics::customSessionControlEvent(const std::string& kind) {
    if (kind == "enter")
        sessionStart();
    else if (kind == "exit" && sessionStartMs_)
        sessionEnd();
}

} // namespace game
