#include "app/session.hpp"

#include <cstdlib>
#include <filesystem>

#include "app/ad_settings.hpp"
#include "app/register.hpp"
#include "platform/backends/house_ads.hpp"
#include "platform/backends/scripted_ads.hpp"
#include "platform/backends/sqlite_store.hpp"
#include "platform/mesh.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"

namespace app {

namespace fs = std::filesystem;

std::string default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "quillmoor").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local" / "share" / "quillmoor").string();
    return "quillmoor-data";
}

std::string asset_dir() {
    if (const char* env = std::getenv("QUILLMOOR_ASSETS"); env && *env) return env;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path candidate : {exe.parent_path() / "assets", exe.parent_path() / ".." / "share" / "quillmoor"})
            if (fs::exists(candidate / "scenes" / "scenes.json", ec)) return candidate.string();
    }
    return QM_ASSET_DIR;
}

std::string font_file() {
    if (const char* env = std::getenv("QUILLMOOR_FONT"); env && *env) return env;
    return "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";  // Debian's fonts-comfortaa
}

bool open_session(session& s, const options& o, bool persistent, std::string& error) {
    qm::register_all_types();
    qm::log::set_verbose(o.verbose);
    std::string assets = asset_dir();
    if (!fs::exists(fs::path(assets) / "scenes" / "scenes.json")) {
        error = "cannot find the game's assets (looked in " + fs::path(assets).filename().string() +
                "); set QUILLMOOR_ASSETS to the assets folder";
        return false;
    }
    qm::set_scene_dir(assets + "/scenes");
    qm::set_model_dir(assets + "/models");
    qm::set_sprite_dir(QM_BUILD_ASSET_DIR "/ui");
    qm::set_font_path(font_file());

    if (persistent) {
        s.data_dir = o.data_dir.empty() ? default_data_dir() : o.data_dir;
        std::error_code ec;
        fs::create_directories(s.data_dir, ec);
        fs::path log_file = fs::path(s.data_dir) / "quillmoor.log";
        // One run's log is enough to report a problem; keep it from growing.
        if (fs::exists(log_file, ec) && fs::file_size(log_file, ec) > (1u << 20)) fs::remove(log_file, ec);
        qm::log::set_file(log_file.string());
        s.store = qm::open_sqlite_store((fs::path(s.data_dir) / "progress.db").string());
    } else {
        s.store = std::make_unique<qm::memory_store>();
    }
    s.world.svc().progress = s.store.get();
    s.world.svc().vibration = &s.haptics;
    s.world.svc().developer = o.dev;
    load_ad_config();
    s.ads = std::make_unique<qm::scripted_ads>();
    s.social = std::make_unique<qm::scripted_social>();
    qm::attach_services(s.world, s.ads.get(), s.social.get());
    s.world.rng().seed(o.seed);
    qm::use_scene_files(s.world);
    return true;
}

void use_house_services(session& s, uint64_t seed) {
    s.ads = std::make_unique<qm::house_ads>(seed);
    s.social = std::make_unique<qm::desktop_social>();
    qm::attach_services(s.world, s.ads.get(), s.social.get());
}

}  // namespace app
