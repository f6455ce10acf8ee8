/*
 * Plays sounds through SDL2_mixer and keeps the channel table in step with it. Short sounds go to
 * mixer channels numbered one lower than ours; a stream goes to the mixer's separate music output,
 * and musicChannel_ says which of our channels stands for it. When the mixer reports an end, the
 * callback posts to the event queue, and settle then compares the table with the mixer before
 * completing the play. Pitch is made by an effect on the mixer thread that reads pitch_, whose
 * rate is atomic because the event thread changes it mid-play.
 */
#include "platform/audio/SdlAudio.hpp"

#include "platform/core/EventQueue.hpp"
#include "platform/core/Log.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace platform {

// The backend that holds the device, or null. The mixer's finish callbacks carry no user pointer,
// so they reach the backend through this.
SdlAudio* SdlAudio::current_ = nullptr;

namespace {

constexpr int kRate = 44100;

// At most one of the two pointers is set; with neither, the clip counts as not loaded. The clip
// owns what it points to and frees it with the last handle.
class SdlClip : public SoundClip {
  public:
    SdlClip(std::string path, Mix_Chunk* chunk)
        : SoundClip(std::move(path), false, chunk != nullptr), chunk_(chunk) {}
    SdlClip(std::string path, Mix_Music* music)
        : SoundClip(std::move(path), true, music != nullptr), music_(music) {}
    SdlClip(std::string path, bool stream) : SoundClip(std::move(path), stream, false) {}
    ~SdlClip() override {
        if (chunk_) Mix_FreeChunk(chunk_);
        if (music_) Mix_FreeMusic(music_);
    }
    Mix_Chunk* chunk() const { return chunk_; }
    Mix_Music* music() const { return music_; }

