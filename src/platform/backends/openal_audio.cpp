/*
 * Plays decoded clips through OpenAL. open() or open_loopback() must succeed first and sets
 * device_ and context_; without a context, play and on_loaded return early and the game runs
 * silent. on_loaded copies each clip into an OpenAL buffer stored by name, and play attaches that
 * buffer to the OpenAL source kept for the component. That source is made on the first play,
 * reused by later ones and deleted by release or the destructor.
 */
#include "platform/backends/openal_audio.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#if !defined(__EMSCRIPTEN__)
#include <AL/alext.h>
#include <alsa/asoundlib.h>
#endif

#include <cstdlib>

namespace qm {

// The order matters: OpenAL refuses to delete a buffer still attached to a source, and a device
// cannot be closed while it has a context. So sources go first, then buffers, context and device.
openal_audio::~openal_audio() {
    if (context_) {
        for (auto& [k, src] : sources_) {
            alSourceStop(src);
            alDeleteSources(1, &src);
        }
        for (auto& [name, buf] : buffers_) alDeleteBuffers(1, &buf);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

#if !defined(__EMSCRIPTEN__)
namespace {
// ALSA's own complaints (a machine without a sound card gets a dozen lines).
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace
#endif

// On failure the members stay null and `error` holds one line to report.
bool openal_audio::open(std::string& error) {
#if !defined(__EMSCRIPTEN__)
    // OpenAL Soft and the ALSA library it loads print their own errors; the
    // game says it in one line instead.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // Replaces ALSA's error handler for the whole process, and must be in place before the device
    // is opened below.
    snd_lib_error_set_handler(quiet_alsa);
#endif
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) {
        error = "no sound device: playing without sound";
        return false;
    }
    // start() takes over the device and closes it if no context can be made.
    return start(dev, error);
}

// Opens a device without a speaker, whose mix the caller pulls with render().
bool openal_audio::open_loopback(int rate, std::string& error) {
#if defined(__EMSCRIPTEN__)
    // The browser's OpenAL plays through Web Audio only.
    (void)rate;
    error = "this OpenAL has no loopback device";
    return false;
#else
    // The last argument 0 keeps a value the user has already set in the environment.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        error = "this OpenAL has no loopback device";
        return false;
    }
    // An extension function has to be looked up at run time; a null result is treated like a
    // device that would not open.
    auto open_dev = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* dev = open_dev ? open_dev(nullptr) : nullptr;
    if (!dev) {
        error = "the loopback device would not open";
        return false;
    }
    // Key and value pairs ended by 0. They fix the format render() writes: interleaved stereo,
    // 16-bit, at `rate`.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                            ALC_FREQUENCY, rate, 0};
    ALCcontext* ctx = alcCreateContext(dev, attrs);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        error = "the loopback device would not start";
        return false;
    }
    device_ = dev;
    context_ = ctx;
    loopback_ = true;
    return true;
#endif
}

// Owns `device` from here on. The members are set only once the context is current, so a failed
// start leaves nothing for the destructor to free.
bool openal_audio::start(void* device, std::string& error) {
    auto* dev = static_cast<ALCdevice*>(device);
    ALCcontext* ctx = alcCreateContext(dev, nullptr);
    if (!ctx || !alcMakeContextCurrent(ctx)) {
        if (ctx) alcDestroyContext(ctx);
        alcCloseDevice(dev);
        error = "the sound device would not start: playing without sound";
        return false;
    }
    device_ = dev;
    context_ = ctx;
    return true;
}

// `out` needs room for two values per frame: 22050 frames, half a second at 44100 Hz, fill 44100
// values. Does nothing unless the loopback device is open.
void openal_audio::render(int16_t* out, int frames) {
    if (!loopback_) return;
#if defined(__EMSCRIPTEN__)
    (void)out;
    (void)frames;
#else
    static auto render_fn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(static_cast<ALCdevice*>(device_), "alcRenderSamplesSOFT"));
    if (render_fn) render_fn(static_cast<ALCdevice*>(device_), out, frames);
#endif
}

void openal_audio::on_loaded(const std::string& name, const audio_clip& clip) {
    if (!context_) return;
    ALuint buf = 0;
    alGenBuffers(1, &buf);
    const ALenum format = clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // The size is in bytes: 1000 stereo frames are 2000 samples, so 4000 bytes. OpenAL copies the
    // data, so the buffer does not depend on the clip afterwards.
    alBufferData(buf, format, clip.samples.data(), static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)),
                 clip.rate);
    // A clip OpenAL refuses is left out of buffers_, so play() finds nothing and stays silent.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buf);
        return;
    }
    buffers_[name] = buf;
}

// Expects the clip to have been loaded already; an unknown name is ignored and leaves the source's
// current sound running.
void openal_audio::play(const sound_start& s) {
    if (!context_) return;
    auto buf = buffers_.find(s.clip);
    if (buf == buffers_.end()) return;
    // Inserts a 0 placeholder when the component has no source yet, and alGenSources then writes
    // the real one into the map.
    auto [it, fresh] = sources_.try_emplace(key(s.source), 0u);
    if (fresh) {
        alGenSources(1, &it->second);
        // Effects are not placed in space: every source sits on the listener.
        alSourcei(it->second, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(it->second, AL_POSITION, 0, 0, 0);
    }
    const ALuint src = it->second;
    // OpenAL rejects a new buffer on a playing source, so the old sound is stopped first.
    alSourceStop(src);
    alSourcei(src, AL_BUFFER, static_cast<ALint>(buf->second));
    alSourcef(src, AL_GAIN, s.volume);
    alSourcef(src, AL_PITCH, s.pitch);
    alSourcePlay(src);
}

void openal_audio::set_master_volume(float v) {
    audio_device::set_master_volume(v);
    // Uses the clamped value from the base class, so 1.5 is applied as 1. Listener gain multiplies
    // each source's own: a sound at 0.5 under a master of 0.8 is heard at 0.4.
    if (context_) alListenerf(AL_GAIN, master_volume());
}

// Keeps the OpenAL source for the next play; release() is what frees it.
void openal_audio::stop(component_id source) {
    if (auto it = sources_.find(key(source)); it != sources_.end()) alSourceStop(it->second);
}

void openal_audio::release(component_id source) {
    auto it = sources_.find(key(source));
    if (it == sources_.end()) return;
    alSourceStop(it->second);
    alDeleteSources(1, &it->second);
    sources_.erase(it);
}

// True only while sound is running; a clip that has reached its end, or a component that has not
// played yet, gives false.
bool openal_audio::playing(component_id source) const {
    auto it = sources_.find(key(source));
    if (it == sources_.end()) return false;
    ALint state = 0;
    alGetSourcei(it->second, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

}  // namespace qm
