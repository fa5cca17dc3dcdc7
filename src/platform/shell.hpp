#pragma once
// What the program around the world offers its components beyond the engine:
// features a control may depend on ("fullscreen" where there is a window to
// make fullscreen) and named actions a control may run (the program decides
// what they do; each answers with one line for the player). The desktop, the
// headless driver and the web build each fill one; a bare test world has none.
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <string_view>

namespace qm {

class shell {
public:
    struct result {
        bool ok = false;
        std::string line;  // one line for the player: what happened, or why not
    };
    using action = std::function<result()>;

    void offer(std::string feature) { features_.insert(std::move(feature)); }
    bool offers(std::string_view feature) const { return features_.find(feature) != features_.end(); }

    void add_action(std::string name, action run) { actions_[std::move(name)] = std::move(run); }
    bool has_action(std::string_view name) const { return actions_.find(name) != actions_.end(); }
    /// Runs the action `name`; an unknown name is a failure with its line.
    result run(std::string_view name) const {
        auto it = actions_.find(name);
        if (it == actions_.end() || !it->second) return {false, "Not available here"};
        return it->second();
    }

    /// A line to show after the scene restarts (an action that reloaded the
    /// scene leaves it for the scene's own controls to pick up), once.
    void leave_note(std::string line) { note_ = std::move(line); }
    std::string take_note() { return std::exchange(note_, {}); }

private:
    std::set<std::string, std::less<>> features_;
    std::map<std::string, action, std::less<>> actions_;
    std::string note_;
};

}  // namespace qm
