/*
 * Sends each platform log line to the installed sink, or to standard error while there is none.
 */
#include "platform/core/Log.hpp"

#include <cstdio>

namespace platform {

namespace {
LogSink& sink() {
    static LogSink s;
    return s;
}
} // namespace

void setLogSink(LogSink s) {
    sink() = std::move(s);
}

void log(LogLevel level, std::string_view tag, std::string_view message) {
    if (auto& s = sink()) {
        s(level, tag, message);
        return;
    }
    // Indexed by the `LogLevel` value, so the order must match the enum: `Warning` is 1 and picks
    // "!WARN: ".
    static const char* prefixes[] = {"!ERR : ", "!WARN: ", "LOG  : ", "DEBUG: ", "DUMP : "};
    // The precisions bound the reads, since a `string_view` need not end in a null byte.
    std::fprintf(stderr, "%s[%.*s] %.*s\n", prefixes[static_cast<int>(level)], int(tag.size()), tag.data(),
                 int(message.size()), message.data());
}

} // namespace platform
