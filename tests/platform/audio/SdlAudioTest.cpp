/*
 * Runs the SDL backend through the real SDL_mixer with three choices of driver. The disk driver
 * writes the mixed samples to a file whose tone is then measured, the dummy driver mixes without
 * output, and an unknown driver name makes the device fail to open. SDL takes the driver from
 * environment variables, so they must be set before the backend is constructed and are put back
 * after it is gone. Completions reach the tests through the event queue, so nothing is heard until
 * someone drains it.
 */
#include "platform/audio/SdlAudio.hpp"
#include "platform/audio/RecordingAudio.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"

#include <SDL_mixer.h>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Sets environment variables for the scope of a test and puts the old values back.
class ScopedEnv {
  public:
    void set(const char* name, const std::string& value) {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // from getenv. The optional keeps "was not set" apart from "was empty".
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // Undone newest first, so that setting a name twice still restores the original. Unset,
        // then "a", then "b" saves nothing and "a"; going backwards sets "a" and then unsets the
        // name.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A 16-bit stereo 44.1 kHz WAV of a sine tone, the device's own format, so nothing is converted.
void writeSine(const fs::path& path, double hz, double seconds) {
    const std::uint32_t frames = static_cast<std::uint32_t>(44100 * seconds);
    // A frame is two 16-bit samples, so one second is 44100 frames and 176400 bytes.
    const std::uint32_t dataBytes = frames * 4;
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the machine's own byte order, while WAV fields are little-endian, so the
    // file is valid only when written on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data header make 36, plus the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // A peak of 12000 stays well below the 16-bit limit and well above the 3000 that measure
        // takes as loud.
        auto s = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * hz * i / 44100.0)));
        u16(static_cast<std::uint16_t>(s));
        u16(static_cast<std::uint16_t>(s));
    }
}

// Drains the event queue until `done`, giving the mixer thread wall time to run.
template <class Done> bool waitFor(Done done, double limitS = 20) {
    // The limit turns a completion that never comes into a failed test instead of a hang, and a
    // steady clock is not upset by changes to the system time.
    auto start = std::chrono::steady_clock::now();
    while (!done()) {
        eventQueue().drain();
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limitS)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Both values stay 0 when measure finds nothing loud, which then fails the frequency check.
struct Tone {
    double hz = 0;
    double seconds = 0;
};

// Finds the loud stretch in raw S16 stereo output and measures its frequency by upward zero crossings of
// the left channel over the stretch's middle.
Tone measure(const fs::path& raw) {
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Four bytes make one stereo frame, of which the first two are the left sample; the division
    // drops an incomplete frame at the end.
    std::vector<std::int16_t> left(bytes.size() / 4);
    for (std::size_t i = 0; i < left.size(); ++i)
        std::memcpy(&left[i], &bytes[i * 4], 2);

    const std::size_t block = 441; // 10 ms
    std::size_t first = 0, last = 0;
    bool found = false;
    // A block of 441 frames holds more than four periods of a 440 Hz tone, so a block inside the
    // tone always contains a peak. The stretch runs from the first loud block to the end of the
    // last one, and a quiet block between them does not split it.
    for (std::size_t b = 0; b + block <= left.size(); b += block) {
        int peak = 0;
        for (std::size_t i = b; i < b + block; ++i)
            peak = std::max(peak, std::abs(int(left[i])));
        if (peak > 3000) {
            if (!found) first = b;
            found = true;
            last = b + block;
        }
    }
    if (!found) return {};
    // A tenth is cut from each end because the outer blocks may be partly silent. For 44100 loud
    // frames the margin is 4410, leaving 35280 frames or 0.8 s; 352 crossings in that time give
    // 440 Hz.
    const std::size_t margin = (last - first) / 10;
    int crossings = 0;
    for (std::size_t i = first + margin + 1; i < last - margin; ++i)
        if (left[i - 1] < 0 && left[i] >= 0) ++crossings;
    return {crossings / ((last - first - 2 * margin) / 44100.0), (last - first) / 44100.0};
}

fs::path tempPath(const std::string& name) {
    return fs::temp_directory_path() / ("brummo_sdl_" + std::to_string(::getpid()) + "_" + name);
}

// Removes the test's files however the test ends.
struct Cleanup {
    std::vector<fs::path> paths;
    ~Cleanup() {
        // The error code overload is used because a removal that fails must not throw out of a
        // destructor.
        std::error_code ec;
        for (auto& p : paths)
            fs::remove(p, ec);
    }
};

} // namespace

