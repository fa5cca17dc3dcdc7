#pragma once
// The headless driver: one JSON command in, one JSON answer out. It reaches
// the game only through names: component classes, their public fields and
// operations, progress keys, tags and scene names.
#include <functional>
#include <string>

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

private:
    qm::json dispatch(const qm::json& cmd);
    qm::json state_of(qm::object_id id) const;
    qm::object* resolve_object(const qm::json& ref) const;
    qm::object* pick_object(const qm::json& cmd) const;
    qm::component& pick_component(const qm::json& cmd) const;
    qm::ref_codec codec() const;

    qm::world& w_;
    double step_;  // seconds a frame
    qm::frame_clock clock_;
};

/// Reads commands from `in_path` ("-": standard input) until the end, writing
/// answers to standard output. Returns the process exit code.
int run_script(driver& d, const std::string& in_path);

}  // namespace app
