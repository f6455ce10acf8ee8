/*
 * Filters log lines by level, prints them to a console function or standard error, and keeps
 * recent ones in memory. A logging call first asks wouldPrint, then has its values rendered by the
 * append functions, and ends in emitWithSuffix, which adds prefix and tag, remembers the line and
 * stores it in the device log. One mutex guards the level table, the last line and the device log;
 * it is not recursive, so the steps that take it run one after another, not nested. Platform lines
 * join at the same last step.
 */
#include "Classes/Logger.hpp"

#include "Classes/Globals.hpp"

#include <algorithm>
#include <cassert>
#include <nlohmann/json.hpp>

namespace game {

Logger LOGGER;

namespace {

constexpr std::string_view kDeviceLogStart = "Begin device log (not in simulator)";

const LevelInfo* levelInfo(LogLevel level) {
    for (const auto& info : LEVELS)
        if (info.level == level) return &info;
    return nullptr;
}

// Labels a table by the address of its JSON node, so a copy of the same data shows a different
// label.
std::string identity(const nlohmann::json& v) {
    char text[40];
    std::snprintf(text, sizeof text, "table: %p", static_cast<const void*>(&v));
    return text;
}

// Escapes quotes, backslashes and line breaks so that a string field stays on one row of the
// table; other control characters pass through as they are.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string scalarText(const nlohmann::json& v) {
    std::string out;
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_integer())
        logdetail::appendInteger(out, v.get<long long>());
    else if (v.is_number_unsigned())
        logdetail::appendUnsigned(out, v.get<unsigned long long>());
    else if (v.is_number_float())
        logdetail::appendDouble(out, v.get<double>());
    else if (v.is_null())
        return "nil";
    else
        return v.dump();
    out.pop_back(); // the blank the value forms end with
    return out;
}

const char* typeName(const nlohmann::json& v) {
    if (v.is_number()) return "number";
    if (v.is_boolean()) return "boolean";
    if (v.is_null()) return "nil";
    return "userdata";
}

// Writes a row per field and calls itself for nested tables, whose rows are indented by the key's
// length plus 4: below a key "time" they start 8 blanks further right.
void appendFields(std::string& out, const nlohmann::json& table, const std::string& indent) {
    auto field = [&](const std::string& key, const nlohmann::json& v) {
        out += indent + "[" + key + "] => ";
        if (v.is_structured()) {
            out += identity(v) + " {\n";
            appendFields(out, v, indent + std::string(key.size() + 4, ' '));
            out += indent + "}\n";
        } else if (v.is_string()) {
            out += "(string) " + quoted(v.get<std::string>()) + "\n";
        } else {
            out += std::string("(") + typeName(v) + ") " + scalarText(v) + "\n";
        }
    };
    if (table.is_object()) {
        for (auto it = table.begin(); it != table.end(); ++it)
            field(it.key(), it.value());
    } else {
        // Lists show their positions from 1, as tables number them.
        for (size_t i = 0; i < table.size(); ++i)
            field(std::to_string(i + 1), table[i]);
    }
}

} // namespace

namespace logdetail {

void appendInteger(std::string& out, long long v) {
    out += std::to_string(v) + ' ';
}
void appendUnsigned(std::string& out, unsigned long long v) {
    out += std::to_string(v) + ' ';
}

void appendDouble(std::string& out, double v) {
    char text[32];
    // Fourteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3, and 3.0 as
    // 3.
    std::snprintf(text, sizeof text, "%.14g", v);
    out += text;
    out += ' ';
}

bool appendJson(std::string& out, const nlohmann::json& v) {
    // A null counts as absent here and makes the caller stop, while inside a table it is an
    // ordinary row reading nil.
    if (v.is_null()) return false;
    if (v.is_string()) {
        out += v.get<std::string>() + ' ';
    } else if (v.is_structured()) {
        out += " " + identity(v) + " {\n";
        appendFields(out, v, "    ");
        out += "}\n";
    } else {
        out += scalarText(v) + ' ';
    }
    return true;
}

} // namespace logdetail

std::string displaySourcePath(std::string_view file, bool shortPaths) {
    if (!shortPaths) return std::string(file);
    // The match that ends furthest right over both folder names wins:
    // "/src/game/platform/core/Log.hpp" gives "core/Log.hpp". A match must be a whole folder name,
    // so "mygame/" does not count.
    size_t best = std::string_view::npos;
    for (std::string_view folder : {"game/", "platform/"}) {
        for (size_t at = file.find(folder); at != std::string_view::npos; at = file.find(folder, at + 1)) {
            if (at != 0 && file[at - 1] != '/') continue;
            size_t after = at + folder.size();
            if (best == std::string_view::npos || after > best) best = after;
        }
    }
    if (best == std::string_view::npos || best >= file.size()) return std::string(file);
    return std::string(file.substr(best));
}

std::string displayFunctionName(std::string_view signature) {
    std::string s(signature);
    // The anonymous-namespace marker has to go first, because its own parenthesis would be taken
    // for the start of the parameter list. "void game::Logger::reset()" then loses its parameters,
    // its return type and the leading "game::", leaving "Logger::reset".
    for (std::string_view noise : {"(anonymous namespace)::", "{anonymous}::"})
        for (size_t at = s.find(noise); at != std::string::npos; at = s.find(noise))
            s.erase(at, noise.size());
    s = s.substr(0, s.find('('));
    if (size_t blank = s.rfind(' '); blank != std::string::npos) s = s.substr(blank + 1);
    for (std::string_view space : {"game::", "platform::"})
        if (s.starts_with(space)) s.erase(0, space.size());
    return s.empty() ? "?" : s;
}

