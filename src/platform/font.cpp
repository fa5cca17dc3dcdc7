/*
 * Loads one TrueType font, bakes a set of its characters into a signed distance field atlas, and
 * turns text into measured blocks and textured quads. The public functions share the single state
 * behind st(), and those that need the font load it on first use. The atlas comes from a matching
 * atlas file, a background bake begun by prepare(), or a bake inside atlas(); take() then merges
 * it into the glyph table. Until then layout() can measure text but adds no quads. Set both paths
 * before calling prepare() or atlas(), since a finished atlas is kept until the font path changes.
 */
#include "font.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <stb_truetype.h>

#include "log.hpp"

namespace qm::font {
namespace {

// Stored in the atlas header as a whole number. Changing it makes existing atlas files fail the
// match in read_atlas_file().
constexpr float kBakePx = 48;     // em height of the baked glyphs
constexpr int kPadding = 10;      // baked pixels of distance field around each glyph
constexpr int kAtlasWidth = 1024;
constexpr float kFallbackAdvance = 0.55f;  // em widths per character when there is no font

struct glyph_info {
    int index = 0;       // glyph index in the font
    float advance = 0;   // em units (size 1)
    bool baked = false;
    vec2 box0{0.0f}, box1{0.0f};  // quad relative to the pen on the baseline, em units, y up
    vec2 uv0{0.0f}, uv1{0.0f};
};

// Where a glyph sits in the atlas.
struct baked_glyph {
    // Written to and read from the atlas file as raw bytes, so the order, types and size of these
    // fields are part of the file format.
    uint32_t cp;
    vec2 box0, box1, uv0, uv1;
};

// An atlas and its glyph boxes, made without touching the shared glyph table,
// so that it can be made on another thread.
struct baked_atlas {
    std::unique_ptr<sdf_atlas> atlas;
    std::vector<baked_glyph> glyphs;
};

// `info` points into `data`, so the bytes must stay put while the font is in use. `pending` comes
// last because members are destroyed in reverse order: the destructor of its future waits for the
// running bake before the font it reads goes away.
struct font_state {
    std::string path;
    bool tried = false;
    bool ok = false;
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float unit_scale = 0;  // font units to em units
    float ascent = 0, descent = 0, line_gap = 0;  // em units
    std::unordered_map<uint32_t, glyph_info> glyphs;
    std::unique_ptr<sdf_atlas> atlas;
    bool atlas_tried = false;
    uint64_t atlas_version = 0;
    std::future<baked_atlas> pending;  // a bake started by prepare()
};

font_state& st() {
    static font_state s;
    return s;
}

// Kept outside font_state so that the reset in set_path() does not forget it.
std::string& atlas_file() {
    static std::string path;
    return path;
}

bool load(font_state& s) {
    // The outcome of the first attempt is kept, failure included, so a missing font is logged once
    // and not reopened for every piece of text.
    if (s.tried) return s.ok;
    s.tried = true;
    std::ifstream in(s.path, std::ios::binary);
    if (s.path.empty() || !in) {
        log::notice("no UI font at '" + s.path + "': text will not be drawn");
        return false;
    }
    s.data.assign(std::istreambuf_iterator<char>(in), {});
    // Index 0 picks the first font when the data is a collection; a negative offset means the data
    // is not recognised as a font.
    int offset = stbtt_GetFontOffsetForIndex(s.data.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&s.info, s.data.data(), offset)) {
        log::notice("the UI font '" + s.path + "' is not a TrueType font: text will not be drawn");
        s.data.clear();
        return false;
    }
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&s.info, &asc, &desc, &gap);
    // This scale makes ascent minus descent equal 1, which is what "em units" means here. With an
    // ascent of 1900 and a descent of -500 font units it is 1/2400, giving 0.79 and -0.21. Baking
    // uses the same rule at kBakePx, so dividing baked pixels by kBakePx lands in the same units.
    s.unit_scale = stbtt_ScaleForPixelHeight(&s.info, 1.0f);
    s.ascent = static_cast<float>(asc) * s.unit_scale;
    s.descent = static_cast<float>(desc) * s.unit_scale;
    s.line_gap = static_cast<float>(gap) * s.unit_scale;
    s.ok = true;
    return true;
}

