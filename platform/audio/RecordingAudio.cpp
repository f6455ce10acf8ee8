/*
 * Imitates a mixer with bookkeeping alone: play fills a channel entry and appends a record, and
 * the entry stays active until stop, a replacing play or finish ends it through the base class's
 * complete. Loading reads no sound data; it settles whether the handle counts as loaded, which
 * play then checks.
 */
#include "platform/audio/RecordingAudio.hpp"

#include "platform/core/Log.hpp"

namespace platform {

namespace {
class RecordedClip : public SoundClip {
  public:
    RecordedClip(std::string path, bool stream, bool loaded) : SoundClip(std::move(path), stream, loaded) {}
};
} // namespace

Sound RecordingAudio::load(const std::string& path, bool stream) {
    bool found = true;
    if (checkFiles_) {
        std::error_code ec;
        // The error code keeps a failing lookup from throwing; it counts as not found. The
        // resolved path is checked, while the clip keeps the path as asked.
        found = std::filesystem::is_regular_file(resolve(path), ec);
        if (!found) logWarning("Audio", "sound file not found: " + path);
    }
    return std::make_shared<RecordedClip>(path, stream, found);
}

Sound RecordingAudio::loadSound(const std::string& path) {
    return load(path, false);
}
Sound RecordingAudio::loadStream(const std::string& path) {
    return load(path, true);
}

int RecordingAudio::play(const Sound& sound, const PlayOptions& options) {
    if (options.channel != 0 && !valid(options.channel)) {
        logWarning("Audio", "no channel " + std::to_string(options.channel));
        refuse(options, sound);
        return 0;
    }
    if (!sound || !sound->isLoaded()) {
        refuse(options, sound);
        return 0;
    }
    const int c = options.channel ? options.channel : findFreeChannel(1);
    if (c == 0) {
        refuse(options, sound);
        return 0;
    }
    if (channels_[c].active) complete(c, false);
    // One stream plays at a time, so a new one on channel 3 ends music on channel 1, whose
    // listener hears completed = false.
    if (sound->isStream()) {
        for (int other = 1; other <= kChannels; ++other)
            if (channels_[other].active && channels_[other].sound->isStream()) complete(other, false);
    }
    channels_[c] = Channel{sound, options.onComplete, options.loops, true, false};
    // The recorded volume leaves out the master: a channel at 0.5 under a master of 0.5 is
    // recorded as 0.5.
    plays_.push_back({sound->path(), c, options.loops, volume(c), pitch(c), sound->isStream()});
    return c;
}

bool RecordingAudio::isBusy(int channel) const {
    return valid(channel) && channels_[channel].active;
}

void RecordingAudio::stop(int channel) {
    if (channel == 0) {
        for (int c = 1; c <= kChannels; ++c)
            complete(c, false);
    } else if (valid(channel)) {
        complete(channel, false);
    }
}

void RecordingAudio::pause(int channel) {
    // Idle channels are skipped. A paused play stays active, so its channel still counts as busy.
    for (int c = 1; c <= kChannels; ++c)
        if ((channel == 0 || c == channel) && channels_[c].active) channels_[c].paused = true;
}

void RecordingAudio::resume(int channel) {
    for (int c = 1; c <= kChannels; ++c)
        if (channel == 0 || c == channel) channels_[c].paused = false;
}

std::string RecordingAudio::playingPath(int channel) const {
    return isBusy(channel) ? channels_[channel].sound->path() : std::string();
}

void RecordingAudio::finish(int channel) {
    if (isBusy(channel)) complete(channel, true);
}

} // namespace platform