TEST(SdlAudio, APitchedChannelReallyPlaysFasterOnTheDiskDriver) {
    const fs::path wav = tempPath("sine.wav");
    Cleanup cleanup{{wav}};
    writeSine(wav, 440, 1.0);
    std::vector<Tone> tones;
    for (float rate : {1.0f, 1.5f}) {
        const fs::path raw = tempPath("out_" + std::to_string(rate) + ".raw");
        // Registered before the device creates the file, so it is removed even when an assertion
        // below leaves the test early.
        cleanup.paths.push_back(raw);
        {
            // Declared before the backend and so destroyed after it: the device closes while the
            // variables still hold.
            ScopedEnv env;
            env.set("SDL_AUDIODRIVER", "disk");
            env.set("SDL_DISKAUDIOFILE", raw.string());
            env.set("SDL_DISKAUDIODELAY", "1"); // about 20 times real time, still a paced stream
            SdlAudio a;
            ASSERT_TRUE(a.isOpen());
            Sound tone = a.loadSound(wav.string());
            ASSERT_TRUE(tone->isLoaded());
            a.setPitch(2, rate);
            // Set by the drain inside waitFor, and only if the sound played out; a sound cut short
            // would run into the time limit.
            bool ended = false;
            ASSERT_EQ(a.play(tone, 2, 0, [&](const AudioCompletion& e) { ended = e.completed; }), 2);
            ASSERT_TRUE(waitFor([&] { return ended; }));
            EXPECT_FALSE(a.isBusy(2));
        } // closing the device flushes the file
        tones.push_back(measure(raw));
    }
    RecordProperty("measured", std::to_string(tones[0].hz) + " Hz " + std::to_string(tones[0].seconds) +
                                   " s; " + std::to_string(tones[1].hz) + " Hz " +
                                   std::to_string(tones[1].seconds) + " s");
    EXPECT_NEAR(tones[0].hz, 440, 440 * 0.05);
    // The tolerance accepts ratios from 1.42 to 1.58, so a pitch that is ignored, giving 1, fails
    // clearly.
    EXPECT_NEAR(tones[1].hz / tones[0].hz, 1.5, 0.08);
    // The same samples, read half again as fast, run out after two thirds of the time.
    EXPECT_NEAR(tones[1].seconds / tones[0].seconds, 2.0 / 3.0, 0.08);
}

TEST(SdlAudio, ChannelsPauseStopAndCompleteLikeTheRecorder) {
    const fs::path wav = tempPath("loop.wav");
    Cleanup cleanup{{wav}};
    writeSine(wav, 220, 0.5);
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy"); // real mixing, no output
    SdlAudio a;
    ASSERT_TRUE(a.isOpen());
    Sound loop = a.loadSound(wav.string());
    Sound music = a.loadStream(wav.string());
    ASSERT_TRUE(loop->isLoaded());
    ASSERT_TRUE(music->isLoaded());

    std::vector<std::pair<int, bool>> heard;
    auto note = [&](const AudioCompletion& e) { heard.push_back({e.channel, e.completed}); };
    EXPECT_EQ(a.play(music, 1, -1, note), 1);
    EXPECT_EQ(a.play(loop, 5, -1, note), 5);
    EXPECT_EQ(a.findFreeChannel(5), 6);
    EXPECT_EQ(a.findFreeChannel(1), 2);

    a.pause();
    EXPECT_TRUE(a.isPaused(5));
    EXPECT_TRUE(a.isPaused(1));
    // The mixer counts its channels from 0, so channel 5 here is 4 there. The stream on channel 1
    // uses the mixer's separate music player, which has its own pause and volume calls.
    EXPECT_EQ(Mix_Paused(4), 1);
    EXPECT_EQ(Mix_PausedMusic(), 1); // pausing every channel must reach the music too
    a.resume();
    EXPECT_EQ(Mix_Paused(4), 0);
    EXPECT_EQ(Mix_PausedMusic(), 0);

    a.setVolume(5, 0.5f);
    // Passing -1 only reads the volume. The mixer's full scale is 128, so 0.5 gives 64, and a
    // master of 0.5 halves that to 32. The music, at full channel volume, goes from 128 to 64.
    EXPECT_EQ(Mix_Volume(4, -1), 64);
    a.setMasterVolume(0.5f);
    EXPECT_EQ(Mix_Volume(4, -1), 32);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);

    Sound missing = a.loadSound((wav.parent_path() / "nothere.wav").string());
    EXPECT_FALSE(missing->isLoaded());
    // A refused play reports channel 0 to its callback, not the 2 that was asked for.
    EXPECT_EQ(a.play(missing, 2, 0, note), 0);
    RecordingAudio other(false); // a handle from another backend plays nothing here
    EXPECT_EQ(a.play(other.loadSound(wav.string()), 2, 0, note), 0);

    a.stop(5);
    EXPECT_FALSE(a.isBusy(5));
    a.stop();
    EXPECT_FALSE(a.isBusy(1));
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    eventQueue().drain();
    // Nothing was drained before, so the whole history arrives in call order: two refused plays,
    // the loop stopped alone, and the music stopped with the rest.
    EXPECT_EQ(heard, (std::vector<std::pair<int, bool>>{{0, false}, {0, false}, {5, false}, {1, false}}));
}

TEST(SdlAudio, WithoutADeviceTheGameRunsOnInSilenceAndSaysSoOnce) {
    ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "nosuchdriver");
    int warnings = 0;
    setLogSink([&](LogLevel level, std::string_view tag, std::string_view) {
        if (level == LogLevel::Warning && tag == "Audio") ++warnings;
    });
    {
        SdlAudio first;
        // A second backend fails to open in the same way, to show that it adds no second warning.
        SdlAudio second;
        EXPECT_FALSE(first.isOpen());
        Sound s = first.loadSound("Resource/Sounds/navigation.mp3");
        EXPECT_FALSE(s->isLoaded());
        bool heard = false;
        // Without a device the calls still have to behave: play answers 0 and its callback comes
        // with the drain, and the channel search goes on working.
        EXPECT_EQ(first.play(s, 2, 0, [&](const AudioCompletion&) { heard = true; }), 0);
        first.pause();
        first.resume();
        first.stop();
        first.setPitch(5, 1.2f);
        EXPECT_EQ(first.findFreeChannel(2), 2);
        eventQueue().drain();
        EXPECT_TRUE(heard);
    }
    // Removed only after both backends are destroyed, so a warning given while closing would be
    // counted too.
    setLogSink(nullptr);
    EXPECT_LE(warnings, 1); // once per process, whichever test came first
}