// Looks up a glyph's metrics, adding them on first use; `baked` stays false until take() sets it.
// The returned reference survives later insertions, because unordered_map does not move its
// elements, and advance_of() depends on that.
const glyph_info& glyph(font_state& s, uint32_t cp) {
    auto it = s.glyphs.find(cp);
    if (it != s.glyphs.end()) return it->second;
    glyph_info g;
    g.index = stbtt_FindGlyphIndex(&s.info, static_cast<int>(cp));
    // A character the font lacks borrows the entry of '?' and gets none of its own. The test on cp
    // ends the recursion when '?' is missing too.
    if (g.index == 0 && cp != '?') return glyph(s, '?');
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&s.info, g.index, &adv, &lsb);
    g.advance = static_cast<float>(adv) * s.unit_scale;
    return s.glyphs.emplace(cp, g).first->second;
}

// Decodes one UTF-8 sequence; malformed bytes read as U+FFFD.
uint32_t next_codepoint(std::string_view t, size_t& i) {
    // At least one byte is consumed per call, so callers' loops end. A bad continuation byte is
    // left unread and starts the next call. Example: C3 A9 has one extra byte, 0xC3 & 0x1F is 3,
    // and (3 << 6) | 0x29 gives 0xE9.
    auto c = static_cast<unsigned char>(t[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    uint32_t cp = c & (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= t.size() || (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(t[i++]) & 0x3Fu);
    }
    return cp;
}

// The characters that can be drawn. Others the font has still take up their width in layout(), but
// yield no quad.
std::vector<uint32_t> baked_set() {
    std::vector<uint32_t> cps;
    for (uint32_t c = 32; c < 127; ++c) cps.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) cps.push_back(c);
    for (uint32_t c : {0x20ACu, 0x2022u, 0x2026u, 0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du,
                       0x2191u, 0x2192u, 0x2605u, 0x2713u, 0xFFFDu})
        cps.push_back(c);
    return cps;
}

// Runs f(0) ... f(n - 1), spread over the machine's cores (one thread on the
// web build, which has none to spare).
void run_shared(size_t n, const std::function<void(size_t)>& f) {
#if defined(__EMSCRIPTEN__)
    for (size_t i = 0; i < n; ++i) f(i);
#else
    // hardware_concurrency() may return 0 when unknown, hence the lower bound of 1.
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter hands each index to one thread, so `f` must only cope with different
        // indices running at once.
        for (size_t i = next++; i < n; i = next++) f(i);
    };
    std::vector<std::thread> pool;
    for (size_t k = 1; k < workers; ++k) pool.emplace_back(work);
    work();
    // Joining before returning keeps `f`, `next` and `work` alive for as long as the threads use
    // them.
    for (std::thread& t : pool) t.join();
#endif
}

