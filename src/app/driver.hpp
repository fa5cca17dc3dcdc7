#pragma once
// The headless driver: one JSON command in, one JSON answer out. It reaches
// the game only through names: component classes, their public fields and
// operations, progress keys, tags and scene names.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace app {

class driver {
public:
    /// `fps`: frames a second. A frame is 1/fps s of real time, simulated in
    /// the world's fixed steps (see frame_clock.hpp): at 60 one step a frame,
    /// at 144 some frames take none, at 10 each takes six.
    driver(qm::world& w, int fps);

    /// Answers one command line; never throws.
    std::string handle(const std::string& line);

    /// Takes a screenshot of the current frame to a PNG; set where a renderer exists.
    std::function<bool(const std::string& path, std::string& error)> screenshot;

    /// Runs one frame: the fixed steps due by its end.
    void step();

    /// The command names ("do"), in the order the protocol's documentation lists them.
    static std::vector<std::string> command_names();

private:
    /// One command: its "do" name and the handler that answers it.
    struct command {
        const char* name;
        qm::json (driver::*run)(const qm::json& cmd);
    };
    static const std::vector<command>& commands();
    qm::json dispatch(const qm::json& cmd);

    qm::json on_wait(const qm::json& cmd);
    qm::json on_frames(const qm::json& cmd);
    qm::json on_call(const qm::json& cmd);
    qm::json on_get(const qm::json& cmd);
    qm::json on_set(const qm::json& cmd);
    qm::json on_store(const qm::json& cmd);
    qm::json on_store_set(const qm::json& cmd);
    qm::json on_clock(const qm::json& cmd);
    qm::json on_reload(const qm::json& cmd);
    qm::json on_load(const qm::json& cmd);
    qm::json on_key(const qm::json& cmd);
    qm::json on_tap(const qm::json& cmd);
    qm::json on_press(const qm::json& cmd);
    qm::json on_drag(const qm::json& cmd);
    qm::json on_pinch(const qm::json& cmd);
    qm::json on_wheel(const qm::json& cmd);
    qm::json on_double_tap(const qm::json& cmd);
    qm::json on_find(const qm::json& cmd);
    qm::json on_state(const qm::json& cmd);
    qm::json on_log(const qm::json& cmd);
    qm::json on_sounds(const qm::json& cmd);
    qm::json on_ads(const qm::json& cmd);
    qm::json on_social(const qm::json& cmd);
    qm::json on_screenshot(const qm::json& cmd);
    qm::json on_setting(const qm::json& cmd);

    const qm::field_desc& pick_field(const qm::component& c, const qm::json& cmd) const;
    qm::json load_scene(const std::string& scene);
    qm::json state_of(qm::object_id id) const;
    qm::object* resolve_object(const qm::json& ref) const;
    qm::object* pick_object(const qm::json& cmd) const;
    qm::component& pick_component(const qm::json& cmd) const;
    qm::ref_codec codec() const;

    qm::world& w_;
    double step_;  // seconds a frame
    qm::frame_clock clock_;
    std::shared_ptr<double> stepped_ = std::make_shared<double>(0);  // seconds of frames run, for the calendar clock
};

/// Reads commands from `in_path` ("-": standard input) until the end, writing
/// answers to standard output. Returns the process exit code.
int run_script(driver& d, const std::string& in_path);

}  // namespace app
