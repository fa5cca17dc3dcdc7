#include "app/headless.hpp"

#include <cstdio>

#include "app/driver.hpp"
#include "app/session.hpp"
#include "platform/scene_file.hpp"

namespace app {

int run_headless(const options& o) {
    session s;
    std::string error;
    // Without --data-dir a script must not touch the player's saved progress.
    if (!open_session(s, o, !o.data_dir.empty(), error)) {
        std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        return 1;
    }
    if (!qm::load_scene(s.world, game_scene)) return 1;
    driver d(s.world, o.fps);
    return run_script(d, o.script);
}

}  // namespace app
