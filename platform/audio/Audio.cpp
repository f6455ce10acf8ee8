/*
 * Holds the part of the audio that does not depend on a backend: channel volumes and pitches, path
 * lookup, and the way a play's end reaches its listener. Backends fill the channel table and end
 * entries through complete; plays that cannot start go through refuse. Both post to the event
 * queue, so a listener runs later, outside the call that caused it. The last part owns the process
 * backend, created at the first request and replaced or closed through one slot.
 */
#include "platform/audio/Audio.hpp"

#include "platform/audio/RecordingAudio.hpp"
#include "platform/audio/SdlAudio.hpp"
#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"
#include "platform/fs/Files.hpp"

#include <algorithm>

namespace platform {

Audio::Audio() {
    volumes_.fill(1.0f);
    pitches_.fill(1.0f);
}

bool Audio::isPaused(int channel) const {
    return valid(channel) && isBusy(channel) && channels_[channel].paused;
}

int Audio::findFreeChannel(int from) const {
    // A start of 0 or less begins at 1; one above kChannels skips the loop and gives 0.
    for (int c = std::max(1, from); c <= kChannels; ++c)
        if (!isBusy(c)) return c;
    return 0;
}

void Audio::setVolume(int channel, float v) {
    if (!valid(channel)) return;
    volumes_[channel] = std::clamp(v, 0.0f, 1.0f);
    volumeChanged(channel);
}

float Audio::volume(int channel) const {
    return valid(channel) ? volumes_[channel] : 0.0f;
}

void Audio::setMasterVolume(float v) {
    master_ = std::clamp(v, 0.0f, 1.0f);
    // Output depends on channel times master (0.5 and 0.5 give 0.25), so each channel must be
    // applied again.
    for (int c = 1; c <= kChannels; ++c)
        volumeChanged(c);
}

void Audio::setPitch(int channel, float p) {
    if (!valid(channel)) return;
    pitches_[channel] = p;
    pitchChanged(channel);
}

float Audio::pitch(int channel) const {
    return valid(channel) ? pitches_[channel] : 1.0f;
}

std::filesystem::path Audio::resolve(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_absolute()) return p;
    return (base_.empty() ? fs::resourceDir() : base_) / p;
}

void Audio::complete(int channel, bool completed) {
    Channel& ch = channels_[channel];
    if (!ch.active) return;
    AudioCompletion done{channel, completed, std::move(ch.sound)};
    auto listener = std::move(ch.onComplete);
    // Clearing the entry before posting lets the listener start a new play on this channel, and a
    // second call for the same play finds it inactive and reports nothing.
    ch = Channel{};
    if (listener)
        eventQueue().post([listener = std::move(listener), done = std::move(done)] { listener(done); });
}

void Audio::refuse(const PlayOptions& options, const Sound& sound) {
    if (!options.onComplete) return;
    eventQueue().post([listener = options.onComplete, sound] { listener(AudioCompletion{0, false, sound}); });
}

namespace {
std::unique_ptr<Audio>& slot() {
    static std::unique_ptr<Audio> a;
    return a;
}
bool& closedForGood() {
    static bool closed = false;
    return closed;
}
} // namespace

Audio& audio() {
    auto& a = slot();
    // After the close at exit, whatever is torn down last talks to a silent backend rather than
    // opening the device again.
    if (!a)
        a = closedForGood() ? std::unique_ptr<Audio>(std::make_unique<RecordingAudio>(false))
                            : std::make_unique<SdlAudio>();
    return *a;
}

void useSilentAudio() {
    if (!slot()) slot() = std::make_unique<RecordingAudio>();
}

void closeAudio() {
    // The flag goes up before the backend is destroyed, so a call to audio() during that teardown
    // gets the silent one.
    closedForGood() = true;
    slot().reset();
}

std::unique_ptr<Audio> setAudio(std::unique_ptr<Audio> replacement) {
    auto old = std::move(slot());
    slot() = std::move(replacement);
    return old;
}

} // namespace platform