  private:
    Mix_Chunk* chunk_ = nullptr;
    Mix_Music* music_ = nullptr;
};

// Null for a handle another backend loaded (a test that swapped backends while a screen held sounds).
const SdlClip* asClip(const Sound& s) {
    return dynamic_cast<const SdlClip*>(s.get());
}

// Runs on the mixer thread with the channel's unpitched samples in `stream`; writes the same sound read
// from the chunk at the channel's rate instead, with linear interpolation between frames.
void resample(int, void* stream, int len, void* user) {
    auto& p = *static_cast<SdlAudio::Pitch*>(user);
    auto* out = static_cast<short*>(stream);
    const int nch = p.outChannels;
    // A sample takes two bytes: 4096 bytes in stereo are 1024 frames.
    const int frames = len / (2 * nch);
    const float rate = p.rate.load(std::memory_order_relaxed);
    // Once the rate has differed from 1, the mixer's own samples come from another place than
    // position, so the flag stays set until the next play, even when the rate returns to 1.
    if (rate != 1.0f) p.diverged = true;
    if (!p.diverged) {
        // Never pitched in this play: the mixer's samples are already right; only keep our place.
        p.position += frames;
        if (p.loops < 0 && p.frames) p.position = std::fmod(p.position, p.frames);
        return;
    }
    const unsigned n = p.frames;
    // 1000 frames with 2 extra loops give 3000 to read. At rate 2 they are used up after 1500
    // output frames, and silence follows.
    const double total = p.loops < 0 ? INFINITY : double(n) * (p.loops + 1.0);
    for (int f = 0; f < frames; ++f) {
        short* o = out + f * nch;
        if (rate <= 0 || n == 0 || p.position >= total) {
            std::memset(o, 0, sizeof(short) * nch);
            continue;
        }
        const double within = std::fmod(p.position, double(n));
        const unsigned i = static_cast<unsigned>(within);
        const double frac = within - i;
        unsigned j = i + 1;
        // The last frame is followed by the first if another round comes, otherwise it is held.
        // With 1000 frames at position 999.5, a single play blends frame 999 with itself; with one
        // extra loop it blends 999 with frame 0.
        if (j >= n) j = (p.loops < 0 || p.position + 1 < total) ? 0 : i;
        for (int k = 0; k < nch; ++k) {
            const double a = p.samples[i * nch + k], b = p.samples[j * nch + k];
            o[k] = static_cast<short>(std::lround(a + (b - a) * frac));
        }
        p.position += rate;
    }
    // Wrapping an endless loop keeps position small, so its fraction stays precise however long
    // the sound runs.
    if (p.loops < 0 && n) p.position = std::fmod(p.position, double(n));
}

int mixVolume(float v) {
    // MIX_MAX_VOLUME is 128, so 0.5 becomes 64.
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

} // namespace

SdlAudio::SdlAudio() {
    static bool warned = false;
    auto silent = [&](const std::string& why) {
        if (!warned) logWarning("Audio", "no audio device (" + why + "); running silent");
        warned = true;
    };
    if (current_) {
        // The mixer has one device; a second backend would steal the first one's reports.
        logWarning("Audio", "an SDL audio backend is already open; this one stays silent");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        silent(SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
        silent(Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    int freq = 0, outChannels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &outChannels);
    outChannels_ = outChannels > 0 ? outChannels : 2;
    // resample reads and writes 16-bit samples, so with another device format play must not
    // register it.
    pitchWorks_ = format == AUDIO_S16SYS;
    if (!pitchWorks_) logWarning("Audio", "device format is not 16-bit: pitch stays at 1");
    Mix_AllocateChannels(kChannels);
    for (int c = 1; c <= kChannels; ++c)
        Mix_Volume(c - 1, mixVolume(effectiveVolume(c)));
    current_ = this;
    Mix_ChannelFinished(onChannelFinished);
    Mix_HookMusicFinished(onMusicFinished);
}

SdlAudio::~SdlAudio() {
    if (!open_) return;
    // Unhooked first, so the halts below post no reports. Listeners of plays cut off here are
    // dropped without a call.
    Mix_ChannelFinished(nullptr);
    Mix_HookMusicFinished(nullptr);
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& ch : channels_)
        ch = Channel{}; // sounds held only by a channel are freed while it is open
    if (current_ == this) current_ = nullptr;
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::onChannelFinished(int mixChannel) {
    // Mixer thread (or the caller of a halt): only hand the news over.
    eventQueue().post([c = mixChannel + 1] {
        // The backend may have been destroyed between the post and this moment, so current_ is
        // read here and not captured.
        if (current_) current_->settle(c);
    });
}

void SdlAudio::onMusicFinished() {
    eventQueue().post([] {
        if (current_ && current_->musicChannel_) current_->settle(current_->musicChannel_);
    });
}

bool SdlAudio::reallyPlaying(int c) const {
    const Channel& ch = channels_[c];
    if (!ch.active || !open_) return false;
    if (ch.sound->isStream()) return musicChannel_ == c && Mix_PlayingMusic();
    // Mix_Playing stays nonzero while a channel is paused, so a paused play counts as busy.
    return Mix_Playing(c - 1) != 0;
}

void SdlAudio::settle(int c) {
    // A report may be stale (the channel already plays something new); the mixer's state decides.
    if (valid(c) && channels_[c].active && !reallyPlaying(c)) {
        if (musicChannel_ == c) musicChannel_ = 0;
        complete(c, true);
    }
}

namespace {
// The mixer opens files the ordinary way: a pipe or a device under a sound's name would hold the frame.
bool isReadableSoundFile(const std::string& full) {
    std::error_code ec;
    // A missing path passes, so that the mixer's own load fails and its reason is logged.
    if (std::filesystem::is_regular_file(full, ec) || !std::filesystem::exists(full, ec)) return true;
    logWarning("Audio", "refused sound " + full + ": not a regular file");
    return false;
}
} // namespace

Sound SdlAudio::loadSound(const std::string& path) {
    if (!open_) return std::make_shared<SdlClip>(path, false);
    if (!isReadableSoundFile(resolve(path)))
        return std::make_shared<SdlClip>(path, static_cast<Mix_Chunk*>(nullptr));
    Mix_Chunk* chunk = Mix_LoadWAV(resolve(path).c_str());
    if (!chunk) logWarning("Audio", "cannot load sound " + path + ": " + Mix_GetError());
    return std::make_shared<SdlClip>(path, chunk);
}

Sound SdlAudio::loadStream(const std::string& path) {
    if (!open_) return std::make_shared<SdlClip>(path, true);
    if (!isReadableSoundFile(resolve(path)))
        return std::make_shared<SdlClip>(path, static_cast<Mix_Music*>(nullptr));
    Mix_Music* music = Mix_LoadMUS(resolve(path).c_str());
    if (!music) logWarning("Audio", "cannot load stream " + path + ": " + Mix_GetError());
    return std::make_shared<SdlClip>(path, music);
}

bool SdlAudio::isBusy(int channel) const {
    return valid(channel) && reallyPlaying(channel);
}

int SdlAudio::play(const Sound& sound, const PlayOptions& options) {
    if (options.channel != 0 && !valid(options.channel)) {
        logWarning("Audio", "no channel " + std::to_string(options.channel));
        refuse(options, sound);
        return 0;
    }
    const SdlClip* clip = asClip(sound);
    if (!open_ || !clip || !sound->isLoaded()) {
        refuse(options, sound);
        return 0;
    }
    const int c = options.channel ? options.channel : findFreeChannel(1);
    if (c == 0) {
        logDebug("Audio", "no free channel for " + sound->path());
        refuse(options, sound);
        return 0;
    }
    // A play that has ended while its report still waits in the queue is completed as finished
    // here; otherwise the stop below would report it as cut off.
    settle(c);
    if (channels_[c].active) stop(c);
    if (sound->isStream()) {
        // This also completes the old stream and clears musicChannel_, so a failed start below
        // leaves it at 0.
        if (musicChannel_) stop(musicChannel_);
        Mix_VolumeMusic(mixVolume(effectiveVolume(c)));
        // For the mixer's music, 1 means once; -1 still means without end.
        if (Mix_PlayMusic(clip->music(), options.loops < 0 ? -1 : options.loops + 1) != 0) {
            logWarning("Audio", "cannot play " + sound->path() + ": " + Mix_GetError());
            refuse(options, sound);
            return 0;
        }
        musicChannel_ = c;
    } else {
        Mix_Chunk* chunk = clip->chunk();
        const int m = c - 1;
        // The previous effect must be gone before its Pitch is rewritten, because the mixer thread
        // reads that same struct.
        Mix_UnregisterAllEffects(m);
        Pitch& p = pitch_[m];
        // The samples stay inside the chunk; the channel entry set at the end holds the sound and
        // keeps them alive. The chunk's length counts bytes: 176400 in stereo are 44100 frames.
        p.samples = reinterpret_cast<const short*>(chunk->abuf);
        p.outChannels = outChannels_;
        p.frames = chunk->alen / (2u * outChannels_);
        p.loops = options.loops;
        p.position = 0;
        p.diverged = false;
        p.rate.store(pitch(c));
        // Registered before the start, so the first buffer already has the pitch.
        if (pitchWorks_) Mix_RegisterEffect(m, resample, nullptr, &p);
        Mix_Volume(m, mixVolume(effectiveVolume(c)));
        if (Mix_PlayChannel(m, chunk, options.loops) < 0) {
            logWarning("Audio", "cannot play " + sound->path() + ": " + Mix_GetError());
            refuse(options, sound);
            return 0;
        }
    }
    channels_[c] = Channel{sound, options.onComplete, options.loops, true, false};
    return c;
}

void SdlAudio::stop(int channel) {
    if (!open_) return;
    if (channel == 0) {
        for (int c = 1; c <= kChannels; ++c)
            stop(c);
        return;
    }
    if (!valid(channel)) return;
    Channel& ch = channels_[channel];
    if (ch.active && ch.sound->isStream()) {
        Mix_HaltMusic();
        musicChannel_ = 0;
    } else {
        // The halt posts a finish report of its own. When that runs, the entry is inactive or
        // holds a newer play, which settle leaves alone while it is still playing.
        Mix_HaltChannel(channel - 1);
    }
    complete(channel, false);
}

void SdlAudio::pause(int channel) {
    if (!open_) return;
    // The mixer marks a paused channel with the current tick, so a pause in SDL's first millisecond
    // would not hold; wait that millisecond out.
    while (SDL_GetTicks() == 0)
        SDL_Delay(1);
    if (channel == 0) {
        Mix_Pause(-1); // leaves the music alone
        Mix_PauseMusic();
        for (int c = 1; c <= kChannels; ++c)
            if (channels_[c].active) channels_[c].paused = true;
        return;
    }
    if (!valid(channel) || !channels_[channel].active) return;
    if (channels_[channel].sound->isStream())
        Mix_PauseMusic();
    else
        Mix_Pause(channel - 1);
    channels_[channel].paused = true;
}

void SdlAudio::resume(int channel) {
    if (!open_) return;
    if (channel == 0) {
        Mix_Resume(-1);
        Mix_ResumeMusic();
        for (auto& ch : channels_)
            ch.paused = false;
        return;
    }
    if (!valid(channel) || !channels_[channel].active) return;
    if (channels_[channel].sound->isStream())
        Mix_ResumeMusic();
    else
        Mix_Resume(channel - 1);
    channels_[channel].paused = false;
}

void SdlAudio::volumeChanged(int channel) {
    if (!open_ || !valid(channel)) return;
    Mix_Volume(channel - 1, mixVolume(effectiveVolume(channel)));
    // Music has a volume of its own apart from the mixer channel's, so both are set for the
    // channel that carries it.
    if (channel == musicChannel_) Mix_VolumeMusic(mixVolume(effectiveVolume(channel)));
}

void SdlAudio::pitchChanged(int channel) {
    // A running effect picks up the new rate at its next buffer. Streams get no such effect, so
    // their pitch is stored without being heard.
    if (valid(channel)) pitch_[channel - 1].rate.store(pitch(channel));
}

} // namespace platform
