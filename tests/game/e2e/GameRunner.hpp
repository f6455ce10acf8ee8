#pragma once
// The game binary run as a player would start it, for end-to-end tests: headless, in its own data
// folder, standard output and the log read back together. A run that does not reach what the test
// is about fails the test through `reached`/`raceStarted`, never skips it.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/wait.h>

namespace e2e {

namespace fs = std::filesystem;

struct GameRun {
    int exitCode = -1; ///< the process's exit status, or -1 when it did not end normally
    std::string out;   ///< standard output and standard error
    fs::path dir;      ///< the data folder

    /// The last line: "frame N scene <name>" when the run ended normally.
    std::string status() const {
        auto end = out.find_last_not_of('\n');
        if (end == std::string::npos) return {};
        const auto start = out.rfind('\n', end);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return out.substr(from, end + 1 - from);
    }
    bool logged(const std::string& text) const { return out.find(text) != std::string::npos; }
    int count(const std::string& text) const {
        int n = 0;
        for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++n;
        return n;
    }
    /// "data.json" as saved, or a discarded value when there is none.
    nlohmann::json saved() const {
        std::ifstream f(dir / "Documents" / "data.json");
        return nlohmann::json::parse(f, nullptr, false);
    }
    /// The start of the output, for failure messages.
    std::string head(std::size_t n = 2000) const { return out.substr(0, n); }
};

/// A limit on the wall clock for a test that times a real process. The sanitized build's processes
/// start, run and exit a few times slower, so there the limit stretches; what is measured stays the same.
template <class Duration> constexpr Duration wallClock(Duration limit) {
#ifdef BRUMMO_SANITIZED
    return limit * 3;
#else
    return limit;
#endif
}

/// A fresh temporary folder, removed by `remove_all` in the test's tear-down.
inline fs::path tempDir(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

/// Runs the game headless (`--headless --data-dir dir` and `args`) to its end.
inline GameRun runGame(const std::string& args, const fs::path& dir) {
    GameRun r;
    r.dir = dir;
    fs::create_directories(dir);
    const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy " +
                            std::string(BRUMMO_GAME_BINARY) + " --headless --data-dir '" + dir.string() +
                            "' " + args + " 2>&1";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 65536> buf;
        while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p))
            r.out.append(buf.data(), n);
        const int status = ::pclose(p);
        r.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

/// Success when the run's status line says it stood on `scene` at its end.
inline ::testing::AssertionResult endedOn(const GameRun& r, const std::string& scene) {
    const std::string status = r.status();
    if (status.rfind("frame ", 0) == 0 && status.size() > scene.size() &&
        status.compare(status.size() - scene.size(), scene.size(), scene) == 0 &&
        status.find(" scene ") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the run did not end on " << scene << "; its last line: \"" << status << "\"; output:\n"
           << r.head();
}

/// Success when the race of level `level` was set up: the race scene logged its level.
inline ::testing::AssertionResult raceStarted(const GameRun& r, int level) {
    if (r.logged("Map Index: " + std::to_string(level))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the race of level " << level << " never started; output:\n"
                                         << r.head();
}

} // namespace e2e
