#pragma once
// What one run of the game holds: the world, the progress store and the
// device services, set up from the command line.
#include <functional>
#include <memory>
#include <string>

#include "app/options.hpp"
#include "platform/ads.hpp"
#include "platform/engine.hpp"

namespace app {

/// The scene the game starts in.
inline const std::string game_scene = "Material Scene";
inline const std::string title_scene = "Title";  // where a desktop start begins

/// The device's vibration while the player's "vibration" setting is on.
class switched_haptics final : public qm::haptics {
public:
    qm::haptics* device = nullptr;
    const qm::settings* choices = nullptr;
    void vibrate(int milliseconds) override;
};

struct session {
    // Declared before the world so that they outlive it: the world's sources
    // let go of the device as the world ends.
    std::unique_ptr<qm::audio_device> audio;
    qm::settings choices;
    qm::shell host;  // the features and actions of this program (fullscreen, export/import)
    // The SDK services come first so that they outlive the world's components.
    std::unique_ptr<qm::ad_network> ads;
    std::unique_ptr<qm::social_service> social;
    qm::world world;
    std::unique_ptr<qm::store> store;
    qm::null_haptics haptics;
    switched_haptics vibration;  // what the world vibrates through: `haptics`, or the web's motor
    std::string data_dir;  // empty: nothing is kept on disk
    bool in_use = false;   // another copy of the game holds the save folder
    std::string start_notice;  // what the player should see on screen after the start, or empty
};

/// $XDG_DATA_HOME/quillmoor, or ~/.local/share/quillmoor; empty when neither is set.
std::string default_data_dir();
/// $XDG_CONFIG_HOME/quillmoor/settings.json, or ~/.config/quillmoor/settings.json.
std::string default_settings_file();
/// Folder of the game's assets (scenes, models): $QUILLMOOR_ASSETS, else the
/// first that holds them of assets/ beside the executable, the install
/// prefix's share/quillmoor (../share/quillmoor from the executable's folder)
/// and, for a program of the build tree, the source tree's assets; empty when
/// none does.
std::string asset_dir();
/// Folder of the assets the build makes (UI sprites, sounds): $QUILLMOOR_ASSETS,
/// else the first with sprites of the same places, the build tree's assets
/// taking the source tree's place; else asset_dir().
std::string built_asset_dir();
/// The baked font atlas: font/atlas.bin in the first of $QUILLMOOR_ASSETS and
/// the places of built_asset_dir() that has one; empty when none has (the game
/// then bakes it as it starts).
std::string font_atlas_file();

/// The UI font: Comfortaa Bold from the system, or $QUILLMOOR_FONT.
std::string font_file();

/// Where a session keeps its progress.
enum class storage {
    memory,         // nothing on disk (scripts without --data-dir, autoplay, benchmarks)
    disk,           // the data folder, or the session does not start (scripts with --data-dir)
    disk_or_memory  // the data folder; when it cannot be used, one line says why and play goes on in memory
};

/// Why saved progress cannot be kept in `dir`, or empty when it can. Makes
/// the folder when it is missing and checks that progress.db in it can be
/// written. The answer names the cause: "\"x\" is not a folder", "permission
/// denied", "read-only file system", ...
std::string data_dir_problem(const std::string& dir);

/// Registers types, points the engine at the assets, opens the store, the log
/// file and the settings file as `where` says (the player's own settings, one
/// beside --data-dir, or none at all in memory), and wires the world's
/// services: a silent sound device that notes what played (the desktop swaps
/// in its speaker). Returns false with one line in `error` when it cannot.
bool open_session(session& s, const options& o, storage where, std::string& error);

/// Vibration through the player's setting, the player's volume on the
/// world's sound device (also one swapped in later) and the accessibility
/// choices, each again whenever the settings change.
void follow_settings(session& s);

/// The desktop's services: the house ad network and the desktop social SDK.
/// Call before the first scene is loaded. `clock` (seconds, any origin) is
/// the network's real time; empty: the steady clock. The autoplay player and
/// tests pass game time.
void use_house_services(session& s, uint64_t seed, std::function<double()> clock = {});

}  // namespace app
