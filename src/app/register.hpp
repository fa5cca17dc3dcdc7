#pragma once

namespace qm {
/// Registers every engine and game component type with reflection. Call once
/// at start-up, before any scene is loaded; calling again is harmless.
void register_all_types();
}  // namespace qm
