// Mesh renderers' material lists and particle effects, which run in headless
// worlds too.
#include <gtest/gtest.h>

#include <vector>

#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/render.hpp"
#include "platform/tween.hpp"
#include "platform/ui.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

// Every step is a sixtieth of a second, so frame counts turn into time: 30 frames are half a
// second, 60 * 5 are five seconds.
constexpr double kFrame = 1.0 / 60;

// One triangle per slot, each slot with its own colour.
mesh_data slot_mesh(uint32_t slots) {
    mesh_data m;
    for (uint32_t s = 0; s < slots; ++s) {
        float x = static_cast<float>(s);
        for (vec3 p : {vec3{x, 0, 0}, vec3{x + 1, 0, 0}, vec3{x, 0, 1}}) {
            // The index is taken before the position is pushed, so it names the vertex about to be
            // added. Triangles share no vertices.
            m.indices.push_back(static_cast<uint32_t>(m.positions.size()));
            m.positions.push_back(p);
            m.normals.push_back({0, 1, 0});
        }
        // First index, index count, slot: slot 2 gets {6, 3, 2}.
        m.parts.push_back({s * 3, 3, s});
    }
    m.default_colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};
    // The table holds five colours and is cut to the slot count, so slots have distinct colours
    // only up to five.
    m.default_colors.resize(slots);
    m.bounds_max = {static_cast<float>(slots), 0, 1};
    return m;
}

// A world with one effect in it. The preset and looping flag are set before activate_pending, so
// the effect starts with them. The world owns the component; fx only points at it.
struct particle_world {
    world w;
    particle_effect* fx = nullptr;
    explicit particle_world(const char* preset, bool looping = false) {
        register_render_types();
        object& o = w.create("fx");
        o.set_local_position({2, 1, 3});
        fx = &o.add<particle_effect>();
        fx->preset = preset;
        fx->looping = looping;
        w.activate_pending();
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) w.step(kFrame);
    }
    // The pool also holds slots with no living particle, so its size says nothing; a slot counts
    // while its life is above zero.
    size_t alive() const {
        size_t n = 0;
        for (auto& p : fx->particles()) n += p.life > 0;
        return n;
    }
};

TEST(mesh_renderer_test, the_material_list_covers_every_slot_and_keeps_its_storage) {
    register_render_types();
    add_code_mesh("render_test_three_slots", slot_mesh(3));
    add_code_mesh("render_test_five_slots", slot_mesh(5));
    world w;
    object& o = w.create("thing");
    auto& r = o.add<mesh_renderer>();
    r.mesh = "render_test_three_slots";
    r.materials = {{1, 1, 1, 1}};  // the scene overrides slot 0 only
    w.activate_pending();
    ASSERT_EQ(r.materials.size(), 3u);
    EXPECT_EQ(r.materials[0], color(1, 1, 1, 1)) << "the scene's colour stays";
    EXPECT_EQ(r.materials[2], color(0, 0, 1, 1)) << "the recipe's colour fills the rest";
    EXPECT_EQ(r.slot_color(7), color(1)) << "a slot nobody names is white";

    // This pointer goes straight into the vector's storage and is held across set_mesh. If growing
    // from three to five entries moved the storage, the tween would write through a dangling
    // pointer.
    color* slot = &r.materials[1];
    w.tweens().to_color(r.id(), slot, {1, 0.5f, 0, 1}, 0.5f);
    r.set_mesh("render_test_five_slots");  // an upgrade to a grander model
    EXPECT_EQ(r.materials.size(), 5u);
    EXPECT_EQ(r.materials[4], color(0, 1, 1, 1));
    // 40 frames are about 0.67 s, past the tween's 0.5 s, so slot 1 must have reached its end
    // colour.
    for (int i = 0; i < 40; ++i) w.step(kFrame);
    EXPECT_EQ(slot, &r.materials[1]) << "a tween's pointer stays valid";
    EXPECT_EQ(r.materials[1], color(1, 0.5f, 0, 1));

    log::set_quiet_notices(true);
    r.mesh = "render_test_no_such_recipe";
    EXPECT_EQ(r.resolved(), nullptr);
    log::set_quiet_notices(false);
}

