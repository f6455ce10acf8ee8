/*
 * Exercises the recording audio backend, which needs no device: each accepted play is logged with
 * its channel, volume, pitch and loops, and sounds stay busy until a test ends or replaces them.
 * The fixture points the backend at a private directory of stub files, so relative sound paths
 * resolve there. Completion callbacks travel through the process-wide event queue, so tests drain
 * it before checking what was heard.
 */
#include "platform/audio/RecordingAudio.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"
#include "platform/fs/Files.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace stdfs = std::filesystem;
using namespace platform;

namespace {

class RecordingAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        eventQueue().clear();
        // The process id keeps test processes that run side by side out of each other's directory.
        dir = stdfs::temp_directory_path() / ("brummo_rec_" + std::to_string(::getpid()));
        stdfs::create_directories(dir / "Resource/Sounds");
        // One byte is enough: this backend reports a file as loaded without its holding real
        // audio.
        for (auto name : {"navigation.mp3", "coin.mp3", "redcoin.mp3", "engine.mp3", "music1.mp3"})
            std::ofstream(dir / "Resource/Sounds" / name) << "x";
        a.setBaseDirectory(dir);
    }
    void TearDown() override {
        // Completions still queued may refer to locals of the test that just ended, so a later
        // drain must not find them.
        eventQueue().clear();
        stdfs::remove_all(dir);
    }
    Sound sound(const std::string& name) { return a.loadSound("Resource/Sounds/" + name); }

    stdfs::path dir;
    RecordingAudio a;
};

} // namespace

TEST_F(RecordingAudioTest, EffectsTakeTheFirstFreeChannelFromTheirNumber) {
    auto engine = sound("engine.mp3"), coin = sound("coin.mp3"), red = sound("redcoin.mp3");
    EXPECT_EQ(a.play(engine, 5, -1), 5);
    EXPECT_EQ(a.findFreeChannel(5), 6); // the engine loop holds 5
    EXPECT_EQ(a.play(coin, a.findFreeChannel(5)), 6);
    EXPECT_EQ(a.play(red, a.findFreeChannel(6)), 7);
    EXPECT_EQ(a.findFreeChannel(2), 2);
    // Channel numbers start at 1, so a search from 0 begins there; 0 is kept to mean "no channel".
    EXPECT_EQ(a.findFreeChannel(0), 1);
    // Ends the coin as if it had played out. 5 and 7 are still busy, so the next search from 5
    // stops at 6.
    a.finish(6);
    EXPECT_EQ(a.findFreeChannel(5), 6);
    EXPECT_EQ(a.playingPath(5), "Resource/Sounds/engine.mp3");

    // Takes every channel that is left, so the search below runs off the end and answers 0.
    for (int c = 1; c <= a.numChannels(); ++c)
        if (!a.isBusy(c)) a.play(coin, c);
    EXPECT_EQ(a.findFreeChannel(2), 0);
    EXPECT_EQ(a.numChannels(), 32);
    bool refused = false;
    // Passing the 0 of a failed search straight to play is allowed: it is refused, and the
    // callback still comes with completed false.
    EXPECT_EQ(a.play(coin, 0, 0, [&](const AudioCompletion& e) { refused = !e.completed; }), 0);
    eventQueue().drain();
    EXPECT_TRUE(refused);
    EXPECT_EQ(a.play(coin, 33), 0);
}

TEST_F(RecordingAudioTest, KeepsVolumeAndPitchPerChannelAcrossPlays) {
    a.setVolume(1, 0.3f);
    for (int c = 2; c <= a.numChannels(); ++c)
        a.setVolume(c, 0.0f); // sound switched off
    a.setVolume(5, 1.0f);
    a.setPitch(5, 0.0f); // the race starts the engine at rest
    // Volumes are clamped to 0..1, so 1.7 reads back as 1 and -2 as 0.
    a.setVolume(7, 1.7f);
    a.setVolume(8, -2.0f);
    EXPECT_FLOAT_EQ(a.volume(7), 1.0f);
    EXPECT_FLOAT_EQ(a.volume(8), 0.0f);

    a.play(a.loadStream("Resource/Sounds/music1.mp3"), 1, -1);
    a.play(sound("engine.mp3"), 5, -1);
    // A pitch change does not rewrite the play already logged: p[1] keeps 0.0, and the restart in
    // p[2] picks up 1.35 from the channel.
    a.setPitch(5, 1.35f);
    a.play(sound("engine.mp3"), 5, -1);
    a.play(sound("coin.mp3"), 6);
    a.setMasterVolume(0.5f);

    // An assertion, because the indexing below would run past the end of a shorter log.
    ASSERT_EQ(a.plays().size(), 4u);
    const auto& p = a.plays();
    EXPECT_TRUE(p[0].stream);
    EXPECT_EQ(p[0].channel, 1);
    EXPECT_FLOAT_EQ(p[0].volume, 0.3f);
    EXPECT_EQ(p[0].loops, -1);
    EXPECT_FLOAT_EQ(p[1].pitch, 0.0f);
    EXPECT_FLOAT_EQ(p[2].pitch, 1.35f);
    EXPECT_FLOAT_EQ(p[2].volume, 1.0f);
    EXPECT_FLOAT_EQ(p[3].volume, 0.0f);
    EXPECT_FLOAT_EQ(a.pitch(5), 1.35f);
    EXPECT_FLOAT_EQ(a.pitch(9), 1.0f);
    EXPECT_FLOAT_EQ(a.masterVolume(), 0.5f);
    EXPECT_FLOAT_EQ(a.volume(1), 0.3f); // the master does not rewrite channel volumes
}

