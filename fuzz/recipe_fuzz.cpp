// A model recipe from anywhere: it builds a mesh, or it is one error line.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "platform/mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        qm::set_model_dir(QM_FUZZ_ASSET_DIR "/models");  // includes resolve among the shipped recipes
        return true;
    }();
    (void)ready;
    try {
        qm::build_mesh(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
