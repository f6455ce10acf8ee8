// The web service under load on loopback: "all" score fetches for a pack of 10,000 players from 32
// clients at once, beside the same HTTP stack (cpp-httplib, as many workers) answering the same reply as a
// constant, so the ratio is what storage and ranking add; and best times stored per second.
#include "RatioReporter.hpp"
#include "Service.hpp"
#include "Storage.hpp"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Also the number of workers in both servers and of registered submitters, so every client thread
// has a worker for its kept-alive connection and an entry of its own in submitters.
constexpr int kClients = 32;
constexpr int kPlayers = 10000;
// Together with kPlayers this makes 80,000 stored times.
constexpr int kLevels = 8;

// A port of 0 means that the service did not come up.
struct Service {
    pid_t pid = 0;
    int port = 0;
};

// main fills these before the benchmark threads start, and afterwards they are only read, so they
// need no lock.
std::string scorePath, constantBody;
int servicePort = 0, constantPort = 0;
std::vector<std::pair<std::int64_t, std::string>> submitters; // id and secret of each client's player

// Guards the two maps below while the client threads write to them. main reads them without it
// once the benchmarks are over.
std::mutex latencyMutex;
// Samples of all runs of a benchmark pile up here, the short ones the library uses to find its
// iteration count included.
std::map<std::string, std::vector<double>> latencies; // ms per request
std::map<std::string, double> busySeconds;            // summed run lengths

// Ten thousand players with a time on every level of pack 1, written in one transaction.
void seed(const fs::path& db) {
    // The storage is opened and closed again at once, so that the tables exist before the plain
    // SQLite connection inserts into them.
    std::string error;
    { auto schema = server::openStorage("sqlite:" + db.string(), 1, error); }
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* user = nullptr;
    sqlite3_stmt* best = nullptr;
    sqlite3_prepare_v2(
        s,
        "INSERT INTO users (id, name, secret_hash, uuid, market, package, version, model, aspect, "
        "platform, platform_version, created) VALUES (?, ?, '', '', 'google', 'p', '30', 'm', 1.77, "
        "'android', '14', 0)",
        -1, &user, nullptr);
    sqlite3_prepare_v2(s,
                       "INSERT INTO best (pack, level, user_id, time, car, driver, version, updated) "
                       "VALUES (1, ?, ?, ?, 'firetruck', 'cat', '30', 0)",
                       -1, &best, nullptr);
    // Both statements are prepared once and then bound, stepped and reset for each row, which
    // saves parsing the SQL 90,000 times.
    for (int i = 1; i <= kPlayers; ++i) {
        sqlite3_bind_int64(user, 1, i);
        // Only 100 different names are used: players 1 and 101 are both SunnyOtter1, and the id
        // alone tells them apart.
        const std::string name = "SunnyOtter" + std::to_string(i % 100);
        // SQLITE_TRANSIENT makes SQLite copy the text. A reset keeps the binding, which would
        // otherwise point at a string that is gone by the next round.
        sqlite3_bind_text(user, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(user);
        sqlite3_reset(user);
        for (int l = 1; l <= kLevels; ++l) {
            sqlite3_bind_int(best, 1, l);
            sqlite3_bind_int64(best, 2, i);
            // Spreads the times from 30000.5 to 119999.5 in a fixed pattern: player 1 on level 1
            // gets 30000 + 112648 % 90000 + 0.5 = 52648.5. The largest product stays far below the
            // limit of an int.
            sqlite3_bind_double(best, 3, 30000 + ((i * 7919 + l * 104729) % 90000) + 0.5);
            sqlite3_step(best);
            sqlite3_reset(best);
        }
    }
    for (int l = 1; l <= kLevels; ++l)
        sqlite3_exec(s, ("INSERT INTO levels (pack, level) VALUES (1, " + std::to_string(l) + ")").c_str(),
                     nullptr, nullptr, nullptr);
    // The statements are finalized before the close, since sqlite3_close refuses a connection that
    // still has some open.
    sqlite3_finalize(user);
    sqlite3_finalize(best);
    sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(s);
}

// Starts the service as a child process with its standard output on a pipe, then waits for the
// first line to learn the port. The service is asked for port 0, so the system picks a free one
// and nothing can clash. If the pipe fails or the line is not the expected one, the port stays 0.
Service startService(const fs::path& db) {
    int out[2];
    if (::pipe(out) != 0) return {};
    Service svc;
    svc.pid = ::fork();
    if (svc.pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        const std::string dbUrl = "sqlite:" + db.string(), threads = std::to_string(kClients);
        ::execl(BRUMMO_SERVER_BINARY, BRUMMO_SERVER_BINARY, "--listen", "127.0.0.1:0", "--db", dbUrl.c_str(),
                "--threads", threads.c_str(), "--log-level", "error", static_cast<char*>(nullptr));
        // Reached only when execl fails. _Exit leaves without running the exit handlers or
        // flushing the buffers the child copied from its parent.
        std::_Exit(127);
    }
    ::close(out[1]);
    // Read byte by byte up to the line's end. The parent has closed its own writing end, so a
    // child that dies early gives end of file here instead of a wait without end.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (line.rfind("listening on", 0) == 0 && colon != std::string::npos)
        svc.port = std::atoi(line.c_str() + colon + 1);
    return svc;
}

// Called from all client threads. The time was taken before the call, so waiting for this lock
// does not count in the percentiles, though it does in the iteration time the library reports.
void record(const std::string& name, double ms) {
    std::lock_guard lock(latencyMutex);
    latencies[name].push_back(ms);
}

// One kept-alive connection per client slot and server for the whole program: a new connection per
// run would wait for a worker still holding the last run's idle one.
httplib::Client& client(int port, int slot) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::unique_ptr<httplib::Client>> clients;
    std::lock_guard lock(mutex);
    // The lock covers only the lookup. Entries of a std::map stay where they are when others are
    // added, and each slot belongs to one thread, so the returned client is used without a lock.
    auto& c = clients[{port, slot}];
    if (!c) {
        c = std::make_unique<httplib::Client>("127.0.0.1", port);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
    }
    return *c;
}

