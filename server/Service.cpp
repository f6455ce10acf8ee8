/*
 * Answers the game's HTTP requests from the storage and a content folder. A pre-routing hook
 * starts a clock on the worker thread, a route validates the parameters against its list of
 * Fields, reads or writes the storage and replies, and the logger then reads the clock. Rejected
 * input ends in `refuse`, and an exception ends in a 500 reply. The field lists are built on first
 * use and shared read-only between workers, while log output goes through a mutex. The routes hold
 * a reference to the storage, which therefore has to outlive the last request; the socket options
 * must be set before the server binds.
 */
#include "Service.hpp"

#include "Names.hpp"
#include "Query.hpp"
#include "Secrets.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

namespace server {

namespace {

// Atomic because worker threads read it in `logLine` before they take the mutex.
std::atomic<LogLevel> currentLevel{LogLevel::Info};
std::mutex logMutex;
// One per thread: httplib runs a request's pre-routing hook, handler and logger on the same
// worker, so parallel requests do not overwrite each other's start time.
thread_local std::chrono::steady_clock::time_point requestStart;

const char* levelName(LogLevel l) {
    switch (l) {
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Warning:
        return "WARNING";
    case LogLevel::Info:
        return "INFO";
    default:
        return "DEBUG";
    }
}

using Fields = std::vector<Field>;

// Base of the builders below, which set limits on top of it; whatever they leave alone keeps the
// default of `Field`.
Field field(const char* key, Kind kind, bool required = true) {
    Field f;
    f.key = key;
    f.kind = kind;
    f.required = required;
    return f;
}
Field integer(const char* key, double min, double max, bool required = true) {
    Field f = field(key, Kind::Integer, required);
    f.min = min;
    f.max = max;
    return f;
}
Field number(const char* key, double min, double max) {
    Field f = field(key, Kind::Number);
    f.min = min;
    f.max = max;
    return f;
}
Field text(const char* key, Kind kind, std::size_t maxLength, bool allowEmpty = false) {
    Field f = field(key, kind);
    f.maxLength = maxLength;
    f.allowEmpty = allowEmpty;
    return f;
}
// `choices` separates its alternatives with "|", as the "t" entry of `hitFields` shows.
Field exact(const char* key, const char* choices, bool required = true) {
    Field f = field(key, Kind::Exact, required);
    f.choices = choices;
    return f;
}

// Below 2^53 (about 9.007e15), so a whole number up to this limit is exact in the double that
// holds the bound.
constexpr double kMaxId = 9e15;
constexpr double kMaxCount = 1e9;

// The static local is initialised once, even when several workers arrive together, and callers
// share it by reference. "v" is validated as an integer although the route stores its text.
const Fields& userFields() {
    static const Fields f = {integer("v", 0, kMaxCount),   text("u", Kind::Word, 64),
                             text("m", Kind::Letters, 16), text("pn", Kind::Word, 128),
                             text("md", Kind::Text, 128),  number("ar", 0, 100),
                             text("pln", Kind::Text, 32),  text("plv", Kind::Text, 32)};
    return f;
}

// "s" is the one entry here that may be present but empty.
const Fields& errorFields() {
    static const Fields f = {
        text("m", Kind::Letters, 16), text("pn", Kind::Word, 128),     text("en", Kind::Letters, 16),
        integer("v", 0, kMaxCount),   text("e", Kind::LongText, 2000), text("s", Kind::LongText, 8000, true),
        text("md", Kind::Text, 128),  text("pln", Kind::Text, 32),     text("plv", Kind::Text, 32),
        text("cv", Kind::Text, 32),   text("a", Kind::Text, 32)};
    return f;
}

// Parameters of the best-time form of the statistics route. "k" carries the player's secret in
// plain form; the route hashes it before comparing.
const Fields& bestFields() {
    static const Fields f = {exact("hs", "1"),      integer("id", 1, kMaxId),   integer("p", 0, 1e6),
                             integer("l", 1, 1000), text("c", Kind::Word, 64),  text("dr", Kind::Word, 64),
                             number("t", 1, 1e9),   integer("v", 0, kMaxCount), text("k", Kind::Hex, 128)};
    return f;
}

// "ul" is the one optional entry, and its absence is passed on to the storage as an empty
// optional. "ns" and "ts" accept negative amounts.
const Fields& statsFields() {
    static const Fields f = {integer("v", 0, kMaxCount),
                             integer("id", 1, kMaxId),
                             integer("s", 0, kMaxCount),
                             integer("r", 0, kMaxCount),
                             integer("p", 0, 1e6),
                             integer("l", 1, 1000),
                             text("c", Kind::Word, 64),
                             text("dr", Kind::Word, 64),
                             number("t", 1, 1e9),
                             integer("pos", 0, 100),
                             integer("ul", 0, 1e6, false),
                             integer("rs", 0, kMaxCount),
                             integer("ns", -kMaxCount, kMaxCount),
                             integer("ts", -kMaxCount, kMaxCount),
                             integer("nb", 0, 5),
                             integer("tb", 0, 5)};
    return f;
}

const Fields& topFields() {
    static const Fields f = {integer("p", 0, 1e6), integer("lm", 1, 100), exact("o", "top")};
    return f;
}

const Fields& allFields() {
    static const Fields f = {integer("p", 0, 1e6), integer("u", 1, kMaxId), integer("lm", 1, 200),
                             integer("a", 0, 200), integer("b", 0, 200),    exact("o", "all")};
    return f;
}

const Fields& promoFields() {
    static const Fields f = {text("m", Kind::Letters, 16), integer("p", 0, 99),
                             text("pn", Kind::Word, 128),  text("l", Kind::Word, 16),
                             text("ll", Kind::Word, 32),   exact("c", "1", false)};
    return f;
}

// `text` has no parameter for optional entries, so the lambda clears `required` before the list
// becomes const.
const Fields& privacyFields() {
    static const Fields f = [] {
        Field lang = text("lang", Kind::Letters, 3);
        lang.required = false;
        return Fields{lang};
    }();
    return f;
}

void reply(httplib::Response& res, int status, const std::string& body, const char* type = "text/plain") {
    res.status = status;
    res.set_content(body, type);
}

// A malformed request: 400, nothing stored, one log line with the reason.
void refuse(const httplib::Request& req, httplib::Response& res, const std::string& why, int status = 400) {
    // The reason goes to the log alone; the client sees the same "Error" whatever was wrong.
    logLine(LogLevel::Warning, "refused " + req.path + ": " + why);
    reply(res, status, "Error");
}

// An empty result means the reply has already been filled in by `refuse`, so the caller has to
// return without touching it.
std::optional<Query> checked(const httplib::Request& req, httplib::Response& res, const Fields& fields) {
    std::string why;
    auto q = Query::check(req.params, fields, why);
    if (!q) refuse(req, res, why);
    return q;
}

// Writes whole times without a fraction: 12.0 becomes 12 in the JSON, while 12.34 stays a double.
// The 9e15 limit keeps the cast inside the range of int64 and also leaves infinity as a double;
// NaN fails the first comparison.
nlohmann::json timeValue(double t) {
    if (std::floor(t) == t && std::fabs(t) < 9e15) return static_cast<std::int64_t>(t);
    return t;
}

// Nests level, then position, then a five-element array. A row at position 1 of level 2 in pack 3
// gives {"pack":3,"operation":"top","result":{"2":{"1":[id,name,time,car,driver]}}}. Level and
// position become strings because JSON object keys must be.
nlohmann::json replyFor(int pack, const std::string& operation, const LevelRows& levels) {
    // Created as an object explicitly, so that a pack without rows yields {} rather than null.
    nlohmann::json result = nlohmann::json::object();
    for (const auto& [level, rows] : levels) {
        nlohmann::json byPosition = nlohmann::json::object();
        for (const ScoreRow& r : rows)
            byPosition[std::to_string(r.position)] = {r.userId, r.name, timeValue(r.time), r.car, r.driver};
        result[std::to_string(level)] = std::move(byPosition);
    }
    return {{"pack", pack}, {"operation", operation}, {"result", std::move(result)}};
}

// Returns false when the file cannot be opened and then leaves `out` as it was; otherwise earlier
// content is replaced.
bool readFile(const std::filesystem::path& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

// An analytics hit's body: key=value pairs joined (and ended) by "&", every value percent-encoded.
std::optional<std::multimap<std::string, std::string>> formBody(const std::string& body) {
    // A multimap keeps repeated keys, so the later check sees each occurrence. For "v=1&t=event&"
    // the loop stores two pairs and stops, because the final "&" moves `start` to the end of the
    // body.
    std::multimap<std::string, std::string> out;
    std::size_t start = 0;
    while (start < body.size()) {
        std::size_t amp = body.find('&', start);
        // The last pair may lack its "&"; treating the end of the body as one lets `start` pass
        // the size and finish the loop.
        if (amp == std::string::npos) amp = body.size();
        std::string pair = body.substr(start, amp - start);
        start = amp + 1;
        if (pair.empty()) continue;
        std::size_t eq = pair.find('=');
        // "abc" and "=1" reject the whole body, while "a=" is accepted with an empty value.
        if (eq == std::string::npos || eq == 0) return std::nullopt;
        // Decoding follows the splitting, so an encoded "%26" or "%3D" inside a value is not
        // mistaken for a separator. The first "=" divides the pair: "a=b=c" has the value "b=c".
        // The flag turns "+" into a space.
        out.emplace(httplib::detail::decode_url(pair.substr(0, eq), true),
                    httplib::detail::decode_url(pair.substr(eq + 1), true));
    }
    return out;
}

const Fields& hitFields() {
    // The keys of the app's trackers; a hit may carry any of them once.
    static const Fields f = [] {
        // These four are required; the entries appended below are optional.
        Fields out = {text("tid", Kind::Word, 32), integer("v", 1, 9), text("cid", Kind::Word, 64),
                      exact("t", "event|exception|screenview")};
        for (const char* k : {"aip", "ev", "exf", "qt"})
            out.push_back(integer(k, 0, 1e12, false));
        for (const char* k : {"an", "aid", "aiid", "av", "ul", "ec", "ea", "el", "exd", "cd", "sc"}) {
            Field t = text(k, Kind::Text, 500);
            t.required = false;
            out.push_back(t);
        }
        return out;
    }();
    return f;
}

// A tiny transparent GIF, the answer collection endpoints give.
const std::string& pixel() {
    // The data contains zero bytes, so the length is passed explicitly; without it the string
    // would end at the first of them.
    static const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00!\xf9\x04\x01\x00\x00"
        "\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        43);
    return gif;
}

} // namespace

// The callback runs when httplib creates its socket during binding, so call this before the bind.
// Callback and caller share the struct, whose `fd` stays -1 until then.
std::shared_ptr<ListenSocket> prepareListenSocket(httplib::Server& http) {
    auto socket = std::make_shared<ListenSocket>();
    http.set_socket_options([socket](int fd) {
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        socket->fd = fd;
    });
    return socket;
}

// Does nothing before a socket exists. On Linux the kernel also caps the queue at
// net.core.somaxconn.
void widenBacklog(const ListenSocket& socket) {
    // Listening again on a listening socket only changes its queue's length.
    if (socket.fd >= 0) ::listen(socket.fd, 1024);
}

void setLogLevel(LogLevel level) {
    currentLevel = level;
}

// Matching is case-sensitive, and `level` is left unchanged when the word is unknown.
bool parseLogLevel(const std::string& t, LogLevel& level) {
    if (t == "error")
        level = LogLevel::Error;
    else if (t == "warning")
        level = LogLevel::Warning;
    else if (t == "info")
        level = LogLevel::Info;
    else if (t == "debug")
        level = LogLevel::Debug;
    else
        return false;
    return true;
}

void logLine(LogLevel level, const std::string& text) {
    // Relies on the enum order, from Error = 0 to Debug = 3. At Info (2), a Debug line (3) is
    // dropped and a Warning (1) is printed.
    if (static_cast<int>(level) > static_cast<int>(currentLevel.load())) return;
    // Keeps a line and its flush together when several workers log at once.
    std::lock_guard lock(logMutex);
    std::fprintf(stderr, "brummo-server %s %s\n", levelName(level), text.c_str());
    std::fflush(stderr);
}

void installRoutes(httplib::Server& http, Storage& storage, const ServiceSettings& settings) {
    // Without a secret no developer identity is created. The storage receives the hash, and a
    // database error here leaves the function as an exception.
    if (!settings.developerSecret.empty())
        storage.ensureUser(settings.developerId, settings.developerName,
                           secretHash(settings.developerSecret));

    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        requestStart = std::chrono::steady_clock::now();
        // Unhandled lets httplib go on to the routes; Handled would end the request here.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // One line per request; the path only, since a query may carry a player's secret.
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart)
                .count();
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f ms", ms);
        logLine(LogLevel::Info, req.method + " " + req.path + " " + std::to_string(res.status) + " " + buf);
    });
    http.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            // Stays in place when the thrown object does not derive from std::exception.
            std::string what = "unknown error";
            try {
                // An exception_ptr cannot be inspected directly, so it is thrown again to reach
                // its message, which is logged but not sent to the client.
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            logLine(LogLevel::Error, req.path + ": " + what);
            reply(res, 500, "Error");
        });

    http.Get("/xp/userhandler.php", [&storage](const httplib::Request& req, httplib::Response& res) {
        auto q = checked(req, res, userFields());
        if (!q) return;
        NewUser u;
        u.name = newPlayerName();
        // The plain secret exists just for this request: the storage gets its hash and the reply
        // hands the secret to the game, so it cannot be read back later.
        const std::string secret = newSecret();
        u.secretHash = secretHash(secret);
        u.uuid = q->text("u");
        u.market = q->text("m");
        u.package = q->text("pn");
        u.version = q->text("v");
        u.model = q->text("md");
        u.aspect = q->number("ar");
        u.platform = q->text("pln");
        u.platformVersion = q->text("plv");
        const std::int64_t id = storage.createUser(u);
        logLine(LogLevel::Debug, "new player " + std::to_string(id) + " " + u.name);
        // Built after `createUser` because the id comes from the storage; for id 42 the text is
        // "ok-created-42-", the name, "-" and the secret.
        reply(res, 200, "ok-created-" + std::to_string(id) + "-" + u.name + "-" + secret);
    });

    http.Get("/xp/errorhandler.php", [&storage](const httplib::Request& req, httplib::Response& res) {
        auto q = checked(req, res, errorFields());
        if (!q) return;
        // Filled by position in the declaration order of `ErrorReport`. The members are all
        // strings, so a swapped pair would still compile.
        storage.storeError({q->text("m"), q->text("pn"), q->text("en"), q->text("v"), q->text("e"),
                            q->text("s"), q->text("md"), q->text("pln"), q->text("plv"), q->text("cv"),
                            q->text("a")});
        reply(res, 200, "ok");
    });

    http.Get("/xp/stathandler.php", [&storage](const httplib::Request& req, httplib::Response& res) {
        // Two kinds of request share this path, and the mere presence of "hs" selects the
        // best-time form. A value other than "1" is then refused by `bestFields` instead of
        // falling through to statistics.
        if (req.has_param("hs")) {
            auto q = checked(req, res, bestFields());
            if (!q) return;
            const std::int64_t id = q->integer("id");
            auto stored = storage.secretHash(id);
            // An unknown player and a wrong secret give the client the same 403; the log line
            // tells them apart. The null test must come first, since `*stored` needs a value.
            if (!stored || !sameSecret(*stored, secretHash(q->text("k"))))
                return refuse(req, res,
                              "best time of player " + std::to_string(id) +
                                  (stored ? ": the secret does not match" : ": no such player"),
                              403);
            BestTime b{id,
                       static_cast<int>(q->integer("p")),
                       static_cast<int>(q->integer("l")),
                       q->text("c"),
                       q->text("dr"),
                       q->number("t"),
                       q->text("v")};
            // A time that is not faster is no error: the client gets "ok" either way, and the
            // result affects the debug line alone.
            const bool kept = storage.storeBest(b);
            logLine(LogLevel::Debug,
                    "best time of player " + std::to_string(id) + (kept ? " kept" : " not faster"));
            return reply(res, 200, "ok");
        }
        auto q = checked(req, res, statsFields());
        if (!q) return;
        const std::int64_t id = q->integer("id");
        // The hash itself is not used here; an empty optional means the player does not exist, and
        // the request ends with 400 before anything is stored.
        if (!storage.secretHash(id))
            return refuse(req, res, "statistics of unknown player " + std::to_string(id));
        StatsRecord s;
        s.version = q->text("v");
        s.userId = id;
        s.sessions = q->integer("s");
        s.races = q->integer("r");
        s.pack = static_cast<int>(q->integer("p"));
        s.level = static_cast<int>(q->integer("l"));
        s.car = q->text("c");
        s.driver = q->text("dr");
        s.time = q->number("t");
        s.position = static_cast<int>(q->integer("pos"));
        // Assigned on presence, so a missing "ul" stays distinct from a sent 0.
        if (q->has("ul")) s.unlockedLevel = q->integer("ul");
        s.restarts = q->integer("rs");
        s.newGems = q->integer("ns");
        s.totalGems = q->integer("ts");
        s.newRedGems = static_cast<int>(q->integer("nb"));
        s.redGemsTaken = static_cast<int>(q->integer("tb"));
        storage.storeStats(s);
        reply(res, 200, "ok");
    });

    http.Get("/xp/scorefetcher.php", [&storage](const httplib::Request& req, httplib::Response& res) {
        // Read before validation because it selects the field list. Anything but "all" is checked
        // against `topFields`, which demands "top", so the operation echoed in the reply is one of
        // these two.
        const std::string operation = req.get_param_value("o");
        auto q = checked(req, res, operation == "all" ? allFields() : topFields());
        if (!q) return;
        const int pack = static_cast<int>(q->integer("p"));
        const int limit = static_cast<int>(q->integer("lm"));
        LevelRows rows = operation == "all"
                             ? storage.around(pack, q->integer("u"), static_cast<int>(q->integer("a")),
                                              static_cast<int>(q->integer("b")), limit)
                             : storage.top(pack, limit);
        reply(res, 200, replyFor(pack, operation, rows).dump(), "application/json");
    });

    // Copied here and then into the handlers, which outlive this call and so do not depend on
    // `settings`.
    const std::filesystem::path content = settings.content;
    // The setting changes the URL alone; the file is promo/promoconfig.json in either case. It is
    // read on each request, so an edited file is served without a restart.
    http.Get("/promo/" + settings.promoScript,
             [content](const httplib::Request& req, httplib::Response& res) {
                 if (!checked(req, res, promoFields())) return;
                 std::string body;
                 if (!readFile(content / "promo" / "promoconfig.json", body))
                     return reply(res, 404, "Not found");
                 reply(res, 200, body, "application/json");
             });

    http.Get("/privacy", [content](const httplib::Request& req, httplib::Response& res) {
        if (!checked(req, res, privacyFields())) return;
        std::string body;
        if (!readFile(content / "privacy.html", body)) return reply(res, 404, "Not found");
        reply(res, 200, body, "text/html; charset=utf-8");
    });

    http.Post("/collect", [&storage](const httplib::Request& req, httplib::Response& res) {
        // Tested before parsing, which bounds the work of the key loop below.
        if (req.body.size() > 8192) return refuse(req, res, "hit larger than 8192 bytes");
        auto form = formBody(req.body);
        if (!form) return refuse(req, res, "hit body is not form-encoded");
        // Custom parameters ("cd1", "cm2", ...) a caller adds are kept as plain text.
        Fields fields = hitFields();
        for (const auto& entry : *form) {
            const std::string& key = entry.first;
            // Also true for a custom key added earlier in this loop, so a repeated key gets a
            // single field.
            bool known = false;
            for (const Field& f : fields)
                known = known || f.key == key;
            std::size_t letters = 0;
            while (letters < key.size() && key[letters] >= 'a' && key[letters] <= 'z')
                ++letters;
            // Accepts one to eight lowercase letters followed by at most three digits. "cd1" has
            // two letters and one remaining character and passes; "cd1234" has four remaining and
            // fails. A key of letters alone passes too, as nothing remains to be checked.
            bool digitsAfter = letters > 0 && letters <= 8 && key.size() - letters <= 3;
            // One character that is not a digit clears the flag for good, as in "cd1x".
            for (std::size_t i = letters; i < key.size(); ++i)
                digitsAfter = digitsAfter && key[i] >= '0' && key[i] <= '9';
            if (!known && digitsAfter) {
                Field extra = text("", Kind::Text, 500, true);
                extra.key = key;
                extra.required = false;
                // `fields` is this request's own copy, so the addition does not reach the shared
                // list of `hitFields`.
                fields.push_back(extra);
            }
        }
        std::string why;
        auto q = Query::check(*form, fields, why);
        if (!q) return refuse(req, res, why);
        // Three decoded values are stored beside the body, which is kept exactly as it was
        // received.
        storage.storeHit(q->text("tid"), q->text("cid"), q->text("t"), req.body);
        reply(res, 200, pixel(), "image/gif");
    });

    // Promo images and pack archives are files below the content folder; anything missing is a 404.
    http.set_file_extension_and_mimetype_mapping("zip", "application/zip");
    // httplib checks that the directory exists when it is mounted, so a folder created later is
    // not served until a restart.
    http.set_mount_point("/promo/images", (content / "promo" / "images").string());
    http.set_mount_point("/dlc", (content / "dlc").string());
}

} // namespace server
