// A save file of any bytes: the store opens in one of its documented ways,
// reads, takes a set, and closes; nothing else may happen.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fresh_folder.hpp"
#include "platform/backends/sqlite_store.hpp"
#include "platform/log.hpp"

namespace {
namespace fs = std::filesystem;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = fuzz::fresh_folder("qm-store-fuzz");
    const fs::path file = dir / "progress.db";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string());
        for (const std::string& k : opened.store->keys()) {
            (void)opened.store->get_int(k);
            (void)opened.store->get_float(k);
        }
        opened.store->set_int("fuzz", 1);
        if (opened.store->get_int("fuzz") != 1) std::abort();
    }
    qm::log::take_all();
    return 0;
}