// The shared loop of the three benchmarks: request sends one call on the thread's own connection,
// and name says where the samples go. A failed request or a status other than 200 is not recorded.
template <class Request>
void load(benchmark::State& state, const std::string& name, int port, Request request) {
    httplib::Client& c = client(port, state.thread_index());
    const auto runStart = Clock::now();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto res = request(c);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!res || res->status != 200) {
            // After SkipWithError the loop has to be left by hand.
            state.SkipWithError("request failed");
            break;
        }
        record(name, ms);
    }
    // Thread 0 counts each run's length once; the requests of all threads fall within it.
    if (state.thread_index() == 0) {
        std::lock_guard lock(latencyMutex);
        busySeconds[name] += std::chrono::duration<double>(Clock::now() - runStart).count();
    }
}

void BM_ScoreFetchService(benchmark::State& state) {
    load(state, "score_fetch", servicePort, [](httplib::Client& c) { return c.Get(scorePath.c_str()); });
}

void BM_ScoreFetchConstant(benchmark::State& state) {
    load(state, "constant_reply", constantPort, [](httplib::Client& c) { return c.Get(scorePath.c_str()); });
}

void BM_StoreBestTime(benchmark::State& state) {
    const auto& [id, secret] = submitters[static_cast<std::size_t>(state.thread_index())];
    // Each client's times only ever get faster, across runs too, so every report is stored.
    static std::vector<double> times(kClients, 200000);
    // Each thread touches only its own element, so the shared vector needs no lock.
    double& t = times[static_cast<std::size_t>(state.thread_index())];
    // The copies by name are needed because C++17 does not let a lambda capture structured
    // bindings directly.
    load(state, "store_best", servicePort, [&, id = id, secret = secret](httplib::Client& c) {
        t -= 0.25; // always faster, so every report is stored
        char path[256];
        // Two decimals show a step of 0.25 exactly, 200000.00 then 199999.75, so rounding never
        // makes two reports equal. They go to pack 2, while the score fetch reads pack 1.
        std::snprintf(path, sizeof path,
                      "/xp/stathandler.php?hs=1&id=%lld&p=2&l=1&c=firetruck&dr=cat&t=%.2f&v=30&k=%s",
                      static_cast<long long>(id), t, secret.c_str());
        return c.Get(path);
    });
}

// Real time is used because a client spends most of a request waiting for the server, which CPU
// time would leave out.
BENCHMARK(BM_ScoreFetchService)->Threads(kClients)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ScoreFetchConstant)->Threads(kClients)->UseRealTime()->MinTime(2);
BENCHMARK(BM_StoreBestTime)->Threads(kClients)->UseRealTime()->MinTime(2);

