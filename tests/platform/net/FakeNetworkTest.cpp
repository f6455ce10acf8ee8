/*
 * Checks the scripted FakeNetwork that other tests can use in place of the real one. Each test
 * sets replies by URL prefix, makes requests whose listeners record into Heard objects, and then
 * moves time by polling and stepping the platform clock. No real time has to pass: a two-minute
 * timeout is one jump of the clock. Replies arrive only from poll(), so the order of polls and
 * clock steps decides the frame in which an event is seen.
 */
#include "platform/net/FakeNetwork.hpp"
#include "platform/core/Clock.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The listener keeps a pointer to this object, so a Heard must stay in place and outlive its
// requests.
struct Heard {
    std::vector<NetworkEvent> events;
    NetworkListener listener() {
        return [this](const NetworkEvent& e) { events.push_back(e); };
    }
    bool ended() const { return !events.empty() && events.back().ended(); }
};

// Polls before it advances the clock, so the first poll sees no time passed and the nth sees n - 1
// frames. A reply due after three frames therefore arrives in the fourth poll.
void frames(Network& net, int n) {
    for (int i = 0; i < n; ++i) {
        net.poll();
        platform::clock().advanceFrame();
    }
}

} // namespace

TEST(FakeNetwork, AnswersByLongestPrefixInTurnAndRecordsEveryRequest) {
    FakeNetwork net;
    // The short prefix also matches the userhandler addresses, but the longer one wins there; only
    // the stathandler request falls back to this 500.
    net.respond("http://srv/xp/", FakeReply::ok("generic", 500));
    // Two replies under one prefix form a queue that successive requests use up in order.
    net.respond("http://srv/xp/userhandler.php", FakeReply::ok("ok-user-57-Tiger"));
    net.respond("http://srv/xp/userhandler.php", FakeReply::ok("Error"));

    Heard a, b, c, d;
    RequestParams p;
    p.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    p.body = "v=1&";
    p.timeout = 120;
    net.request("http://srv/xp/userhandler.php?u=abc", "GET", a.listener(), p);
    net.request("http://srv/xp/userhandler.php?u=abc", "GET", b.listener());
    net.request("http://srv/xp/userhandler.php?u=abc", "GET", c.listener());
    net.request("http://srv/xp/stathandler.php?t=1", "POST", d.listener(), p);
    Heard none;
    net.request("http://elsewhere/", "GET", none.listener());
    EXPECT_TRUE(a.events.empty()); // only poll delivers
    net.poll();

    EXPECT_EQ(a.events.at(0).response, "ok-user-57-Tiger");
    EXPECT_EQ(b.events.at(0).response, "Error");
    EXPECT_EQ(c.events.at(0).response, "Error"); // the last reply repeats
    EXPECT_EQ(d.events.at(0).status, 500);
    EXPECT_FALSE(d.events.at(0).isError);
    EXPECT_TRUE(none.events.at(0).isError); // unscripted: an error, never silence

    // The unscripted request is recorded too, and the records keep the order in which the requests
    // were made.
    ASSERT_EQ(net.requests().size(), 5u);
    const RecordedRequest& first = net.requests()[0];
    EXPECT_EQ(first.url, "http://srv/xp/userhandler.php?u=abc");
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.headers.at("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(first.body, "v=1&");
    EXPECT_DOUBLE_EQ(first.timeout, 120);
    // Matches by prefix, so the query string "?t=1" need not be given.
    auto stats = net.requestsTo("http://srv/xp/stathandler.php");
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].method, "POST");
}

TEST(FakeNetwork, DelaysFollowThePlatformClockAndErrorsAreScripted) {
    FakeNetwork net;
    net.respond("http://srv/slow", FakeReply::ok("late").afterMs(1000));
    net.respond("http://srv/frames", FakeReply::ok("x").afterFrames(3));
    net.respond("http://srv/down", FakeReply::failure("Timeout was reached").afterMs(120000));
    net.respond("http://srv/never", FakeReply::hang());
    Heard slow, byFrames, down, never;
    net.request("http://srv/slow", "GET", slow.listener());
    net.request("http://srv/frames", "GET", byFrames.listener());
    net.request("http://srv/down", "GET", down.listener());
    auto pending = net.request("http://srv/never", "GET", never.listener());

    // These three polls see 0, 1 and 2 frames passed, one short of the three the reply needs.
    frames(net, 3);
    EXPECT_TRUE(byFrames.events.empty());
    frames(net, 1);
    EXPECT_EQ(byFrames.events.size(), 1u);
    frames(net, 55); // 59 frames: 983 ms
    EXPECT_TRUE(slow.events.empty());
    // The 60th poll sees 983 ms and the 61st sees 1000 ms, so the second of these delivers the
    // reply.
    frames(net, 2);
    ASSERT_EQ(slow.events.size(), 1u);
    EXPECT_EQ(slow.events[0].response, "late");

    // One jump, with no polls in between, takes the clock past the 120000 ms at which the failure
    // is due.
    platform::clock().advance(120000);
    net.poll();
    ASSERT_EQ(down.events.size(), 1u);
    EXPECT_TRUE(down.events[0].isError);
    EXPECT_EQ(down.events[0].status, 0);
    EXPECT_EQ(down.events[0].response, "Timeout was reached");

    // Only the hung request is left. Having no timeout set, it is still active after two minutes
    // of platform time.
    EXPECT_EQ(net.activeCount(), 1u);
    EXPECT_TRUE(net.cancel(pending));
    frames(net, 10);
    EXPECT_TRUE(never.events.empty());
    EXPECT_EQ(net.activeCount(), 0u);
}

