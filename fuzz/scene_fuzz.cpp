// A scene file from anywhere: it builds, or it is one scene_error.
#include <cstdint>
#include <string_view>

#include "app/register.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/scene_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        qm::register_all_types();
        qm::log::set_quiet_notices(true);
        qm::set_scene_dir(QM_FUZZ_ASSET_DIR "/scenes");
        return true;
    }();
    (void)ready;
    // The world is given the addresses of these two, so they are declared first and outlive it.
    qm::memory_store store;
    qm::null_haptics haptics;
    qm::world w;
    w.svc().progress = &store;
    w.svc().vibration = &haptics;
    try {
        // The view carries the length, so zero bytes inside the input are passed on. An exception
        // that is not a scene_error leaves the function and ends the run.
        qm::load_scene_text(w, std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    } catch (const qm::scene_error&) {
    }
    qm::log::take_all();
    return 0;
}
