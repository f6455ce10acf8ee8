/*
 * Turns the command line into an `Options` value, applies its overrides to a built-in device
 * profile, and reads input scripts into commands sorted by frame. The two parsers treat bad input
 * differently: the command line stops at the first error and returns it as text, while a script
 * drops the bad line, records a warning and carries on. Both rely on the strict number helpers,
 * which accept a text only if all of it is a number. Script verbs outside the built-in set pass
 * through unchecked, and their handlers are kept in a process-wide table that is filled and
 * searched by name.
 */
#include "platform/core/Options.hpp"

#include "platform/core/Log.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace platform {

namespace {
bool parseUnsigned(std::string_view s, std::uint64_t& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end pointer must reach the end of the text, so "12x" is refused although 12 was read and
    // may already be in `out`. A sign, a leading space or a value too large for 64 bits fails as
    // well. Callers must use `out` only after true.
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool parseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    std::istringstream in(s);
    // The classic locale fixes the decimal point as a dot, whatever global locale the process has
    // set.
    in.imbue(std::locale::classic());
    in >> out;
    // `eof` holds only if the number ran to the last character, so "1.5" passes while "1.5px" and
    // "1.5 " do not.
    return !in.fail() && in.eof() && std::isfinite(out);
}

bool oneOf(const std::string& v, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return v == a; });
}

bool validName(const std::string& n) {
    // The cast to `unsigned char` is needed because `isalpha` and `isalnum` are undefined for
    // negative values, which a plain `char` can hold for non-ASCII bytes.
    if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
    return std::all_of(n.begin(), n.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& e : v)
        s += (s.empty() ? "" : ", ") + e;
    return s;
}

std::map<std::string, InputVerbHandler>& verbs() {
    // Built on first use, so a verb can be registered even from another file's static initialiser,
    // before `main` runs.
    static std::map<std::string, InputVerbHandler> v;
    return v;
}
} // namespace

std::string usageText(std::string_view program) {
    std::string p(program);
    return "Usage: " + p +
           " [options]\n"
           "  --headless            no window; dummy video, software renderer, silent audio, unpaced clock\n"
           "  --frames N            stop after N frames\n"
           "  --screenshot PATH     write the last frame (or the --screenshot-at frame) as PNG\n"
           "  --screenshot-at N     take the screenshot at frame N\n"
           "  --device NAME         a built-in device profile: " +
           joined(builtinDeviceProfileNames()) +
           "\n"
           "  --locale ID           override the profile's locale (e.g. en_US)\n"
           "  --screen WxH          override the screen size in pixels\n"
           "  --market STORE        override the target store: google, amazon, samsung, apple, none\n"
           "  --platform NAME       override the platform: android, ios, linux\n"
           "  --simulator           run as the platform's simulator\n"
           "  --data-dir DIR        where the documents, caches and temporary folders live\n"
           "  --scene NAME          start on this scene instead of the intro\n"
           "  --params JSON         the start scene's params (a JSON object)\n"
           "  --set NAME=JSON       assign a shared global after start-up (repeatable)\n"
           "  --input FILE          play a script of touches and keys by frame\n"
           "  --server URL          the web service's base address\n"
           "  --open-urls           open addresses in the desktop's browser (otherwise only logged)\n"
           "  --seed N              seed the random generator with N (headless default: 1; a window: the "
           "time)\n"
           "  --help                print this text\n";
}

