// brummo-server: the game's web service. Serves the user, error, statistics and score endpoints, the
// analytics collection path, the promo configuration and images, the pack archives and the data-policy page.
#include "Service.hpp"
#include "Storage.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

const char* kUsage =
    "usage: brummo-server [options]\n"
    "  --listen HOST:PORT      address to serve on (default 127.0.0.1:8080; port 0 picks a free one)\n"
    "  --db URL                sqlite:PATH (default: brummo.sqlite in the user's data folder,\n"
    "                          $XDG_DATA_HOME/brummo-server) or postgresql://...\n"
    "  --content DIR           promo configuration, promo images, pack archives and data-policy page\n"
    "                          (default: the content folder beside this program)\n"
    "  --threads N             requests served at once (default 16)\n"
    "  --log-level LEVEL       error, warning, info (default: a line per request) or debug\n"
    "  --developer-secret S    secret of the developer identity (default: the built-in setting;\n"
    "                          $BRUMMO_DEVELOPER_SECRET overrides it)\n"
    "  --help                  this text\n"
    "Prints \"listening on HOST:PORT\" on standard output once it serves. SIGTERM or SIGINT finish the\n"
    "requests under way and close the database.\n";

// The developer identity's secret, the same setting the game has.
constexpr const char* kDeveloperSecret = "8bd431dfcfe34bfe579f3333951a5303";

std::string dataFolder() {
    // An empty variable counts as unset, here and for HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/brummo-server";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/brummo-server";
    return "/tmp/brummo-server";
}

std::string besideProgram(const char* argv0) {
    char buf[4096];
    // readlink does not terminate the text, so the returned length is used. For
    // /opt/game/brummo-server the result is /opt/game/content; when the link cannot be read,
    // argv[0] stands in.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string(argv0);
    return std::filesystem::path(exe).parent_path() / "content";
}

// Returns the exit code so that `main` can report and leave in one statement. 2 means the start
// failed, while 1 is kept for a serving loop that ended with an error.
int fail(const std::string& why) {
    std::fprintf(stderr, "brummo-server: %s\n", why.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:8080", db, content, secret = kDeveloperSecret;
    int threads = 16;
    server::LogLevel level = server::LogLevel::Info;
    // Read before the options, so --developer-secret wins over the environment, which wins over
    // the built-in value.
    if (const char* s = std::getenv("BRUMMO_DEVELOPER_SECRET"); s && *s) secret = s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves `i` past it. When none is left it returns false, the
        // option's branch is not taken, and the chain ends in the usage error below.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--listen" && value(listen)) {
        } else if (a == "--db" && value(db)) {
        } else if (a == "--content" && value(content)) {
        } else if (a == "--developer-secret" && value(secret)) {
        } else if (a == "--threads" && value(v)) {
            // atoi gives 0 for text that does not start with a number, which the range check
            // refuses.
            threads = std::atoi(v.c_str());
            if (threads < 1 || threads > 256) return fail("--threads needs a number from 1 to 256");
        } else if (a == "--log-level" && value(v)) {
            if (!server::parseLogLevel(v, level))
                return fail("--log-level needs error, warning, info or debug");
        } else {
            std::fputs(kUsage, stderr);
            return fail("unknown or incomplete option '" + a + "'");
        }
    }
    // The last colon divides the two parts, so a host may contain colons itself: "::1:8080" gives
    // "::1" and 8080.
    const std::size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return fail("--listen needs HOST:PORT");
    const std::string host = listen.substr(0, colon);
    const int port = std::atoi(listen.c_str() + colon + 1);
    // The digit test catches what atoi overlooks: "80a" would otherwise count as 80.
    if (port < 0 || port > 65535 ||
        listen.substr(colon + 1).find_first_not_of("0123456789") != std::string::npos)
        return fail("--listen needs a port from 0 to 65535");
    if (db.empty()) {
        const std::string folder = dataFolder();
        std::error_code ec;
        // An existing folder is no error. This runs for the default database alone; a path given
        // with --db needs its folder beforehand.
        std::filesystem::create_directories(folder, ec);
        if (ec) return fail("cannot make the data folder " + folder + ": " + ec.message());
        db = "sqlite:" + folder + "/brummo.sqlite";
    }
    if (content.empty()) content = besideProgram(argv[0]);
    server::setLogLevel(level);

    // Signals are taken by one thread, which stops the server; every other thread blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Has to precede the creation of the other threads, which inherit this mask. An unblocked
    // thread could take the signal and end the process before sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::string error;
    // The pool gets as many connections as there are request threads.
    auto storage = server::openStorage(db, threads, error);
    if (!storage) return fail("cannot open the database: " + error);

    httplib::Server http;
    // cpp-httplib takes ownership of the queue it is handed.
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // httplib rejects larger bodies itself; the /collect route applies its own lower limit of 8192
    // bytes.
    http.set_payload_max_length(64 * 1024);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    // An idle kept-alive connection holds a worker until this runs out, also when SIGTERM stops the server.
    http.set_keep_alive_timeout(1);
    http.set_keep_alive_max_count(1000);
    // Headers and body go out in two writes: without this, Nagle's algorithm holds the body for the
    // client's delayed acknowledgement, some 40 ms on every kept-alive request.
    http.set_tcp_nodelay(true);
    server::ServiceSettings settings;
    settings.content = content;
    settings.developerSecret = secret;
    // Creating the developer identity uses the database and may throw, and the server's exception
    // handler covers requests alone.
    try {
        server::installRoutes(http, *storage, settings);
    } catch (const std::exception& e) {
        return fail(std::string("cannot prepare the service: ") + e.what());
    }

    // Must come before the bind below, which creates the socket and thereby runs the callback.
    auto listenSocket = server::prepareListenSocket(http);
    // With port 0 the system chooses, and `bound` holds the real port; -1 stands for failure in
    // both cases.
    const int bound = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
    if (bound < 0) return fail("cannot listen on " + listen + " (is another server there?)");
    server::widenBacklog(*listenSocket);

    std::atomic<bool> ended{false};
    // Waits for a signal, then for the serving loop to start, for about five seconds at most (5000
    // steps of 1 ms). `ended` cuts that wait short when the loop has already returned.
    std::thread stopper([&http, &ended, signals] {
        int sig = 0;
        sigwait(&signals, &sig);
        // A signal that comes before the loop runs must still stop it.
        for (int i = 0; i < 5000 && !http.is_running() && !ended; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server::logLine(server::LogLevel::Info, sig == SIGTERM ? "SIGTERM: finishing" : "SIGINT: finishing");
        http.stop();
    });
    std::printf("listening on %s:%d\n", host.c_str(), bound);
    // Output to a pipe is buffered, so a program waiting for this line would not see it without
    // the flush.
    std::fflush(stdout);
    // A PostgreSQL URI can contain a password, so the log names just the backend there.
    server::logLine(server::LogLevel::Info,
                    "serving on " + host + ":" + std::to_string(bound) + " with " +
                        (db.rfind("sqlite:", 0) == 0 ? db : std::string("PostgreSQL")));
    const bool ok = http.listen_after_bind();
    ended = true;
    // Wakes the signal thread when the server ended on its own.
    if (!ok) pthread_kill(stopper.native_handle(), SIGTERM);
    // The thread uses `http` and `ended`, so it must finish before they go out of scope.
    stopper.join();
    // Closed once the serving loop has returned, as the handlers use the storage by reference.
    storage.reset();
    server::logLine(server::LogLevel::Info, "stopped");
    return ok ? 0 : 1;
}
