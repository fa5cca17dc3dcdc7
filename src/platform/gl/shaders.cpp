/*
 * Holds the GLSL ES 3.00 sources for the renderer's passes as plain strings, each stage passing
 * values to the next through varyings matched by name. Depth from the light feeds the shadow
 * lookups of the lit programs, and footprints drawn from above become the near and far fields that
 * shape the sea's colour and foam. The sky, meshes, water and particles can take the vignette
 * themselves, while the UI programs work in screen space. Variants are chosen with QM_ defines,
 * which have to go in after the #version line because GLSL ES requires that line to come first.
 */
#include "internal/shaders.hpp"

namespace qm::gl::shaders {

// The vignette, folded (with QM_FOLD_VIGNETTE) into the programs that draw
// the scene into a texture, so that the scene then goes to the window as a
// plain copy: it darkens the corners a little, a blend towards a deep blue.
// Blends of the kind source-over commute with it, so each layer may take it
// on its own. Without the define it costs nothing.
#define QM_VIGNETTE                                                                                 \
    "#ifdef QM_FOLD_VIGNETTE\n"                                                                     \
    "uniform highp vec4 u_vignette;\n" /* y: the aspect; zw: 1 / the scene size in pixels */        \
    "float vignette_alpha() {\n"                                                                    \
    "  vec2 d = (gl_FragCoord.xy * u_vignette.zw - 0.5) * vec2(u_vignette.y, 1.0) / max(u_vignette.y, 1.0);\n" \
    "  return smoothstep(0.32, 0.85, length(d) * 1.25) * 0.28;\n"                                   \
    "}\n"                                                                                           \
    "#else\n"                                                                                       \
    "float vignette_alpha() { return 0.0; }\n"                                                      \
    "#endif\n"                                                                                      \
    "vec3 vignette(vec3 c) { return mix(c, vec3(0.02, 0.09, 0.2), vignette_alpha()); }\n"

// Shared by the lit programs: soft shadows (hardware 2x2 compare at 12 disc
// taps; one when QM_SIMPLE is defined, where the taps were most of a CPU
// rasteriser's cost) and the sky/ground/sun model.
#define QM_LIGHTING                                                                                 \
    "uniform highp sampler2DShadow u_shadow_map;\n"                                                 \
    "uniform float u_shadow_on;\n"                                                                  \
    "uniform vec2 u_shadow_texel;\n"                                                                \
    "uniform vec3 u_sun_dir;\n"                                                                     \
    "uniform vec3 u_sun_color;\n"                                                                   \
    "uniform vec3 u_sky_color;\n"                                                                   \
    "uniform vec3 u_ground_color;\n"                                                                \
    "uniform vec3 u_eye;\n"                                                                         \
    "uniform vec3 u_fog_color;\n"                                                                   \
    "uniform vec2 u_fog;\n"                                                                         \
    "const vec2 k_disc[12] = vec2[12](vec2(-0.326,-0.406), vec2(-0.840,-0.074), vec2(-0.696,0.457),\n" \
    "  vec2(-0.203,0.621), vec2(0.962,-0.195), vec2(0.473,-0.480), vec2(0.519,0.767),\n"             \
    "  vec2(0.185,-0.893), vec2(0.507,0.064), vec2(0.896,0.412), vec2(-0.322,-0.933), vec2(-0.792,-0.598));\n" \
    "float shadow_in(highp sampler2DShadow map, vec4 sc, float bias) {\n"                          \
    "  if (u_shadow_on < 0.5) return 1.0;\n"                                                        \
    "  vec3 p = sc.xyz / sc.w * 0.5 + 0.5;\n"                                                       \
    "  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;\n"       \
    "#ifdef QM_SIMPLE\n"                                                                            \
    "  return texture(map, vec3(p.xy, p.z - bias));\n"                                              \
    "#else\n"                                                                                       \
    "  float s = 0.0;\n"                                                                            \
    "  for (int i = 0; i < 12; ++i)\n"                                                              \
    "    s += texture(map, vec3(p.xy + k_disc[i] * u_shadow_texel * 1.8, p.z - bias));\n"           \
    "  return s / 12.0;\n"                                                                          \
    "#endif\n"                                                                                      \
    "}\n"                                                                                           \
    "float shadow_at(vec4 sc, float bias) { return shadow_in(u_shadow_map, sc, bias); }\n"          \
    QM_VIGNETTE                                                                                     \
    "vec3 apply_fog(vec3 c, vec3 world) {\n"                                                        \
    "  float d = length(u_eye - world);\n"                                                          \
    "  return mix(c, u_fog_color, smoothstep(u_fog.x, u_fog.y, d) * 0.85);\n"                       \
    "}\n"

const char* const mesh_vs = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in float a_slot;
// Per instance: the model matrix and its normal matrix (columns).
layout(location = 3) in mat4 a_model;
layout(location = 7) in vec3 a_normal_col0;
layout(location = 8) in vec3 a_normal_col1;
layout(location = 9) in vec3 a_normal_col2;
uniform mat4 u_view_proj;
uniform mat4 u_light_vp;
uniform vec4 u_colors[32];
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec4 v_shadow;
void main() {
  vec4 wp = a_model * vec4(a_pos, 1.0);
  v_world = wp.xyz;
  v_normal = mat3(a_normal_col0, a_normal_col1, a_normal_col2) * a_normal;
  v_color = u_colors[clamp(int(a_slot + 0.5), 0, 31)];
  v_shadow = u_light_vp * wp;
  gl_Position = u_view_proj * wp;
}
)";

