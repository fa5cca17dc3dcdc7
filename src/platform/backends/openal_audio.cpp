#include "platform/backends/openal_audio.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <alsa/asoundlib.h>

#include <cstdlib>

namespace qm {

openal_audio::~openal_audio() {
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
}

namespace {
// ALSA's own complaints (a machine without a sound card gets a dozen lines).
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

bool openal_audio::open(std::string& error) {
    // OpenAL Soft and the ALSA library it loads print their own errors; the
    // game says it in one line instead.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    snd_lib_error_set_handler(quiet_alsa);
    ALCdevice* dev = alcOpenDevice(nullptr);
    if (!dev) {
        error = "no sound device: playing without sound";
        return false;
    }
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

}  // namespace qm
