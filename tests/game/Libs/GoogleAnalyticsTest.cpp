// The analytics hit sender on the stepped clock against the scripted network: the body it posts, the
// offline queue with its resends, drops and bounds, and the session hits.
#include "Libs/GoogleAnalytics/GoogleAnalytics.hpp"
#include "Configs/EngineConfig.hpp"
#include "game/Classes/GameTestEnv.hpp"
#include "platform/net/FakeNetwork.hpp"

namespace {

using namespace game;
using platform::FakeReply;

// The tests run the hit sender as an Android build against a fake network that records requests
// and plays back scripted answers. A test scripts answers, builds the tracker with make(), sends
// hits and calls deliver() so that the answers reach the tracker. It then compares the recorded
// bodies and the sizes of the pending and offline queues.
constexpr const char* kCollect = "http://svc.test/collect";

class Analytics : public test::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        setServerBase("http://svc.test");
        device().environment = "device";
        device().platform = "android";
        device().locale = "sv_SE";
        device().targetStore = "google";
        device().appVersion = "3.0";
    }
    void TearDown() override {
        // The tracker goes first, while the environment it was built in still stands.
        tracker.reset();
        GameTest::TearDown();
    }
    GoogleAnalytics& make(GoogleAnalytics::Kind kind = GoogleAnalytics::Kind::App) {
        // A second call replaces the tracker, so its queues start empty and references from an
        // earlier make() are no longer valid.
        tracker = std::make_unique<GoogleAnalytics>(kind);
        tracker->init({true, "client-1", "UA-TEST", "UA-PROD", false, "se.quorvel.brummo"});
        return *tracker;
    }
    // Scripts the next answers in order: true delivers (200), false fails (no answer).
    void answers(std::initializer_list<bool> outcomes) {
        net->reset();
        for (bool ok : outcomes)
            net->respond(kCollect, ok ? FakeReply::ok("") : FakeReply::failure("offline"));
    }
    void deliver() {
        // One poll is not enough: an answer can make the tracker resend a queued hit, and that
        // resend needs an answer of its own.
        for (int i = 0; i < 4; ++i)
            net->poll();
    }
    std::string body(std::size_t i) const { return net->requests().at(i).body; }
    std::size_t sent() const { return net->requests().size(); }

    test::FakeNetworkScope network;
    // Initialised from network, so it must stay declared after it.
    platform::FakeNetwork* net = network.get();
    std::unique_ptr<GoogleAnalytics> tracker;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(Analytics, AHitIsOneFormPostOfTheDefaultsAndItsOwnParameters) {
    answers({true});
    auto& ga = make();
    ga.event("Pack Download", "se-1", "", 0);
    deliver();
    ASSERT_EQ(sent(), 1u);
    const auto& r = net->requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, std::string(kCollect) + "#payloadIDpid1");
    EXPECT_EQ(r.headers.at("Content-Type"), "application/x-www-form-urlencoded");
    // Values have their punctuation and spaces percent-encoded, so the hyphen in UA-PROD becomes
    // %2d. The empty label leaves out el, while a value of 0 is still sent as ev=0.
    EXPECT_EQ(r.body,
              "tid=UA%2dPROD&v=1&aip=1&cid=client%2d1&an=Brummo&aid=se%2equorvel%2ebrummo&aiid=google&"
              "av=3%2e0&ul=sv&t=event&ec=Pack%20Download&ea=se%2d1&ev=0&");
}

TEST_F(Analytics, ScreenNamesFollowLaterHitsAndTheSimulatorUsesTheTestId) {
    device().environment = "simulator";
    answers({true});
    auto& ga = make(GoogleAnalytics::Kind::Promo);
    EXPECT_EQ(ga.trackingId(), "UA-TEST");
    ga.enterScene("MoreGames");
    ga.error("boom", true);
    ga.resetSceneName();
    // After the reset the scene name no longer goes along as cd, and nullopt, unlike 0, leaves out
    // ev.
    ga.event("a", "b", "c", std::nullopt);
    deliver();
    ASSERT_EQ(sent(), 3u);
    EXPECT_TRUE(contains(body(0), "t=screenview&cd=MoreGames&"));
    EXPECT_TRUE(contains(body(1), "t=exception&exd=boom&exf=1&cd=MoreGames&"));
    EXPECT_FALSE(contains(body(2), "cd="));
    EXPECT_FALSE(contains(body(2), "ev="));
    EXPECT_TRUE(contains(body(0), "av=Unknown&"));
}