// The shadow term s becomes 0.88 * s + 0.12, so full shadow still keeps 12% of the direct sun.
// Everything after that is linear in s, which lets QM_STILL write the exact slope: each factor in
// sun_part (0.88, the rim's 0.6, the water's 0.25, fog and vignette) mirrors one in the main
// colour. Change one side and the other must follow, or movers' shadows on the still image no
// longer match those on meshes. If the still map gives 1.0 and the map with movers 0.25,
// still_shadow_fs subtracts 0.75 of sun_part. The underwater tint grows with depth: 0.7 at y =
// -0.5, capped at 0.8.
const char* const mesh_fs = "#version 300 es\nprecision highp float;\n" QM_LIGHTING R"(
uniform vec3 u_water_tint;
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec4 v_shadow;
layout(location = 0) out vec4 frag;
#ifdef QM_STILL
// Drawn into the still-world image: what the sun adds per unit of light
// (the colour is base + s * sun_part for a shadow term s), so that a mover's
// shadow can be taken off the image later without drawing the world again.
layout(location = 1) out vec4 sun_part;
#endif
void main() {
  vec3 n = normalize(v_normal);
  vec3 v = normalize(u_eye - v_world);
  float ndl = dot(n, u_sun_dir);
  float sh = shadow_at(v_shadow, 0.0008);
  sh = mix(sh, 1.0, 0.12);
  float diff = max(ndl, 0.0) * sh;
  vec3 hemi = mix(u_ground_color, u_sky_color, n.y * 0.5 + 0.5);
  vec3 albedo = v_color.rgb;
  vec3 col = albedo * (hemi + u_sun_color * diff);
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0);
  col += rim * 0.16 * u_sky_color * (0.4 + 0.6 * sh);
  // Under the waterline, sand and hulls take the colour of the shallows.
  float under = clamp(-v_world.y * 1.4, 0.0, 0.8);
  col = mix(col, u_water_tint * (0.75 + 0.25 * diff), under);
  col = apply_fog(col, v_world);
  frag = vec4(vignette(col), v_color.a);
#ifdef QM_STILL
  float lit = max(ndl, 0.0) * 0.88;
  vec3 k = mix(albedo * u_sun_color * lit + rim * 0.16 * 0.6 * 0.88 * u_sky_color, u_water_tint * 0.25 * lit, under);
  k *= (1.0 - smoothstep(u_fog.x, u_fog.y, length(u_eye - v_world)) * 0.85) * (1.0 - vignette_alpha());
  sun_part = vec4(k, 1.0);
#endif
}
)";

