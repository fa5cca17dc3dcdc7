// Draws real frames with the offscreen video driver and checks what came out:
// the world where the camera math says it is, switched-off renderers absent,
// anchored UI in its corner, text on screen, and the game's own scene. Skips
// when no GL ES 3.0 context can be made on this machine.
//
// Set QM_RENDER_SHOT_DIR to a folder to keep the screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <stb_image.h>
#include <stb_image_write.h>

#include "support/driver_allocations.hpp"
#include "app/notice_overlay.hpp"
#include "app/session.hpp"
#include "platform/backends/sdl_window.hpp"
#include "platform/camera.hpp"
#include "platform/gl/renderer.hpp"
#include "platform/log.hpp"
#include "platform/mesh.hpp"
#include "platform/quality.hpp"
#include "platform/render.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

namespace fs = std::filesystem;
// The size asked of the window and also told to the world, so that camera and canvas math match
// the picture. One test asserts that its shot comes out exactly this big.
constexpr int kWidth = 540, kHeight = 960;

// A closed box with flat faces, one material slot.
mesh_data box_mesh(vec3 lo, vec3 hi, color c) {
    mesh_data m;
    const vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const vec3& f : n) {
        // u and v are the two axes lying in the face, with v = f x u, so u x v gives f back and
        // the corners below run counterclockwise seen from outside. For the +x face u is y and v
        // is z.
        vec3 a = glm::abs(f), u = a.x > 0 ? vec3{0, 1, 0} : vec3{1, 0, 0}, v = glm::cross(f, u);
        // f moves the box's middle out along its own axis only. For a box from y -0.8 to 0.6 the
        // middle is -0.1 and half the height 0.7, which puts the upper face at 0.6.
        vec3 centre = (lo + hi) * 0.5f + f * (hi - lo) * 0.5f, half = (hi - lo) * 0.5f;
        // The dot products pick the half extent along each axis. They take absolute values because
        // v can point the negative way.
        vec3 du = u * glm::dot(glm::abs(u), half), dv = v * glm::dot(glm::abs(v), half);
        vec3 q[4] = {centre - du - dv, centre + du - dv, centre + du + dv, centre - du + dv};
        // Two triangles a face with no shared vertices, so each corner can carry its own face's
        // normal and the edges stay hard. The box comes to 36 vertices.
        for (int k : {0, 1, 2, 0, 2, 3}) {
            m.indices.push_back(static_cast<uint32_t>(m.positions.size()));
            m.positions.push_back(q[k]);
            m.normals.push_back(f);
        }
    }
    m.parts.push_back({0, static_cast<uint32_t>(m.indices.size()), 0});
    m.default_colors = {c};
    m.bounds_min = lo;
    m.bounds_max = hi;
    return m;
}

using game_test::driver_allocations;