TEST(FakeNetwork, ARequestCancelledByAnEarlierListenerOfTheSameFrameStaysSilent) {
    FakeNetwork net;
    net.respond("http://srv/", FakeReply::ok("x"));
    std::vector<std::string> heard;
    // Declared first so that the listener of "a" can cancel it; the handle is assigned before the
    // first poll runs that listener.
    HttpRequest second;
    net.request("http://srv/a", "GET", [&](const NetworkEvent&) {
        heard.push_back("a");
        net.cancel(second);
        // A listener may start a new request during delivery; its answer must have come by the
        // second poll.
        net.request("http://srv/c", "GET", [&](const NetworkEvent&) { heard.push_back("c"); });
    });
    second = net.request("http://srv/b", "GET", [&](const NetworkEvent&) { heard.push_back("b"); });
    net.poll(); // both replies are due in this poll
    net.poll();
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "c"}));
}

TEST(FakeNetwork, DownloadsWriteTheFileOnlyWhenComplete) {
    // The process id keeps parallel runs out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("brummo_fakenet_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    FakeNetwork net;
    net.respond("http://dl/good.zip", FakeReply::ok(std::string(5000, 'z')));
    // Same body as the good file, but the connection breaks partway through it, so this one must
    // end as an error and leave no file.
    net.respond("http://dl/cut.zip", FakeReply::ok(std::string(5000, 'z')).cutMidBody());
    net.respond("http://dl/gone.zip", FakeReply::ok("no", 404));

    Heard good, cut, gone;
    net.download("http://dl/good.zip", "GET", good.listener(), {}, "good.zip", dir);
    net.download("http://dl/cut.zip", "GET", cut.listener(), {}, "cut.zip", dir);
    net.download("http://dl/gone.zip", "GET", gone.listener(), {}, "gone.zip", dir);
    frames(net, 2);

    ASSERT_TRUE(good.ended());
    using P = NetworkEvent::Phase;
    std::vector<P> phases;
    for (auto& e : good.events)
        phases.push_back(e.phase);
    // The fake reports its progress in a single step, already with all 5000 bytes, between start
    // and end.
    EXPECT_EQ(phases, (std::vector<P>{P::Began, P::Progress, P::Ended}));
    EXPECT_EQ(good.events[1].bytesTransferred, 5000);
    EXPECT_EQ(good.events[1].bytesEstimated, 5000);
    EXPECT_TRUE(good.events.back().saved);
    EXPECT_EQ(fs::file_size(dir / "good.zip"), 5000u);

    ASSERT_TRUE(cut.ended());
    EXPECT_TRUE(cut.events.back().isError);
    ASSERT_TRUE(gone.ended());
    // A 404 is a reply and so no error, yet its body must not be stored under the file name.
    EXPECT_FALSE(gone.events.back().isError);
    EXPECT_EQ(gone.events.back().status, 404);
    // The part file of the good download is checked as well: success must not leave one behind.
    for (auto name : {"cut.zip", "cut.zip.part", "gone.zip", "gone.zip.part", "good.zip.part"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    ASSERT_EQ(net.requests().size(), 3u);
    EXPECT_TRUE(net.requests()[0].isDownload);
    EXPECT_EQ(net.requests()[0].filename, "good.zip");
    fs::remove_all(dir);
}

TEST(FakeNetwork, TestsSwapTheProcessNetwork) {
    auto fake = std::make_unique<FakeNetwork>();
    // Ownership moves into setNetwork below, so a plain pointer is kept to inspect the fake
    // afterwards.
    FakeNetwork* raw = fake.get();
    // setNetwork hands back the network it replaces. It has to be kept, because the test puts it
    // back at the end and later tests in this program share it.
    auto previous = setNetwork(std::move(fake));
    EXPECT_EQ(&network(), raw);
    // A null listener is accepted, and the request is recorded all the same.
    network().request("http://srv/x", "GET", nullptr);
    EXPECT_EQ(raw->requests().size(), 1u);
    // The returned fake is discarded here and destroyed with it, so `raw` must not be used after
    // this line.
    setNetwork(std::move(previous));
    EXPECT_EQ(dynamic_cast<FakeNetwork*>(&network()), nullptr); // back to the real one
}

TEST(FakeNetwork, BodyLimitsAndDeadlinesApplyAsOnTheRealNetwork) {
    FakeNetwork net;
    const fs::path dir = fs::temp_directory_path() / ("brummo_fake_limits_" + std::to_string(::getpid()));
    net.respond("http://srv/big", FakeReply::ok(std::string(5000, 'x')));
    net.respond("http://srv/hang", FakeReply::hang());
    RequestParams small;
    // Below the 5000 bytes of the reply, so both the request and the download exceed it.
    small.maxBodyBytes = 4000;
    Heard big, bigDownload, late;
    net.request("http://srv/big", "GET", big.listener(), small);
    net.download("http://srv/big", "GET", bigDownload.listener(), small, "big.zip", dir);
    net.download("http://srv/hang", "GET", late.listener(), {}, "late.zip", dir); // the default deadline
    frames(net, 2);
    EXPECT_TRUE(big.events.back().isError);
    EXPECT_TRUE(bigDownload.events.back().isError);
    EXPECT_FALSE(fs::exists(dir / "big.zip"));
    EXPECT_FALSE(late.ended());
    // Turns the deadline from seconds into frames. The extra frame is needed because each poll
    // runs before its clock step.
    frames(net, static_cast<int>(kDownloadDeadline * Clock::kFps) + 1);
    ASSERT_TRUE(late.ended());
    EXPECT_TRUE(late.events.back().isError);
    fs::remove_all(dir);
}
