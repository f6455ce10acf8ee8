#pragma once
#include "platform/audio/Audio.hpp"

#include <atomic>

namespace platform {

/// Audio through SDL2_mixer: 32 mixing channels, one music stream. Pitch is a per-channel effect that
/// resamples the sound's own samples, so it works on any sound; a pitched sound still ends (and
/// completes) after its unpitched length. Streams ignore pitch. When no audio device opens (no sound
/// card, headless without a driver) everything runs on in silence after one warning. The mixer has one
/// device, so only one SdlAudio is open at a time; a second one stays silent.
class SdlAudio : public Audio {
  public:
    SdlAudio();
    ~SdlAudio() override;

    /// Whether a device is open; false means silence.
    bool isOpen() const { return open_; }

    Sound loadSound(const std::string& path) override;
    Sound loadStream(const std::string& path) override;
    using Audio::play;
    int play(const Sound& sound, const PlayOptions& options = {}) override;
    bool isBusy(int channel) const override;
    void stop(int channel = 0) override;
    void pause(int channel = 0) override;
    void resume(int channel = 0) override;

    /// Per-channel resampling state, shared with the mixer thread.
    struct Pitch {
        std::atomic<float> rate{1.0f};
        const short* samples = nullptr; // the chunk's PCM, interleaved
        unsigned frames = 0;
        int outChannels = 2;
        int loops = 0;
        double position = 0;   // in frames of the chunk, counting all loops so far
        bool diverged = false; // mixer thread: the rate has been other than 1 during this play
    };

  protected:
    void volumeChanged(int channel) override;
    void pitchChanged(int channel) override;

  private:
    /// A mixer report that a channel ended; settles our record of it. Event thread.
    void settle(int channel);
    bool reallyPlaying(int channel) const;
    static void onChannelFinished(int mixChannel);
    static void onMusicFinished();

    bool open_ = false;
    bool pitchWorks_ = false;
    int musicChannel_ = 0;
    int outChannels_ = 2;
    std::array<Pitch, kChannels> pitch_{};
    static SdlAudio* current_; // the backend whose mixer reports arrive; event thread only
};

} // namespace platform