TEST(mesh_renderer_test, scene_colours_read_like_recipe_colours) {
    register_render_types();
    world w;
    auto& r = w.create("thing").add<mesh_renderer>();
    const field_desc* f = r.type().field("materials");
    ASSERT_NE(f, nullptr);
    ref_codec codec;
    // Four accepted spellings: three numbers get alpha 1, four bring their own, and six or eight
    // hex digits are bytes divided by 255, so 80 becomes 128 / 255.
    f->set(r, json::parse(R"([[0.8, 0.96, 0.86], [0, 0, 0, 0.5], "#ff8000", "#00000080"])"), codec);
    ASSERT_EQ(r.materials.size(), 4u);
    EXPECT_EQ(r.materials[0], color(0.8f, 0.96f, 0.86f, 1));
    EXPECT_EQ(r.materials[1], color(0, 0, 0, 0.5f));
    EXPECT_EQ(r.materials[2], color(1, 128 / 255.0f, 0, 1));
    EXPECT_EQ(r.materials[3], color(0, 0, 0, 128 / 255.0f));
    // In turn: too few channels, too few hex digits, a colour word, a channel that is no number,
    // and an object where a list belongs.
    for (const char* bad : {R"([[1, 1]])", R"(["#ff80"])", R"(["orange"])", R"([[1, "g", 0]])", R"({"a": 1})"}) {
        EXPECT_THROW(f->set(r, json::parse(bad), codec), field_error) << bad;
        EXPECT_EQ(r.materials.size(), 4u) << bad << ": a bad value changes nothing";
    }
}

TEST(particle_effect_test, the_same_effect_plays_the_same_way_and_leaves_the_game_random_alone) {
    particle_world a("confetti"), b("confetti");
    // Stands for the world's generator before anything has drawn from it. One number taken by the
    // effect from the game's generator would put a's next value out of step with this one.
    random fresh(1);
    a.run(30);
    b.run(30);
    ASSERT_GT(a.alive(), 10u);
    // Slot by slot over the whole pool, so the particles must also land in the same slots in both
    // worlds.
    for (size_t i = 0; i < particle_effect::kMaxParticles; ++i) {
        EXPECT_EQ(a.fx->particles()[i].pos, b.fx->particles()[i].pos) << i;
        EXPECT_EQ(a.fx->particles()[i].tint, b.fx->particles()[i].tint) << i;
    }
    EXPECT_EQ(a.w.rng().next(), fresh.next()) << "effects draw from their own generator";
}

TEST(particle_effect_test, every_preset_stays_within_its_budget_and_ends_unless_looping) {
    for (const char* preset : {"sparkle", "splash", "smoke", "confetti", "coins", "bubbles", "creation", "wake", "debris"}) {
        particle_world p(preset);
        size_t most = 0;
        bool moved = false;
        for (int i = 0; i < 60; ++i) {
            // Held by value: a view of the live pool would compare each particle with itself, and
            // moved would stay false.
            auto before = p.fx->particles();
            p.run(1);
            most = std::max(most, p.alive());
            for (size_t k = 0; k < before.size(); ++k) {
                const auto& q = p.fx->particles()[k];
                // A slot can be reused within the step. Asking for a greater age leaves out a
                // newborn particle, whose jump to its starting place is not movement.
                if (before[k].life > 0 && q.life > 0 && q.age > before[k].age) moved |= q.pos != before[k].pos;
            }
        }
        EXPECT_GT(most, 0u) << preset;
        EXPECT_LE(most, particle_effect::kMaxParticles) << preset;
        EXPECT_TRUE(moved) << preset << ": particles move";
        // With the 60 frames above this makes five seconds, the time within which a single play of
        // any preset here must be over.
        p.run(60 * 4);
        EXPECT_FALSE(p.fx->playing()) << preset << ": one play ends once its particles have lived";
        EXPECT_EQ(p.alive(), 0u) << preset;
    }
}

TEST(particle_effect_test, looping_goes_on_stop_lets_particles_finish_and_play_restarts) {
    particle_world p("sparkle", true);
    p.run(60 * 5);
    EXPECT_TRUE(p.fx->playing());
    EXPECT_GT(p.alive(), 0u);
    p.fx->stop();
    p.run(1);
    EXPECT_GT(p.alive(), 0u) << "particles in flight finish their lives";
    p.run(60 * 2);
    EXPECT_FALSE(p.fx->playing());
    p.fx->play();
    EXPECT_TRUE(p.fx->playing());
    // No step lies between play and this check, so the burst has to be spawned inside play itself.
    EXPECT_GT(p.alive(), 0u) << "a play begins with its burst";
}

TEST(particle_effect_test, an_effect_that_waits_for_play_or_has_an_unknown_preset_still_behaves) {
    register_render_types();
    world w;
    object& o = w.create("fx");
    auto& waiting = o.add<particle_effect>();
    waiting.play_on_start = false;
    object& o2 = w.create("odd");
    auto& odd = o2.add<particle_effect>();
    odd.preset = "fireworks";
    log::set_quiet_notices(true);
    // Empties the log of what came before, so the count below covers this test alone.
    log::take_all();
    w.activate_pending();
    for (int i = 0; i < 10; ++i) w.step(kFrame);
    log::set_quiet_notices(false);
    EXPECT_FALSE(waiting.playing());
    EXPECT_TRUE(odd.playing()) << "plays as a sparkle";
    int notices = 0;
    for (auto& l : log::take_all()) notices += l.find("fireworks") != std::string::npos;
    // The world ran ten frames, so exactly one line means the unknown preset is reported once and
    // not on every frame.
    EXPECT_EQ(notices, 1);
}

TEST(particle_effect_test, in_a_canvas_particles_use_canvas_units) {
    register_render_types();
    register_ui_types();
    world w;
    object& c = w.create("Canvas");
    c.add<canvas>();
    object& o = w.create("coins", &c);
    o.set_local_position({270, 480, 0});
    auto& fx = o.add<particle_effect>();
    fx.preset = "coins";
    w.activate_pending();
    w.step(kFrame);
    ASSERT_TRUE(fx.in_canvas());
    // Starts at zero, so the size check below also fails if no particle is alive and the loop
    // checks nothing.
    float biggest = 0;
    for (auto& p : fx.particles())
        if (p.life > 0) {
            biggest = std::max(biggest, p.size);
            EXPECT_FLOAT_EQ(p.pos.z, 0.0f) << "flat on the screen";
        }
    EXPECT_GT(biggest, 10.0f) << "coins the size of icons, not of a thumbnail pixel";
}

}  // namespace
}  // namespace qm
