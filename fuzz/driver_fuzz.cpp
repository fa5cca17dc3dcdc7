// Script lines from anywhere, one command a line: each gets one JSON answer
// and the session goes on.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/driver.hpp"
#include "app/register.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "progress/splash_scr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        qm::register_all_types();
        qm::log::set_quiet_notices(true);
        return true;
    }();
    (void)ready;
    // Declared before the world, so destroyed after it: the world is given raw pointers to both.
    qm::memory_store store;
    qm::null_haptics haptics;
    qm::world w;
    w.svc().progress = &store;
    w.svc().vibration = &haptics;
    game::splash_scr::write_first_run_defaults(store);
    app::driver d(w, 60);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    // A line is read before n is checked, so an input of 70 lines has its first 64 handled.
    for (int n = 0; std::getline(in, line) && n < 64; ++n) {
        const std::string answer = d.handle(line);
        // Searching back from position 0 can match only at the very start, so an empty answer
        // aborts too.
        if (answer.rfind("{\"ok\":", 0) != 0) std::abort();
    }
    qm::log::take_all();
    qm::log::take_lines();
    return 0;
}