// A decoded screenshot: four bytes a pixel, rows from the top down. The helpers take canvas
// points, so tests can ask about a place without knowing the picture's size.
struct image {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    // The colour at a canvas point (origin bottom-left), 0..1.
    vec3 at_canvas(vec2 p, vec2 canvas) const {
        // Scales the canvas point to pixels, and below turns y over because rows start at the top:
        // at three quarters of the canvas height, a picture 960 high is read at row 240. Points
        // outside are clamped to the nearest edge pixel. The picture must not be empty.
        int x = std::clamp(static_cast<int>(p.x / canvas.x * static_cast<float>(w)), 0, w - 1);
        int y = std::clamp(static_cast<int>((1.0f - p.y / canvas.y) * static_cast<float>(h)), 0, h - 1);
        const unsigned char* c = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        return vec3{c[0], c[1], c[2]} / 255.0f;
    }
    size_t distinct_colours() const {
        // Keeps five bits of each channel and ignores alpha, so shades within the same step of 8
        // count as one colour and slight noise cannot raise the count much.
        std::set<uint32_t> seen;
        for (size_t i = 0; i + 3 < px.size(); i += 4)
            seen.insert((px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | (px[i + 2] >> 3));
        return seen.size();
    }
    // Pixels brighter than `level` in every channel inside a canvas rectangle.
    int bright_pixels(vec2 lo, vec2 hi, vec2 canvas, float level) const {
        // Samples once per canvas unit, so the result counts canvas points and does not grow with
        // the framebuffer.
        int n = 0;
        for (float y = lo.y; y < hi.y; y += 1)
            for (float x = lo.x; x < hi.x; x += 1) {
                vec3 c = at_canvas({x, y}, canvas);
                n += c.r > level && c.g > level && c.b > level;
            }
        return n;
    }
};

// The window and renderer are static: made once for the suite and shared by its tests, so a test
// that changes a renderer setting must put it back. The world and folder are ordinary members, new
// for each test because GoogleTest builds a fresh fixture object every time. shoot turns the world
// into a picture to check.
class render_smoke_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        driver_allocations scope;
        // Copied into a string before setenv, which may invalidate the pointer getenv returned. An
        // empty value is treated as unset when the variable is restored.
        std::string previous = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        window_ = std::make_unique<sdl_window>();
        window_options o;
        o.width = kWidth;
        o.height = kHeight;
        // Failure here is not a test failure: renderer_ stays null, why_ keeps the reason, and
        // SetUp skips each test on that.
        if (!window_->open(o, why_)) {
            window_.reset();
        } else {
            renderer_ = std::make_unique<gl_renderer>();
            // A failed init also leaves renderer_ null, while the window stays open until the
            // suite is torn down.
            if (!renderer_->init(why_)) renderer_.reset();
        }
        // The driver choice is needed only while the window opens; the variable goes back to what
        // it was for whatever else runs in this process.
        if (previous.empty())
            unsetenv("SDL_VIDEODRIVER");
        else
            setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
    }
    static void TearDownTestSuite() {
        driver_allocations scope;
        renderer_.reset();  // before its context goes
        window_.reset();
    }
    void SetUp() override {
        // The skip returns from SetUp at once, so dir_ stays empty. TearDown still runs, which is
        // why it checks dir_ before removing anything.
        if (!renderer_) GTEST_SKIP() << "no GL ES 3.0 context here: " << why_;
        // The process id keeps test processes running side by side out of each other's folders.
        // Tests in one process run in turn and may use the same name.
        dir_ = fs::temp_directory_path() / ("qm-render-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        register_render_types();
        register_camera_types();
        register_ui_types();
        set_window_size(w_, kWidth, kHeight);
        set_font_path(app::font_file());
    }
    void TearDown() override {
        // With an error_code remove_all reports failure instead of throwing, so a leftover file
        // cannot fail a test that has already finished.
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    // Draws one frame, saves it as a PNG and reads that file back, so the checks see what was
    // written out. Without a size it uses the window's framebuffer. It does not step the world,
    // and a repeated name overwrites the earlier picture.
    image shoot(world& w, const std::string& name, glm::ivec2 size = {0, 0}) {
        glm::ivec2 fb = size.x > 0 ? size : window_->framebuffer_size();
        fs::path file = dir_ / (name + ".png");
        {
            // The block ends this scope before the PNG is decoded, so it covers only drawing,
            // saving and swapping.
            driver_allocations scope;
            renderer_->draw(w, fb.x, fb.y);
            // Saved before the swap, after which the contents of a back buffer are no longer
            // defined.
            EXPECT_TRUE(renderer_->save_png(file.string(), fb.x, fb.y));
            window_->swap();
        }
        image img;
        int n = 0;
        // The last argument asks for four channels whatever the file holds, which the 4-byte steps
        // in image rely on; n only receives the file's own count.
        unsigned char* data = stbi_load(file.string().c_str(), &img.w, &img.h, &n, 4);
        EXPECT_NE(data, nullptr) << "the screenshot is a readable PNG";
        if (data) {
            img.px.assign(data, data + static_cast<size_t>(img.w) * static_cast<size_t>(img.h) * 4);
            stbi_image_free(data);
        }
        // Copying is a convenience: an empty variable counts as unset, and a failed copy is
        // dropped into ec without failing the test.
        if (const char* keep = std::getenv("QM_RENDER_SHOT_DIR"); keep && *keep) {
            std::error_code ec;
            fs::copy_file(file, fs::path(keep) / file.filename(), fs::copy_options::overwrite_existing, ec);
        }
        return img;
    }

    // The common scene: sea, island, a red crate as boat, a disabled crate, a badge and a title.
    // Tests look objects up by these names and sample points worked out from these positions and
    // sizes, so a change here has to be carried into their numbers.
    void build_test_world() {
        // The island's top is at y 0.6, the height at which another test sets a crate down on it.
        // Both boxes reach below y 0, where the sea object sits.
        add_code_mesh("smoke_island", box_mesh({-6, -0.8f, -6}, {6, 0.6f, 6}, {0.45f, 0.8f, 0.3f, 1}));
        add_code_mesh("smoke_crate", box_mesh({-1, -0.3f, -1}, {1, 1.5f, 1}, {0.95f, 0.2f, 0.15f, 1}));
        object& cam = w_.create("Main Camera");
        cam.set_local_position({0, 40, -30});
        cam.set_local_euler({55, 0, 0});
        cam.add<camera>();
        w_.create("sea").add<water>().size = {120, 120};
        w_.create("island").add<mesh_renderer>().mesh = "smoke_island";
        object& boat = w_.create("boat");
        boat.set_local_position({3, 0, -10});
        boat.add<mesh_renderer>().mesh = "smoke_crate";
        object& gone = w_.create("switched_off");
        gone.set_local_position({-3, 0, 11});
        gone.add<mesh_renderer>().mesh = "smoke_crate";
        // Same mesh as the boat, so if this renderer were drawn after all, red would show where a
        // test expects water.
        gone.get<mesh_renderer>()->set_enabled(false);

        object& layer = w_.create("Canvas");
        layer.add<canvas>();
        object& badge = w_.create("badge", &layer);
        badge.set_local_position({-70, -70, 0});
        auto& r = badge.add<ui_rect>();
        r.size = {100, 100};
        // Anchored to the canvas's top-right corner, so the position of -70, -70 puts the badge's
        // middle 70 units in from both edges.
        r.anchor = {1, 1};
        auto& img = badge.add<ui_image>();
        img.tint = {1, 0.5f, 0, 1};
        img.corner_radius = 20;
        object& title = w_.create("title", &layer);
        title.set_local_position({0, 90, 0});
        auto& tr = title.add<ui_rect>();
        tr.size = {400, 70};
        tr.anchor = {0.5f, 0};
        auto& t = title.add<ui_text>();
        t.text = "QUILLMOOR";
        t.font_size = 56;
        t.outline.width = 3;
        w_.activate_pending();
        for (int i = 0; i < 10; ++i) w_.step(1.0 / 60);
    }

    static inline std::unique_ptr<sdl_window> window_;
    static inline std::unique_ptr<gl_renderer> renderer_;
    static inline std::string why_;
    fs::path dir_;
    world w_;
};

// Largest difference of one channel between two frames, 0..255.
int max_difference(const image& a, const image& b) {
    // 256 is more than any two bytes can differ, so pictures of different sizes fail every upper
    // bound.
    if (a.px.size() != b.px.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.px.size(); ++i) worst = std::max(worst, std::abs(int(a.px[i]) - int(b.px[i])));
    return worst;
}

// The still-world caches (shadows, shore footprint) draw what a full redraw
// draws, and follow the world: a still prop hidden, a mover moving.
TEST_F(render_smoke_test, the_still_caches_draw_what_a_full_redraw_does_and_follow_changes) {
    build_test_world();
    // Shoots the same unstepped world with the caches and without, and compares the two. It leaves
    // the caches on, as the code after each call expects, and returns the cached picture for later
    // comparisons.
    auto both = [&](const std::string& name) {
        renderer_->set_static_cache(true);
        image cached = shoot(w_, name + "_cached");
        renderer_->set_static_cache(false);
        image full = shoot(w_, name + "_full");
        renderer_->set_static_cache(true);
        // Two levels out of 255 leave room for rounding, not for a shadow or shoreline that is out
        // of date.
        EXPECT_LE(max_difference(cached, full), 2) << name;
        return cached;
    };
    image first = both("first");
    // Frames with nothing changed reuse the caches.
    shoot(w_, "again");
    image again = shoot(w_, "again");
    EXPECT_LE(max_difference(first, again), 2);
    object* island = w_.find("island");
    ASSERT_NE(island, nullptr);
    island->show(false);
    // Taken with the caches still on and no reset in between, so the renderer itself has to notice
    // that a still object went away.
    image hidden = shoot(w_, "hidden");
    renderer_->set_static_cache(false);
    image hidden_full = shoot(w_, "hidden_full");
    renderer_->set_static_cache(true);
    EXPECT_GT(max_difference(first, hidden), 40) << "the island is gone, with its shadow and shore";
    EXPECT_LE(max_difference(hidden, hidden_full), 2);
    island->show(true);
    // The change the other way: caches made without the island must take it in again.
    both("shown again");

    // A moving boat is drawn over the caches each frame, shadow and foam.
    object* boat = w_.find("boat");
    ASSERT_NE(boat, nullptr);
    // The boat goes to x 2.3, 1.6 and 0.9 with a frame drawn at each, so the renderer sees it in
    // motion before the compared shots, which are taken at 0.9.
    for (int i = 1; i <= 3; ++i) {
        boat->set_local_position({3.0f - 0.7f * static_cast<float>(i), 0, -10});
        shoot(w_, "moving");
    }
    renderer_->set_static_cache(true);
    image moved = shoot(w_, "moved_cached");
    renderer_->set_static_cache(false);
    image moved_full = shoot(w_, "moved_full");
    renderer_->set_static_cache(true);
    EXPECT_GT(max_difference(first, moved), 40) << "the boat moved";
    // Counts channel bytes more than 8 apart. At 540x960 there are 2,073,600 bytes, so the limit
    // below comes to 1,036. Pictures of unequal size skip the loop and leave zero, but
    // max_difference then returns 256 and its check fails.
    size_t off = 0;
    for (size_t i = 0; i < moved.px.size() && moved.px.size() == moved_full.px.size(); ++i)
        off += std::abs(int(moved.px[i]) - int(moved_full.px[i])) > 8;
    EXPECT_LE(max_difference(moved, moved_full), 48);
    EXPECT_LT(off, moved.px.size() / 2000) << "at most a few edge pixels differ";
}

// Where the scene is not multisampled (low and medium quality) the sky and
// the still opaque meshes come from an image drawn once: it must show what a
// full redraw shows, be drawn again whenever what it holds changes, and be
// reused while nothing does.
TEST_F(render_smoke_test, the_still_world_image_is_drawn_again_when_the_world_the_camera_or_the_window_change) {
    // Puts the shared renderer's settings back when the test ends, including when an ASSERT
    // returns early; otherwise later tests would draw at this test's last quality with the still
    // image off.
    struct settings_reset {
        ~settings_reset() {
            renderer_->set_quality(kQualityHigh);
            renderer_->set_still_image(true);
        }
    } reset;
    const glm::ivec2 fb = window_->framebuffer_size();
    struct change_case {
        const char* name;
        int quality;
        std::function<void(world&)> change;
        glm::ivec2 size;  // of the frame after the change; 0: the window's
        bool redraws;
    };
    // Dereferences without a check, so each name used in the cases must exist in the world built
    // inside the loop.
    auto find = [](world& w, const char* name) -> object& { return *w.find(name); };
    // The first two rows are the control, with no change and no new image. The middle rows alter
    // something the image holds or depends on and must cost one draw. The last two move only the
    // crate, which is already a mover, so the image must be kept.
    const change_case cases[] = {
        {"nothing changed", kQualityMedium, [](world&) {}, {0, 0}, false},
        {"nothing changed, low", kQualityLow, [](world&) {}, {0, 0}, false},
        {"a still renderer moved", kQualityMedium, [&](world& w) { find(w, "island").set_local_position({1, 0, 0}); },
         {0, 0}, true},
        {"a still renderer recoloured", kQualityMedium,
         [&](world& w) { find(w, "island").get<mesh_renderer>()->materials = {{0.8f, 0.7f, 0.2f, 1}}; }, {0, 0}, true},
        {"a still renderer hidden", kQualityLow, [&](world& w) { find(w, "island").show(false); }, {0, 0}, true},
        {"the camera moved", kQualityMedium, [&](world& w) { find(w, "Main Camera").set_local_position({2, 38, -30}); },
         {0, 0}, true},
        {"the camera turned, low", kQualityLow, [&](world& w) { find(w, "Main Camera").set_local_euler({52, 4, 0}); },
         {0, 0}, true},
        {"the window resized", kQualityMedium, [](world&) {}, {480, 800}, true},
        // A crate moving over the island: its shadow there is taken off the image each frame.
        {"a mover's shadow on still ground", kQualityMedium,
         [&](world& w) { find(w, "crate_on_island").set_local_position({-1.5f, 0.6f, 2.5f}); }, {0, 0}, false},
        {"a mover's shadow on still ground, low", kQualityLow,
         [&](world& w) { find(w, "crate_on_island").set_local_position({-1, 0.6f, 3}); }, {0, 0}, false},
    };
    int n = 0;
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Numbers the pictures that get compared, so copies kept in the screenshot folder survive
        // from case to case. The warm-up shots reuse their names.
        const std::string tag = std::to_string(++n);
        // Each case starts from a rebuilt world, so one case's moved camera or hidden island does
        // not reach the next.
        w_.clear();
        build_test_world();
        object& crate = w_.create("crate_on_island");
        crate.set_local_position({-2, 0.6f, 2});
        crate.add<mesh_renderer>().mesh = "smoke_crate";
        // build_test_world has already activated its own objects; the crate was added afterwards
        // and needs its own call.
        w_.activate_pending();
        renderer_->set_quality(c.quality);
        // Needed in every round, since the round before ended with the still image switched off
        // for its reference picture.
        renderer_->set_still_image(true);
        // Shows the renderer the crate at its first place, so that the next position counts as a
        // movement.
        shoot(w_, "still_first");
        crate.set_local_position({-2.2f, 0.6f, 2});  // from now on a mover
        // Two frames before the change: the image made, then reused.
        shoot(w_, "still_before");
        // Read after the image has been remade without the crate. The next shot must leave the
        // count alone, and the check after the change measures from here.
        const uint64_t made = renderer_->still_image_draws();
        shoot(w_, "still_before");
        EXPECT_EQ(renderer_->still_image_draws(), made) << "an unchanged frame reuses the image";
        c.change(w_);
        w_.step(1.0 / 60);
        const glm::ivec2 size = c.size.x > 0 ? c.size : fb;
        image cached = shoot(w_, "still_after_" + tag, size);
        // Exactly one where a redraw is due: zero would mean a stale image, and more would mean
        // the image was drawn several times in one frame.
        EXPECT_EQ(renderer_->still_image_draws() - made, c.redraws ? 1u : 0u) << "image draws after the change";
        // The reference is drawn from the same world state with no step between, so any difference
        // comes from the still image alone.
        renderer_->set_still_image(false);
        image full = shoot(w_, "still_full_" + tag, size);
        ASSERT_EQ(cached.w, size.x);
        // Counts channel bytes more than 3 apart. The limit below allows 103 of them at 540x960
        // and 76 at 480x800.
        size_t off = 0;
        for (size_t i = 0; i < cached.px.size() && cached.px.size() == full.px.size(); ++i)
            off += std::abs(int(cached.px[i]) - int(full.px[i])) > 3;
        // A reference drawn into the window may have a depth buffer of its
        // own precision: a few pixels where the sea meets a mesh can differ.
        EXPECT_LE(off, cached.px.size() / 20000) << "the image shows what drawing the still meshes again does";
        // Chosen by the word in the case's name, so renaming such a case without it would silently
        // drop this check.
        if (std::string(c.name).find("shadow") != std::string::npos) {
            crate.show(false);
            image without = shoot(w_, "still_no_crate_" + tag, size);
            EXPECT_GT(max_difference(full, without), 30) << "the crate's shadow fell on the island";
        }
    }
}

