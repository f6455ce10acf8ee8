/*
 * Runs a real CurlNetwork against servers on the loopback interface and judges it by the events
 * its listeners receive. Listeners append to vectors local to each test, and FrameLoop polls the
 * network and steps the platform clock until those vectors show the expected end. Servers, polling
 * and assertions share one process, so the memory and timing limits cover all of them. The
 * getaddrinfo defined here replaces the system one for the whole program, which lets a test hold a
 * name lookup without a real name server.
 */
#include "platform/net/CurlNetwork.hpp"
#include "HostileServer.hpp"
#include "LoopbackServer.hpp"
#include "platform/core/Clock.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Looking up "stall.invalid" hangs, as behind a name server that never answers, until the test lets go.
struct StalledResolver {
    // The state is static because getaddrinfo below is a plain C function with no object to ask.
    // The mutex guards `released`, which lookup threads read while the test thread changes it.
    static inline std::mutex mutex;
    static inline std::condition_variable wake;
    // Starts as true, so a lookup of the stalled name while no StalledResolver exists fails at
    // once instead of waiting.
    static inline bool released = true;
    StalledResolver() {
        std::lock_guard lock(mutex);
        released = false;
    }
    ~StalledResolver() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        // Notified after the inner scope has given up the mutex, so a woken lookup can take it
        // straight away.
        wake.notify_all();
    }
};

} // namespace

// Every lookup of this test program passes through here; only the stalled name is held.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    // RTLD_NEXT finds the definition that follows this one in the search order, which is the
    // system's. Calling getaddrinfo by name here would recurse into this function. The static is
    // initialised once even when several threads look up names together.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    // A caller may pass a null node to ask for a local address, so it is tested before strcmp.
    if (node && std::strcmp(node, "stall.invalid") == 0) {
        std::unique_lock lock(StalledResolver::mutex);
        // Gives up after five seconds even if nobody releases it, so a lookup thread cannot hang
        // the program for good. The wait's result is ignored because both outcomes report the same
        // failure.
        StalledResolver::wake.wait_for(lock, std::chrono::seconds(5),
                                       [] { return StalledResolver::released; });
        return EAI_AGAIN;
    }
    return real(node, service, hints, res);
}

namespace {

// Runs frames as the app loop does until `done`, and notes how long each poll took: a poll that waits on
// the network would freeze the game.
struct FrameLoop {
    // Both counters add up over every runUntil call on the same loop, so a test with several cases
    // checks the slowest poll among them all.
    int frames = 0;
    double slowestPollMs = 0;

    // Tests `done` before polling, so a condition that already holds costs no frame. Returns false
    // once the wall limit passes; callers wrap it in ASSERT_TRUE, which ends the test before it
    // reads events that did not arrive. The limit is wall time, while each pass moves the platform
    // clock by a whole frame, so platform seconds can go by much faster than real ones.
    template <class Done> bool runUntil(Network& net, Done done, double wallLimitS = 15) {
        auto start = std::chrono::steady_clock::now();
        while (!done()) {
            auto t0 = std::chrono::steady_clock::now();
            net.poll();
            auto t1 = std::chrono::steady_clock::now();
            // Only poll() lies between t0 and t1; the clock step and the sleep are left out of the
            // measurement.
            slowestPollMs =
                std::max(slowestPollMs, std::chrono::duration<double, std::milli>(t1 - t0).count());
            platform::clock().advanceFrame();
            ++frames;
            if (std::chrono::duration<double>(t1 - start).count() > wallLimitS) return false;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(1)); // spare the CPU; time comes from the clock
        }
        return true;
    }
};

// Reads in binary so that bytes compare exactly. A missing file yields an empty string, which the
// callers' size or content checks then reject.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A loopback port that is bound but never listens, so a connection to it is refused.
class ClosedPort {
  public:
    // The port in `addr` stays 0, so the system picks a free one and getsockname reads back which.
    // The socket is held open until the destructor, which keeps the port from being given to
    // another program during the test.
    ClosedPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~ClosedPort() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Members are destroyed in reverse order, so the network goes before the server it talks to.
class CurlNetworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and test name keep parallel runs apart. The directory is only cleared,
        // not created, so a test that downloads into it without creating it also relies on the
        // download to do so.
        dir = fs::temp_directory_path() / ("brummo_net_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    LoopbackServer server;
    CurlNetwork net;
    FrameLoop loop;
    fs::path dir;
};

} // namespace

