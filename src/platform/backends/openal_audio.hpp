#pragma once
// The desktop's sound device through OpenAL Soft (the web build's OpenAL is
// Emscripten's, behind the same calls). Without a device the game plays on in
// silence. Every audio_source gets one OpenAL source, every clip one buffer.
#include <cstdint>
#include <map>
#include <string>

#include "platform/audio.hpp"

namespace qm {

class openal_audio final : public audio_device {
public:
    openal_audio() = default;
    ~openal_audio() override;
    openal_audio(const openal_audio&) = delete;
    openal_audio& operator=(const openal_audio&) = delete;

    /// Opens the default device; false with a one-line reason when there is none.
    bool open(std::string& error);
    /// Opens OpenAL Soft's loopback device instead: nothing is heard, and
    /// `render` hands out the mix (16-bit stereo at `rate`). For tests.
    bool open_loopback(int rate, std::string& error);
    bool is_open() const { return context_ != nullptr; }

    /// Mixes the next `frames` stereo frames into `out` (loopback only).
    void render(int16_t* out, int frames);
    /// The source still sounds.
    bool playing(component_id source) const;

    void play(const sound_start& s) override;
    void stop(component_id source) override;
    void release(component_id source) override;
    void set_master_volume(float v) override;

protected:
    void on_loaded(const std::string& name, const audio_clip& clip) override;

private:
    static uint64_t key(component_id id) { return (static_cast<uint64_t>(id.gen) << 32) | id.index; }
    bool start(void* device, std::string& error);

    void* device_ = nullptr;
    void* context_ = nullptr;
    bool loopback_ = false;
    std::map<std::string, unsigned, std::less<>> buffers_;  // clip name -> AL buffer
    std::map<uint64_t, unsigned> sources_;                  // audio_source -> AL source
};

}  // namespace qm