Logger::Logger() {
    reset();
}

// The console function is left in place, so redirected output survives a reset.
void Logger::reset() {
    std::lock_guard lock(mutex_);
    levels_.clear();
    levels_["_global"] = LogLevel::Log;
    lastLog_.clear();
    deviceLog_.clear();
    deviceLogLines_ = 0;
    simulator_ = false;
    shortPaths_ = false;
}

bool Logger::wouldPrint(LogLevel level, std::string_view tag) const {
    std::lock_guard lock(mutex_);
    // A tag's own level replaces the global one in both directions, so it can silence a tag as
    // well as open it up. Smaller numbers are more severe: at level LOG (2), WARNING (1) prints
    // and DEBUG (3) does not.
    auto it = levels_.find("user_" + std::string(tag));
    if (it == levels_.end()) it = levels_.find("_global");
    return it != levels_.end() && static_cast<int>(level) <= static_cast<int>(it->second);
}

void Logger::setLogLevel(LogLevel level) {
    setLogLevel(level, false);
}

void Logger::setLogLevel(LogLevel level, bool dropTags) {
    assert(levelInfo(level) && "Invalid log level");
    if (!levelInfo(level)) return;
    std::lock_guard lock(mutex_);
    // Clearing also removes the global entry, so it has to come before the assignment.
    if (dropTags) levels_.clear();
    levels_["_global"] = level;
}

void Logger::setLogLevel(LogLevel level, std::string_view tag) {
    assert(levelInfo(level) && "Invalid log level");
    if (!levelInfo(level)) return;
    std::lock_guard lock(mutex_);
    levels_["user_" + std::string(tag)] = level;
}

std::string Logger::getLogString() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& line : deviceLog_)
        out += line + "\n";
    return out + std::string(kDeviceLogStart);
}

void Logger::printLogLevels() {
    std::lock_guard lock(mutex_);
    std::string out = "Current LOG LEVELS:";
    for (const auto& [key, level] : levels_)
        out += std::string("\n\tcategory: ") + key + " level: " + levelInfo(level)->name;
    if (console_)
        console_(out);
    else
        std::fprintf(stderr, "%s\n", out.c_str());
}

std::string Logger::LASTLOG() const {
    std::lock_guard lock(mutex_);
    return lastLog_;
}

void Logger::setSimulator(bool simulator) {
    std::lock_guard lock(mutex_);
    simulator_ = simulator;
}

void Logger::setShortPaths(bool shortPaths) {
    std::lock_guard lock(mutex_);
    shortPaths_ = shortPaths;
}

void Logger::setConsole(std::function<void(std::string_view)> console) {
    std::lock_guard lock(mutex_);
    console_ = std::move(console);
}

// Reads shortPaths_ without locking, so the caller must hold the mutex, as emit does.
std::string Logger::suffix(const std::source_location& where) const {
    return "[" + displaySourcePath(where.file_name(), shortPaths_) + ":" +
           displayFunctionName(where.function_name()) + ":" + std::to_string(where.line()) + "]";
}

void Logger::emit(LogLevel level, std::string_view tag, const std::string& body,
                  const std::source_location& where) {
    std::string sfx;
    {
        // The lock ends with this block because emitWithSuffix takes the same mutex, and a second
        // lock by the same thread is undefined behaviour.
        std::lock_guard lock(mutex_);
        sfx = suffix(where);
    }
    emitWithSuffix(level, tag, body, sfx);
}

void Logger::emitWithSuffix(LogLevel level, std::string_view tag, const std::string& body,
                            const std::string& sfx) {
    std::lock_guard lock(mutex_);
    std::string line = std::string(levelInfo(level)->prefix) + "[" + std::string(tag) + "] " + body;
    lastLog_ = line + sfx;
    // The console function runs while the mutex is held, so it must not call the logger itself.
    if (console_)
        console_(lastLog_);
    else
        std::fprintf(stderr, "%s\n", lastLog_.c_str());
    if (!simulator_) {
        // A table spans several lines; the bound counts lines, dropping whole entries from the old end.
        auto linesOf = [](const std::string& entry) {
            return 1 + static_cast<size_t>(std::count(entry.begin(), entry.end(), '\n'));
        };
        // The lines are counted before the move, which gives up the text.
        deviceLogLines_ += linesOf(line);
        deviceLog_.push_front(std::move(line));
        // The newest entry stays even when it alone exceeds the bound.
        while (deviceLogLines_ > kDeviceLogLines && deviceLog_.size() > 1) {
            deviceLogLines_ -= linesOf(deviceLog_.back());
            deviceLog_.pop_back();
        }
    }
}

void Logger::platformLine(LogLevel level, std::string_view tag, std::string_view message) {
    // The level is checked because emitWithSuffix dereferences its table entry. The blank added
    // below matches the one rendered values end with.
    if (!levelInfo(level) || !wouldPrint(level, tag)) return;
    emitWithSuffix(level, tag, std::string(message) + " ", "[platform]");
}

void installPlatformLogSink() {
    platform::setLogSink([](platform::LogLevel level, std::string_view tag, std::string_view message) {
        LOGGER.platformLine(level, tag, message);
    });
}

} // namespace game
