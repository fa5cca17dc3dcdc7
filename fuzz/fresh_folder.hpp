#pragma once
// One temp folder per fuzzing process, emptied for every input, for targets
// that feed files to the store.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/log.hpp"

namespace fuzz {

/// $TMPDIR/<prefix>-XXXXXX, made on the first call and emptied on each.
inline std::filesystem::path fresh_folder(const char* prefix) {
    static const std::filesystem::path dir = [prefix] {
        std::string text = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(text.data())) std::abort();
        qm::log::set_quiet_notices(true);
        return std::filesystem::path(text);
    }();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
    return dir;
}

}  // namespace fuzz
