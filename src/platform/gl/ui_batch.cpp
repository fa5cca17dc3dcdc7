/*
 * Builds the whole UI as one list of vertices and a list of draw commands, then draws them in
 * painter's order. Each draw() empties both lists and walks the world's UI objects; an object adds
 * its image, then its text, then its playing particle effect. Quads go through quad(), which
 * extends the last command while texture, program variant and projection stay the same and
 * otherwise opens a new one. The vertices are uploaded once and the commands run in order,
 * particles handed to the callback in their turn. init() must have succeeded before draw(), and
 * textures are created on first use.
 */
#include "internal/ui_batch.hpp"

#include <algorithm>
#include <string>

#include "internal/shaders.hpp"
#include "platform/font.hpp"
#include "platform/log.hpp"
#include "platform/render.hpp"
#include "platform/sprites.hpp"
#include "platform/ui.hpp"
#include "platform/world.hpp"

namespace qm::gl {

namespace {
// Must equal the sum of the attribute sizes in init() and the number of values quad() appends per
// corner: 2+2+2+4+4+4+4 = 22.
constexpr int kFloatsPerVertex = 22;
constexpr float kShadowSoftness = 14.0f;  // canvas units
constexpr vec2 kShadowOffset{0.0f, -5.0f};
constexpr float kBevelLip = 6.0f;         // canvas units
constexpr float kTextShadowDrop = 0.07f;  // of the font size

// The values travel to the shader as a float in each vertex. Rounded shapes and soft shadows share
// one program, so a shadow and its shape can be one draw call.
enum mode : int { rounded = 0, sprite_mode = 1, text_mode = 2, soft_shadow = 3 };

// The program of a quad: its kind, then whether it is partly filled.
int variant_of(float mode, float fill_method) {
    // Adding a half before the cast rounds to the nearest mode. A partly filled sprite gives 1 + 3
    // = 4, which variant_source() splits again with % 3 and >= 3.
    const int m = static_cast<int>(mode + 0.5f);
    const int kind = m == sprite_mode ? 1 : m == text_mode ? 2 : 0;
    return kind + (fill_method > 0.5f ? 3 : 0);
}

// The fragment source with its variant's defines after the #version line.
std::string variant_source(int v) {
    static const char* const kinds[] = {"#define QM_UI_SHAPE\n", "#define QM_UI_SPRITE\n", "#define QM_UI_TEXT\n"};
    std::string src = shaders::ui_fs;
    // GLSL wants #version ahead of the defines, so the source has to begin with that line.
    const size_t eol = src.find('\n') + 1;
    src.insert(eol, std::string(kinds[v % 3]) + (v >= 3 ? "#define QM_UI_FILL\n" : ""));
    return src;
}

// Keeps a quarter of the colour over its own luminance and darkens it by 8 percent; alpha is
// unchanged. Pure red has l = 0.3 and becomes about (0.44, 0.21, 0.21).
vec4 greyed(vec4 c) {
    float l = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    vec3 g = glm::mix(vec3(l), vec3(c), 0.25f) * 0.92f;
    return {g, c.a};
}
}  // namespace

// The programs are built first, so a failed build returns false before a buffer or texture exists.
bool ui_batch::init(std::string& error) {
    for (int v = 0; v < kVariants; ++v)
        if (!progs_[v].build("ui", shaders::ui_vs, variant_source(v).c_str(), error)) return false;
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    // Position, uv, offset from the centre, color, color2, then half size with radius and
    // softness, then mode with the fill values and extra. The float offsets come to 0, 2, 4, 6,
    // 10, 14 and 18. The buffer must be bound by now, since glVertexAttribPointer records the
    // current one.
    const int sizes[] = {2, 2, 2, 4, 4, 4, 4};
    size_t offset = 0;
    for (GLuint i = 0; i < 7; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset * sizeof(float)));
        offset += static_cast<size_t>(sizes[i]);
    }
    glBindVertexArray(0);
    // Shapes without a sprite bind this texel, so they share a texture and can be batched
    // together.
    const unsigned char white[4] = {255, 255, 255, 255};
    white_ = make_texture(1, 1, GL_RGBA8, GL_RGBA, white, false);
    return true;
}

// Needs the GL context to be current still. The handles are zeroed at the end, so they are not
// deleted twice.
void ui_batch::release() {
    for (program& p : progs_) p.release();
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (white_) glDeleteTextures(1, &white_);
    if (atlas_) glDeleteTextures(1, &atlas_);
    for (auto& [name, t] : sprites_)
        if (t) glDeleteTextures(1, &t);
    sprites_.clear();
    vao_ = vbo_ = white_ = atlas_ = 0;
}

// A failed read is cached as 0 too, so its notice is logged once per name and not on every frame.
GLuint ui_batch::sprite(const std::string& name) {
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    const sprites::image img = sprites::take(name);
    GLuint t = 0;
    if (!img.rgba.empty()) {
        t = make_texture(img.width, img.height, GL_RGBA8, GL_RGBA, img.rgba.data(), true);
    } else {
        log::notice("UI sprite '" + name + "' cannot be read: drawing a plain shape instead");
    }
    sprites_.emplace(name, t);
    return t;
}