ParsedOptions parseOptions(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts at 1 because `argv[0]` is the program, not an option.
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return parseOptions(args);
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions r;
    Options& o = r.options;
    // Records the message and returns a copy of the result so far; options read before the error
    // are still filled in, so the error has to be looked at first.
    auto fail = [&](std::string msg) {
        r.error = std::move(msg);
        return r;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string opt = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments starting with "--" are split, and only at the first '='. "--set=coins=5"
        // therefore becomes the option "--set" with the value "coins=5", which the `--set` branch
        // splits again.
        if (auto eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
        }
        // For options without a value: even an empty one, as in "--headless=", is an error. The
        // message is already in `r.error` when this returns false, so callers just return `r`.
        auto flag = [&]() {
            if (inlineValue) r.error = "option " + opt + " takes no value";
            return !inlineValue;
        };
        // Fetches the option's value, from after the '=' if there was one, otherwise from the next
        // argument. Advancing `i` here keeps the main loop from reading that argument as an
        // option. An inline value may be empty, which is why the branches for paths and names test
        // for that themselves.
        auto value = [&](std::string& out) {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                r.error = "option " + opt + " needs a value";
                return false;
            }
            // The next argument is taken as it is, even if it begins with a dash.
            out = args[++i];
            return true;
        };
        std::string v;
        if (opt == "--help" || opt == "-h") {
            if (!flag()) return r;
            o.help = true;
        } else if (opt == "--headless") {
            if (!flag()) return r;
            o.headless = true;
        } else if (opt == "--simulator") {
            if (!flag()) return r;
            o.simulator = true;
        } else if (opt == "--open-urls") {
            if (!flag()) return r;
            o.openUrls = true;
        } else if (opt == "--frames") {
            if (!value(v)) return r;
            std::uint64_t n;
            // Zero is refused here, whereas `--screenshot-at` and `--seed` accept it.
            if (!parseUnsigned(v, n) || n == 0)
                return fail("--frames needs a positive whole number, got '" + v + "'");
            o.frames = n;
        } else if (opt == "--seed") {
            if (!value(v)) return r;
            std::uint64_t n;
            if (!parseUnsigned(v, n)) return fail("--seed needs a whole number, got '" + v + "'");
            o.seed = n;
        } else if (opt == "--screenshot") {
            if (!value(v)) return r;
            if (v.empty()) return fail("--screenshot needs a file path");
            o.screenshotPath = v;
        } else if (opt == "--screenshot-at") {
            if (!value(v)) return r;
            std::uint64_t n;
            if (!parseUnsigned(v, n)) return fail("--screenshot-at needs a frame number, got '" + v + "'");
            o.screenshotAt = n;
        } else if (opt == "--device") {
            if (!value(v)) return r;
            // Checking the name now reports a typo together with the known names, before
            // `deviceProfile` has to look it up.
            if (!builtinDeviceProfile(v))
                return fail("unknown device '" + v + "' (known: " + joined(builtinDeviceProfileNames()) +
                            ")");
            o.deviceName = v;
        } else if (opt == "--locale") {
            if (!value(v)) return r;
            bool ok = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
            });
            if (!ok) return fail("--locale needs an identifier like en_US, got '" + v + "'");
            o.locale = v;
        } else if (opt == "--screen") {
            if (!value(v)) return r;
            auto x = v.find_first_of("xX");
            int w = 0, h = 0;
            // The order of the tests matters: `x` must be known to be a position before the text
            // is cut around it. "1136x640" splits at 4 into 1136 and 640, while "800x600x2" fails
            // because "600x2" is not a whole number.
            if (x == std::string::npos || !parseInt(std::string_view(v).substr(0, x), w) ||
                !parseInt(std::string_view(v).substr(x + 1), h) || w <= 0 || h <= 0)
                return fail("--screen needs WIDTHxHEIGHT in pixels, got '" + v + "'");
            o.screenWidth = w;
            o.screenHeight = h;
        } else if (opt == "--market") {
            if (!value(v)) return r;
            if (!oneOf(v, {"google", "amazon", "samsung", "apple", "none"}))
                return fail("--market must be google, amazon, samsung, apple or none, got '" + v + "'");
            o.market = v;
        } else if (opt == "--platform") {
            if (!value(v)) return r;
            if (!oneOf(v, {"android", "ios", "linux"}))
                return fail("--platform must be android, ios or linux, got '" + v + "'");
            o.platform = v;
        } else if (opt == "--data-dir") {
            if (!value(v)) return r;
            if (v.empty()) return fail("--data-dir needs a directory");
            o.dataDir = v;
        } else if (opt == "--scene") {
            if (!value(v)) return r;
            if (v.empty()) return fail("--scene needs a scene name");
            o.scene = v;
        } else if (opt == "--params") {
            if (!value(v)) return r;
            // With the last argument false the JSON library does not throw on bad text but returns
            // a discarded value, which the next line tests for. The parsed value serves only as a
            // check; the text itself is stored.
            auto j = nlohmann::json::parse(v, nullptr, false);
            if (j.is_discarded() || !j.is_object())
                return fail("--params needs a JSON object, got '" + v + "'");
            o.paramsJson = v;
        } else if (opt == "--set") {
            if (!value(v)) return r;
            // The first '=' ends the name, so the JSON after it may contain more of them:
            // `title="a=b"` gives the name `title` and the text `"a=b"`.
            auto eq = v.find('=');
            if (eq == std::string::npos) return fail("--set needs NAME=JSON, got '" + v + "'");
            std::string name = v.substr(0, eq), text = v.substr(eq + 1);
            if (!validName(name)) return fail("--set: '" + name + "' is not a variable name");
            // Unlike `--params`, any JSON value will do here, including a bare number, a string or
            // null.
            if (nlohmann::json::parse(text, nullptr, false).is_discarded())
                return fail("--set " + name + ": '" + text + "' is not JSON");
            // Appended in command-line order, and a name given twice is kept twice.
            o.sets.emplace_back(name, text);
        } else if (opt == "--input") {
            if (!value(v)) return r;
            if (v.empty()) return fail("--input needs a file path");
            o.inputPath = v;
        } else if (opt == "--server") {
            if (!value(v)) return r;
            // Only the lower-case scheme prefix is checked, not the rest of the address.
            if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
                return fail("--server needs an http:// or https:// address, got '" + v + "'");
            o.serverUrl = v;
        } else {
            // Quotes `args[i]` rather than `opt`, so the message shows the argument as typed, with
            // any "=value" part.
            return fail("unknown option '" + args[i] + "' (see --help)");
        }
    }
    // Tested after the loop so that the two options may come in either order.
    if (o.screenshotAt && o.screenshotPath.empty()) return fail("--screenshot-at needs --screenshot PATH");
    return r;
}

