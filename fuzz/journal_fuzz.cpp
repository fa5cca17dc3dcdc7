// A journal file of any bytes beside a save (what a killed session, a power
// cut or a stray tool may leave): the store opens as `opened`, every key
// reads, a set takes, and after closing the journal is folded away unless
// the file is not a journal at all; nothing else may happen.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fresh_folder.hpp"
#include "platform/backends/sqlite_store.hpp"
#include "platform/backends/store_journal.hpp"
#include "platform/log.hpp"

namespace {
namespace fs = std::filesystem;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = fuzz::fresh_folder("qm-journal-fuzz");
    const std::string save = (dir / "progress.db").string();
    qm::open_sqlite_store(save)->set_int("before", 7);  // a save whose journal is folded up to file 1
    const std::string journal = qm::journal::file_path(save, 2);
    {
        std::ofstream out(journal, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool is_journal = std::string_view(reinterpret_cast<const char*>(data), size).starts_with(qm::journal::kHeader);
    {
        qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(save);
        if (opened.status != qm::store_open_status::opened) std::abort();
        for (const std::string& k : opened.store->keys()) {
            (void)opened.store->get_int(k);
            (void)opened.store->get_float(k);
        }
        opened.store->set_int("fuzz", 1);
        if (opened.store->get_int("fuzz") != 1 || opened.store->save_problem() != "") std::abort();
    }
    if (is_journal && fs::exists(journal)) std::abort();  // read, folded and removed
    if (qm::open_sqlite_store(save)->get_int("fuzz") != 1) std::abort();
    qm::log::take_all();
    return 0;
}
