/*
 * Moves a player's progress between the store and a document on disk. Export turns the store into
 * text and writes it through a temporary file. Import runs the other way in a fixed order: read
 * the file, check it against the level caps, write the current progress to a backup, and only then
 * apply the new one. The command-line runs and the settings panel's actions share these two
 * functions and differ in how they open the session, choose the file and word the outcome.
 * Failures travel as short clauses in transfer_result::reason, which each caller puts inside its
 * own sentence.
 */
#include "app/progress_transfer.hpp"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/scene_file.hpp"
#include "progress/progress_file.hpp"
#include "upgrades/ui_scr.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

// Lower-cases only the first letter, so "Permission denied" can follow a colon in the callers'
// lines. The cast to unsigned char is needed because std::tolower is undefined for negative char
// values.
std::string cause(const std::error_code& ec) {
    std::string text = ec.message();
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

/// `text` into `file` through a temporary file beside it and a rename;
/// empty, or why not.
std::string write_whole(const fs::path& file, const std::string& text) {
    // The temporary file sits in the target's own folder, so the rename stays on one file system
    // and can replace the old file in one step.
    const fs::path temp = file.string() + ".tmp";
    std::error_code ec;
    {
        // The inner block closes the stream before the rename, so the file moved into place has
        // nothing left in the stream's buffer.
        std::ofstream out(temp, std::ios::trunc | std::ios::binary);
        if (!out) {
            // Copied at once, before another call can change errno; a zero gets a general message
            // instead of a "success" text.
            const int err = errno;
            return err ? cause(std::error_code(err, std::generic_category())) : "cannot create it";
        }
        out << text;
        // Flushing brings a late write error, such as a full disk, to light while the old target
        // is still untouched.
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            return "the write failed";
        }
    }
    fs::rename(temp, file, ec);
    if (ec) {
        // The text is taken before the clean-up, because fs::remove reuses `ec` and would
        // overwrite the rename's error.
        const std::string why = cause(ec);
        fs::remove(temp, ec);
        return why;
    }
    return {};
}

/// The file's text, or an empty optional with `why`.
std::optional<std::string> read_whole(const fs::path& file, std::string& why) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        // add_progress_actions compares against this exact text to choose its own message, so
        // change both together.
        why = "no such file";
        return std::nullopt;
    }
    if (!fs::is_regular_file(file, ec)) {
        why = "not a file";
        return std::nullopt;
    }
    // An oversized file is never loaded: blanks one byte longer than the limit go to the document
    // check in its place, which bounds the memory used.
    if (fs::file_size(file, ec) > game::progress_file::kMaxBytes) return std::string(game::progress_file::kMaxBytes + 1, ' ');
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "cannot open it";
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// "progress-backup-20261224-061833.json" in `dir`, with "-2", "-3", ... when
/// that name is taken.
fs::path backup_path(const fs::path& dir) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::error_code ec;
    fs::path p = dir / ("progress-backup-" + std::string(stamp) + ".json");
    // Counts up from 2 until a name is free. A second import within the second 06:18:33 finds the
    // plain name taken and gets "progress-backup-20261224-061833-2.json", so an earlier backup is
    // not overwritten.
    for (int n = 2; fs::exists(p, ec); ++n) p = dir / ("progress-backup-" + std::string(stamp) + "-" + std::to_string(n) + ".json");
    return p;
}

}  // namespace

// Tries three sources in turn: the ui_scr on the main camera of `w`, the one in a game scene
// loaded into a scratch world, and last a default-constructed ui_scr.
game::splash_scr::level_caps game_level_caps(qm::world& w) {
    if (qm::object* cam = w.main_camera())
        if (auto* ui = cam->get<game::ui_scr>()) return game::splash_scr::caps_of(*ui);
    // The price lists live in the game scene: built aside on a store of its
    // own, so that its first-run defaults touch nothing.
    qm::memory_store scratch_store;
    // Declared after scratch_store so that it is destroyed first; the world holds a plain pointer
    // to that store.
    qm::world scratch;
    scratch.svc().progress = &scratch_store;
    qm::use_scene_files(scratch);
    if (qm::load_scene(scratch, game_scene))
        if (qm::object* cam = scratch.main_camera())
            if (auto* ui = cam->get<game::ui_scr>()) return game::splash_scr::caps_of(*ui);
    return game::splash_scr::caps_of(game::ui_scr{});
}

