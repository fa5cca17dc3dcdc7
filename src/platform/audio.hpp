#pragma once
// Sound: clips decoded once, audio sources that play them, and the device
// that mixes them. Components only see `audio_source`; a device (OpenAL on
// the desktop and the web, `null_audio` for headless runs and tests) sits
// behind the world's services.
//
// Clips are named like sprites: "tap_1" is <sound dir>/tap_1.wav (or .ogg).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "world.hpp"

namespace qm {

/// A decoded clip: signed 16-bit samples, channels interleaved.
struct audio_clip {
    int rate = 0;      // frames per second
    int channels = 0;  // 1 or 2
    std::vector<int16_t> samples;
    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
    double seconds() const { return rate > 0 ? static_cast<double>(frames()) / rate : 0; }
};

/// Decodes a RIFF WAVE file (PCM, 8, 16 or 24 bits, mono or stereo); false
/// with a reason in `error` for anything else.
bool decode_wav(const std::vector<unsigned char>& bytes, audio_clip& out, std::string& error);
/// Decodes an Ogg Vorbis file (mono or stereo).
bool decode_ogg(const std::vector<unsigned char>& bytes, audio_clip& out, std::string& error);
/// Reads and decodes the clip `name` from the sound folder (.wav, else .ogg).
bool read_clip(const std::string& name, audio_clip& out, std::string& error);

/// Folder of the clips that scene files name.
void set_sound_dir(std::string dir);
const std::string& sound_dir();

/// One sound started on a source.
struct sound_start {
    component_id source;  // the audio_source playing it
    std::string clip;
    float volume = 1;  // 0..1
    float pitch = 1;   // playback speed, 1 = as recorded
};

/// Mixes the sounds. Each audio_source has at most one sound at a time.
class audio_device {
public:
    virtual ~audio_device();

    /// Decodes `clip` the first time it is asked for; later calls cost a map
    /// lookup. An unreadable clip is reported in one line, once, and stays
    /// silent. Null when the clip cannot be had.
    const audio_clip* load(const std::string& clip);
    /// Starts `s.clip` on `s.source`, cutting off what that source played.
    virtual void play(const sound_start& s) = 0;
    /// Silences the source (nothing when it is quiet).
    virtual void stop(component_id source) = 0;
    /// The source is gone for good: free what the device kept for it.
    virtual void release(component_id source) { stop(source); }
    /// Loudness of everything, 0..1 (the player's volume), on top of each
    /// sound's own; 1 until set.
    virtual void set_master_volume(float v) { master_ = v < 0 ? 0 : v > 1 ? 1 : v; }
    float master_volume() const { return master_; }

protected:
    /// A clip was decoded: a device that keeps its own copy makes it here.
    virtual void on_loaded(const std::string& /*name*/, const audio_clip& /*clip*/) {}

private:
    float master_ = 1;
    std::map<std::string, audio_clip, std::less<>> clips_;
    std::map<std::string, bool, std::less<>> failed_;
};

/// No speaker: remembers what was played so that tests and scripts can read it.
class null_audio final : public audio_device {
public:
    struct record {
        std::string clip;
        float volume = 1;
        float pitch = 1;
        std::string object;  // name of the source's object
        int index = 0;       // which audio_source of that object, from 0
    };

    /// `w` names the sources in the records.
    explicit null_audio(const world* w = nullptr) : w_(w) {}
    void play(const sound_start& s) override;
    void stop(component_id) override {}
    /// The sounds started since the last call, oldest first (at most the
    /// latest 1000, so a long run does not grow without bound).
    std::vector<record> take();

private:
    const world* w_;
    std::vector<record> played_;
};

/// An audio source: plays one clip at a time with its own volume and pitch.
/// A hidden or switched-off source is silent: hiding it stops its sound and
/// `play` does nothing until it is shown again.
class audio_source : public component {
public:
    std::string clip;  // clip name, as in the sound folder
    float volume = 1;  // 0..1
    float pitch = 1;   // playback speed; 1 = as recorded

    static void reflect(type_builder<audio_source>& t);
    void awake() override;
    void on_disable() override;
    void on_destroy() override;

    /// Starts `clip` from its beginning, replacing the sound playing. False
    /// (and nothing heard) while the source is not active.
    bool play();
    void stop();
    void play_op() { play(); }
};

void register_audio_types();

}  // namespace qm