// Uploads the glyph atlas again when its version has changed since the last upload; returns 0
// while there is no atlas.
GLuint ui_batch::atlas() {
    const font::sdf_atlas* a = font::atlas();
    if (!a) return 0;
    if (atlas_ && atlas_version_ == a->version) return atlas_;
    if (atlas_) glDeleteTextures(1, &atlas_);
    atlas_ = make_texture(a->width, a->height, GL_R8, GL_RED, a->pixels.data(), false);
    atlas_version_ = a->version;
    return atlas_;
}

// `m` takes the object's units to the canvas. `margin` widens the drawn area on each side but
// leaves `half` at the true size.
void ui_batch::quad(const mat4& m, vec2 lo, vec2 hi, float margin, vec2 uv0, vec2 uv1, const quad_style& s, GLuint tex) {
    const int variant = variant_of(s.mode, s.fill_method);
    // Looking only at the last command keeps the draw order: joining an earlier one would put this
    // quad beneath whatever came between.
    if (cmds_.empty() || cmds_.back().particles || cmds_.back().tex != tex || cmds_.back().variant != variant ||
        cmds_.back().proj != proj_) {
        command c;
        c.tex = tex;
        c.variant = variant;
        // Counted in vertices, as glDrawArrays expects: 264 floats already stored make this 12.
        c.first = verts_.size() / kFloatsPerVertex;
        c.proj = proj_;
        cmds_.push_back(c);
    }
    const vec2 centre = (lo + hi) * 0.5f;
    const vec2 half = (hi - lo) * 0.5f;
    // Keeps the uv division below finite for a rectangle of no width or height.
    const vec2 span = glm::max(hi - lo, vec2{1e-6f});
    const vec2 q0 = lo - margin, q1 = hi + margin;
    const vec2 corners[6] = {{q0.x, q0.y}, {q1.x, q0.y}, {q1.x, q1.y}, {q0.x, q0.y}, {q1.x, q1.y}, {q0.x, q1.y}};
    for (const vec2& k : corners) {
        vec4 p = m * vec4(k, 0.0f, 1.0f);
        // Corners in the margin run past the uv range: with lo 0, hi 100 and margin 1 the factors
        // are -0.01 and 1.01, so uv 0 and 1 still fall on the true edges.
        vec2 uv = glm::mix(uv0, uv1, (k - lo) / span);
        vec2 local = k - centre;
        verts_.insert(verts_.end(), {p.x, p.y, uv.x, uv.y, local.x, local.y, s.color.r, s.color.g, s.color.b, s.color.a,
                                     s.color2.r, s.color2.g, s.color2.b, s.color2.a, half.x, half.y, s.radius, s.softness,
                                     s.mode, s.fill_method, s.fill_amount, s.extra});
    }
    cmds_.back().count += 6;
}

// Layers go in back to front: shadow, lip, face. An object without a ui_rect gets a 100 by 100
// square around its origin.
void ui_batch::add_image(object& o, const mat4& m) {
    auto* img = o.get<ui_image>();
    if (!img || !img->enabled()) return;
    auto* r = o.get<ui_rect>();
    const vec2 lo = r ? r->min_corner() : vec2{-50.0f}, hi = r ? r->max_corner() : vec2{50.0f};
    vec4 tint = img->drawn_tint();
    if (auto* b = o.get<ui_button>(); b && b->enabled() && !b->interactable) tint = greyed(tint);
    if (tint.a <= 0.002f) return;
    const float fill = std::clamp(img->fill_amount, 0.0f, 1.0f);
    const float method = static_cast<float>(img->fill_code());
    // Method 0 means no partial fill, so the amount counts only with another method.
    if (method != 0 && fill <= 0) return;
    if (img->shadow) {
        quad_style s;
        s.color = {0.04f, 0.1f, 0.22f, 0.28f * tint.a};
        s.radius = img->corner_radius + 4.0f;
        s.softness = kShadowSoftness;
        s.mode = soft_shadow;
        s.fill_method = method;
        s.fill_amount = fill;
        // The margin equals the softness, which leaves 14 units around the shape for the blur to
        // fade out in.
        quad(m, lo + kShadowOffset, hi + kShadowOffset, kShadowSoftness, {0, 0}, {1, 1}, s, white_);
    }
    // Stays 0 for an unreadable sprite as well, which then takes the plain shape path, bevel
    // included.
    GLuint tex = img->sprite.empty() ? 0 : sprite(img->sprite);
    quad_style s;
    s.color = tint;
    s.radius = img->corner_radius;
    s.fill_method = method;
    s.fill_amount = fill;
    // The darker copy sits 6 units lower and the face covers the rest of it, leaving a strip along
    // the bottom edge.
    if (img->bevel && !tex) {
        quad_style lip = s;
        lip.color = {vec3(tint) * 0.68f, tint.a};
        quad(m, lo + vec2{0, -kBevelLip}, hi + vec2{0, -kBevelLip}, 1.0f, {0, 0}, {1, 1}, lip, white_);
        s.extra = 1;  // gloss
    }
    if (tex) {
        s.mode = sprite_mode;
        quad(m, lo, hi, 0.0f, {0, 1}, {1, 0}, s, tex);  // PNG rows run top down
    } else {
        s.mode = rounded;
        quad(m, lo, hi, 1.0f, {0, 0}, {1, 1}, s, white_);
    }
}