TEST_F(RecordingAudioTest, PauseAndResumeAllAndCompletionsOnTheEventThread) {
    std::vector<std::pair<int, bool>> heard;
    auto note = [&](const AudioCompletion& e) { heard.push_back({e.channel, e.completed}); };
    a.play(a.loadStream("Resource/Sounds/music1.mp3"), 1, -1, note);
    a.play(sound("navigation.mp3"), 2, 0, note);
    a.play(sound("engine.mp3"), 5, -1, note);

    a.pause();
    for (int c : {1, 2, 5})
        EXPECT_TRUE(a.isPaused(c)) << c;
    EXPECT_FALSE(a.isPaused(3));        // a free channel is not paused
    EXPECT_EQ(a.findFreeChannel(1), 3); // paused channels stay taken
    a.resume();
    for (int c : {1, 2, 5})
        EXPECT_FALSE(a.isPaused(c)) << c;
    a.pause(5); // the pause overlay holds only the engine
    EXPECT_TRUE(a.isPaused(5));
    EXPECT_FALSE(a.isPaused(1));
    a.resume(5);

    a.finish(2);
    a.stop(5);
    EXPECT_TRUE(heard.empty()); // never from inside the call
    eventQueue().drain();
    // Reported in the order of the calls: finish counts as completed, stop does not.
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{2, true}, {5, false}}));

    heard.clear();
    // Channel 1 still holds the looping music, so it is cut off here and the coin by the stop
    // below, which gives two entries for channel 1.
    a.play(sound("coin.mp3"), 1, 0, note); // replaces the music
    a.stop();
    eventQueue().drain();
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{1, false}, {1, false}}));
    EXPECT_EQ(a.findFreeChannel(1), 1);
}

TEST_F(RecordingAudioTest, AMissingFileWarnsAndPlaysNothing) {
    std::vector<std::string> warnings;
    // The sink refers to a local, so it is taken out again right after the load it watches.
    setLogSink([&](LogLevel level, std::string_view tag, std::string_view m) {
        if (level == LogLevel::Warning && tag == "Audio") warnings.emplace_back(m);
    });
    Sound missing = a.loadSound("Resource/Sounds/nothere.mp3");
    setLogSink(nullptr);
    // A failed load still returns a handle, which callers can ask for isLoaded.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isLoaded());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("nothere.mp3"), std::string::npos);

    bool heard = false;
    EXPECT_EQ(a.play(missing, 2, 0, [&](const AudioCompletion&) { heard = true; }), 0);
    EXPECT_FALSE(a.isBusy(2));
    EXPECT_TRUE(a.plays().empty());
    eventQueue().drain();
    EXPECT_TRUE(heard); // whoever waits for the end is not left waiting
}

TEST_F(RecordingAudioTest, TestsSwapTheProcessAudio) {
    // Built with false, the backend plays files that do not exist: the fixture makes no any.mp3,
    // yet channel 2 plays it.
    auto rec = std::make_unique<RecordingAudio>(false);
    RecordingAudio* raw = rec.get();
    auto previous = setAudio(std::move(rec));
    EXPECT_EQ(&audio(), raw);
    audio().play(audio().loadSound("any.mp3"), 2);
    EXPECT_EQ(raw->playingPath(2), "any.mp3");
    // The recorder comes back as an unused return value and is destroyed, so raw must not be used
    // after this.
    setAudio(std::move(previous));
}

TEST_F(RecordingAudioTest, RelativePathsFollowTheResourceDirectory) {
    const auto previous = platform::fs::resourceDir();
    platform::fs::setResourceDir(dir);
    // Unlike the fixture's backend this one gets no base directory, so the relative path must
    // resolve against the resource directory and the absolute one stay as it is. That directory is
    // process-wide, hence the restore.
    RecordingAudio plain;
    EXPECT_TRUE(plain.loadSound("Resource/Sounds/coin.mp3")->isLoaded());
    EXPECT_TRUE(plain.loadSound((dir / "Resource/Sounds/coin.mp3").string())->isLoaded());
    platform::fs::setResourceDir(previous);
}