TEST_F(CurlNetworkTest, RepliesOfAnyStatusAreNotErrors) {
    struct Case {
        std::string path, method, body;
        int status;
        std::string response;
    };
    const std::vector<Case> cases = {
        {"/hello", "GET", "", 200, "hello"},
        {"/missing", "GET", "", 404, "not here"},
        {"/echo", "POST", "v=1&t=event", 200, "POST|yes|application/x-www-form-urlencoded|v=1&t=event"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<NetworkEvent> events;
        RequestParams params;
        // The /echo route sends both headers back between the method and the body, joined by bars,
        // which is how the third case proves that they reached the server.
        params.headers = {{"X-Test", "yes"}, {"Content-Type", "application/x-www-form-urlencoded"}};
        params.body = c.body;
        // The listener holds a reference to this iteration's vector, so the request has to end
        // before the iteration does; the ASSERT below waits for that.
        auto h = net.request(
            server.url(c.path), c.method, [&](const NetworkEvent& e) { events.push_back(e); }, params);
        EXPECT_TRUE(h);
        EXPECT_TRUE(events.empty()); // never from inside request()
        ASSERT_TRUE(loop.runUntil(net, [&] { return !events.empty(); }));
        // A plain request delivers its whole result in one event, with no separate start or
        // progress.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].ended());
        EXPECT_FALSE(events[0].isError);
        EXPECT_EQ(events[0].status, c.status);
        EXPECT_EQ(events[0].response, c.response);
        EXPECT_EQ(events[0].url, server.url(c.path));
        EXPECT_EQ(events[0].requestId, h.id);
    }
    // Ended requests must leave the active count without being cancelled.
    EXPECT_EQ(net.activeCount(), 0u);
}

TEST_F(CurlNetworkTest, StalledAndRefusedRequestsEndInErrorsWithoutHoldingUpFrames) {
    ClosedPort closed;
    std::vector<NetworkEvent> stalled, refused;
    RequestParams quick;
    // One second, shared by all four transfers, so that the stalls end well inside the loop's wall
    // limit.
    quick.timeout = 1;
    net.request(
        server.url("/stall"), "GET", [&](const NetworkEvent& e) { stalled.push_back(e); }, quick);
    net.request(
        closed.url(), "GET", [&](const NetworkEvent& e) { refused.push_back(e); }, quick);

    // An address from outside must not read local files.
    std::vector<NetworkEvent> local;
    net.request(
        "file:///etc/passwd", "GET", [&](const NetworkEvent& e) { local.push_back(e); }, quick);

    // A download's deadline is long (a pack may take minutes): stall detection ends this one first.
    std::vector<NetworkEvent> stalledDownload;
    net.download(
        server.url("/stall"), "GET", [&](const NetworkEvent& e) { stalledDownload.push_back(e); }, quick,
        "pack.zip", dir);

    // Waits for the slowest of the four. As each list must then hold exactly one event that has
    // ended, the stalled download may not announce a start when no reply has arrived.
    ASSERT_TRUE(loop.runUntil(net, [&] {
        return !stalled.empty() && !refused.empty() && !local.empty() && !stalledDownload.empty();
    }));
    // The password file normally names the root account, so its text in the response would show
    // that the file was read.
    EXPECT_EQ(local.at(0).response.find("root"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "pack.zip"));
    EXPECT_FALSE(fs::exists(dir / "pack.zip.part"));
    for (auto* events : {&stalled, &refused, &local, &stalledDownload}) {
        ASSERT_EQ(events->size(), 1u);
        EXPECT_TRUE(events->front().isError);
        // Zero means that no HTTP reply came; the cut download further down keeps its 200 because
        // its headers did arrive.
        EXPECT_EQ(events->front().status, 0);
        EXPECT_TRUE(events->front().ended());
        EXPECT_FALSE(events->front().response.empty()); // the reason, for the log
    }
    // A second of stall passed in many short frames, not inside one poll.
    EXPECT_GT(loop.frames, 20);
    // A poll that waited out the one-second stall would exceed this fourfold, while ordinary
    // scheduling delays fit under it.
    EXPECT_LT(loop.slowestPollMs, 250.0);
}

TEST_F(CurlNetworkTest, DownloadReportsProgressAndSavesTheWholeFile) {
    std::vector<NetworkEvent> events;
    auto h = net.download(
        server.url("/big"), "GET", [&](const NetworkEvent& e) { events.push_back(e); }, {}, "pack.zip", dir);
    ASSERT_TRUE(h);
    // The emptiness test comes first because back() on an empty vector is undefined.
    ASSERT_TRUE(loop.runUntil(net, [&] { return !events.empty() && events.back().ended(); }));

    EXPECT_EQ(events.front().phase, platform::NetworkEvent::Phase::Began);
    // Starts below zero so that a first event with 0 bytes passes; after that the count may stand
    // still but not fall.
    std::int64_t last = -1;
    for (auto& e : events) {
        EXPECT_GE(e.bytesTransferred, last);
        last = e.bytesTransferred;
        // The full size has to be known from the first event on, since the server announces it in
        // the headers.
        EXPECT_EQ(e.bytesEstimated, std::int64_t(LoopbackServer::kBigSize));
    }
    const NetworkEvent& end = events.back();
    EXPECT_FALSE(end.isError);
    EXPECT_TRUE(end.saved);
    EXPECT_EQ(end.status, 200);
    EXPECT_EQ(end.bytesTransferred, std::int64_t(LoopbackServer::kBigSize));
    // For a saved download the response carries the path of the file instead of the body.
    EXPECT_EQ(fs::path(end.response), dir / "pack.zip");
    std::string data = readAll(dir / "pack.zip");
    ASSERT_EQ(data.size(), LoopbackServer::kBigSize);
    // Samples 301 bytes against the pattern the /big route writes; byte 997, for example, must be
    // 997 % 251 = 244. As 251 does not divide the server's block size of 16384, a repeated or
    // misplaced block shifts the pattern and shows up.
    for (std::size_t i = 0; i < data.size(); i += 997)
        ASSERT_EQ(static_cast<unsigned char>(data[i]), i % 251);
    EXPECT_FALSE(fs::exists(dir / "pack.zip.part"));
}

TEST_F(CurlNetworkTest, FailedDownloadsLeaveNothingUnderTheFinalName) {
    // Made by hand here because kept.json has to exist before the first download.
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the text is on disk before any
    // download starts.
    std::ofstream(dir / "kept.json") << "older copy";
    struct Case {
        std::string path, filename;
        bool isError;
        int status;
    };
    const std::vector<Case> cases = {
        {"/cut", "pack.zip", true, 200},       // connection dropped mid-body
        {"/missing", "pack.zip", false, 404},  // a reply, but not the file
        {"/missing", "kept.json", false, 404}, // an older good copy survives
        {"/hello", "../escape.txt", true, 0},  // a name that points elsewhere is refused
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.filename);
        std::vector<NetworkEvent> events;
        net.download(
            server.url(c.path), "GET", [&](const NetworkEvent& e) { events.push_back(e); }, {}, c.filename,
            dir);
        // Even the refused file name is reported through poll() and not from inside download().
        EXPECT_TRUE(events.empty());
        ASSERT_TRUE(loop.runUntil(net, [&] { return !events.empty() && events.back().ended(); }));
        const NetworkEvent& end = events.back();
        EXPECT_EQ(end.isError, c.isError);
        EXPECT_EQ(end.status, c.status);
        EXPECT_FALSE(end.saved);
        // For "../escape.txt" this path leads to the parent directory, so it also catches a part
        // file written outside.
        EXPECT_FALSE(fs::exists(dir / (c.filename + ".part")));
        EXPECT_FALSE(fs::exists(dir / "pack.zip"));
        EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.txt"));
    }
    EXPECT_EQ(readAll(dir / "kept.json"), "older copy");
}

