#pragma once
// One line of text across the top of the desktop window, above any scene:
// a scene that failed to load, saving that fails, a save restored from its
// backup. It lives in the world but outside every scene, so a scene load
// clears it and the next update puts it back.
#include <string>

#include "platform/engine.hpp"

namespace app {

class notice_overlay {
public:
    /// Shows `text` (empty: nothing). Call once a frame, before drawing.
    void update(qm::world& w, const std::string& text);

private:
    qm::object_id root_;
    std::string shown_;
};

}  // namespace app
