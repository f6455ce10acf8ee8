#pragma once
#include "platform/core/Log.hpp"

#include <array>
#include <concepts>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace game {

/// The five levels; the same numbers as the platform's log lines (ERROR 0 ... DUMP 4).
using LogLevel = platform::LogLevel;

struct LevelInfo {
    LogLevel level;
    const char* name;
    const char* prefix;
};

/// The level table: value, name and line prefix of every level.
inline constexpr std::array<LevelInfo, 5> LEVELS{{
    {LogLevel::Error, "error", "!ERR : "},
    {LogLevel::Warning, "warning", "!WARN: "},
    {LogLevel::Log, "log", "LOG  : "},
    {LogLevel::Debug, "debug", "DEBUG: "},
    {LogLevel::Dump, "dump", "DUMP : "},
}};

/// The first argument of a logging call: its tag (or, alone, its message) and where the call was made.
struct LogTag {
    std::string_view text;
    std::source_location where;

    template <class S>
    requires std::convertible_to<const S&, std::string_view>
    LogTag(const S& s, std::source_location w = std::source_location::current()) : text(s), where(w) {}
};

namespace logdetail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

void appendInteger(std::string& out, long long v);
void appendUnsigned(std::string& out, unsigned long long v);
void appendDouble(std::string& out, double v);
/// Renders a JSON value as the logger shows tables; false when it is null (an absent value).
bool appendJson(std::string& out, const nlohmann::json& v);

/// Appends one value's text form; false when the value is absent, which ends the line's values.
template <class T> bool append(std::string& out, const T& v) {
    using U = std::remove_cvref_t<T>;
    if constexpr (IsOptional<U>::value) {
        return v ? append(out, *v) : false;
    } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::nullopt_t>) {
        return false;
    } else if constexpr (std::is_pointer_v<U> && std::is_convertible_v<U, std::string_view>) {
        // A null C string is an absent value; reading it as text would crash.
        if (!v) return false;
        out += std::string_view(v);
        out += ' ';
    } else if constexpr (std::is_same_v<U, nlohmann::json>) {
        return appendJson(out, v);
    } else if constexpr (std::is_same_v<U, bool>) {
        out += v ? "true " : "false ";
    } else if constexpr (std::is_same_v<U, char>) {
        out += v;
        out += ' ';
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        appendInteger(out, v);
    } else if constexpr (std::is_integral_v<U>) {
        appendUnsigned(out, v);
    } else if constexpr (std::is_floating_point_v<U>) {
        appendDouble(out, static_cast<double>(v));
    } else if constexpr (std::is_enum_v<U>) {
        appendInteger(out, static_cast<long long>(v));
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        out += std::string_view(v);
        out += ' ';
    } else {
        std::ostringstream s;
        s << v;
        out += s.str();
        out += ' ';
    }
    return true;
}

} // namespace logdetail

/// The one logger of the process: tagged lines of five levels to the console, filtered by a global level
/// and per-tag levels, with the last printed line kept for error reports and a device log in memory.
class Logger {
  public:
    Logger();

    /// Logs at ERROR: `error(tag, values...)`, or `error(message)` under the tag "_global".
    template <class... V> void error(LogTag tag, const V&... values) {
        write(LogLevel::Error, tag, values...);
    }
    /// Logs at WARNING.
    template <class... V> void warning(LogTag tag, const V&... values) {
        write(LogLevel::Warning, tag, values...);
    }
    /// Logs at LOG.
    template <class... V> void log(LogTag tag, const V&... values) { write(LogLevel::Log, tag, values...); }
    /// Logs at DEBUG.
    template <class... V> void debug(LogTag tag, const V&... values) {
        write(LogLevel::Debug, tag, values...);
    }
    /// Logs at DUMP.
    template <class... V> void dump(LogTag tag, const V&... values) { write(LogLevel::Dump, tag, values...); }
    /// Logs at a level given at run time (platform lines).
    template <class... V> void at(LogLevel level, LogTag tag, const V&... values) {
        write(level, tag, values...);
    }

    /// Logs a line from the platform layer, which has no caller to name: the suffix reads "[platform]".
    void platformLine(LogLevel level, std::string_view tag, std::string_view message);

    /// Sets the global level.
    void setLogLevel(LogLevel level);
    /// Sets the level of one tag.
    void setLogLevel(LogLevel level, std::string_view tag);
    void setLogLevel(LogLevel level, const char* tag) { setLogLevel(level, std::string_view(tag)); }
    void setLogLevel(LogLevel level, const std::string& tag) { setLogLevel(level, std::string_view(tag)); }
    /// With `dropTags` true, drops every per-tag level and sets the global level; false as without it.
    void setLogLevel(LogLevel level, bool dropTags);

    /// The device log, newest line first, ending with its opening line.
    std::string getLogString() const;
    /// Prints the level table straight to the console, unfiltered.
    void printLogLevels();
    /// The last printed line with its source suffix; "" before the first.
    std::string LASTLOG() const;
    /// True when a call of this level under this tag would print.
    bool wouldPrint(LogLevel level, std::string_view tag) const;

    /// In the simulator no device log is kept.
    void setSimulator(bool simulator);
    /// Short source paths (simulator and developer test devices).
    void setShortPaths(bool shortPaths);
    /// Where printed lines go; standard error by default, so that standard output stays the run's own.
    void setConsole(std::function<void(std::string_view)> console);
    /// Back to the state at load: global level LOG, no tag levels, no last line, empty device log.
    void reset();

    /// Newest lines the device log keeps (a table's lines count one by one).
    static constexpr size_t kDeviceLogLines = 2000;

  private:
    template <class... V> void write(LogLevel level, const LogTag& tag, const V&... values) {
        if (sizeof...(V) == 0) {
            if (!wouldPrint(level, "_global")) return;
            std::string body;
            logdetail::append(body, tag.text);
            emit(level, "_global", body, tag.where);
            return;
        }
        if (!wouldPrint(level, tag.text)) return;
        std::string body;
        // Values after an absent one are not rendered.
        (void)(logdetail::append(body, values) && ...);
        emit(level, tag.text, body, tag.where);
    }
    void emit(LogLevel level, std::string_view tag, const std::string& body,
              const std::source_location& where);
    void emitWithSuffix(LogLevel level, std::string_view tag, const std::string& body,
                        const std::string& suffix);
    std::string suffix(const std::source_location& where) const;

    mutable std::mutex mutex_;
    std::map<std::string, LogLevel> levels_;
    std::string lastLog_;
    std::deque<std::string> deviceLog_;
    size_t deviceLogLines_ = 0;
    bool simulator_ = false;
    bool shortPaths_ = false;
    std::function<void(std::string_view)> console_;
};

/// Routes the platform's log lines into `LOGGER` under their own tags.
void installPlatformLogSink();

/// The source file as the line suffix shows it: after the last "game/" or "platform/" folder when short.
std::string displaySourcePath(std::string_view file, bool shortPaths);
/// The bare name of a function from its full signature.
std::string displayFunctionName(std::string_view signature);

} // namespace game
