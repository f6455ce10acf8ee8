#pragma once
#include "platform/core/Device.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The simulator's command line.
struct Options {
    bool headless = false;
    std::optional<std::uint64_t> frames;       ///< stop after this many frames
    std::string screenshotPath;                ///< write a frame as PNG here
    std::optional<std::uint64_t> screenshotAt; ///< that frame (default: the last)
    std::string deviceName = "android-phone";
    std::string locale, market, platform;  ///< overrides of one fact of the profile ("" keeps it)
    int screenWidth = 0, screenHeight = 0; ///< --screen WxH (0 keeps the profile's)
    bool simulator = false;
    std::string dataDir;                                   ///< "" = the user's data directory
    std::string scene;                                     ///< start scene instead of the intro
    std::string paramsJson = "{}";                         ///< its params, checked to be JSON
    std::vector<std::pair<std::string, std::string>> sets; ///< --set NAME=JSON, in order, JSON checked
    std::string inputPath;                                 ///< --input script
    std::string serverUrl;                                 ///< "" = the default
    bool openUrls = false;             ///< hand opened addresses to the desktop's browser (else only logged)
    std::optional<std::uint64_t> seed; ///< --seed N: the random generator's seed
    bool help = false;

    /// The device profile these options select, with their overrides; an error text when unknown.
    std::optional<DeviceProfile> deviceProfile(std::string* error = nullptr) const;
};

/// The result of parsing: options, or a message for the user.
struct ParsedOptions {
    Options options;
    std::string error; ///< "" when parsing succeeded
    /// True when parsing succeeded.
    bool ok() const { return error.empty(); }
};

/// Parses the command line (argv[0] is the program); unknown options and bad values are errors.
ParsedOptions parseOptions(int argc, const char* const* argv);
/// Parses a list of arguments without the program name.
ParsedOptions parseOptions(const std::vector<std::string>& args);
/// The --help text.
std::string usageText(std::string_view program = "brummo");

/// One line of an input script.
struct InputCommand {
    std::uint64_t frame = 0; ///< the frame it runs at (the clock's frame number)
    std::string verb;        ///< "down", "move", "up", "key", "suspend", "resume", "close", or registered
    std::vector<std::string> args; ///< the words after the verb
    int line = 0;                  ///< 1-based line in the script, for warnings
};

/// A parsed script: its commands in frame order, and a warning per line that could not be read.
struct InputScript {
    std::vector<InputCommand> commands;
    std::vector<std::string> warnings;
};

/// Runs a registered verb's command; returns false (giving a warning) when its arguments are bad.
using InputVerbHandler = std::function<bool(const InputCommand&)>;
/// Adds a script verb (e.g. "alert"); a later registration of the same name replaces the earlier.
void registerInputVerb(const std::string& verb, InputVerbHandler handler);
/// The handler of a registered verb, or null.
const InputVerbHandler* findInputVerb(const std::string& verb);

/// Parses a script: `<frame> down|move|up <x> <y> [finger]`, `<frame> key <name>`,
/// `<frame> suspend|resume|close`, registered verbs, `#` comments. A broken line is a warning, not a failure.
InputScript parseInputScript(std::string_view text);
/// Reads and parses a script file; a missing file gives an empty script and one warning.
InputScript loadInputScript(const std::string& path);

} // namespace platform
