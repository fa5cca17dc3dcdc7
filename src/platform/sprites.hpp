#pragma once
// Decoded UI sprites. Decoding the PNGs is a noticeable part of the first
// frame, so a start-up can have them decoded on another thread while the
// window comes up; the renderer takes them from here.
#include <string>
#include <vector>

namespace qm {

class world;

namespace sprites {

/// A decoded sprite, 8-bit RGBA rows from the top; empty when unreadable.
struct image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

/// Starts decoding the sprites `names` (as ui_image.sprite names them) on
/// another thread, where there are threads; a later prefetch waits for the
/// earlier one first.
void prefetch(std::vector<std::string> names);
/// The sprite `name` from the sprite folder: the prefetched one (waiting for
/// the prefetch if need be), else decoded now. Each prefetched sprite is
/// handed out once.
image take(const std::string& name);
/// The sprites the world's UI images name, shown or not, each once.
std::vector<std::string> used_by(const world& w);

}  // namespace sprites
}  // namespace qm