TEST_F(CurlNetworkTest, CancelledRequestsAreSilentAndRemoveTheirPartFile) {
    std::vector<NetworkEvent> events;
    auto h = net.download(
        server.url("/stall"), "GET", [&](const NetworkEvent& e) { events.push_back(e); }, {}, "pack.zip",
        dir);
    // These polls leave the platform clock alone. The server sends nothing on this route, so the
    // part file must be opened before any body arrives.
    for (int i = 0; i < 10; ++i)
        net.poll();
    EXPECT_TRUE(fs::exists(dir / "pack.zip.part"));
    EXPECT_TRUE(net.cancel(h));
    // A handle works once: the first cancel ends the request, and the second finds nothing to end.
    EXPECT_FALSE(net.cancel(h));
    // The file is gone as soon as cancel returns, with no poll in between.
    EXPECT_FALSE(fs::exists(dir / "pack.zip.part"));
    EXPECT_EQ(net.activeCount(), 0u);

    // A listener that cancels another request still in flight: that one is never heard.
    std::vector<std::string> heard;
    // Declared before the first request so that its listener can refer to it. It is filled in
    // before the first poll, and listeners do not run inside request(), so the listener sees the
    // real handle.
    HttpRequest second;
    net.request(server.url("/hello"), "GET", [&](const NetworkEvent&) {
        heard.push_back("first");
        net.cancel(second);
    });
    second =
        net.request(server.url("/stall"), "GET", [&](const NetworkEvent&) { heard.push_back("second"); });
    ASSERT_TRUE(loop.runUntil(net, [&] { return !heard.empty(); }));
    for (int i = 0; i < 50; ++i)
        net.poll();
    // Checks the cancelled download from the first half again, after all the later polls had a
    // chance to deliver something.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
}