// Position and model matrix sit at the same locations, 0 and 3, as in mesh_vs and mask_vs, so one
// vertex layout can serve all three and moving either means moving it everywhere. The u_light_vp
// given here has to be the one the lit programs get when they sample the resulting map, since they
// project the world point again and compare depths. The products are grouped differently from
// mesh_vs, so the two depths may differ in their last bits; the comparison does not rely on
// equality, because shadow_in first subtracts a bias, 0.0008 for meshes and 0.0015 for water.
const char* const depth_vs = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 3) in mat4 a_model;  // per instance
uniform mat4 u_light_vp;
void main() { gl_Position = u_light_vp * a_model * vec4(a_pos, 1.0); }
)";

// The body is empty because the rasteriser writes the depth by itself, but the stage must exist:
// an OpenGL ES 3.0 program does not link without a fragment shader. Writing gl_FragDepth or using
// discard here would change what the shadow map holds and can cost the early depth test. With no
// colour output declared, the pass gives nothing meaningful to a colour attachment, so only the
// depth may be read afterwards.
const char* const depth_fs = R"(#version 300 es
precision mediump float;
void main() {}
)";

// Footprint of the geometry at the waterline, seen from straight above.
const char* const mask_vs = R"(#version 300 es
layout(location = 0) in vec3 a_pos;
layout(location = 3) in mat4 a_model;  // per instance
uniform mat4 u_top_vp;
out float v_y;
void main() {
  vec4 wp = a_model * vec4(a_pos, 1.0);
  v_y = wp.y;
  gl_Position = u_top_vp * wp;
}
)";

// Keeps the slice of geometry whose world height lies between u_band.x and u_band.y, both ends
// included. The height is interpolated per fragment, so a large triangle running from the seabed
// up to a hilltop marks only the strip that crosses the band: with a band of -0.3 to 0.2, a
// fragment at 0.2 stays and one at 0.25 is discarded. Testing in the vertex shader instead would
// miss triangles whose corners all lie outside the band. Overlapping pieces write the same 1.0, so
// without blending their order does not matter. Later passes read the red channel.
const char* const mask_fs = R"(#version 300 es
precision mediump float;
uniform vec2 u_band;
in float v_y;
out vec4 frag;
void main() {
  if (v_y < u_band.x || v_y > u_band.y) discard;
  frag = vec4(1.0);
}
)";

// A mover's shore footprint as a box blurred by a gaussian, worked out per
// texel: erf along each of the box's axes, multiplied.
const char* const blob_vs = R"(#version 300 es
layout(location = 0) in vec2 a_xz;     // world metres
layout(location = 1) in vec2 a_local;  // metres from the box's centre along its axes
layout(location = 2) in vec2 a_half;   // the box's half size, metres
uniform mat4 u_top_vp;
out vec2 v_local;
out vec2 v_half;
void main() {
  v_local = a_local;
  v_half = a_half;
  gl_Position = u_top_vp * vec4(a_xz.x, 0.0, a_xz.y, 1.0);
}
)";

// Blurring a box that reaches from -a to a with a gaussian gives half the sum of two erf terms,
// and k is 1 / (sqrt(2) * sigma), so u_sigma must be above zero. The gaussian is separable, hence
// the plain product of the two axes. With a = 2 and sigma = 1 the centre of an axis gives about
// 0.95 and the box's face about 0.5, so a corner gets about 0.25. One sigma outside the face still
// gives about 0.16 and two about 0.02: the quad drawn must reach a few sigma past the box, or the
// tail ends in a visible step.
const char* const blob_fs = R"(#version 300 es
precision highp float;
uniform float u_sigma;  // metres
in vec2 v_local;
in vec2 v_half;
out vec4 frag;
float erf_approx(float x) { return tanh(1.128379 * x + 0.100258 * x * x * x); }
float blurred(float x, float a) {
  float k = 0.70710678 / u_sigma;
  return 0.5 * (erf_approx((a - x) * k) + erf_approx((a + x) * k));
}
void main() {
  frag = vec4(blurred(v_local.x, v_half.x) * blurred(v_local.y, v_half.y));
}
)";

