#pragma once
// The desktop's sound device through OpenAL Soft. Without a device the game
// plays on in silence.
#include <string>

namespace qm {

class openal_audio {
public:
    openal_audio() = default;
    ~openal_audio();
    openal_audio(const openal_audio&) = delete;
    openal_audio& operator=(const openal_audio&) = delete;

    /// Opens the default device; false with a one-line reason when there is none.
    bool open(std::string& error);
    bool is_open() const { return context_ != nullptr; }

private:
    void* device_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace qm
