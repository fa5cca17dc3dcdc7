#pragma once
// The headless driver's commands for the scripted ad network and social SDK
// ({"do":"ads",...} and {"do":"social",...}; see docs/scripting.md).
#include "platform/engine.hpp"

namespace app {

/// Runs one "ads" command; returns the answer's fields. Throws
/// std::runtime_error with a one-line reason.
qm::json ad_command(qm::world& w, const qm::json& cmd);
/// Runs one "social" command, likewise.
qm::json social_command(qm::world& w, const qm::json& cmd);

}  // namespace app