// Needs no vertex buffer: drawing three vertices starting at index 0 gives p = (0,0), (2,0),
// (0,2), which are the clip positions (-1,-1), (3,-1), (-1,3). That one triangle covers the whole
// viewport, and clipping leaves v_uv running from 0 to 1 across the visible part. Unlike two
// triangles it has no diagonal seam along which pixels are shaded twice. A draw that starts at
// another index would shift gl_VertexID and break the shape. The depth is a constant 0 in clip
// space, the middle of the range, so a pass using this with depth testing or depth writes on would
// interact with the scene there.
const char* const fullscreen_vs = R"(#version 300 es
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// 9 taps of a gaussian along one axis; `u_gain` lifts thin footprints.
const char* const blur_fs = R"(#version 300 es
precision mediump float;
uniform sampler2D u_src;
uniform vec2 u_step;
uniform float u_gain;
in vec2 v_uv;
out vec4 frag;
void main() {
  const float w[5] = float[5](0.2270, 0.1946, 0.1216, 0.0541, 0.0162);
  float s = texture(u_src, v_uv).r * w[0];
  for (int i = 1; i < 5; ++i) {
    s += texture(u_src, v_uv + u_step * float(i)).r * w[i];
    s += texture(u_src, v_uv - u_step * float(i)).r * w[i];
  }
  frag = vec4(min(s * u_gain, 1.0));
}
)";

// The gradient follows the screen's height, not the view direction, and smoothstep eases both
// ends: a quarter of the way up, the top colour has a share of about 0.16. The "\n" that ends the
// prefix string matters, since QM_VIGNETTE opens with #ifdef and a directive must start its own
// line. The fold works from the pixel position: nothing changes near the centre, and at 16:9 the
// extreme corner is blended by about 24%. A frame that folds it in must not also draw vignette_fs
// over the result, or the corners darken twice. u_vignette is highp because its reciprocals of the
// scene size lose accuracy in mediump.
const char* const sky_fs = "#version 300 es\nprecision mediump float;\n" QM_VIGNETTE R"(
uniform vec3 u_top;
uniform vec3 u_bottom;
in vec2 v_uv;
out vec4 frag;
void main() {
  frag = vec4(vignette(mix(u_bottom, u_top, smoothstep(0.0, 1.0, v_uv.y))), 1.0);
}
)";

// Darkens the corners a little, drawn over the world and under the UI.
const char* const vignette_fs = R"(#version 300 es
precision mediump float;
uniform float u_aspect;
in vec2 v_uv;
out vec4 frag;
void main() {
  vec2 d = (v_uv - 0.5) * vec2(u_aspect, 1.0) / max(u_aspect, 1.0);
  float a = smoothstep(0.32, 0.85, length(d) * 1.25);
  frag = vec4(0.02, 0.09, 0.2, a * 0.28);
}
)";

// Rectangles of the screen given in clip space, with their texture coordinates.
const char* const screen_rect_vs = R"(#version 300 es
layout(location = 0) in vec2 a_clip;
out vec2 v_uv;
void main() {
  v_uv = a_clip * 0.5 + 0.5;
  gl_Position = vec4(a_clip, 0.0, 1.0);
}
)";

// Movers' shadows on the still-world image: where the map with the movers
// is darker than the still map, the sun's part (sun_part of the mesh
// program) is taken off the image's colour. The world point comes from the
// image's depth.
const char* const still_shadow_fs = "#version 300 es\nprecision highp float;\n" QM_LIGHTING R"(
uniform highp sampler2D u_depth;
uniform sampler2D u_color;
uniform sampler2D u_sun_part;
uniform highp sampler2DShadow u_still_map;
uniform mat4 u_screen_to_light;  // the light's clip space from the view's
in vec2 v_uv;
out vec4 frag;
void main() {
  vec4 c = texture(u_color, v_uv);
  float z = texture(u_depth, v_uv).r;
  vec4 sc = u_screen_to_light * vec4(v_uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);
  float lost = z < 1.0 ? max(shadow_in(u_still_map, sc, 0.0008) - shadow_at(sc, 0.0008), 0.0) : 0.0;
  frag = vec4(c.rgb - texture(u_sun_part, v_uv).rgb * lost, c.a);
}
)";

