#pragma once
// A fresh game state per test: a temporary data directory, the globals at their start values, the
// clock at zero and the logger's lines collected instead of printed.
#include "Classes/Device.hpp"
#include "Classes/Globals.hpp"
#include "Classes/Startup.hpp"
#include "Configs/EngineConfig.hpp"
#include "FrameSteps.hpp"
#include "platform/core/Clock.hpp"
#include "platform/audio/RecordingAudio.hpp"
#include "platform/core/Reset.hpp"
#include "platform/display/Display.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/core/Reset.hpp"
#include "platform/fs/Files.hpp"
#include "platform/net/FakeNetwork.hpp"

#include <filesystem>
#include <memory>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace game::test {

/// The scripted network for one test: installed when made, the network before it back when it goes.
class FakeNetworkScope {
  public:
    FakeNetworkScope() {
        auto fake = std::make_unique<platform::FakeNetwork>();
        net_ = fake.get();
        previous_ = platform::setNetwork(std::move(fake));
    }
    ~FakeNetworkScope() { platform::setNetwork(std::move(previous_)); }
    FakeNetworkScope(const FakeNetworkScope&) = delete;
    FakeNetworkScope& operator=(const FakeNetworkScope&) = delete;
    platform::FakeNetwork* get() const { return net_; }

  private:
    platform::FakeNetwork* net_ = nullptr;
    std::unique_ptr<platform::Network> previous_;
};

/// The recording audio for one test: installed when made, the audio before it back when it goes, even
/// after a failed assertion. `checkFiles` as for the recording audio itself.
class RecordingAudioScope {
  public:
    explicit RecordingAudioScope(bool checkFiles = false) {
        auto recorder = std::make_unique<platform::RecordingAudio>(checkFiles);
        audio_ = recorder.get();
        previous_ = platform::setAudio(std::move(recorder));
    }
    ~RecordingAudioScope() { platform::setAudio(std::move(previous_)); }
    RecordingAudioScope(const RecordingAudioScope&) = delete;
    RecordingAudioScope& operator=(const RecordingAudioScope&) = delete;
    platform::RecordingAudio* operator->() const { return audio_; }

  private:
    platform::RecordingAudio* audio_ = nullptr;
    std::unique_ptr<platform::Audio> previous_;
};

class GameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Whatever an earlier test of this process left running (a scene change holding input, an
        // overlay's barrier, listeners, queued events) goes first.
        platform::resetServices();
        platform::alerts().reset();
        platform::alerts().setResponder({});
        platform::display().stage().removeAll(); // no earlier test's objects catch this one's touches
        setServerBase("http://127.0.0.1:8080");  // the default service, whatever an earlier test pointed at
        char pattern[] = "/tmp/brummo-game-XXXXXX";
        dataDir = ::mkdtemp(pattern);
        platform::fs::setDataDir(dataDir);
        platform::resetServices();
        platform::clock().setStartEpoch(1700000000);
        device() = platform::DeviceProfile{};
        resetGlobals();
        LOGGER.setConsole([this](std::string_view line) { lines.emplace_back(line); });
    }
    void TearDown() override {
        Startup::shutdown();
        LOGGER.setConsole({});
        platform::fs::setWriteInterruptHook({});
        std::filesystem::remove_all(dataDir);
    }
    /// True when a printed line contains the text.
    bool logged(std::string_view text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::filesystem::path documents() const { return dataDir / "Documents"; }
    /// Runs frames as the loop does until the clock reaches `ms`.
    static void runTo(double ms) { frames::runTo(ms); }

    std::filesystem::path dataDir;
    std::vector<std::string> lines;
};

} // namespace game::test