// A box of 16x16 quads a face: its bottom half red (slot 0), its top half green (slot 1).
mesh_data fine_box_mesh() {
    mesh_data m;
    const vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // A part is one unbroken run of indices, but the faces yield red and green quads mixed
    // together. Two lists collect them apart and are joined at the end.
    std::vector<uint32_t> top, bottom;
    for (const vec3& f : n) {
        const vec3 u = std::abs(f.x) > 0 ? vec3{0, 1, 0} : vec3{1, 0, 0}, v = glm::cross(f, u);
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                // Maps grid steps 0..16 to -1..1 along both face axes: 0 gives -1, 8 gives 0, 16
                // gives 1.
                auto at = [&](int a, int b) { return f + u * (a / 8.0f - 1.0f) + v * (b / 8.0f - 1.0f); };
                const vec3 q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
                // Opposite corners average to the quad's centre height. On the side faces the rows
                // nearest the middle are centred at 1/16 above and below zero, so no quad falls on
                // the line.
                auto& list = (q[0].y + q[2].y) * 0.5f > 0 ? top : bottom;
                for (int k : {0, 1, 2, 0, 2, 3}) {
                    list.push_back(static_cast<uint32_t>(m.positions.size()));
                    m.positions.push_back(q[k]);
                    m.normals.push_back(f);
                }
            }
    }
    m.indices = bottom;
    // The green run starts where the red one ends. Each half has 768 quads, so the parts are {0,
    // 4608, 0} and {4608, 4608, 1}.
    m.indices.insert(m.indices.end(), top.begin(), top.end());
    m.parts.push_back({0, static_cast<uint32_t>(bottom.size()), 0});
    m.parts.push_back({static_cast<uint32_t>(bottom.size()), static_cast<uint32_t>(top.size()), 1});
    m.default_colors = {{0.95f, 0.15f, 0.1f, 1}, {0.15f, 0.9f, 0.1f, 1}};
    m.bounds_min = vec3{-1};
    m.bounds_max = vec3{1};
    return m;
}