// Shelf packing, rows of glyphs left to right; the atlas grows downwards.
// Reads the font only (`info` is not changed by stb_truetype's queries).
baked_atlas bake_from(const stbtt_fontinfo& info) {
    baked_atlas out;
    auto a = std::make_unique<sdf_atlas>();
    a->bake_px = kBakePx;
    a->spread_px = static_cast<float>(kPadding);
    const float scale = stbtt_ScaleForPixelHeight(&info, kBakePx);
    // The outline has the value 128 and each pixel of distance changes it by 128 / 10 = 12.8, so
    // the field reaches 0 just at the edge of the padding.
    const float dist_scale = 128.0f / static_cast<float>(kPadding);
    // `bits` is allocated by stb_truetype and must go back through stbtt_FreeSDF once copied.
    struct pending {
        uint32_t cp;
        int index;
        unsigned char* bits;
        int w, h, xoff, yoff, x, y;
    };
    std::vector<pending> list;
    for (uint32_t cp : baked_set()) {
        const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        if (index == 0) continue;  // not in this font
        list.push_back({cp, index, nullptr, 0, 0, 0, 0, 0, 0});
    }
    // The distance fields are most of the work: several threads share them
    // where there are threads to be had.
    run_shared(list.size(), [&](size_t i) {
        // Each call writes only its own element, and the list must not grow or shrink while the
        // threads run.
        pending& p = list[i];
        p.bits = stbtt_GetGlyphSDF(&info, scale, p.index, kPadding, 128, dist_scale, &p.w, &p.h, &p.xoff, &p.yoff);
    });
    std::erase_if(list, [](const pending& p) { return !p.bits; });  // blank glyphs (space): advance only
    int x = 1, y = 1, row_h = 0;
    for (pending& p : list) {
        // One empty pixel separates neighbours, so that filtering does not mix them. At x = 990 a
        // glyph 40 wide would need 1031 columns, so it opens a new row at x = 1, below the tallest
        // glyph of the row just ended.
        if (x + p.w + 1 > kAtlasWidth) {
            x = 1;
            y += row_h + 1;
            row_h = 0;
        }
        p.x = x;
        p.y = y;
        x += p.w + 1;
        row_h = std::max(row_h, p.h);
    }
    // Doubles from 64 until the last row fits: 300 needed rows give a height of 512.
    int height = 64;
    while (height < y + row_h + 1) height *= 2;
    a->width = kAtlasWidth;
    a->height = height;
    a->pixels.assign(static_cast<size_t>(a->width) * static_cast<size_t>(a->height), 0);
    const float inv = 1.0f / kBakePx;
    for (pending& p : list) {
        for (int r = 0; r < p.h; ++r)
            std::copy_n(p.bits + r * p.w, p.w, a->pixels.begin() + (p.y + r) * a->width + p.x);
        stbtt_FreeSDF(p.bits, nullptr);
        // Bitmap offsets run downwards from the baseline while the boxes run upwards, hence the
        // negation. With yoff = -40 and h = 50 the box spans -10/48 to 40/48. box0 is the bottom
        // left corner but uv0 is the top left of the bitmap, so v runs against y.
        out.glyphs.push_back(
            {p.cp,
             {static_cast<float>(p.xoff) * inv, -static_cast<float>(p.yoff + p.h) * inv},
             {static_cast<float>(p.xoff + p.w) * inv, -static_cast<float>(p.yoff) * inv},
             {static_cast<float>(p.x) / static_cast<float>(a->width), static_cast<float>(p.y) / static_cast<float>(a->height)},
             {static_cast<float>(p.x + p.w) / static_cast<float>(a->width),
              static_cast<float>(p.y + p.h) / static_cast<float>(a->height)}});
    }
    out.atlas = std::move(a);
    return out;
}

// Takes a finished bake into the font's state (on the thread that draws).
void take(font_state& s, baked_atlas b) {
    for (const baked_glyph& bg : b.glyphs) {
        // Creates the entry that at() needs on the next line. bake_from() skips characters with
        // glyph index 0, so this one is stored under its own code and not replaced by '?'.
        glyph(s, bg.cp);  // its metrics
        glyph_info& g = s.glyphs.at(bg.cp);
        g.baked = true;
        g.box0 = bg.box0;
        g.box1 = bg.box1;
        g.uv0 = bg.uv0;
        g.uv1 = bg.uv1;
    }
    b.atlas->version = ++s.atlas_version;
    s.atlas = std::move(b.atlas);
}

// The atlas file: a header that ties it to the font bytes and the bake
// settings, the glyph boxes, then the pixels. Little-endian, as every target is.
constexpr char kAtlasMagic[8] = {'Q', 'M', 'S', 'D', 'F', 0, 1, 0};