// The grid is centred on u_origin and spans -0.5 to 0.5, so v_uv runs from 0 to 1 over the same
// rectangle. The footprint textures are read with that v_uv, so their view from above must cover
// exactly u_origin and u_size, with u growing along x and v along z, or the foam drifts off the
// shore. The wave weights add up to 1, which keeps the height within u_wave of u_origin.y.
// wave_slope in water_fs is the derivative of these same three waves and must change with them.
// u_time and u_wave are declared in both stages, so their precision must stay equal for the
// program to link.
const char* const water_vs = R"(#version 300 es
layout(location = 0) in vec2 a_xz;
uniform mat4 u_view_proj;
uniform mat4 u_light_vp;
uniform vec3 u_origin;
uniform vec2 u_size;
uniform float u_time;
uniform float u_wave;
out vec3 v_world;
out vec2 v_uv;
out vec4 v_shadow;
float waves(vec2 p, float t) {
  return sin(dot(p, vec2(0.31, 0.17)) + t * 1.10) * 0.50
       + sin(dot(p, vec2(-0.16, 0.37)) + t * 1.37) * 0.35
       + sin(dot(p, vec2(0.63, -0.47)) + t * 2.05) * 0.15;
}
void main() {
  vec2 p = u_origin.xz + a_xz * u_size;
  float h = waves(p, u_time) * u_wave;
  v_world = vec3(p.x, u_origin.y + h, p.y);
  v_uv = a_xz + 0.5;
  v_shadow = u_light_vp * vec4(v_world, 1.0);
  gl_Position = u_view_proj * vec4(v_world, 1.0);
}
)";

// near drives the lagoon tint and the foam, far the wider change from deep to shallow. At near =
// 0.5 the lagoon term is 0.5 and alpha 0.81; open water stays opaque and foam raises alpha again.
// The seabed therefore has to be drawn first, with blending on for the water. The foam edge starts
// at near 0.58 and is full at 0.74, and the noise moves that by up to 0.11 either way so the line
// looks broken. Glints are scaled by 1 - foam so that they do not shine through it. The noise
// table needs linear filtering, since the fetch relies on it to blend lattice values.
const char* const water_fs = "#version 300 es\nprecision highp float;\n" QM_LIGHTING R"(
uniform sampler2D u_near;
uniform sampler2D u_far;
uniform sampler2D u_moving_near;
#ifndef QM_SIMPLE
uniform sampler2D u_moving_far;  // black where the movers' wide field is not drawn
#endif
#ifdef QM_SIMPLE
uniform sampler2D u_noise;  // 256x256 lattice values, repeating
#endif
uniform vec3 u_deep;
uniform vec3 u_shallow;
uniform vec3 u_foam;
uniform float u_time;
uniform float u_wave;
in vec3 v_world;
in vec2 v_uv;
in vec4 v_shadow;
out vec4 frag;

#ifdef QM_SIMPLE
// Hashes without a sine: the same kind of noise for a fraction of the work.
float hash(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
vec2 hash2(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
  q += dot(q, q.yzx + 33.33);
  return fract((q.xx + q.yz) * q.zy);
}
#else
float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
vec2 hash2(vec2 p) {
  return fract(sin(vec2(dot(p, vec2(127.1, 311.7)), dot(p, vec2(269.5, 183.3)))) * 43758.5453);
}
#endif
#ifdef QM_SIMPLE
// The same value noise from a table: one bilinear fetch placed at the
// smoothed fraction blends the four lattice values as the mixes below do.
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return texture(u_noise, (i + u + 0.5) / 256.0).r;
}
#else
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}
#endif
vec2 wave_slope(vec2 p, float t) {
  vec2 g = vec2(0.31, 0.17) * cos(dot(p, vec2(0.31, 0.17)) + t * 1.10) * 0.50
         + vec2(-0.16, 0.37) * cos(dot(p, vec2(-0.16, 0.37)) + t * 1.37) * 0.35
         + vec2(0.63, -0.47) * cos(dot(p, vec2(0.63, -0.47)) + t * 2.05) * 0.15;
  return g * u_wave;
}