// Meshes only a few pixels across are drawn from a coarse copy: it must
// still show where the mesh is, lit from the sun's side, in the mesh's own
// colours (the top seen from above: green).
TEST_F(render_smoke_test, a_mesh_a_few_pixels_across_keeps_its_place_and_colours) {
    add_code_mesh("smoke_fine_box", fine_box_mesh());
    object& cam = w_.create("Main Camera");
    // As far up as back, tilted 45 degrees down, so the view is centred on the origin and the box
    // tops face the camera.
    cam.set_local_position({0, 60, -60});
    cam.set_local_euler({45, 0, 0});
    cam.add<camera>();
    w_.create("sea").add<water>().size = {200, 200};
    struct box_case {
        vec3 at;
        float scale;  // 0.07: about 3 pixels across from here; 4: plainly drawn in full
    };
    // The two small boxes stand left and right of the middle, which tests their place as well as
    // their colour. The large one is the control that goes through the same checks.
    const box_case boxes[] = {{{-12, 2, 10}, 0.07f}, {{12, 2, 10}, 0.07f}, {{0, 6, 0}, 4}};
    for (const box_case& b : boxes) {
        object& o = w_.create("fine_box");
        o.set_local_position(b.at);
        o.set_local_scale(vec3{b.scale});
        o.add<mesh_renderer>().mesh = "smoke_fine_box";
    }
    w_.activate_pending();
    w_.step(1.0 / 60);
    for (int quality : {kQualityHigh, kQualityLow}) {
        renderer_->set_quality(quality);
        image img = shoot(w_, "smoke_fine_box_" + std::to_string(quality));
        const vec2 canvas = canvas_size(w_);
        for (const box_case& b : boxes) {
            SCOPED_TRACE("box at x " + std::to_string(b.at.x) + ", quality " + quality_name(quality));
            // The greenest pixel within two of the top's screen point.
            const vec2 top = world_to_screen(w_, b.at + vec3{0, b.scale, 0});
            // Black has a green lead of zero, so if no sampled pixel is greener than it is red or
            // blue, best stays black and both checks fail.
            vec3 best{0.0f};
            // 25 canvas points around the computed spot, because a mesh this small may land a
            // pixel or so off after rounding.
            for (float dy = -2; dy <= 2; ++dy)
                for (float dx = -2; dx <= 2; ++dx) {
                    const vec3 c = img.at_canvas(top + vec2{dx, dy}, canvas);
                    if (c.g - std::max(c.r, c.b) > best.g - std::max(best.r, best.b)) best = c;
                }
            EXPECT_GT(best.g, std::max(best.r, best.b) + 0.15f) << "its green top, not the sea or its red sides";
            EXPECT_GT(best.g, 0.7f) << "lit, facing up (facing down it is about half as bright)";
        }
    }
    // The renderer is shared by the suite, so the low quality of the last round must not carry
    // over.
    renderer_->set_quality(kQualityHigh);
}