void ui_batch::add_text(object& o, const mat4& m) {
    auto* t = o.get<ui_text>();
    if (!t || !t->enabled() || t->text.empty() || t->font_size <= 0 || t->text_color.a <= 0.002f) return;
    GLuint tex = atlas();
    const font::sdf_atlas* a = font::atlas();
    if (!tex || !a) return;
    auto* r = o.get<ui_rect>();
    const font::align al = t->alignment();
    vec2 anchor{0.0f};
    float wrap = 0;
    if (r) {
        vec2 lo = r->min_corner(), hi = r->max_corner();
        // The horizontal anchor follows the alignment; vertically it is the middle of the
        // rectangle. Without a rectangle the text hangs on the object's origin and does not wrap.
        anchor = {al == font::align::left ? lo.x : al == font::align::right ? hi.x : (lo.x + hi.x) * 0.5f,
                  (lo.y + hi.y) * 0.5f};
        if (t->wrap) wrap = r->size.x;
    }
    // Reused between calls to save allocations, so it must be emptied before each layout.
    static thread_local std::vector<font::glyph_quad> glyphs;
    glyphs.clear();
    const float size = t->drawn_size();
    font::layout(t->text, size, al, wrap, &glyphs);
    // Distance-field units per canvas unit of this text.
    const float per_unit = (a->bake_px / size) * (128.0f / a->spread_px) / 255.0f;
    // With a 48 px bake, size 24 and spread 8, per_unit is 2 * 16 / 255, about 0.125, so a width
    // of 2 gives 0.25. The full spread would be 128/255, about 0.5, and the cap stays below that.
    const float outline = std::min(t->outline.width * per_unit, 0.45f);
    auto emit = [&](vec2 offset, const quad_style& s) {
        for (const font::glyph_quad& g : glyphs)
            quad(m, anchor + offset + g.p0, anchor + offset + g.p1, 0.0f, {g.uv0.x, g.uv1.y}, {g.uv1.x, g.uv0.y}, s, tex);
    };
    if (t->shadow) {
        quad_style s;
        // Both colours are the same, so the outline and the letter cast one even shadow. At size
        // 50 it lies 1 unit right and 3.5 down.
        s.color = s.color2 = {0.02f, 0.08f, 0.18f, 0.32f * t->text_color.a};
        s.mode = text_mode;
        s.extra = outline;
        s.softness = 0.05f;
        emit({size * 0.02f, -size * kTextShadowDrop}, s);
    }
    quad_style s;
    s.color = t->text_color;
    s.color2 = t->text_color;
    // The outline's alpha is scaled by the text's, so both fade together.
    if (outline > 0) s.color2 = {vec3(t->outline_color), t->outline_color.a * t->text_color.a};
    s.mode = text_mode;
    s.extra = outline;
    emit({0, 0}, s);
}

// The projection is set first because quad() compares and stores it.
void ui_batch::add_object(object& o, const mat4& m, const canvas& layer) {
    vec2 size = layer.size();
    proj_ = glm::ortho(0.0f, size.x, 0.0f, size.y, -1.0f, 1.0f);
    add_image(o, m);
    add_text(o, m);
    if (auto* pe = o.get<particle_effect>(); pe && pe->enabled() && pe->playing()) {
        if (cmds_.empty() || !cmds_.back().particles || cmds_.back().proj != proj_) {
            command c;
            c.particles = true;
            c.proj = proj_;
            cmds_.push_back(c);
        }
        // Only the pointer is kept, so the effect has to live until draw() has run its commands.
        cmds_.back().effects.push_back(pe);
    }
}

void ui_batch::draw(world& w, int fb_w, int fb_h, const particle_drawer& particles) {
    verts_.clear();
    cmds_.clear();
    for_each_ui(w, [&](object& o, const mat4& m, const canvas& layer) { add_object(o, m, layer); });
    if (cmds_.empty()) return;
    glViewport(0, 0, fb_w, fb_h);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up in the target: 0.5 over 0.5 leaves 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(float)), verts_.data(), GL_STREAM_DRAW);
    for (const command& c : cmds_) {
        if (c.particles) {
            particles(c.proj, c.effects);
            continue;
        }
        // Program, texture and vertex array are bound for each quad command, so the particle
        // callback may leave others bound.
        program& prog = progs_[c.variant];
        prog.use();
        prog.set("u_proj", c.proj);
        prog.set("u_tex", 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, c.tex);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(c.first), static_cast<GLsizei>(c.count));
    }
}

}  // namespace qm::gl