TEST_F(CurlNetworkTest, AHangingNameLookupHoldsUpNoFrame) {
    // A local of the test body, so it is destroyed before the fixture's network; lookups still
    // waiting are let go before that teardown starts.
    StalledResolver resolver;
    RequestParams quick;
    quick.timeout = 0.3;
    std::vector<NetworkEvent> timedOut;
    net.request(
        "http://stall.invalid/user", "GET", [&](const NetworkEvent& e) { timedOut.push_back(e); }, quick);
    // Passes an empty listener, since this download is judged only by its cancellation and its
    // files.
    auto pack = net.download("http://stall.invalid/pack.zip", "GET", {}, quick, "pack.zip", dir);
    for (int i = 0; i < 5; ++i)
        net.poll();

    // The player closes the download overlay while the name is still being looked up.
    auto t0 = std::chrono::steady_clock::now();
    // The held lookup can last five seconds, so a cancel that waited for it would far exceed the
    // 250 ms allowed below.
    EXPECT_TRUE(net.cancel(pack));
    const double cancelMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(cancelMs, 250.0);
    EXPECT_FALSE(fs::exists(dir / "pack.zip.part"));

    ASSERT_TRUE(loop.runUntil(net, [&] { return !timedOut.empty(); }));
    EXPECT_TRUE(timedOut[0].isError);
    EXPECT_EQ(timedOut[0].status, 0);
    EXPECT_LT(loop.slowestPollMs, 250.0);
}

TEST_F(CurlNetworkTest, HostileRepliesEndInAnErrorWithinTheirDeadlineWithBoundedMemory) {
    HostileServer hostile;
    // 65536 bytes, small enough for the endless replies to reach it quickly.
    constexpr std::int64_t kCap = 64 << 10;
    struct Case {
        std::string path;
        bool download;
        double deadline; // seconds of the platform clock
        std::string reason;
    };
    // Each path runs as a request and as a download. The flooding paths get 20 seconds so that the
    // size limit ends them first; the trickle sends about one byte a second, stays far below the
    // cap, and so can only end by its one-second deadline.
    const std::vector<Case> cases = {
        {"/endless", false, 20, "larger than"},         {"/endless", true, 20, "larger than"},
        {"/endless-chunked", false, 20, "larger than"}, {"/endless-chunked", true, 20, "larger than"},
        {"/byte-a-second", false, 1, "within 1000 ms"}, {"/byte-a-second", true, 1, "within 1000 ms"},
        {"/too-big", false, 20, "larger than"},         {"/too-big", true, 20, "larger than"},
        {"/header-flood", false, 20, "headers larger"}, {"/header-flood", true, 20, "headers larger"},
    };
    // ru_maxrss is the peak of the whole process, in kilobytes on Linux. It does not fall again,
    // so the difference between two readings is the growth in between.
    auto peakKb = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return u.ru_maxrss;
    };
    const long peakBefore = peakKb();
    for (auto& c : cases) {
        SCOPED_TRACE(c.path + (c.download ? " download" : " request"));
        RequestParams params;
        params.maxBodyBytes = kCap;
        params.deadline = c.deadline;
        std::vector<NetworkEvent> events;
        auto listener = [&](const NetworkEvent& e) { events.push_back(e); };
        // Measured on the platform clock, because the deadline counts in its time and not in wall
        // time.
        const double startMs = platform::clock().nowMs();
        if (c.download)
            net.download(hostile.url(c.path), "GET", listener, params, "pack.zip", dir);
        else
            net.request(hostile.url(c.path), "GET", listener, params);
        ASSERT_TRUE(loop.runUntil(net, [&] { return !events.empty() && events.back().ended(); }));
        const double endedMs = platform::clock().nowMs();

        const NetworkEvent& end = events.back();
        EXPECT_TRUE(end.isError);
        EXPECT_NE(end.response.find(c.reason), std::string::npos) << end.response;
        // Two frames of slack, as time is noticed only once per frame: a one-second deadline must
        // end by about 1033 ms.
        EXPECT_LE(endedMs - startMs, c.deadline * 1000 + 2 * Clock::kFrameMs);
        EXPECT_LE(end.bytesTransferred, kCap + (64 << 10)); // a write block past the cap at most
        EXPECT_FALSE(end.saved);
        EXPECT_FALSE(fs::exists(dir / "pack.zip"));
        EXPECT_FALSE(fs::exists(dir / "pack.zip.part"));
    }
    EXPECT_EQ(net.activeCount(), 0u);
    // Unbounded, the endless replies alone would have taken gigabytes over loopback in this time.
    EXPECT_LT(peakKb() - peakBefore, 64 * 1024);
    EXPECT_LT(loop.slowestPollMs, 250.0);
}
