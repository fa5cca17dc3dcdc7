#pragma once
// Text metrics and the signed-distance glyph atlas of the UI font (one
// TrueType font for the whole game). Metrics work without a GPU, so layout and
// hit tests in headless runs match what a window shows; the atlas is baked
// only when a renderer asks for it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "math.hpp"

namespace qm::font {

enum class align : uint8_t { left, center, right };

/// The TrueType file to use; read on first use. Setting a new path drops the
/// loaded font and its atlas.
void set_path(std::string path);
/// Loads the font if needed. False when there is no usable font: then one
/// notice names the path once, text measures by an estimate and draws nothing.
bool ready();

/// One glyph placed by `layout`, in canvas units relative to the text anchor
/// (y up), with its rectangle in the atlas (0..1, v down).
struct glyph_quad {
    vec2 p0{0.0f}, p1{0.0f};
    vec2 uv0{0.0f}, uv1{0.0f};
};

/// Lays out UTF-8 text of em height `size` (canvas units). Lines split at
/// '\n' and, when `wrap_width` > 0, at spaces so that no line is wider. The
/// block is centred vertically on the anchor; each line starts at (left),
/// centres on (center) or ends at (right) x = 0. Returns the block's size.
/// `out` may be null (measuring only); quads need the atlas and are only
/// produced once `atlas()` has been baked.
vec2 layout(std::string_view text, float size, align a, float wrap_width, std::vector<glyph_quad>* out);

/// The largest em height in [low, high] at which `text`'s block (as `layout`
/// makes it; lines broken at box.x when `wrap`) fits within `box`, canvas
/// units; `low` when not even that fits.
float fit_size(std::string_view text, float low, float high, vec2 box, bool wrap);

/// Single-channel distance atlas: 128 on the glyph edge, falling by
/// 128/spread_px per baked pixel outside it.
struct sdf_atlas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height, row 0 at the top
    float bake_px = 0;            // em height the glyphs were baked at
    float spread_px = 0;          // distance range on each side of the edge, in baked pixels
    uint64_t version = 0;         // changes whenever the atlas is rebuilt
};
/// Bakes the atlas on first call (a tenth of a second or so); null without a
/// font. Lives until `set_path` is called again.
const sdf_atlas* atlas();
/// Starts baking the atlas on another thread (where there are threads), so
/// that it is ready when the first frame needs it; atlas() then waits for it.
/// With an atlas file that fits the font, reads that instead (milliseconds).
void prepare();

/// An atlas baked ahead by `write_atlas` (the build does it): used in place
/// of baking when it was made from the same font bytes with the same bake
/// settings, else ignored quietly and the atlas baked as before. Kept across
/// `set_path`; empty: none.
void set_atlas_file(std::string path);
/// Bakes the current font's atlas and writes it to `path`. False with a
/// one-line reason in `error`.
bool write_atlas(const std::string& path, std::string& error);

}  // namespace qm::font