transfer_result export_progress(const qm::store& s, const std::string& file) {
    transfer_result r;
    if (std::string why = write_whole(file, game::progress_file::write_document(s, QM_VERSION)); !why.empty()) {
        r.reason = why;
        return r;
    }
    r.ok = true;
    // The summary is read back from the store, not from the file just written.
    r.summary = game::progress_file::summary(game::progress_file::read_store(s));
    return r;
}

transfer_result import_progress(qm::store& s, const std::string& file, const std::string& backup_dir,
                                const game::splash_scr::level_caps& caps) {
    transfer_result r;
    std::optional<std::string> text = read_whole(file, r.reason);
    if (!text) return r;
    // Nothing has been changed up to here, so a document that fails the check leaves both the
    // store and the backup folder as they were.
    game::progress_file::checked c = game::progress_file::read_document(*text, QM_VERSION, caps);
    if (!c.ok) {
        r.reason = c.error;
        return r;
    }
    const fs::path backup = backup_path(backup_dir);
    // The backup must be written before apply, which overwrites the only other copy of the current
    // progress; if it fails, the import stops here.
    if (std::string bad = write_whole(backup, game::progress_file::write_document(s, QM_VERSION)); !bad.empty()) {
        r.reason = "no backup of the current progress could be kept (" + bad + ")";
        return r;
    }
    game::progress_file::apply(s, c.progress);
    // The call to apply yields no result here, so the store itself is asked whether it could save.
    if (std::string problem = s.save_problem(); !problem.empty()) {
        r.reason = problem;
        return r;
    }
    r.ok = true;
    r.summary = game::progress_file::summary(c.progress);
    r.backup = backup.filename().string();
    return r;
}

void add_progress_actions(session& s) {
    // Builds the path at each call, so it follows the session's current data_dir. The actions keep
    // a reference to `s`, which must outlive them, and copies of the two locals.
    const auto panel_file = [&s]() { return (fs::path(s.data_dir) / progress_file_name).string(); };
    const std::string not_kept = "Progress is not kept on disk in this session";
    s.host.add_action("export_progress", [&s, panel_file, not_kept]() -> qm::shell::result {
        // data_dir is empty when the session keeps its store in memory, and then there is no
        // folder to hold the file.
        if (s.data_dir.empty()) return {false, not_kept};
        transfer_result r = export_progress(*s.store, panel_file());
        if (!r.ok) return {false, "Not exported: " + r.reason};
        return {true, "Exported to " + progress_file_name};
    });
    s.host.add_action("import_progress", [&s, panel_file, not_kept]() -> qm::shell::result {
        if (s.data_dir.empty()) return {false, not_kept};
        transfer_result r = import_progress(*s.store, panel_file(), s.data_dir, game_level_caps(s.world));
        if (!r.ok) {
            if (r.reason == "no such file") return {false, "Not imported: no " + progress_file_name + " in the data folder"};
            return {false, "Not imported: " + r.reason};
        }
        // Everything is rebuilt from the new progress, as a restart would;
        // the rebuilt panel shows the line.
        const std::string line = "Imported: " + r.summary;
        s.world.request_scene(s.world.scene_name());
        s.host.leave_note(line);
        return {true, line};
    });
}

namespace {

// Asks for storage::disk, with which open_session refuses to start rather than carry on in memory:
// an export would otherwise report an empty store, and an import would be lost at exit.
int transfer(const options& o, bool exporting) {
    session s;
    std::string error;
    if (!open_session(s, o, storage::disk, error)) {
        if (!s.in_use) std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        return 1;
    }
    if (exporting) {
        transfer_result r = export_progress(*s.store, o.export_file);
        if (!r.ok) {
            std::fprintf(stderr, "quillmoor: cannot write %s: %s\n", o.export_file.c_str(), r.reason.c_str());
            return 1;
        }
        std::printf("quillmoor: exported progress (%s) to %s\n", r.summary.c_str(), o.export_file.c_str());
        return 0;
    }
    transfer_result r = import_progress(*s.store, o.import_file, s.data_dir, game_level_caps(s.world));
    if (!r.ok) {
        std::fprintf(stderr, "quillmoor: cannot import %s: %s; nothing replaced\n", o.import_file.c_str(),
                     r.reason.c_str());
        return 1;
    }
    std::printf("quillmoor: imported progress (%s) from %s; the progress it replaced is in %s\n", r.summary.c_str(),
                o.import_file.c_str(), r.backup.c_str());
    return 0;
}

}  // namespace

int run_export(const options& o) { return transfer(o, true); }
int run_import(const options& o) { return transfer(o, false); }

}  // namespace app