void main() {
  vec2 p = v_world.xz;
  float t = u_time;
  // The still shore's footprint and that of whatever moves (boats), added.
  float near = min(texture(u_near, v_uv).r + texture(u_moving_near, v_uv).r, 1.0);
#ifdef QM_SIMPLE
  float far = texture(u_far, v_uv).r;  // the cheap levels leave the movers' wide field out
#else
  float far = min(texture(u_far, v_uv).r + texture(u_moving_far, v_uv).r, 1.0);
#endif

  // Small ripples on top of the long waves.
  vec2 rp = p * 1.3;
#ifdef QM_SIMPLE
  // Two lookups instead of four: the difference of two shifted fields.
  float r0 = noise(rp + vec2(t * 0.35, t * 0.2)), r1 = noise(rp + vec2(3.1, 0.7 + t * 0.3));
  vec2 ripple = vec2(r0 - r1, r1 - noise(rp * 0.77 + vec2(1.7, t * 0.25)));
#else
  vec2 ripple = vec2(noise(rp + vec2(t * 0.35, t * 0.2)) - noise(rp + vec2(0.7, 0.0) + vec2(t * 0.35, t * 0.2)),
                     noise(rp + vec2(3.1, t * 0.3)) - noise(rp + vec2(3.1, 0.7 + t * 0.3)));
#endif
  vec2 slope = wave_slope(p, t) + ripple * 0.22;
  vec3 n = normalize(vec3(-slope.x, 1.0, -slope.y));
  vec3 v = normalize(u_eye - v_world);

  float shallow = smoothstep(0.02, 0.55, far);
  float lagoon = smoothstep(0.15, 0.85, near);
  vec3 base = mix(u_deep, u_shallow, shallow * 0.85);
  base = mix(base, u_shallow * 1.06 + vec3(0.02, 0.04, 0.02), lagoon);
  base *= 0.95 + 0.1 * noise(p * 0.07 + vec2(t * 0.015, 0.0));

  float sh = shadow_at(v_shadow, 0.0015);
  float fres = pow(1.0 - max(dot(n, v), 0.0), 4.0);
  vec3 col = mix(base, u_sky_color * 1.05, fres * 0.55);
  col *= mix(0.68, 1.0, sh);

  // Sun glints on the ripples, and twinkling sparkles on open water.
  vec3 h = normalize(u_sun_dir + v);
  float spec = pow(max(dot(n, h), 0.0), 220.0) * 0.9 * sh;
  vec2 cell = floor(p * 1.6);
  vec2 off = hash2(cell);
  float tw = pow(max(sin(t * 2.3 + off.x * 40.0), 0.0), 24.0);
  float dist = length(fract(p * 1.6) - off);
  float sparkle = smoothstep(0.08, 0.0, dist) * tw * sh * (1.0 - lagoon) * step(0.82, off.y);

  // Foam: a broken band hugging the shore and thin ribbons that run outwards.
  float wobble = noise(p * 0.9 + vec2(t * 0.25, -t * 0.2));
  float edge = smoothstep(0.58, 0.74, near + (wobble - 0.5) * 0.22);
  float phase = fract(near * 2.6 - t * 0.22);
  float ribbon = smoothstep(0.12, 0.0, abs(phase - 0.5) - 0.02) * smoothstep(0.08, 0.3, near) *
                 smoothstep(0.85, 0.55, near);
  ribbon *= smoothstep(0.35, 0.6, noise(p * 0.55 + vec2(-t * 0.1, t * 0.07)));
  float foam = clamp(edge + ribbon * 0.75, 0.0, 1.0);

  col = mix(col, u_foam * mix(0.82, 1.0, sh), foam * 0.92);
  col += vec3(spec + sparkle * 1.2) * (1.0 - foam);
  col = apply_fog(col, v_world);
  float alpha = mix(1.0, 0.62, lagoon);
  alpha = max(alpha, foam);
  frag = vec4(vignette(col), alpha);
}
)";