// Ties an atlas file to the exact font bytes. Changing the calculation makes existing atlas files
// fail the match.
uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct atlas_header {
    char magic[8];
    uint64_t font_hash;
    uint32_t font_size;
    uint32_t bake_px, padding, atlas_width;  // the settings it was baked with
    uint32_t width, height, glyphs;
    uint32_t reserved;
};

static_assert(sizeof(atlas_header) == 48 && sizeof(baked_glyph) == 36, "the atlas file's layout is the same on every target");

// Fills in what can be known before baking. The width, height and glyph count stay 0 until
// write_atlas() sets them.
atlas_header header_for(const font_state& s) {
    atlas_header h{};
    std::memcpy(h.magic, kAtlasMagic, sizeof h.magic);
    h.font_hash = fnv1a(s.data);
    h.font_size = static_cast<uint32_t>(s.data.size());
    h.bake_px = static_cast<uint32_t>(kBakePx);
    h.padding = kPadding;
    h.atlas_width = kAtlasWidth;
    return h;
}

// Reads the atlas file when it fits the loaded font; nullopt otherwise.
std::optional<baked_atlas> read_atlas_file(const font_state& s, const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    atlas_header want = header_for(s), got{};
    if (!in.read(reinterpret_cast<char*>(&got), sizeof got)) return std::nullopt;
    // The size limits are checked before allocating: at most 1024 * 8192 pixel bytes and 4096
    // glyph boxes are requested, whatever the header says.
    if (std::memcmp(got.magic, want.magic, sizeof want.magic) != 0 || got.font_hash != want.font_hash ||
        got.font_size != want.font_size || got.bake_px != want.bake_px || got.padding != want.padding ||
        got.atlas_width != want.atlas_width || got.width != kAtlasWidth || got.height == 0 || got.height > 8192 ||
        got.glyphs > 4096) {
        log::info("font atlas file '" + path + "' does not fit the font: baking it");
        return std::nullopt;
    }
    baked_atlas b;
    b.glyphs.resize(got.glyphs);
    auto a = std::make_unique<sdf_atlas>();
    a->width = static_cast<int>(got.width);
    a->height = static_cast<int>(got.height);
    a->bake_px = kBakePx;
    a->spread_px = static_cast<float>(kPadding);
    a->pixels.resize(static_cast<size_t>(got.width) * got.height);
    in.read(reinterpret_cast<char*>(b.glyphs.data()), static_cast<std::streamsize>(b.glyphs.size() * sizeof(baked_glyph)));
    in.read(reinterpret_cast<char*>(a->pixels.data()), static_cast<std::streamsize>(a->pixels.size()));
    // A failed read leaves the stream failed, so one test covers both reads. The peek also turns
    // down a file with bytes left over after the pixels.
    if (!in || in.peek() != std::char_traits<char>::eof()) {
        log::info("font atlas file '" + path + "' is cut short: baking it");
        return std::nullopt;
    }
    b.atlas = std::move(a);
    return b;
}

// The newline or space at which a line was broken is in neither the range nor the width.
struct line_span {
    size_t begin, end;  // byte range
    float width;        // em units
};

// The advance of `cp` including its kerning against `prev`; 0 for `prev` means the start of a
// line, with no kerning.
float advance_of(font_state& s, bool have_font, uint32_t cp, uint32_t prev) {
    if (!have_font) return kFallbackAdvance;
    const glyph_info& g = glyph(s, cp);
    float k = prev ? static_cast<float>(stbtt_GetGlyphKernAdvance(&s.info, glyph(s, prev).index, g.index)) *
                         s.unit_scale
                   : 0.0f;
    return g.advance + k;
}

