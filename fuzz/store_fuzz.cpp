// A save file of any bytes: the store opens in one of its documented ways,
// reads, takes a set, and closes; nothing else may happen.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/backends/sqlite_store.hpp"
#include "platform/log.hpp"

namespace {
namespace fs = std::filesystem;

fs::path folder() {
    static const fs::path dir = [] {
        std::string text = (fs::temp_directory_path() / "qm-store-fuzz-XXXXXX").string();
        if (!mkdtemp(text.data())) std::abort();
        qm::log::set_quiet_notices(true);
        return fs::path(text);
    }();
    return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = folder();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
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
