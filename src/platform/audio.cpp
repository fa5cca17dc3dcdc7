/*
 * Finds sound files by name, decodes them to interleaved 16-bit samples, and connects audio_source
 * components to the world's audio device. A source asks the device to load its clip; the device
 * answers from its cache or goes through read_clip() to the WAV or Ogg decoder. Failures are
 * remembered as well as clips. The null device makes no sound and records each start for take() to
 * collect.
 */
#include "audio.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "log.hpp"
#include "reflect.hpp"

// stb_vorbis.c's declarations (its implementation is in gl/stb_impl.cpp).
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace qm {

namespace {

// The local static is built on first use, so the folder can be read or set even during static
// initialisation.
std::string& sound_folder() {
    static std::string dir = "assets/sounds";
    return dir;
}

// Reads a little-endian number whatever the host's byte order, taking the highest byte first: 34
// 12 gives 0x1234.
uint32_t le(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Returns false only if the file cannot be opened. An empty file succeeds with no bytes and is
// left for the decoder to refuse.
bool read_bytes(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

// Walks the chunks, noting the format and where the samples lie, and converts only after the walk,
// so other chunks may come before, between or after them. The clip is not touched until the format
// has been accepted.
bool decode_wav(const std::vector<unsigned char>& b, audio_clip& out, std::string& error) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAVE file";
        return false;
    }
    int format = 0, channels = 0, rate = 0, bits = 0;
    const unsigned char* data = nullptr;
    size_t data_size = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const unsigned char* chunk = b.data() + at;
        size_t size = le(chunk + 4, 4);
        size_t body = at + 8;
        // Cuts the stated size to the bytes present, so a truncated data chunk still yields the
        // samples it has.
        size_t avail = std::min(size, b.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && avail >= 16) {
            format = static_cast<int>(le(chunk + 8, 2));
            channels = static_cast<int>(le(chunk + 10, 2));
            rate = static_cast<int>(le(chunk + 12, 4));
            bits = static_cast<int>(le(chunk + 22, 2));
            // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format.
            if (format == 0xFFFE && avail >= 26) format = static_cast<int>(le(chunk + 32, 2));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = b.data() + body;
            data_size = avail;
        }
        // A chunk at 12 with 5 bytes has its body at 20, so the next one starts at 26, after one
        // padding byte.
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    if (!data || format == 0) {
        error = "a WAVE file without its format or data";
        return false;
    }
    if (format != 1 || (bits != 8 && bits != 16 && bits != 24) || channels < 1 || channels > 2 || rate <= 0) {
        error = "unsupported WAVE format (expected 8, 16 or 24-bit PCM, mono or stereo)";
        return false;
    }
    const size_t width = static_cast<size_t>(bits / 8);
    // Rounds down to whole frames: 11 bytes of 16-bit stereo hold 5 samples, of which 4 are kept,
    // so the channels stay paired.
    const size_t n = data_size / width / static_cast<size_t>(channels) * static_cast<size_t>(channels);
    out.rate = rate;
    out.channels = channels;
    out.samples.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* p = data + i * width;
        // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        if (bits == 8) out.samples[i] = static_cast<int16_t>((p[0] - 128) << 8);
        else if (bits == 16) out.samples[i] = static_cast<int16_t>(le(p, 2));
        else out.samples[i] = static_cast<int16_t>(le(p + 1, 2));  // the top 16 of 24 bits
    }
    return true;
}

// The Vorbis decoder allocates the sample buffer and this function owns it, so it must be freed on
// the refusal path too.
bool decode_ogg(const std::vector<unsigned char>& b, audio_clip& out, std::string& error) {
    int channels = 0, rate = 0;
    short* samples = nullptr;
    int frames = stb_vorbis_decode_memory(b.data(), static_cast<int>(b.size()), &channels, &rate, &samples);
    if (frames < 0 || !samples) {
        error = "not a readable Ogg Vorbis file";
        return false;
    }
    if (channels < 1 || channels > 2) {
        std::free(samples);
        error = "unsupported Ogg Vorbis file (expected mono or stereo)";
        return false;
    }
    out.rate = rate;
    out.channels = channels;
    // The decoder counts samples per channel, so 100 stereo frames are 200 values.
    out.samples.assign(samples, samples + static_cast<size_t>(frames) * static_cast<size_t>(channels));
    std::free(samples);
    return true;
}

// The .wav is tried first. If it opens but cannot be decoded, that is the final error; an .ogg of
// the same name is not tried.
bool read_clip(const std::string& name, audio_clip& out, std::string& error) {
    std::vector<unsigned char> bytes;
    const std::string base = sound_folder() + "/" + name;
    if (read_bytes(base + ".wav", bytes)) {
        if (decode_wav(bytes, out, error)) return true;
        error = name + ".wav: " + error;
        return false;
    }
    if (read_bytes(base + ".ogg", bytes)) {
        if (decode_ogg(bytes, out, error)) return true;
        error = name + ".ogg: " + error;
        return false;
    }
    error = "no sound \"" + name + "\" (" + name + ".wav or " + name + ".ogg in the sound folder)";
    return false;
}

// Affects later reads only: names a device has already loaded or failed to load keep their result.
void set_sound_dir(std::string dir) { sound_folder() = std::move(dir); }
const std::string& sound_dir() { return sound_folder(); }

// ---- devices ------------------------------------------------------------------

audio_device::~audio_device() = default;

const audio_clip* audio_device::load(const std::string& name) {
    if (name.empty()) return nullptr;
    if (auto it = clips_.find(name); it != clips_.end()) return &it->second;
    // A failed name is neither read nor logged again, so a missing sound costs one notice, not one
    // for each play.
    if (failed_.count(name)) return nullptr;
    audio_clip clip;
    std::string error;
    if (!read_clip(name, clip, error)) {
        failed_[name] = true;
        log::notice("sound: " + error + "; it stays silent");
        return nullptr;
    }
    auto& kept = clips_[name] = std::move(clip);
    // Passes the cached clip, not the local one that was moved from. It runs once for each name
    // loaded, before the caller gets the pointer.
    on_loaded(name, kept);
    return &kept;
}

// Records the start with the name of the source's object. If there is no world, or the source is
// not found in it, the name stays empty and the index 0.
void null_audio::play(const sound_start& s) {
    record r{s.clip, s.volume, s.pitch, "", 0};
    if (w_)
        if (component* c = w_->get(s.source)) {
            r.object = c->obj().name();
            for (const auto& other : c->obj().components()) {
                if (other.get() == c) break;
                // Counts the audio sources listed before this one on the same object, so the
                // second of two gets index 1.
                if (dynamic_cast<const audio_source*>(other.get())) ++r.index;
            }
        }
    constexpr size_t kKept = 1000;
    // Drops the oldest record once 1000 are held, so the list stays bounded if take() is never
    // called.
    if (played_.size() >= kKept) played_.erase(played_.begin());
    played_.push_back(std::move(r));
}

// Hands over the records and leaves the list empty, so each record is returned once.
std::vector<null_audio::record> null_audio::take() {
    std::vector<record> out;
    out.swap(played_);
    return out;
}

// ---- audio_source ---------------------------------------------------------------

void audio_source::reflect(type_builder<audio_source>& t) {
    t.field("clip", &audio_source::clip)
        .field("volume", &audio_source::volume)
        .field("pitch", &audio_source::pitch)
        .op("play", &audio_source::play_op)
        .op("stop", &audio_source::stop);
}

void audio_source::awake() {
    // Decoding happens with the scene's loading, not on the first play.
    if (audio_device* d = w().svc().audio) d->load(clip);
}

void audio_source::on_disable() { stop(); }

void audio_source::on_destroy() {
    if (audio_device* d = w().svc().audio) d->release(id());
}

// The result tells only whether the source was active: it is true even with no device or a clip
// that failed to load. Loading again here covers a clip name changed since awake() and is a cache
// lookup otherwise. A volume of 1.5 goes out as 1 and a pitch of 0 as 0.01.
bool audio_source::play() {
    if (!active()) return false;
    audio_device* d = w().svc().audio;
    if (d && d->load(clip)) d->play({id(), clip, std::clamp(volume, 0.0f, 1.0f), std::max(pitch, 0.01f)});
    return true;
}

void audio_source::stop() {
    if (audio_device* d = w().svc().audio) d->stop(id());
}

void register_audio_types() { register_type<audio_source>("audio_source"); }

}  // namespace qm
