#include "app/session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/ad_settings.hpp"
#include "app/progress_transfer.hpp"
#include "app/register.hpp"
#include "platform/backends/house_ads.hpp"
#include "platform/backends/scripted_ads.hpp"
#include "platform/backends/sqlite_store.hpp"
#include "platform/font.hpp"
#include "platform/mesh.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"

namespace app {

namespace fs = std::filesystem;

std::string default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "quillmoor").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local" / "share" / "quillmoor").string();
    return {};  // nowhere of the player's own: the caller refuses rather than write into the current folder
}

std::string default_settings_file() {
    fs::path dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) dir = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) dir = fs::path(home) / ".config";
    else return "quillmoor-settings.json";
    return (dir / "quillmoor" / "settings.json").string();
}

namespace {

fs::path executable_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

/// The build writes this file beside the programs it makes: the source
/// tree's assets folder on its first line, the build tree's (sprites, sounds,
/// font atlas) on the second. An installed or copied program has none beside
/// it, so it never reads either tree, and no folder of the build machine is
/// compiled into a program.
constexpr const char* build_tree_file = "build-tree-assets.txt";

/// The folders that may hold the assets, in the order they are tried:
/// assets/ beside the executable, the install prefix's share/quillmoor
/// (bin/../share/quillmoor), then the build's source tree or, with `built`,
/// its build tree.
std::vector<fs::path> asset_places(bool built) {
    std::vector<fs::path> places;
    const fs::path dir = executable_dir();
    if (dir.empty()) return places;
    places.push_back(dir / "assets");
    places.push_back(dir.parent_path() / "share" / "quillmoor");
    std::ifstream trees(dir / build_tree_file);
    std::string source, build;
    std::getline(trees, source);
    std::getline(trees, build);
    if (const std::string& tree = built ? build : source; !tree.empty()) places.emplace_back(tree);
    return places;
}

/// The first of `places` that holds `what`, or empty.
std::string first_holding(const std::vector<fs::path>& places, const fs::path& what) {
    std::error_code ec;
    for (const fs::path& p : places)
        if (fs::exists(p / what, ec)) return p.string();
    return {};
}

const char* assets_from_environment() {
    const char* env = std::getenv("QUILLMOOR_ASSETS");
    return env && *env ? env : nullptr;
}

}  // namespace

std::string asset_dir() {
    if (const char* env = assets_from_environment()) return env;
    return first_holding(asset_places(false), fs::path("scenes") / "scenes.json");
}

std::string built_asset_dir() {
    if (const char* env = assets_from_environment()) return env;
    const std::string dir = first_holding(asset_places(true), "ui");
    return dir.empty() ? asset_dir() : dir;
}

std::string font_atlas_file() {
    std::vector<fs::path> places = asset_places(true);
    // A folder named by QUILLMOOR_ASSETS without an atlas of its own still
    // gets the build's: the game checks that an atlas fits the font it reads.
    if (const char* env = assets_from_environment()) places.insert(places.begin(), env);
    const fs::path atlas = fs::path("font") / "atlas.bin";
    const std::string dir = first_holding(places, atlas);
    return dir.empty() ? std::string() : (fs::path(dir) / atlas).string();
}

std::string font_file() {
    if (const char* env = std::getenv("QUILLMOOR_FONT"); env && *env) return env;
    return "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";  // Debian's fonts-comfortaa
}