TEST_F(render_smoke_test, the_frame_shows_the_world_where_the_camera_math_puts_it) {
    build_test_world();
    image img = shoot(w_, "smoke_world");
    ASSERT_EQ(img.w, kWidth);
    ASSERT_EQ(img.h, kHeight);
    const vec2 canvas = canvas_size(w_);
    EXPECT_GT(img.distinct_colours(), 300u) << "lit faces, water and UI, not a flat fill";

    vec3 island = img.at_canvas(world_to_screen(w_, {0, 0.6f, 0}), canvas);
    EXPECT_GT(island.g, island.r) << "grass at the island's screen point";
    EXPECT_GT(island.g, island.b);
    // The middle of the crate's upper face: 1.5 above the boat's position. The switched-off crate
    // is sampled at the same height over its own place.
    vec3 boat = img.at_canvas(world_to_screen(w_, {3, 1.5f, -10}), canvas);
    EXPECT_GT(boat.r, boat.g + 0.2f) << "the red boat at its screen point";
    vec3 gone = img.at_canvas(world_to_screen(w_, {-3, 1.5f, 11}), canvas);
    EXPECT_GT(gone.b, gone.r + 0.2f) << "a switched-off renderer leaves open water";

    vec3 badge = img.at_canvas({canvas.x - 70, canvas.y - 70}, canvas);
    EXPECT_GT(badge.r, 0.9f) << "the badge anchored to the top-right corner";
    // The badge has a flat tint of 1, 0.5, 0, so lighting or tone changes applied to the UI would
    // move its green out of this band.
    EXPECT_NEAR(badge.g, 0.5f, 0.08f);
    EXPECT_LT(badge.b, 0.1f);
    vec3 off_badge = img.at_canvas({canvas.x - 10, canvas.y - 10}, canvas);
    EXPECT_LT(off_badge.r, 0.9f) << "a rounded corner leaves the very corner of its rect";
}

