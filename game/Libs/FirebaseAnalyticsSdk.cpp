/*
 * Records analytics calls as JSON lines on disk. The public calls wrap their arguments in an
 * object marked by `kind` and hand it to append, which adds the time and writes it. The file is
 * opened anew for each record, so no stream is held between calls.
 */
#include "Libs/FirebaseAnalyticsSdk.hpp"

#include "Classes/Globals.hpp"
#include "platform/core/Clock.hpp"
#include "platform/fs/Files.hpp"

#include <fstream>
#include <nlohmann/json.hpp>

namespace game {

using nlohmann::json;

FirebaseAnalyticsSdk::FirebaseAnalyticsSdk(std::filesystem::path file) : file_(std::move(file)) {}

FirebaseAnalyticsSdk FirebaseAnalyticsSdk::inDocuments() {
    return FirebaseAnalyticsSdk(platform::fs::baseDir(platform::fs::BaseDir::Documents) / "analytics.jsonl");
}

void FirebaseAnalyticsSdk::append(const json& line) {
    json out = line;
    out["t"] = platform::clock().nowMs();
    // Indent -1 keeps the record on one line, and the replace handler substitutes invalid UTF-8
    // where the default one would throw.
    const std::string text = out.dump(-1, ' ', false, json::error_handler_t::replace);
    std::ofstream f(file_, std::ios::app | std::ios::binary);
    // A failed open loses this record with a warning; the caller is not told.
    if (!f) {
        LOGGER.warning("Analytics", "Cannot append to " + file_.string());
        return;
    }
    f << text << '\n';
    LOGGER.debug("Analytics", "SDK " + text);
}

void FirebaseAnalyticsSdk::initialise() {
    append({{"kind", "init"}});
}

void FirebaseAnalyticsSdk::logEvent(const std::string& eventId, const json& params) {
    append({{"kind", "event"}, {"name", eventId}, {"params", params}});
}

void FirebaseAnalyticsSdk::setUserProperty(const std::string& name, const json& property) {
    append({{"kind", "userProperty"}, {"name", name}, {"value", property}});
}

void FirebaseAnalyticsSdk::setCurrentScreen(const json& screenName, const std::string& screenClass) {
    append({{"kind", "screen"}, {"screenName", screenName}, {"screenClass", screenClass}});
}

} // namespace game