std::optional<DeviceProfile> Options::deviceProfile(std::string* error) const {
    // The lookup returns a copy, so the overrides below leave the built-in profile unchanged for
    // later calls.
    auto p = builtinDeviceProfile(deviceName);
    if (!p) {
        if (error) *error = "unknown device '" + deviceName + "'";
        return std::nullopt;
    }
    if (!locale.empty()) p->locale = locale;
    if (!market.empty()) p->targetStore = market;
    if (!platform.empty()) p->platform = platform;
    // Width and height are replaced only as a pair; if either is not positive, the profile's own
    // size stays.
    if (screenWidth > 0 && screenHeight > 0) {
        p->pixelWidth = screenWidth;
        p->pixelHeight = screenHeight;
    }
    if (simulator) p->environment = "simulator";
    return p;
}

void registerInputVerb(const std::string& verb, InputVerbHandler handler) {
    // Registering a verb again replaces its earlier handler.
    verbs()[verb] = std::move(handler);
}

const InputVerbHandler* findInputVerb(const std::string& verb) {
    auto it = verbs().find(verb);
    // An empty handler counts as not found, so a non-null result can be called. The pointer refers
    // into the table, where adding other verbs does not move it, but registering the same verb
    // again changes the handler behind it.
    return it == verbs().end() || !it->second ? nullptr : &it->second;
}

InputScript parseInputScript(std::string_view text) {
    InputScript script;
    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        // Counted before anything is skipped, so blank and comment lines keep the reported numbers
        // in step with the text.
        ++lineNo;
        // Cuts off a comment; without a '#' the position is `npos` and the whole line stays.
        std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        // Splits on any run of whitespace, and a carriage return counts as such, so lines with
        // Windows endings parse the same.
        for (std::string t; words >> t;)
            w.push_back(t);
        if (w.empty()) continue;
        auto warn = [&](const std::string& why) {
            script.warnings.push_back("input script line " + std::to_string(lineNo) + ": " + why + ": " +
                                      raw);
        };
        InputCommand c;
        c.line = lineNo;
        // The frame is stored straight into the command; on failure the `continue` drops that
        // command, so a half-read number is not kept.
        if (!parseUnsigned(w[0], c.frame)) {
            warn("expected a frame number");
            continue;
        }
        if (w.size() < 2) {
            warn("missing verb");
            continue;
        }
        c.verb = w[1];
        c.args.assign(w.begin() + 2, w.end());
        // The numbers are parsed only to check them, and the command keeps its arguments as text.
        // "5 down 100 200" passes without a finger; "5 down 100 200 -1" is dropped with a warning.
        if (c.verb == "down" || c.verb == "move" || c.verb == "up") {
            double x, y;
            int finger = 0;
            if (c.args.size() < 2 || c.args.size() > 3 || !parseDouble(c.args[0], x) ||
                !parseDouble(c.args[1], y) ||
                (c.args.size() == 3 && (!parseInt(c.args[2], finger) || finger < 0))) {
                warn("expected <x> <y> [finger]");
                continue;
            }
        } else if (c.verb == "key") {
            if (c.args.size() != 1) {
                warn("expected one key name");
                continue;
            }
        } else if (c.verb == "suspend" || c.verb == "resume" || c.verb == "close") {
            if (!c.args.empty()) {
                warn(c.verb + " takes no arguments");
                continue;
            }
        }
        // Other verbs belong to whoever registers them; they are checked when they are played.
        script.commands.push_back(std::move(c));
    }
    // Lines may be written in any frame order. The sort has to be stable so that commands for the
    // same frame keep their order in the text, for example a "down" before its "up".
    std::stable_sort(script.commands.begin(), script.commands.end(),
                     [](const InputCommand& a, const InputCommand& b) { return a.frame < b.frame; });
    return script;
}

InputScript loadInputScript(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        InputScript s;
        // An unreadable file gives a script with no commands and one warning, so the caller learns
        // of it through the same list as bad lines.
        s.warnings.push_back("input script '" + path + "' cannot be read");
        return s;
    }
    std::stringstream buf;
    buf << f.rdbuf();
    return parseInputScript(buf.str());
}

} // namespace platform
