#pragma once
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace platform {

/// A loaded sound (decoded whole) or stream (music, decoded while it plays). Shared: a channel that
/// plays it keeps it alive, so releasing the caller's handle mid-play is safe.
class SoundClip {
  public:
    virtual ~SoundClip() = default;
    /// The path the caller asked for.
    const std::string& path() const { return path_; }
    /// Whether this is a stream (only one stream plays at a time).
    bool isStream() const { return stream_; }
    /// False when the file was missing or unreadable: such a handle plays nothing.
    bool isLoaded() const { return loaded_; }

  protected:
    SoundClip(std::string path, bool stream, bool loaded)
        : path_(std::move(path)), stream_(stream), loaded_(loaded) {}

  private:
    std::string path_;
    bool stream_;
    bool loaded_;
};

using Sound = std::shared_ptr<SoundClip>;

/// What a play's completion listener hears.
struct AudioCompletion {
    int channel = 0;
    bool completed = false; ///< true: played to its end; false: stopped, replaced or never started
    Sound sound;
};

using AudioCompletionListener = std::function<void(const AudioCompletion&)>;

/// How to play a sound.
struct PlayOptions {
    int channel = 0;                    ///< 1..kChannels; 0 takes the first free channel
    int loops = 0;                      ///< extra plays after the first; -1 repeats until stopped
    AudioCompletionListener onComplete; ///< runs on the event thread (through the event queue)
};

/// Numbered audio channels as the game uses them: 1 carries music, 2 and up effects, 5 the engine loop.
/// Volumes are 0..1 per channel and for the whole; they stay with the channel across plays, as does the
/// pitch (1 = as recorded, 1.5 half again as fast and high; 0 or less is silence that holds its place).
/// A busy channel is one that plays or is paused. Everything is called from the event thread.
class Audio {
  public:
    static constexpr int kChannels = 32;

    Audio();
    virtual ~Audio() = default;
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    /// Loads a sound whole; a missing file logs a warning and gives a handle that plays nothing.
    virtual Sound loadSound(const std::string& path) = 0;
    /// Opens a stream (music); a missing file logs a warning and gives a handle that plays nothing.
    virtual Sound loadStream(const std::string& path) = 0;
    /// Plays on the given or the first free channel, replacing what that channel played. Returns the
    /// channel, or 0 when nothing plays (no free channel, a bad number, or a handle that plays nothing;
    /// the listener then hears completed = false).
    virtual int play(const Sound& sound, const PlayOptions& options = {}) = 0;
    /// The same with the options spelled out: channel (0 = first free), extra loops (-1 = forever).
    int play(const Sound& sound, int channel, int loops = 0, AudioCompletionListener onComplete = {}) {
        PlayOptions o;
        o.channel = channel;
        o.loops = loops;
        o.onComplete = std::move(onComplete);
        return play(sound, o);
    }
    /// Whether a channel plays or is paused.
    virtual bool isBusy(int channel) const = 0;
    /// Whether a channel is paused.
    bool isPaused(int channel) const;
    /// Stops one channel, or every channel and the music with 0; listeners hear completed = false.
    virtual void stop(int channel = 0) = 0;
    /// Pauses one channel, or every channel and the music with 0.
    virtual void pause(int channel = 0) = 0;
    /// Resumes one channel, or every channel and the music with 0.
    virtual void resume(int channel = 0) = 0;

    /// The first channel numbered `from` or above that is not busy; 0 when all are.
    int findFreeChannel(int from = 1) const;
    /// The number of channels (32).
    int numChannels() const { return kChannels; }
    /// Sets a channel's volume, clamped to 0..1.
    void setVolume(int channel, float volume);
    /// A channel's volume.
    float volume(int channel) const;
    /// Sets the volume over all channels, clamped to 0..1.
    void setMasterVolume(float volume);
    /// The volume over all channels.
    float masterVolume() const { return master_; }
    /// Sets a channel's pitch (playback rate).
    void setPitch(int channel, float pitch);
    /// A channel's pitch.
    float pitch(int channel) const;
    /// Folder that relative paths are read from; empty (the default) follows the resource directory.
    void setBaseDirectory(std::filesystem::path dir) { base_ = std::move(dir); }
    /// Where a path given to load is read from.
    std::filesystem::path resolve(const std::string& path) const;

  protected:
    struct Channel {
        Sound sound;
        AudioCompletionListener onComplete;
        int loops = 0;
        bool active = false;
        bool paused = false;
    };
    static bool valid(int channel) { return channel >= 1 && channel <= kChannels; }
    /// Ends a channel's play and posts its completion to the event queue.
    void complete(int channel, bool completed);
    /// Posts a completion for a play that never started.
    static void refuse(const PlayOptions& options, const Sound& sound);
    /// Backends apply a changed volume or pitch of a channel to their output.
    virtual void volumeChanged(int channel) = 0;
    virtual void pitchChanged(int channel) = 0;
    /// The channel's volume times the master volume.
    float effectiveVolume(int channel) const { return volume(channel) * master_; }

    std::array<Channel, kChannels + 1> channels_{}; // index 0 unused: channels count from 1

  private:
    std::array<float, kChannels + 1> volumes_{};
    std::array<float, kChannels + 1> pitches_{};
    float master_ = 1;
    std::filesystem::path base_;
};

/// The process audio (SDL2_mixer, silent when no device opens) unless a test installed another.
Audio& audio();
/// Installs an audio backend (tests: the recorder) and returns the one it replaces.
std::unique_ptr<Audio> setAudio(std::unique_ptr<Audio> replacement);
/// A headless run's backend: the silent recording one, unless one was already chosen. No audio
/// thread is started, so nothing waits on one at exit.
void useSilentAudio();
/// Closes the device for the rest of the process; later calls reach a silent backend. The app calls it
/// when its loop ends, before SDL shuts down, while everything the mixer's callbacks reach still lives.
void closeAudio();

} // namespace platform