TEST_F(Analytics, OfflineHitsAreResentOnePerDeliveryWithTheirAge) {
    // The answers pair up with the requests: one and two fail, three gets through, and then the
    // resends of one and two get through. That makes five requests.
    answers({false, false, true, true, true});
    auto& ga = make();
    ga.event("one", "a", "", 1);
    ga.event("two", "a", "", 1);
    deliver();
    EXPECT_EQ(ga.offlineCount(), 2u);
    test::GameTest::runTo(2500);
    ga.event("three", "a", "", 1); // delivered: one offline hit goes again
    deliver();
    // Its delivery sends the other one; that delivery empties the queue.
    ASSERT_EQ(sent(), 5u);
    EXPECT_EQ(net->requests()[3].url, std::string(kCollect) + "#payloadIDpid1");
    EXPECT_TRUE(contains(body(3), "ec=one&"));
    // Only the leading digits are compared: the hit was made near time 0 and resent from 2500 ms
    // on, so the last digits may vary by some frames.
    EXPECT_TRUE(contains(body(3), "&qt=25"));
    EXPECT_EQ(net->requests()[4].url, std::string(kCollect) + "#payloadIDpid2");
    EXPECT_TRUE(contains(body(4), "ec=two&"));
    EXPECT_EQ(ga.offlineCount(), 0u);
    EXPECT_EQ(ga.pendingCount(), 0u);
}

TEST_F(Analytics, AnOfflineHitIsDroppedAtItsFourthFailedResend) {
    auto& ga = make();
    answers({false});
    ga.event("lost", "a", "", 1);
    deliver();
    // The first try does not count as a resend. The hit stays queued after resends 1 to 3 and is
    // gone after the fourth, its fifth sending in all.
    for (int resend = 1; resend <= 4; ++resend) {
        // A delivered hit triggers the resend, which fails.
        answers({true, false});
        ga.event("carrier", "a", "", 1);
        deliver();
        EXPECT_EQ(ga.offlineCount(), resend < 4 ? 1u : 0u) << "after resend " << resend;
    }
}

TEST_F(Analytics, AnErrorStatusIsNoDelivery) {
    net->respond(kCollect, FakeReply::ok("busy", 503));
    auto& ga = make();
    ga.event("x", "a", "", 1);
    deliver();
    EXPECT_EQ(ga.offlineCount(), 1u);
}

TEST_F(Analytics, APendingHitCountsAsOfflineAfterTenSeconds) {
    // The limit is exclusive: at exactly 10000 ms the slow hit is still pending, at 11000 ms it
    // has moved to the offline queue and been resent.
    for (double waited : {10000.0, 11000.0}) {
        net->reset();
        net->respond(kCollect, FakeReply::hang());
        auto& ga = make();
        ga.event("slow", "a", "", 1);
        runTo(platform::clock().nowMs() + waited);
        // Takes away the hanging answer, so that the second hit can be delivered and set the
        // queues moving.
        net->reset();
        net->respond(kCollect, FakeReply::ok(""));
        ga.event("quick", "a", "", 1);
        deliver();
        EXPECT_EQ(ga.pendingCount() == 0, waited > 10000) << waited;
    }
}

TEST_F(Analytics, TheQueuesAreBoundedOldestFirst) {
    answers({false});
    auto& ga = make();
    for (int i = 0; i < 60; ++i)
        ga.event("e" + std::to_string(i), "a", "", 1);
    deliver();
    EXPECT_EQ(ga.offlineCount(), GoogleAnalytics::kMaxQueued);
    // Of 60 hits the oldest go first: pid1 is dropped while pid11 is kept. The space after the id
    // stops pid1 from matching pid11.
    EXPECT_TRUE(logged("hit pid1 dropped"));
    EXPECT_FALSE(logged("hit pid11 dropped"));
}

TEST_F(Analytics, SessionsFollowTheAppExceptWhileIgnored) {
    answers({true});
    auto& ga = make();
    ga.onSystemEvent(platform::SystemEvent::Type::ApplicationStart);
    runTo(65000);
    ga.onSystemEvent(platform::SystemEvent::Type::ApplicationSuspend);
    deliver();
    ASSERT_EQ(sent(), 2u);
    EXPECT_TRUE(contains(body(0), "ec=Sessions&ea=Session%20control&el=start&ev="));
    EXPECT_TRUE(contains(body(0), "&sc=start&"));
    // The end hit carries the session's length in whole seconds, here 65000 ms as 65.
    EXPECT_TRUE(contains(body(1), "el=end&ev=65&sc=end&"));

    // While ignored, resume and suspend neither send hits nor restart the session, so the later
    // end still counts from the first start and gives 70.
    ga.setIgnore(true);
    ga.onSystemEvent(platform::SystemEvent::Type::ApplicationResume);
    ga.onSystemEvent(platform::SystemEvent::Type::ApplicationSuspend);
    ga.setIgnore(false);
    runTo(70000);
    ga.onSystemEvent(platform::SystemEvent::Type::ApplicationSuspend);
    deliver();
    ASSERT_EQ(sent(), 3u);
    EXPECT_TRUE(contains(body(2), "el=end&ev=70&"));
}

TEST_F(Analytics, NothingIsSentOnIosOrBeforeAWholeInit) {
    GoogleAnalytics bare(GoogleAnalytics::Kind::App);
    // The production id is empty in a live setup, so init refuses and the later event goes
    // nowhere.
    bare.init({true, "c", "UA-TEST", "", false, ""});
    EXPECT_FALSE(bare.initialised());
    EXPECT_TRUE(logged("Production tracking ID is required when Live."));
    bare.event("x", "a", "", 1);
    device().platform = "ios";
    make().event("x", "a", "", 1);
    deliver();
    EXPECT_EQ(sent(), 0u);
}

} // namespace
