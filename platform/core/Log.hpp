#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace platform {

/// Levels of platform log lines; the same numbers as the game's logger.
enum class LogLevel { Error = 0, Warning = 1, Log = 2, Debug = 3, Dump = 4 };

/// Where platform log lines go. The game installs a sink that routes them through its logger;
/// until then they go to standard error.
using LogSink = std::function<void(LogLevel, std::string_view tag, std::string_view message)>;
void setLogSink(LogSink sink);

/// Logs one line from the platform layer under a tag ("Audio", "Net", "Files", ...).
void log(LogLevel level, std::string_view tag, std::string_view message);
inline void logError(std::string_view tag, std::string_view m) {
    log(LogLevel::Error, tag, m);
}
inline void logWarning(std::string_view tag, std::string_view m) {
    log(LogLevel::Warning, tag, m);
}
inline void logInfo(std::string_view tag, std::string_view m) {
    log(LogLevel::Log, tag, m);
}
inline void logDebug(std::string_view tag, std::string_view m) {
    log(LogLevel::Debug, tag, m);
}

} // namespace platform
