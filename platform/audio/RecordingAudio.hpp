#pragma once
#include "platform/audio/Audio.hpp"

#include <vector>

namespace platform {

/// One play as the recorder saw it, with the channel's volume and pitch at that moment.
struct PlayRecord {
    std::string path;
    int channel = 0;
    int loops = 0;
    float volume = 1;
    float pitch = 1;
    bool stream = false;
};

/// A silent audio backend for tests: it keeps what was played, where, how loud, how fast and what is
/// paused. Nothing ends by itself; a test ends a play with `finish` as if the sound had run out.
class RecordingAudio : public Audio {
  public:
    /// With `checkFiles`, loading a path that does not exist gives a handle that plays nothing, as the
    /// real backend does.
    explicit RecordingAudio(bool checkFiles = true) : checkFiles_(checkFiles) {}

    Sound loadSound(const std::string& path) override;
    Sound loadStream(const std::string& path) override;
    using Audio::play;
    int play(const Sound& sound, const PlayOptions& options = {}) override;
    bool isBusy(int channel) const override;
    void stop(int channel = 0) override;
    void pause(int channel = 0) override;
    void resume(int channel = 0) override;

    /// Every play so far, in order.
    const std::vector<PlayRecord>& plays() const { return plays_; }
    /// The path of what a channel plays (or holds paused); empty when it is free.
    std::string playingPath(int channel) const;
    /// The play running on a channel runs out (once, whatever its loops); its listener hears completed.
    void finish(int channel);
    /// Forgets the record of plays.
    void clearRecord() { plays_.clear(); }

  protected:
    void volumeChanged(int) override {}
    void pitchChanged(int) override {}

  private:
    Sound load(const std::string& path, bool stream);
    bool checkFiles_;
    std::vector<PlayRecord> plays_;
};

} // namespace platform