// Splits into lines at '\n' and, with a wrap width (em units), at spaces.
std::vector<line_span> split_lines(font_state& s, bool have_font, std::string_view t, float wrap) {
    // There is always at least one line, even for empty text, and layout() subtracts 1 from the
    // count on that basis.
    std::vector<line_span> lines;
    size_t i = 0, begin = 0, last_space = std::string_view::npos;
    float width = 0, width_at_space = 0;
    uint32_t prev = 0;
    while (i < t.size()) {
        size_t at = i;
        uint32_t cp = next_codepoint(t, i);
        if (cp == '\n') {
            lines.push_back({begin, at, width});
            begin = i;
            width = 0;
            prev = 0;
            last_space = std::string_view::npos;
            continue;
        }
        float adv = advance_of(s, have_font, cp, prev);
        if (cp == ' ') {
            last_space = at;
            width_at_space = width;
        }
        // Breaks at the last space and measures the carried word again from its start. Without a
        // font, "aa bb" at a wrap of 2 reaches 2.2 on the first b, so the line "aa" of width 1.1
        // is stored and reading resumes at "bb". A word wider than the wrap stays whole, and
        // spaces may run past the edge.
        if (wrap > 0 && width + adv > wrap && last_space != std::string_view::npos && cp != ' ') {
            lines.push_back({begin, last_space, width_at_space});
            begin = last_space + 1;
            i = begin;
            width = 0;
            prev = 0;
            last_space = std::string_view::npos;
            continue;
        }
        width += adv;
        prev = cp;
    }
    lines.push_back({begin, t.size(), width});
    return lines;
}

}  // namespace

void set_path(std::string path) {
    font_state& s = st();
    if (path == s.path && s.tried) return;
    // The background bake holds a pointer to `info`, and the assignment below would replace the
    // font data under it. The reset also frees the atlas, so pointers obtained from atlas() end
    // here.
    if (s.pending.valid()) s.pending.wait();  // it reads the font about to go
    s = font_state{};
    s.path = std::move(path);
}

bool ready() { return load(st()); }

// Returns the block's size in the units of `size` and appends quads to `out` without clearing it.
// Lines start, centre or end at x = 0 according to the alignment, and the block is centred
// vertically on y = 0.
vec2 layout(std::string_view text, float size, align a, float wrap_width, std::vector<glyph_quad>* out) {
    font_state& s = st();
    const bool have_font = load(s);
    if (size <= 0 || text.empty()) return {0, 0};
    const float ascent = have_font ? s.ascent : 0.8f;
    const float descent = have_font ? s.descent : -0.2f;
    const float line_h = have_font ? s.ascent - s.descent + s.line_gap : 1.0f;
    auto lines = split_lines(s, have_font, text, wrap_width > 0 ? wrap_width / size : 0);
    float widest = 0;
    for (auto& l : lines) widest = std::max(widest, l.width);
    const float block_h = static_cast<float>(lines.size() - 1) * line_h + (ascent - descent);
    const vec2 block = vec2{widest, block_h} * size;
    if (!out || !have_font || !s.atlas) return block;
    // With ascent 0.8, descent -0.2 and no gap, two lines give a block 2 high with baselines at
    // 0.2 and -0.8, so it spans 1 to -1.
    float baseline = block_h * 0.5f - ascent;
    for (auto& l : lines) {
        float pen = a == align::left ? 0.0f : a == align::center ? -l.width * 0.5f : -l.width;
        uint32_t prev = 0;
        for (size_t i = l.begin; i < l.end;) {
            uint32_t cp = next_codepoint(text, i);
            // Subtracting the plain advance leaves just the kerning, which must move the pen
            // before the quad is placed. The advance follows afterwards, so the pen covers the
            // same width split_lines() measured.
            pen += prev ? advance_of(s, true, cp, prev) - glyph(s, cp).advance : 0.0f;
            const glyph_info& g = glyph(s, cp);
            if (g.baked) {
                glyph_quad q;
                q.p0 = (vec2{pen, baseline} + g.box0) * size;
                q.p1 = (vec2{pen, baseline} + g.box1) * size;
                q.uv0 = g.uv0;
                q.uv1 = g.uv1;
                out->push_back(q);
            }
            pen += g.advance;
            prev = cp;
        }
        baseline -= line_h;
    }
    return block;
}