// Takes its own copy so that it can sort. With 200 samples and p = 0.99 the index is 198, the
// second largest value; the min keeps p = 1 inside the vector. No samples give 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    char pattern[] = "/tmp/brummo-bench-server-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path db = dir / "bench.sqlite";
    // The data is written and the connection closed before the service opens the same file.
    seed(db);
    Service svc = startService(db);
    if (svc.port == 0) {
        std::fprintf(stderr, "brummo-server did not start\n");
        return 1;
    }
    servicePort = svc.port;
    // The player in the middle of the board asks for the rows around him.
    scorePath = "/xp/scorefetcher.php?p=1&u=" + std::to_string(kPlayers / 2) + "&lm=54&a=50&b=3&o=all";
    httplib::Client setup("127.0.0.1", servicePort);
    // The real reply is fetched once and becomes the constant server's body, so both benchmarks
    // move the same number of bytes.
    auto reply = setup.Get(scorePath.c_str());
    if (!reply || reply->status != 200) return 1;
    constantBody = reply->body;
    // Registers one player per client through the service itself, so that each client can report
    // times under an id and secret of its own.
    for (int i = 0; i < kClients; ++i) {
        auto r = setup.Get("/xp/userhandler.php?v=30&u=bench&m=google&pn=se.quorvel.brummo&md=bench&ar=1.77&"
                           "pln=android&plv=14");
        if (!r || r->status != 200) return 1;
        // "ok-<word>-<id>-<name>-<secret>"
        std::vector<std::string> pieces;
        // Splits at every dash, with the rest after the last one as the final piece. The id is
        // then at index 2 and the secret at index 4, and at() throws if the reply has fewer
        // pieces.
        std::size_t start = 0;
        for (std::size_t dash; (dash = r->body.find('-', start)) != std::string::npos; start = dash + 1)
            pieces.push_back(r->body.substr(start, dash - start));
        pieces.push_back(r->body.substr(start));
        submitters.emplace_back(std::atoll(pieces.at(2).c_str()), pieces.at(4));
    }

    // The floor: the same HTTP stack with as many workers, answering the same bytes without asking anyone.
    httplib::Server constant;
    constant.new_task_queue = [] { return new httplib::ThreadPool(kClients); }; // cpp-httplib owns it
    constant.set_keep_alive_timeout(1);
    constant.set_keep_alive_max_count(1000);
    constant.set_tcp_nodelay(true);
    auto constantSocket = server::prepareListenSocket(constant);
    constant.Get("/xp/scorefetcher.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(constantBody, "application/json");
    });
    // The system picks the port, and listen_after_bind blocks until stop is called, which is why
    // it gets its own thread.
    constantPort = constant.bind_to_any_port("127.0.0.1");
    server::widenBacklog(*constantSocket);
    std::thread floor([&] { constant.listen_after_bind(); });

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Stopping makes listen_after_bind return, so the join can finish. The service is then ended
    // and waited for before its database directory is deleted.
    constant.stop();
    floor.join();
    ::kill(svc.pid, SIGTERM);
    ::waitpid(svc.pid, nullptr, 0);
    fs::remove_all(dir);

    for (const char* name : {"score_fetch", "constant_reply", "store_best"})
        std::printf("p99 %s %.3f ms (p50 %.3f ms) over %zu requests\n", name,
                    percentile(latencies[name], 0.99), percentile(latencies[name], 0.5),
                    latencies[name].size());
    const double ours = reporter.best["BM_ScoreFetchService"],
                 floorTime = reporter.best["BM_ScoreFetchConstant"];
    // Requests of all threads over the summed run lengths: 64,000 requests in 4 seconds give
    // 16,000. A benchmark that was filtered out gives 0.
    auto perSecond = [](const char* name) {
        return busySeconds[name] > 0 ? static_cast<double>(latencies[name].size()) / busySeconds[name] : 0.0;
    };
    std::printf("score_fetch requests per second %.0f\n", perSecond("score_fetch"));
    std::printf("constant_reply requests per second %.0f\n", perSecond("constant_reply"));
    std::printf("best times stored per second %.0f\n", perSecond("store_best"));
    // Printed only if both benchmarks ran. A value of 1.50 means that a score fetch takes half as
    // long again as the constant reply.
    if (ours > 0 && floorTime > 0) std::printf("ratio score_fetch %.2f\n", ours / floorTime);
    benchmark::Shutdown();
    return 0;
}