// An empty world (a scene that failed to load) with a notice: a dark bar
// across the top of the window with the text on it, above the sky; a scene
// load clears it and the next update puts it back; an empty text takes it away.
TEST_F(render_smoke_test, a_notice_shows_across_the_top_of_an_empty_world) {
    app::notice_overlay notice;
    notice.update(w_, "malformed scene: title.json: line 1, column 28: number overflow");
    const vec2 canvas = canvas_size(w_);
    const vec2 bar{canvas.x / 2, canvas.y - 10};
    vec3 top = shoot(w_, "notice").at_canvas(bar, canvas);
    // The three channels add up to between 0 and 3, so the bar must average below 0.2 a channel,
    // and the sky further down above 0.3.
    EXPECT_LT(top.r + top.g + top.b, 0.6f) << "the dark bar, not the sky";
    w_.clear();
    // The same text as before, but its objects went with the world, so update must look for more
    // than a changed text before deciding it has nothing to do.
    notice.update(w_, "malformed scene: title.json: line 1, column 28: number overflow");
    top = shoot(w_, "notice_again").at_canvas(bar, canvas);
    EXPECT_LT(top.r + top.g + top.b, 0.6f) << "back after the world was emptied";
    notice.update(w_, "");
    top = shoot(w_, "notice_gone").at_canvas(bar, canvas);
    EXPECT_GT(top.r + top.g + top.b, 0.9f) << "the sky again";
}

