#pragma once
// Export and import of progress (the document of progress/progress_file.hpp):
// the --export and --import command-line runs, and the settings panel's
// actions on a fixed file in the data folder.
#include <string>

#include "app/options.hpp"
#include "app/session.hpp"
#include "platform/shell.hpp"
#include "progress/splash_scr.hpp"

namespace app {

/// The panel's file, in the data folder.
inline const std::string progress_file_name = "quillmoor-progress.json";

/// The levels the game's upgrade panel allows: `w`'s own when its scene
/// is the game's, else those of the game scene loaded aside.
game::splash_scr::level_caps game_level_caps(qm::world& w);

/// What an export or an import did.
struct transfer_result {
    bool ok = false;
    std::string reason;   // why not: one clause ("it comes from a newer game (0.2.0; this is 0.1.0)")
    std::string summary;  // what the progress written or read holds ("island 2, 7 boats, 51 money")
    std::string backup;   // an import's backup, by its file name
};

/// Writes the progress in `s` to `file`, whole or not at all.
transfer_result export_progress(const qm::store& s, const std::string& file);
/// Checks `file` fully; only when it passes, keeps the progress in `s` as a
/// document in `backup_dir` (named with the time) and replaces it.
transfer_result import_progress(qm::store& s, const std::string& file, const std::string& backup_dir,
                                const game::splash_scr::level_caps& caps);

/// The settings panel's "export_progress" and "import_progress" actions on
/// the session's data folder; an import restarts the scene with the
/// imported progress and leaves its line for the panel.
void add_progress_actions(session& s);

/// quillmoor --export FILE / --import FILE: one line, exit status 0 or 1.
int run_export(const options& o);
int run_import(const options& o);

}  // namespace app