float fit_size(std::string_view text, float low, float high, vec2 box, bool wrap) {
    constexpr float kSlack = 0.01f;  // canvas units: rounding, not overflow
    // std::clamp below needs its lower bound not to exceed the upper one.
    low = std::min(low, high);
    auto fits = [&](float size) {
        const vec2 b = layout(text, size, align::left, wrap ? box.x : 0, nullptr);
        return b.x <= box.x + kSlack && b.y <= box.y + kSlack;
    };
    if (high <= 0 || fits(high)) return high;
    if (!wrap) {
        // Unwrapped, the block grows in proportion to the size.
        const vec2 b = layout(text, high, align::left, 0, nullptr);
        // A block of 300 by 20 at size 40, in a box of 150 by 30, gives min(0.5, 1.5) = 0.5 and so
        // size 20. The result never drops below `low`, even if the text still overflows there.
        const float f = std::min(b.x > 0 ? box.x / b.x : 1.0f, b.y > 0 ? box.y / b.y : 1.0f);
        return std::clamp(high * f, low, high);
    }
    // Wrapped lines break anew at every size: halve the range a few times,
    // keeping the largest size seen to fit (an eighth of a unit is plenty).
    if (!fits(low)) return low;
    // `lo` is at all times a size that fits, so returning it is right wherever the loop stops. A
    // range from 10 to 40 takes eight halvings.
    float lo = low, hi = high;
    while (hi - lo > 0.125f) {
        const float mid = (lo + hi) * 0.5f;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

void prepare() {
    font_state& s = st();
    if (!load(s) || s.atlas || s.atlas_tried || s.pending.valid()) return;
    if (auto b = read_atlas_file(s, atlas_file())) {
        s.atlas_tried = true;
        take(s, std::move(*b));
        return;
    }
#if !defined(__EMSCRIPTEN__)
    // atlas_tried stays false so that atlas() will collect the result. The bake only reads `info`
    // and leaves the glyph table alone, so layout() can go on measuring meanwhile.
    s.pending = std::async(std::launch::async, [info = &s.info] { return bake_from(*info); });
#endif
}

const sdf_atlas* atlas() {
    font_state& s = st();
    if (!load(s)) return nullptr;
    if (!s.atlas && !s.atlas_tried) {
        s.atlas_tried = true;
        // get() blocks until the bake is done. The file is not tried again here, as prepare() had
        // already found it unusable before starting the bake.
        if (s.pending.valid()) take(s, s.pending.get());
        else if (auto b = read_atlas_file(s, atlas_file())) take(s, std::move(*b));
        else take(s, bake_from(s.info));
    }
    return s.atlas.get();
}

// Takes effect at the next attempt to read the file; an atlas already in place is not replaced.
void set_atlas_file(std::string path) { atlas_file() = std::move(path); }

bool write_atlas(const std::string& path, std::string& error) {
    font_state& s = st();
    if (!load(s)) {
        error = "no usable font at '" + s.path + "'";
        return false;
    }
    // Bakes afresh and leaves the atlas in use untouched, even if one was already loaded from a
    // file.
    baked_atlas b = bake_from(s.info);
    atlas_header h = header_for(s);
    h.width = static_cast<uint32_t>(b.atlas->width);
    h.height = static_cast<uint32_t>(b.atlas->height);
    h.glyphs = static_cast<uint32_t>(b.glyphs.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(reinterpret_cast<const char*>(b.glyphs.data()), static_cast<std::streamsize>(b.glyphs.size() * sizeof(baked_glyph)));
    out.write(reinterpret_cast<const char*>(b.atlas->pixels.data()), static_cast<std::streamsize>(b.atlas->pixels.size()));
    // Closing flushes the buffer, so the test below also catches errors that show only on the
    // final write, such as a full disk.
    out.close();
    if (!out) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

}  // namespace qm::font