// Camera-facing quads; `a_shape` picks the shape the fragment shader draws.
const char* const particle_vs = R"(#version 300 es
layout(location = 0) in vec3 a_center;
layout(location = 1) in vec4 a_corner;  // corner xy (-1..1), size, angle
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_shape;   // shape, phase
uniform mat4 u_view_proj;
uniform vec3 u_right;
uniform vec3 u_up;
out vec2 v_uv;
out vec4 v_color;
flat out int v_kind;
out float v_phase;
void main() {
  float c = cos(a_corner.w), s = sin(a_corner.w);
  vec2 k = a_corner.xy;
  int kind = int(a_shape.x + 0.5);
  if (kind == 3) k.x *= max(abs(cos(a_corner.w * 1.7)), 0.15);   // a coin turning
  vec2 r = (kind == 3) ? k : vec2(c * k.x - s * k.y, s * k.x + c * k.y);
  vec3 p = a_center + (u_right * r.x + u_up * r.y) * a_corner.z;
  v_uv = a_corner.xy;
  v_color = a_color;
  v_kind = kind;
  v_phase = a_shape.y;
  gl_Position = u_view_proj * vec4(p, 1.0);
}
)";

// Alpha is built per shape and fades out by about d = 1, so the quad's corners, at d = 1.41, do
// not show as a square; a puff at d = 0.5 has about a third of its full alpha. The strip and the
// coin use fwidth to keep their edges about a pixel soft at whatever size they are drawn, and the
// added 1e-4 stops the two smoothstep limits from meeting. v_kind is flat, so neighbouring pixels
// of a triangle take the same branch and these derivatives stay meaningful. A kind outside 0 to 4
// is drawn as a droplet. The colour is not multiplied by alpha, so blending has to do that.
const char* const particle_fs = "#version 300 es\nprecision mediump float;\n" QM_VIGNETTE R"(
in vec2 v_uv;
in vec4 v_color;
flat in int v_kind;
in float v_phase;
out vec4 frag;
void main() {
  float d = length(v_uv);
  vec3 c = v_color.rgb;
  float a = 0.0;
  if (v_kind == 0) {            // soft puff
    a = pow(max(1.0 - d, 0.0), 1.6);
  } else if (v_kind == 1) {     // four-point star
    float core = exp(-d * d * 9.0);
    float rays = exp(-abs(v_uv.x) * 16.0) * exp(-abs(v_uv.y) * 2.6) + exp(-abs(v_uv.y) * 16.0) * exp(-abs(v_uv.x) * 2.6);
    a = clamp(core + rays, 0.0, 1.0) * (1.0 - smoothstep(0.85, 1.0, d));
    c = mix(c, vec3(1.0), core * 0.8);
  } else if (v_kind == 2) {     // confetti strip
    float e = max(abs(v_uv.x) - 0.9, abs(v_uv.y) * 1.8 - 0.9);
    float w = fwidth(e) + 1e-4;
    a = 1.0 - smoothstep(-w, w, e);
    c *= 0.8 + 0.35 * abs(sin(v_phase * 6.28 + v_uv.x));
  } else if (v_kind == 3) {     // coin
    float w = fwidth(d) + 1e-4;
    a = 1.0 - smoothstep(0.92 - w, 0.92 + w, d);
    float rim = smoothstep(0.66, 0.72, d);
    c = mix(c * (1.05 + 0.25 * v_uv.y), c * 0.72, rim);
    c += vec3(0.35) * exp(-dot(v_uv - vec2(-0.3, 0.35), v_uv - vec2(-0.3, 0.35)) * 18.0);
  } else if (v_kind == 4) {     // bubble
    float ring = exp(-pow((d - 0.78) * 9.0, 2.0));
    a = (ring + 0.12) * (1.0 - smoothstep(0.9, 1.0, d));
    a += 0.8 * exp(-dot(v_uv - vec2(-0.32, 0.32), v_uv - vec2(-0.32, 0.32)) * 40.0);
  } else {                      // droplet
    a = 1.0 - smoothstep(0.55, 1.0, d);
    c += vec3(0.25) * exp(-dot(v_uv - vec2(-0.25, 0.3), v_uv - vec2(-0.25, 0.3)) * 20.0);
  }
  frag = vec4(vignette(c), clamp(a, 0.0, 1.0) * v_color.a);
}
)";

