#pragma once
// The web service's routes over a storage and a content folder.
#include "Storage.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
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

/// The listening socket of a server, once it is made.
struct ListenSocket {
    int fd = -1;
};
/// Sets the listening socket's options: SO_REUSEADDR only, so that a second server on a port in use fails
/// instead of sharing it; remembers the socket for `widenBacklog`.
std::shared_ptr<ListenSocket> prepareListenSocket(httplib::Server& http);
/// After binding: lets 1024 connections wait to be accepted instead of cpp-httplib's 5, beyond which a
/// burst of new connections stalls for a second of SYN retries.
void widenBacklog(const ListenSocket& socket);

/// Puts every route of the service on `http`, answering from `storage` and the content folder. Also
/// makes sure the developer identity exists with its secret.
void installRoutes(httplib::Server& http, Storage& storage, const ServiceSettings& settings);

} // namespace server
