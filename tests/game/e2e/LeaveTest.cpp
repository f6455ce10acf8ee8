// Every way out of the game keeps the run: two back presses on the main menu, the window's close
// button, a quit signal, and a display that goes away. Each time "data.json" holds this run's session
// and launch counts and the time played, as a suspension would have saved them.
#include "game/e2e/GameRunner.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;
using nlohmann::json;

// A process of our own, its output in a file.
struct Child {
    pid_t pid = -1;
    int status = 0;
    bool ended = false;

    static Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const fs::path& output, int extraFd = -1) {
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            if (extraFd >= 0) ::dup2(extraFd, 3);
            for (const auto& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        return c;
    }
    /// Waits up to `limit` for the process to end; true when it did.
    bool waitFor(std::chrono::milliseconds limit) {
        const auto until = Steady::now() + limit;
        while (!ended) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            if (Steady::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    void kill(int sig) { ::kill(pid, sig); }
    ~Child() {
        if (pid > 0 && !ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
};

std::string readText(const fs::path& p) {
    std::ifstream f(p);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Polls until `done` holds or `limit` passes.
template <class F> bool within(std::chrono::milliseconds limit, F done) {
    const auto until = Steady::now() + limit;
    while (!done()) {
        if (Steady::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class Leave : public ::testing::Test {
  protected:
    void SetUp() override { dir = e2e::tempDir("brummo-leave"); }
    void TearDown() override { fs::remove_all(dir); }

    // The saved run: the first start is session 2 (the new-install file counts one) and launch 1.
    void expectRunSaved(const json& saved, double atLeastSeconds) {
        ASSERT_TRUE(saved.is_object()) << "no data.json";
        EXPECT_EQ(saved.value("sessions", 0), 2);
        EXPECT_EQ(saved.value("numberOfLaunches", 0), 1);
        EXPECT_GE(saved.value("cumulativeSecondsPlayed", 0.0), atLeastSeconds);
    }
    json savedJson() const {
        std::ifstream f(dir / "Documents" / "data.json");
        return json::parse(f, nullptr, false);
    }

    fs::path dir;
};

} // namespace

TEST_F(Leave, TwoBackPressesOrTheWindowsCloseEndTheRunAndSaveIt) {
    struct Case {
        const char* name;
        const char* script;
        const char* lastFrame; ///< the run ends here, long before its frame limit
        double seconds;        ///< at least this much play time
    };
    for (const Case& c : {Case{"back", "150 key back\n180 key back\n", "frame 180 ", 3},
                          Case{"close", "240 close\n", "frame 240 ", 4}}) {
        SCOPED_TRACE(c.name);
        const fs::path runDir = dir / c.name;
        fs::create_directories(runDir);
        std::ofstream(runDir / "input.txt") << c.script;
        e2e::GameRun run = e2e::runGame(
            "--scene Scenes.MenuScene --frames 3000 --input " + (runDir / "input.txt").string(), runDir);
        ASSERT_TRUE(e2e::endedOn(run, "Scenes.MenuScene"));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.status().rfind(c.lastFrame, 0), 0u) << run.status();
        expectRunSaved(run.saved(), c.seconds);
    }
}

TEST_F(Leave, AQuitSignalEndsTheRunAndSavesIt) {
    // Suspensions at ten and twenty seconds save, which shows how far the run has got however fast the
    // machine is; the file then goes, so that only the signal's save can bring it back.
    std::ofstream(dir / "input.txt") << "600 suspend\n600 resume\n1200 suspend\n1200 resume\n";
    Child game = Child::spawn(
        {BRUMMO_GAME_BINARY, "--headless", "--frames", "100000000", "--input", (dir / "input.txt").string(),
         "--data-dir", dir.string()},
        {"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy"}, dir / "out.txt");
    ASSERT_TRUE(within(e2e::wallClock(20s), [&] {
        json saved = savedJson();
        return saved.is_object() && saved.value("cumulativeSecondsPlayed", 0.0) >= 20;
    })) << readText(dir / "out.txt").substr(0, 2000);
    fs::remove(dir / "Documents" / "data.json");
    game.kill(SIGTERM);
    ASSERT_TRUE(game.waitFor(e2e::wallClock(5s))) << readText(dir / "out.txt").substr(0, 2000);
    EXPECT_TRUE(WIFEXITED(game.status) && WEXITSTATUS(game.status) == 0);
    const std::string out = readText(dir / "out.txt");
    EXPECT_NE(out.find("Signal 15 received: leaving the app"), std::string::npos) << out.substr(0, 2000);
    expectRunSaved(savedJson(), 20);
}

TEST_F(Leave, ARunWhoseDisplayGoesAwayEndsWithinASecond) {
    // A virtual X server of our own, which picks a free display number and tells it on a pipe.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    Child server =
        Child::spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x800x24"}, {},
                     dir / "xvfb.txt", fds[1]);
    ::close(fds[1]);
    std::string number;
    char ch;
    while (::read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << readText(dir / "xvfb.txt");

    Child game = Child::spawn(
        {BRUMMO_GAME_BINARY, "--data-dir", dir.string()},
        {"DISPLAY=:" + number, "SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy"},
        dir / "out.txt");
    ASSERT_TRUE(within(e2e::wallClock(10s), [&] { return fs::exists(dir / "Documents" / "data.json"); }))
        << readText(dir / "out.txt").substr(0, 2000);
    std::this_thread::sleep_for(1500ms); // a second and a half of play in the window

    server.kill(SIGKILL);
    ASSERT_TRUE(server.waitFor(5s));
    const auto lost = Steady::now();
    ASSERT_TRUE(game.waitFor(e2e::wallClock(5s))) << "the game is still running after the display went away";
    EXPECT_LT(Steady::now() - lost, e2e::wallClock(1s));
    const std::string out = readText(dir / "out.txt");
    EXPECT_NE(out.find("The connection to the display was lost: ending the game"), std::string::npos)
        << out.substr(0, 2000);
    expectRunSaved(savedJson(), 1);
}
