#pragma once
// The web service's routes over a storage and a content folder.
#include "Storage.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace httplib {
class Server;
}

namespace server {

enum class LogLevel { Error, Warning, Info, Debug };

/// Writes one line to standard error when the level is on; safe from any thread.
void logLine(LogLevel level, const std::string& text);
void setLogLevel(LogLevel level);
/// "error", "warning", "info" or "debug"; false for anything else.
bool parseLogLevel(const std::string& text, LogLevel& level);

struct ServiceSettings {
    std::filesystem::path content; ///< promo/ (configuration and images), dlc/ (pack archives), privacy.html
    std::string promoScript = "promoconfig.json"; ///< the configuration's script name below /promo/
    std::int64_t developerId = 80426;
    std::string developerName = "The App Developer :)";
    std::string developerSecret; ///< empty: no developer identity
};

/// Puts every route of the service on `http`, answering from `storage` and the content folder. Also
/// makes sure the developer identity exists with its secret.
void installRoutes(httplib::Server& http, Storage& storage, const ServiceSettings& settings);

} // namespace server