// The screen-space layer: rounded rectangles by distance to their edge,
// sprites, and text from a distance-field atlas.
const char* const ui_vs = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec2 a_local;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_color2;
layout(location = 5) in vec4 a_rect;   // half width, half height, corner radius, softness
layout(location = 6) in vec4 a_mode;   // mode, fill method, fill amount, outline / gloss
uniform mat4 u_proj;
out vec2 v_uv;
out vec2 v_local;
// The same at every corner of a quad: flat, so that a CPU rasteriser does not
// interpolate them for each pixel.
flat out vec4 v_color;
flat out vec4 v_color2;
flat out vec4 v_rect;
flat out vec4 v_mode;
void main() {
  v_uv = a_uv;
  v_local = a_local;
  v_color = a_color;
  v_color2 = a_color2;
  v_rect = a_rect;
  v_mode = a_mode;
  gl_Position = u_proj * vec4(a_pos, 0.0, 1.0);
}
)";

// Compiled once per kind of quad (QM_UI_SHAPE, QM_UI_SPRITE or QM_UI_TEXT),
// with QM_UI_FILL for partly filled images: a CPU rasteriser runs every
// branch of a shader for every pixel, so one program with all three paid for
// the text and the sprite fetch on every pixel of a panel.
const char* const ui_fs = R"(#version 300 es
precision highp float;
uniform sampler2D u_tex;
in vec2 v_uv;
in vec2 v_local;
flat in vec4 v_color;
flat in vec4 v_color2;
flat in vec4 v_rect;
flat in vec4 v_mode;
out vec4 frag;
float round_box(vec2 p, vec2 half_size, float r) {
  vec2 q = abs(p) - half_size + r;
  return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}
float fill_mask(vec2 p, vec2 half_size) {
#ifdef QM_UI_FILL
  int method = int(v_mode.y + 0.5);
  float amount = v_mode.z;
  if (method == 1) return step(p.x, -half_size.x + 2.0 * half_size.x * amount);
  if (method == 2) return step(p.y, -half_size.y + 2.0 * half_size.y * amount);
  float a = atan(p.x, p.y) / 6.2831853;
  return max(step(fract(a + 1.0), amount - 1e-4), step(0.9999, amount));
#else
  return 1.0;
#endif
}
void main() {
  vec2 hs = v_rect.xy;
#if defined(QM_UI_SHAPE)                 // rounded rectangle; mode 3: its soft shadow
  float r = min(v_rect.z, min(hs.x, hs.y));
  float d = round_box(v_local, hs, r);
  float aa = max(fwidth(d), 1e-4);
  float soft = max(v_rect.w, aa);
  float a = 1.0 - smoothstep(-soft * 0.5, soft * 0.5, d);
  vec3 c = v_color.rgb;
  if (v_mode.w > 0.5) {                  // gloss: a light top and a fine highlight line under the top edge
    float y = v_local.y / max(hs.y, 1.0);
    c = mix(c, vec3(1.0), 0.16 * smoothstep(-0.1, 1.0, y));
    float line = smoothstep(3.0, 1.0, abs(d + 4.0)) * smoothstep(0.2, 0.7, y);
    c = mix(c, vec3(1.0), 0.22 * line);
  }
  frag = vec4(c, v_color.a * a * fill_mask(v_local, hs));
#elif defined(QM_UI_SPRITE)
  vec4 t = texture(u_tex, v_uv);
  frag = t * v_color;
  frag.a *= fill_mask(v_local, hs);
#else                                    // text
  float s = texture(u_tex, v_uv).r;
  float w = max(fwidth(s) * 0.75, 1e-3) + v_rect.w;
  float outline = v_mode.w;
  float inner = smoothstep(0.5 - w, 0.5 + w, s);
  float outer = smoothstep(0.5 - outline - w, 0.5 - outline + w, s);
  vec4 c = mix(v_color2, v_color, inner);
  float a = outline > 0.0 ? outer : inner;
  frag = vec4(c.rgb, c.a * a);
#endif
}
)";

}  // namespace qm::gl::shaders