TEST_F(render_smoke_test, text_is_drawn_when_the_font_is_there) {
    if (!font::ready()) GTEST_SKIP() << "the UI font is not installed";
    build_test_world();
    const vec2 canvas = canvas_size(w_);
    // The title's own rectangle: 400 wide around the middle, and 70 high around y 90, which gives
    // 55 to 125.
    const vec2 lo{canvas.x / 2 - 200, 55}, hi{canvas.x / 2 + 200, 125};
    // The rectangle gives 28,000 samples. The 0.92 level in all three channels is meant to pass
    // the white letters and leave out the water behind them.
    int with = shoot(w_, "smoke_text").bright_pixels(lo, hi, canvas, 0.92f);
    w_.find("title")->show(false);
    int without = shoot(w_, "smoke_no_text").bright_pixels(lo, hi, canvas, 0.92f);
    // The second shot differs only in the hidden title, so the comparison below ties the bright
    // samples to the letters and not to glints on the sea.
    EXPECT_GT(with, 1500) << "white letters over the water";
    EXPECT_LT(without, with / 10);
}

TEST_F(render_smoke_test, sprites_draw_upright_and_blend_shapes_move_vertices) {
    // A sprite whose top half is red and bottom half blue.
    unsigned char px[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        bool top = i < 8;  // rows run top down in a PNG
        unsigned char c[4] = {static_cast<unsigned char>(top ? 255 : 0), 0, static_cast<unsigned char>(top ? 0 : 255), 255};
        std::copy_n(c, 4, px + i * 4);
    }
    // The last argument is the row length in bytes: 4 pixels of 4 bytes.
    ASSERT_TRUE(stbi_write_png((dir_ / "two_tone.png").string().c_str(), 4, 4, 4, px, 16));
    // Sprites are then found by file name without the extension, as the icon below asks for
    // two_tone.
    set_sprite_dir(dir_.string());
    // A box whose blend shape lifts its top 3 m.
    mesh_data tall = box_mesh({-1, -0.3f, -1}, {1, 0.5f, 1}, {1, 0.85f, 0.1f, 1});
    blend_shape lift;
    lift.name = "lift";
    // One delta for each vertex, in the order of positions. Corners at 0.5 rise by 3 and those at
    // -0.3 stay, so the sides stretch and the top ends at 3.5.
    for (const vec3& p : tall.positions) lift.position_deltas.push_back(p.y > 0 ? vec3{0, 3, 0} : vec3{0});
    tall.shapes.push_back(lift);
    add_code_mesh("smoke_lifting_box", tall);

    object& cam = w_.create("Main Camera");
    cam.set_local_position({0, 30, -30});
    cam.set_local_euler({45, 0, 0});
    cam.add<camera>();
    w_.create("sea").add<water>();
    object& box = w_.create("box");
    auto& r = box.add<mesh_renderer>();
    r.mesh = "smoke_lifting_box";
    object& layer = w_.create("Canvas");
    layer.add<canvas>();
    object& icon = w_.create("icon", &layer);
    auto& rect = icon.add<ui_rect>();
    rect.size = {120, 120};
    icon.add<ui_image>().sprite = "two_tone";
    icon.set_local_position({-150, 300, 0});
    w_.activate_pending();
    w_.step(1.0 / 60);
    const vec2 canvas = canvas_size(w_);
    // The icon sets no anchor and is placed from the canvas's middle, hence half the canvas plus
    // its own position.
    const vec2 sprite_at{canvas.x / 2 - 150, canvas.y / 2 + 300};
    // The camera stands at z -30, so the edge at z -1 is the one nearest to it.
    const vec3 lifted_top{0, 3.5f, -1};  // the near top edge once lifted

    image flat = shoot(w_, "smoke_blend_flat");
    // The sprite is 120 high, so 40 units above and below its middle falls well inside each half,
    // away from the blended seam and the edges.
    vec3 top = flat.at_canvas(sprite_at + vec2{0, 40}, canvas), bottom = flat.at_canvas(sprite_at - vec2{0, 40}, canvas);
    EXPECT_GT(top.r, 0.9f) << "the PNG's first rows are the sprite's top";
    EXPECT_LT(top.b, 0.1f);
    EXPECT_GT(bottom.b, 0.9f);
    // Just above where the lifted edge will be. The unlifted top is only at 0.5, so water should
    // show here.
    vec3 before = flat.at_canvas(world_to_screen(w_, lifted_top + vec3{0, 0.3f, 0}), canvas);
    EXPECT_GT(before.b, before.r) << "nothing there before the lift";

    // 100 applies the whole delta. The world is not stepped before the next shot, so the weight
    // has to take effect at drawing time.
    r.blend_weights = {100};
    vec3 after = shoot(w_, "smoke_blend_lifted").at_canvas(world_to_screen(w_, lifted_top - vec3{0, 0.3f, 0}), canvas);
    EXPECT_GT(after.r, after.b + 0.2f) << "the lifted box is there";
}