namespace {

/// "Permission denied" -> "permission denied": the cause reads as part of our line.
std::string cause(int err) {
    std::string text = std::generic_category().message(err);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string in_quotes(const fs::path& p) { return "\"" + p.string() + "\""; }

/// The store's own notice of why it went memory-only, without its "progress
/// will not be saved" tail: the caller says what happens next.
std::string store_notice(const std::vector<std::string>& said) {
    if (said.empty()) return "the progress file cannot be opened";
    std::string text = said.back();
    return text.substr(0, text.find("; progress will not be saved"));
}

/// Opens the log file and the store in `dir`. With `must_save`, a store that
/// could only work in memory is left unset, its notice kept off the terminal
/// for the caller's one line.
void open_store(session& s, const std::string& dir, bool must_save) {
    s.data_dir = dir;
    std::error_code ec;
    fs::path log_file = fs::path(dir) / "quillmoor.log";
    // One run's log is enough to report a problem; keep it from growing.
    if (fs::exists(log_file, ec) && fs::file_size(log_file, ec) > (1u << 20)) fs::remove(log_file, ec);
    qm::log::set_file(log_file.string());
    if (must_save) qm::log::set_quiet_notices(true);
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status((fs::path(dir) / "progress.db").string());
    if (opened.status == qm::store_open_status::in_use) {
        if (must_save) qm::log::set_quiet_notices(false);
        qm::log::take_all();
        s.data_dir.clear();
        s.in_use = true;
        return;
    }
    if (must_save) {
        qm::log::set_quiet_notices(false);
        if (opened.status == qm::store_open_status::memory_only) {
            s.data_dir.clear();
            return;
        }
        // A damaged save moved aside still gets its line.
        if (opened.status == qm::store_open_status::replaced_damaged ||
            opened.status == qm::store_open_status::restored_backup)
            std::fprintf(stderr, "quillmoor: %s\n", store_notice(qm::log::take_all()).c_str());
    }
    if (opened.status == qm::store_open_status::restored_backup)
        s.start_notice = "Your save was damaged: restored the backup from an earlier start";
    s.store = std::move(opened.store);
}

}  // namespace

std::string data_dir_problem(const std::string& dir) {
    const fs::path folder(dir);
    std::error_code ec;
    fs::file_status st = fs::status(folder, ec);
    if (fs::exists(st) && !fs::is_directory(st)) return in_quotes(folder) + " is not a folder";
    if (!fs::exists(st)) {
        fs::create_directories(folder, ec);
        if (ec == std::errc::not_a_directory || ec == std::errc::file_exists) {
            // Somewhere up the path a file stands where a folder should.
            for (fs::path p = folder.parent_path(); !p.empty(); p = p.parent_path()) {
                std::error_code ignored;
                if (fs::exists(p, ignored) && !fs::is_directory(p, ignored)) return in_quotes(p) + " is not a folder";
                if (p == p.parent_path()) break;
            }
        }
        if (ec) return cause(ec.value());
    }
    // What the store will do first: open (or create) its file for writing.
    const fs::path db = folder / "progress.db";
    int fd = ::open(db.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EISDIR ? in_quotes(db) + " is a folder" : cause(errno);
    ::close(fd);
    return {};
}

bool open_session(session& s, const options& o, storage where, std::string& error) {
    qm::register_all_types();
    qm::log::set_verbose(o.verbose);
    std::string assets = asset_dir();
    if (assets.empty() || !fs::exists(fs::path(assets) / "scenes" / "scenes.json")) {
        const std::string looked = assets.empty() ? "assets beside the program and ../share/quillmoor"
                                                  : fs::path(assets).filename().string();
        error = "cannot find the game's assets (looked in " + looked + "); set QUILLMOOR_ASSETS to the assets folder";
        return false;
    }
    qm::set_scene_dir(assets + "/scenes");
    qm::set_model_dir(assets + "/models");
    qm::set_sprite_dir(built_asset_dir() + "/ui");
    qm::set_sound_dir(built_asset_dir() + "/sounds");
    qm::set_font_path(font_file());
    qm::font::set_atlas_file(font_atlas_file());

    if (where != storage::memory) {
        const std::string dir = o.data_dir.empty() ? default_data_dir() : o.data_dir;
        if (dir.empty()) {
            error = "no folder for saved progress: set HOME or XDG_DATA_HOME, or give --data-dir";
            return false;
        }
        const std::string cannot = "cannot save progress in " + in_quotes(fs::path(dir)) + ": ";
        if (std::string why = data_dir_problem(dir); !why.empty()) {
            if (where == storage::disk) {
                error = cannot + why;
                return false;
            }
            qm::log::notice(cannot + why + "; playing on without saving");
            where = storage::memory;
        } else {
            open_store(s, dir, where == storage::disk);
            if (s.in_use) {
                error = "the saved progress in " + in_quotes(fs::path(dir)) + " is in use by another copy of the game";
                return false;
            }
            if (!s.store) {
                error = cannot + store_notice(qm::log::take_all());
                return false;
            }
            // Tests and scripts with their own data folder keep their settings
            // there too, away from the player's.
            s.choices.open(o.data_dir.empty() ? default_settings_file() : (fs::path(dir) / "settings.json").string());
        }
    }
    if (where == storage::memory) s.store = std::make_unique<qm::memory_store>();
    s.world.svc().progress = s.store.get();
    s.vibration.device = &s.haptics;
    s.audio = std::make_unique<qm::null_audio>(&s.world);
    s.world.svc().audio = s.audio.get();
    s.world.svc().choices = &s.choices;
    s.world.svc().developer = o.dev;
    follow_settings(s);
    s.world.svc().host = &s.host;
    s.host.offer("fullscreen");  // a desktop window; a headless run only notes the choice
    add_progress_actions(s);
    load_ad_config(s.choices);
    s.ads = std::make_unique<qm::scripted_ads>();
    s.social = std::make_unique<qm::scripted_social>();
    qm::attach_services(s.world, s.ads.get(), s.social.get());
    s.world.rng().seed(o.seed);
    qm::use_scene_files(s.world);
    return true;
}

void use_house_services(session& s, uint64_t seed, std::function<double()> clock) {
    s.ads = std::make_unique<qm::house_ads>(seed, std::move(clock));
    s.social = std::make_unique<qm::desktop_social>();
    qm::attach_services(s.world, s.ads.get(), s.social.get());
}

}  // namespace app
