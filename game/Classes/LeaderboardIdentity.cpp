/*
 * Obtains the player's leaderboard identity, attaches its secret to score requests and reports
 * unhandled errors to the service. ensureLeaderboardIdentity sends the device facts from
 * userQuery, checks the reply with parseIdentityReply and saves id, name and secret in the game's
 * globals, from which withUserSecret later reads. The error listener passes each event to
 * reportError, which skips a repeat of the last message and sends the query built by errorQuery.
 * Requests are asynchronous, so the identity may still be unset after ensureLeaderboardIdentity
 * returns.
 */
#include "Classes/LeaderboardIdentity.hpp"

#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Race/RaceReports.hpp"
#include "Classes/Utils.hpp"
#include "Configs/CoreConfig.hpp"
#include "Configs/EngineConfig.hpp"
#include "platform/core/Errors.hpp"
#include "platform/net/Network.hpp"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace game {

namespace {

constexpr const char* kTag = "Game";
constexpr double kTimeoutSeconds = 120;
constexpr std::int64_t kDeveloperId = 80426;
// Counted in bytes, not characters, as is the limit on the secret.
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxSecret = 128;

std::string orDefault(const std::string& value, const char* fallback) {
    return value.empty() ? fallback : value;
}

std::string encoded(const std::string& value) {
    return urlEncode(std::string_view(value));
}

// Cut at a byte limit without splitting a UTF-8 sequence.
std::string bounded(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Steps back while the first byte to be dropped is a continuation byte. With a limit of 4,
    // "abcé" takes 5 bytes and the cut would fall inside "é", so the end moves to 3 and "abc" is
    // left.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// The screen's long side over its short side: the first four characters of the quotient, read back as a
// number ("1.77" for 1080 x 1920, "2" for 1440 x 2880).
std::string aspectText() {
    const int a = device().pixelWidth, b = device().pixelHeight;
    const int longSide = std::max(a, b), shortSide = std::min(a, b);
    // Without known screen dimensions there is nothing to divide by.
    if (shortSide <= 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", static_cast<double>(longSide) / shortSide);
    // Cutting the text truncates rather than rounds: 2340 by 1080 gives 2.1666666666667 and so
    // 2.16. Reading it back as a number drops trailing zeros, so "2.00" is printed as "2".
    const double head = std::strtod(std::string(buf).substr(0, 4).c_str(), nullptr);
    std::snprintf(buf, sizeof buf, "%.14g", head);
    return buf;
}

// Stricter than strtoll, which would take leading blanks, a sign or trailing text. An empty string
// is refused.
bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// An empty string passes. An identity with an empty secret is thus accepted, and withUserSecret
// then adds nothing.
bool allHex(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// The reply as the log may show it: the secret stays out of log lines.
std::string withoutSecret(const std::string& reply) {
    std::vector<std::string> pieces = split(reply, "-");
    // parseIdentityReply takes the secret from the fifth piece, so a reply with four or fewer
    // holds none and can be logged whole.
    if (pieces.size() <= 4) return reply;
    return pieces[0] + "-" + pieces[1] + "-" + pieces[2] + "-" + pieces[3] + "-(secret)";
}

platform::ListenerHandle& errorListener() {
    static platform::ListenerHandle handle;
    return handle;
}

// True while reportError runs, so that the listener can ignore an error raised by the reporting
// itself.
bool& reporting() {
    static bool busy = false;
    return busy;
}

// Sends one report unless it repeats the last one. Only the latest message is remembered, so the
// sequence A, A, B, A is reported as A, B, A.
void reportError(const platform::UnhandledErrorEvent& event) {
    const std::string message = stripErrorPath(event.message);
    if (message == logMessage) return;
    logMessage = message;
    // errorQuery includes the last log line, so the query is built before this function logs lines
    // of its own. It gets the unshortened message and strips the path itself.
    const std::string url = EngineConfig.errorURL + errorQuery(event.message, event.stackTrace);
    LOGGER.debug("System", "Reporting error to URL: " + url);
    // Nothing is sent without an app version, on a debug device or when error reporting is
    // switched off; the error is then only logged.
    if (!platform::device().appVersion().empty() && !isDebugDevice() && !noErrorReporting()) {
        platform::RequestParams params;
        params.timeout = kTimeoutSeconds;
        platform::network().request(
            url, "GET",
            [](const platform::NetworkEvent& e) {
                if (!e.ended()) return;
                if (e.isError)
                    LOGGER.warning(
                        "System", "Error reporting failed",
                        nlohmann::json{{"url", e.url}, {"isError", e.isError}, {"response", e.response}});
                else
                    LOGGER.debug("System", "Error reporting done");
            },
            params);
        LOGGER.error("Analytics", "Logged error: " + message);
    } else {
        LOGGER.error("Analytics", "Error NOT logged (sim or debug): " + message);
    }
}

} // namespace

const char* developerSecretDefault() {
    return "8b1f0d6c42e39a7f5c0e4d2b9a61f837";
}

namespace {

// The setting is registered on the first call. Its setter refuses an empty or non-text value by
// returning false, which keeps the secret in use.
std::string& secretSetting() {
    static std::string secret = [] {
        registerGlobal("developerSecret", [](const nlohmann::json& v) {
            if (!v.is_string() || v.get<std::string>().empty()) return false;
            secretSetting() = v.get<std::string>();
            return true;
        });
        return std::string(developerSecretDefault());
    }();
    return secret;
}

// Settable from the start (--set developerSecret="..."), before anything asks for it.
[[maybe_unused]] const bool secretRegistered = (secretSetting(), true);

} // namespace

const std::string& developerSecret() {
    return secretSetting();
}

// Describes the app and device for the request that creates a user. The text starts with neither
// "?" nor "&", so the address it is joined to must already end where a query can begin.
std::string userQuery() {
    std::string q;
    auto add = [&q](const char* key, const std::string& value) {
        if (!q.empty()) q += '&';
        q += key;
        q += '=';
        q += value;
    };
    add("v", race::versionTag(platform::device().appVersion()));
    add("u", encoded(UUID));
    add("m", Market);
    add("pn", encoded(packageName));
    // The fallbacks keep these parameters from being sent with an empty value when the device does
    // not report one.
    add("md", encoded(orDefault(device().model, "N/A")));
    add("ar", encoded(aspectText()));
    add("pln", encoded(orDefault(device().platform, "N/A")));
    add("plv", encoded(orDefault(device().platformVersion, "0")));
    return q;
}

// Expects "ok-word-id-name", with an optional fifth piece for the secret: "ok-new-1234-Ann-9f"
// gives word "new", id 1234, name "Ann" and secret "9f". Since "-" separates the pieces, a name
// must not contain one. Any piece that fails its check rejects the whole reply.
std::optional<IdentityReply> parseIdentityReply(const std::string& reply) {
    std::vector<std::string> pieces = split(reply, "-");
    if (pieces.size() < 4 || pieces[0] != "ok") return std::nullopt;
    // Digits only, above 0, and small enough to stay exact in every number the game keeps it in.
    const std::string& id = pieces[2];
    // Fifteen digits stay below 2^53, so the id is exact even as a double, which is how
    // LeaderboardRow holds it. The limit also keeps strtoll from overflowing.
    if (!allDigits(id) || id.size() > 15) return std::nullopt;
    IdentityReply r;
    r.word = pieces[1];
    r.id = std::strtoll(id.c_str(), nullptr, 10);
    r.name = pieces[3];
    // Zero means "no identity" to ensureLeaderboardIdentity, so an id such as "000" must not be
    // accepted.
    if (r.id <= 0 || r.name.empty() || r.name.size() > kMaxName) return std::nullopt;
    if (pieces.size() > 4) {
        if (pieces[4].size() > kMaxSecret || !allHex(pieces[4])) return std::nullopt;
        r.secret = pieces[4];
    }
    return r;
}

// Does nothing when a real name and a nonzero id are both present. If either is missing, a new
// identity is requested, and its reply replaces id, name and secret together.
void ensureLeaderboardIdentity() {
    // The saved state's loader has already turned an id saved as text into a number.
    if (usernameV2 != "NotSet" && !usernameV2.empty() && db_idV2 != 0) {
        LOGGER.debug(kTag, "Username exists: " + usernameV2 + " (" + std::to_string(db_idV2) + ")");
        return;
    }
    // Development devices get a fixed local identity, so they create no user on the service.
    if (isDebugDevice() || isSimulator()) {
        db_idV2 = 1;
        usernameV2 = "Developer";
        LOGGER.debug(kTag, "DB_id: " + std::to_string(db_idV2));
        LOGGER.debug(kTag, "Username: " + usernameV2);
        return;
    }
    const std::string url = EngineConfig.createUserURL + userQuery();
    LOGGER.debug(kTag, "Fetching username from " + url);
    platform::RequestParams params;
    params.timeout = kTimeoutSeconds;
    platform::network().request(
        url, "GET",
        [](const platform::NetworkEvent& e) {
            if (!e.ended()) return;
            if (e.isError) {
                LOGGER.error(kTag, "Failed to get username: " + e.response);
                return;
            }
            LOGGER.debug(kTag, "Username fetch response: " + withoutSecret(e.response));
            if (e.response == "Error") {
                LOGGER.error(kTag, "Server error, check logs");
                return;
            }
            auto r = parseIdentityReply(e.response);
            if (!r) {
                LOGGER.error(kTag, "Invalid server response, username and id not assigned");
                return;
            }
            // Assigned only after the whole reply has passed, so a bad one leaves the old values
            // as they were. A reply without a secret clears the stored one.
            db_idV2 = r->id;
            usernameV2 = r->name;
            db_secretV2 = r->secret;
            LOGGER.debug(kTag, "User " + r->word + ", username and id set: " + r->name + " (" +
                                   std::to_string(r->id) + ")");
            UserData::save();
        },
        params);
}

// Joins with "&", so the URL must already have a query. With no secret it comes back unchanged.
std::string withUserSecret(const std::string& url) {
    const std::string& secret = db_idV2 == kDeveloperId ? developerSecret() : db_secretV2;
    if (secret.empty()) return url;
    return url + "&k=" + encoded(secret);
}

// Sends once and only logs the outcome; nothing is queued or retried, unlike submitData. The URL
// is logged before the secret is added.
void sendHighscoreRequest(const std::string& url) {
    LOGGER.debug("Leaderboards", "Reporting highscore to URL: " + url);
    platform::network().request(withUserSecret(url), "GET", [](const platform::NetworkEvent& e) {
        if (!e.ended()) return;
        if (e.isError)
            LOGGER.warning("Leaderboards", "highscore reporting failed");
        else
            LOGGER.debug("Leaderboards", "highscore reporting done");
    });
}

// Shortens a message to begin at its source file's name, dropping the folders and whatever stood
// before them: "error in /a/b/Race.cpp:12: bad" becomes "Race.cpp:12: bad". A message with no file
// and line number, or no separator before the name, is returned unchanged.
std::string stripErrorPath(const std::string& message) {
    // A source file's name with its line: letters, digits, "_", "-" and "." before ".<ext>:<digits>".
    static const char* exts[] = {".cpp:", ".hpp:", ".cc:", ".h:", ".lua:"};
    std::size_t at = std::string::npos, nameStart = 0;
    for (const char* ext : exts) {
        const std::string e = ext;
        for (std::size_t p = message.find(e); p != std::string::npos; p = message.find(e, p + 1)) {
            const std::size_t digits = p + e.size();
            // An extension that no line number follows is not a source position, so the search
            // goes on after it.
            if (digits >= message.size() || message[digits] < '0' || message[digits] > '9') continue;
            // Walks back from the extension to the start of the file name, stopping at a
            // separator, blank or quote.
            std::size_t s = p;
            while (s > 0) {
                const char c = message[s - 1];
                if (c == '/' || c == '\\' || c == ' ' || c == '\t' || c == '\n' || c == '"' || c == '\'')
                    break;
                --s;
            }
            // The extensions are tried in turn, so the match nearest the start of the message is
            // kept. Later matches of the same extension lie further on, which is why the inner
            // loop stops here.
            if (p < at) {
                at = p;
                nameStart = s;
            }
            break;
        }
    }
    if (at == std::string::npos || nameStart == 0) return message;
    const std::string before = message.substr(0, nameStart);
    std::size_t cut = before.rfind('\\');
    if (cut == std::string::npos) cut = before.rfind('/');
    if (cut == std::string::npos) return message;
    return message.substr(cut + 1);
}

std::string errorQuery(const std::string& message, const std::string& stackTrace) {
    // Stack and last log line are limited separately, so a long stack can't crowd out the log
    // line. The limits apply before encoding, which keeps a cut from splitting an escape sequence
    // but lets the sent text grow longer.
    std::string stack = bounded(stackTrace, kMaxErrorStack);
    const std::string last = LOGGER.LASTLOG();
    if (!last.empty()) stack += "\n\n" + bounded(last, kMaxErrorLastLog);
    std::string q;
    auto add = [&q](const char* key, const std::string& value) {
        if (!q.empty()) q += '&';
        q += key;
        q += '=';
        q += value;
    };
    add("m", Market);
    add("pn", encoded(packageName));
    add("en", engine.empty() ? "unknown" : engine);
    add("v", race::versionTag(platform::device().appVersion()));
    // The path is stripped before the limit is applied, so a long folder name does not use up the
    // room for the message.
    add("e", encoded(bounded(stripErrorPath(message), kMaxErrorMessage)));
    add("s", encoded(stack));
    add("md", encoded(orDefault(device().model, "N/A")));
    add("pln", encoded(orDefault(device().platform, "N/A")));
    add("plv", encoded(orDefault(device().platformVersion, "0")));
    add("cv", encoded(orDefault(device().runtimeBuild, "0")));
    add("a", encoded(orDefault(device().architecture, "N/A")));
    return q;
}

void installUnhandledErrorListener() {
    // The earlier listener is removed first, so calling this twice does not report each error
    // twice.
    errorListener().remove();
    errorListener() = platform::addUnhandledErrorListener([](const platform::UnhandledErrorEvent& event) {
        // An error raised while an error is being reported is not reported again.
        if (reporting()) return false;
        reporting() = true;
        try {
            reportError(event);
        } catch (...) {
            // The flag must be cleared on this way out too, or each later error would be taken for
            // a nested one and ignored.
            reporting() = false;
            throw;
        }
        reporting() = false;
        return false;
    });
}

void removeUnhandledErrorListener() {
    errorListener().remove();
}

} // namespace game