// Renderers of one mesh in one colour are drawn together: every one of them
// still shows at its own place, and one in another colour or mirrored keeps
// its own look.
TEST_F(render_smoke_test, a_row_of_one_mesh_shows_every_copy_in_its_own_colour) {
    add_code_mesh("smoke_row_crate", box_mesh({-1, 0, -1}, {1, 2, 1}, {0.95f, 0.2f, 0.15f, 1}));
    object& cam = w_.create("Main Camera");
    cam.set_local_position({0, 40, -30});
    cam.set_local_euler({55, 0, 0});
    cam.add<camera>();
    w_.create("sea").add<water>().size = {120, 120};
    struct crate_case {
        float x;
        color tint;        // alpha 0: the mesh's own red
        bool mirrored;
    };
    // Crates 2 wide stand 3 apart, leaving gaps between them. The green and mirrored ones sit
    // among the plain ones, so grouping only neighbours, or giving a whole group one colour, would
    // show.
    const crate_case row[] = {{-9, {0, 0, 0, 0}, false}, {-6, {0, 0, 0, 0}, false}, {-3, {0.1f, 0.9f, 0.2f, 1}, false},
                              {0, {0, 0, 0, 0}, false},  {3, {0, 0, 0, 0}, true},   {6, {0.1f, 0.9f, 0.2f, 1}, false},
                              {9, {0, 0, 0, 0}, false}};
    for (const crate_case& c : row) {
        object& o = w_.create("crate");
        o.set_local_position({c.x, 0, 0});
        // A negative scale on one axis reverses the triangles' winding, so with back-face culling
        // this crate cannot simply be drawn with the same facing as the others.
        if (c.mirrored) o.set_local_scale({-1, 1, 1});
        auto& r = o.add<mesh_renderer>();
        r.mesh = "smoke_row_crate";
        // Left empty otherwise, so the slot takes the mesh's default red.
        if (c.tint.a > 0) r.materials = {c.tint};
    }
    w_.activate_pending();
    w_.step(1.0 / 60);
    image img = shoot(w_, "smoke_row");
    const vec2 canvas = canvas_size(w_);
    for (const crate_case& c : row) {
        SCOPED_TRACE("crate at x " + std::to_string(c.x));
        // The mesh stands on y 0 and is 2 high, so this is the middle of the crate's upper face.
        vec3 top = img.at_canvas(world_to_screen(w_, {c.x, 2.0f, 0}), canvas);
        if (c.tint.a > 0) {
            EXPECT_GT(top.g, top.r + 0.2f) << "green";
        } else {
            EXPECT_GT(top.r, top.g + 0.2f) << "red";
        }
        EXPECT_LT(top.b, 0.5f) << "a crate, not the sea";
    }
}

TEST_F(render_smoke_test, the_game_scene_draws) {
    const fs::path scenes = fs::path(QM_ASSET_DIR) / "scenes";
    if (!fs::exists(scenes / "scenes.json")) GTEST_SKIP() << "no scene files";
    set_scene_dir(scenes.string());
    set_model_dir((fs::path(QM_ASSET_DIR) / "models").string());
    set_font_path(app::font_file());
    log::set_quiet_notices(true);
    // Drops earlier messages, so the text shown if loading fails comes from this load alone.
    log::take_all();
    bool loaded = load_scene(w_, app::game_scene);
    std::string said;
    for (auto& l : log::take_all()) said += l + "\n";
    ASSERT_TRUE(loaded) << said;
    // Half a second of game time, so the picture shows the scene running and not just as loaded.
    for (int i = 0; i < 30; ++i) w_.step(1.0 / 60);
    image img = shoot(w_, "game_scene");
    log::set_quiet_notices(false);
    EXPECT_GT(img.distinct_colours(), 300u);
}

}  // namespace
}  // namespace qm
