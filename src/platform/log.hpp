#pragma once
// The platform log. Three kinds of line:
//  - diagnostic lines the game writes ("addmoney"): kept for the headless
//    driver and written to the log file (the first 4 MiB of them in a run);
//    printed only when verbose;
//  - info lines of the engine: log file, and stderr when verbose;
//  - notices a player must see (a damaged save moved aside, no sound device):
//    always one line on stderr, and in the log file.
#include <string>
#include <string_view>
#include <vector>

namespace qm::log {

void line(std::string_view text);    // diagnostic line of the game
void info(std::string_view text);    // engine detail
void notice(std::string_view text);  // one line the player should see

void set_verbose(bool on);
bool verbose();
/// Appends every line to this file from now on (empty path: none). Returns
/// false when the file cannot be opened; logging goes on without it.
bool set_file(const std::string& path);
/// Diagnostic lines since the last call.
std::vector<std::string> take_lines();
/// Keeps notices off stderr (tests that provoke them on purpose).
void set_quiet_notices(bool on);
/// Every line written since the last call, of any kind (for tests).
std::vector<std::string> take_all();

}  // namespace qm::log
