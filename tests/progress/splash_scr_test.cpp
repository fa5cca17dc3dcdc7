// First-run defaults of the progress keys, and the developer reset keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "platform/log.hpp"
#include "support/game_fixture.hpp"
#include "support/game_session.hpp"

namespace {

using game_test::game_world;

// A double holds each int32 and each float exactly, so one field serves both kinds. is_float
// decides which type is stored and expected.
struct key_value {
    const char* key;  // the stored key
    double value;
    bool is_float;
};

// Every key with its first-run default, in the table's order.
const std::vector<key_value> kDefaults = {
    {"money_x2", 100, true},         {"add_road_x2", 1, false},       {"open_road_no_x2", 0, false},
    {"add_boat_x2", 1, false},       {"income_x2", 1, false},         {"add_island_x2", 1, false},
    {"player_1_count_x2", 0, false}, {"player_2_count_x2", 0, false}, {"player_3_count_x2", 0, false},
    {"player_4_count_x2", 0, false}, {"upgrade_count_x2", 0, false},  {"tutorial_x2", 0, false},
};

// The type written matters as much as the number: the saved value tests use is_float to store an
// integer under a float key and the reverse.
void put(qm::memory_store& s, const key_value& kv) {
    if (kv.is_float)
        s.set_float(kv.key, static_cast<float>(kv.value));
    else
        s.set_int(kv.key, static_cast<int32_t>(kv.value));
}

// A failed ASSERT leaves only this helper, so a loop over several keys goes on and reports each
// bad one. The type is checked before std::get, which would throw on the other alternative. The
// expected value goes through the same cast as in put, so even -0.1 compares exactly; a NaN could
// never match.
void expect_holds(const qm::memory_store& s, const key_value& kv) {
    const qm::memory_store::value* v = s.find(kv.key);
    ASSERT_NE(v, nullptr) << kv.key << " missing";
    if (kv.is_float) {
        ASSERT_TRUE(std::holds_alternative<float>(*v)) << kv.key << " should be a float";
        EXPECT_EQ(std::get<float>(*v), static_cast<float>(kv.value)) << kv.key;
    } else {
        ASSERT_TRUE(std::holds_alternative<int32_t>(*v)) << kv.key << " should be an integer";
        EXPECT_EQ(std::get<int32_t>(*v), static_cast<int32_t>(kv.value)) << kv.key;
    }
}

// Progress well past the start, so that every reset shows.
const std::vector<key_value> kAdvanced = {
    {"money_x2", 1234.5, true},      {"add_road_x2", 7, false},       {"open_road_no_x2", 4, false},
    {"add_boat_x2", 9, false},       {"income_x2", 10, false},        {"add_island_x2", 3, false},
    {"player_1_count_x2", 2, false}, {"player_2_count_x2", 3, false}, {"player_3_count_x2", 1, false},
    {"player_4_count_x2", 4, false}, {"upgrade_count_x2", 9, false},  {"tutorial_x2", 1, false},
};

TEST(splash_scr_defaults, a_fresh_store_gets_all_twelve_keys) {
    game_world g;
    g.build({.splash = true});
    // The loop below would not notice a key too many, so the count is checked as well.
    EXPECT_EQ(g.store.keys().size(), 12u);
    for (const key_value& kv : kDefaults) expect_holds(g.store, kv);
}

TEST(splash_scr_defaults, existing_values_are_kept_even_a_zero_balance) {
    game_world g;
    // A stored 0 is a real balance and differs from a missing key, so it must not turn into the
    // default of 100. With two keys preset, the other ten are filled in to make twelve.
    g.store.set_float("money_x2", 0);
    g.store.set_int("tutorial_x2", 1);
    g.build({.splash = true});
    expect_holds(g.store, {"money_x2", 0, true});
    expect_holds(g.store, {"tutorial_x2", 1, false});
    expect_holds(g.store, {"add_road_x2", 1, false});
    EXPECT_EQ(g.store.keys().size(), 12u);
}

TEST(splash_scr_defaults, a_store_lacking_one_key_gets_exactly_that_one) {
    game_world g;
    // Each advanced value differs from its first-run default, so a default written over an
    // existing key would fail the check below.
    for (const key_value& kv : kAdvanced)
        if (std::string(kv.key) != "upgrade_count_x2") put(g.store, kv);
    g.build({.splash = true});
    for (const key_value& kv : kAdvanced)
        if (std::string(kv.key) != "upgrade_count_x2") expect_holds(g.store, kv);
    expect_holds(g.store, {"upgrade_count_x2", 0, false});
    EXPECT_EQ(g.store.keys().size(), 12u);
}

// A world with advanced progress, a splash_scr on the main camera and a scene
// loader that only counts: the reload empties the world and builds nothing.
struct dev_world {
    game_world g;
    // Names passed to the scene loader, one entry per reload, so its size also shows how often a
    // reload happened.
    std::vector<std::string> loaded;
    std::string label_at_end;  // the balance label at the end of the last frame
    // Sound count after the first frame, before a key is released. Tests compare sounds_at_end
    // with it, so plays during start-up do not matter.
    int sounds_before = 0;
    int sounds_at_end = 0;

    // The advanced values go in before build, so the first-run defaults find all keys present and
    // change nothing. Both callbacks capture this, so a dev_world must stay where it was
    // constructed and not be copied or moved.
    explicit dev_world(bool developer) {
        for (const key_value& kv : kAdvanced) put(g.store, kv);
        g.build({.splash = true});
        g.w.svc().developer = developer;
        g.w.scene_loader = [this](qm::world&, const std::string& name) {
            loaded.push_back(name);
            return true;
        };
        // The label and the sound are gone once the reload has emptied the
        // world, so look at them at the end of the frame, before it happens.
        g.w.end_of_frame.push_back([this](qm::world& w) {
            // Without a main camera the world has been emptied, and the balance and sound objects
            // read below went with it. Returning early keeps the values of the last frame that had
            // them.
            if (!w.main_camera()) return;
            label_at_end = g.balance->text;
            sounds_at_end = g.sound->money_income_plays;
        });
        // Runs one frame without keys so that the end_of_frame callback fills sounds_at_end, which
        // then becomes the baseline.
        g.frames(1);
        sounds_before = sounds_at_end;
    }
    // All releases are queued before the single frame, so several keys count as released in the
    // same frame.
    void release(std::initializer_list<const char*> keys) {
        for (const char* k : keys) g.w.input().key_released(k);
        g.frames(1);
    }
};

TEST(splash_scr_developer_keys, each_key_resets_progress_and_reloads_the_scene) {
    struct reset_case {
        const char* key;
        float money;
        int tutorial;
        const char* label;
    };
    // The keys differ only in balance and tutorial flag: "s" leaves 500 and "d" 99000000, both
    // with the tutorial done, while "a" leaves 0 and the tutorial still to do. 99000000 is a
    // multiple of 8, so a float holds it exactly.
    const reset_case cases[] = {{"s", 500, 1, "500,0"}, {"d", 99000000, 1, "99M"}, {"a", 0, 0, "0"}};
    for (const reset_case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new world for each key, because the reload has emptied the previous one.
        dev_world d(true);
        d.release({c.key});
        expect_holds(d.g.store, {"money_x2", c.money, true});
        expect_holds(d.g.store, {"tutorial_x2", static_cast<double>(c.tutorial), false});
        for (const key_value& kv : kDefaults) {
            std::string k = kv.key;
            // These two keys depend on the case and were checked above. The other ten must be back
            // at their first-run defaults.
            if (k != "money_x2" && k != "tutorial_x2") expect_holds(d.g.store, kv);
        }
        EXPECT_EQ(d.label_at_end, c.label) << "the balance label is refreshed before the reload";
        EXPECT_EQ(d.loaded, std::vector<std::string>{"Material Scene"});
    }
}

TEST(splash_scr_developer_keys, do_nothing_outside_a_developer_session) {
    dev_world d(false);
    d.release({"s", "d", "a"});
    for (const key_value& kv : kAdvanced) expect_holds(d.g.store, kv);
    EXPECT_TRUE(d.loaded.empty());
    // An ignored key must not refresh the balance either, which would show as an extra sound.
    EXPECT_EQ(d.sounds_at_end, d.sounds_before);
}

TEST(splash_scr_developer_keys, s_and_d_in_one_frame_leave_the_values_of_d) {
    dev_world d(true);
    d.release({"d", "s"});  // "s" is handled first whatever the order of release
    // Had "d" been handled first, as it was released, "s" would have run last and left 500.
    expect_holds(d.g.store, {"money_x2", 99000000, true});
    expect_holds(d.g.store, {"tutorial_x2", 1, false});
    expect_holds(d.g.store, {"income_x2", 1, false});
    EXPECT_EQ(d.label_at_end, "99M");
    EXPECT_EQ(d.sounds_at_end, d.sounds_before + 2) << "both resets refresh the balance";
    EXPECT_EQ(d.loaded, std::vector<std::string>{"Material Scene"}) << "one reload at the end of the frame";
}

// ---- saved values the game cannot reach ---------------------------------------

// The shipped panel's price lists: road 14, boats 30, income 16, islands 4.
constexpr game::splash_scr::level_caps kCaps{14, 30, 16, 4};
// Each ordered comparison with NaN is false, so a plain clamp to a range would let it through. It
// needs a case of its own, and the table expects the default of 100 for it.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(splash_scr_saved_values, each_value_the_game_cannot_reach_comes_back_to_the_nearest_it_can) {
    struct row {
        std::vector<key_value> saved;  // on top of the first-run defaults
        std::vector<key_value> want;   // what the check leaves
        // How many values the check alters, which is both its return value and the number of lines
        // it logs.
        int changed;
    };
    // Numbers out of range go to the nearer end, so infinity becomes 1e15, while NaN and values of
    // the wrong type fall back to the default, so an integer 500 becomes 100. The player counts
    // also share one total: 20, 20 and 3 become 20, 9 and 0, which is 29, the same limit a single
    // count of 2147483647 is cut to. The first count is untouched there, so only 2 values change.
    const row rows[] = {
        {{{"money_x2", kNan, true}}, {{"money_x2", 100, true}}, 1},
        {{{"money_x2", kInf, true}}, {{"money_x2", 1e15, true}}, 1},
        {{{"money_x2", -kInf, true}}, {{"money_x2", -0.1, true}}, 1},
        {{{"money_x2", 1e30, true}}, {{"money_x2", 1e15, true}}, 1},
        {{{"money_x2", -5, true}}, {{"money_x2", -0.1, true}}, 1},
        {{{"money_x2", -0.05, true}}, {{"money_x2", -0.05, true}}, 0},  // a purchase can leave this
        {{{"money_x2", 500, false}}, {{"money_x2", 100, true}}, 1},     // an integer where a float belongs
        {{{"add_road_x2", -3, false}}, {{"add_road_x2", 1, false}}, 1},
        {{{"add_road_x2", 999999, false}}, {{"add_road_x2", 14, false}}, 1},
        {{{"add_road_x2", 14, false}}, {{"add_road_x2", 14, false}}, 0},  // "MAX": reachable
        {{{"add_boat_x2", 0, false}}, {{"add_boat_x2", 1, false}}, 1},
        {{{"income_x2", 17, false}}, {{"income_x2", 16, false}}, 1},
        {{{"add_island_x2", 5, false}}, {{"add_island_x2", 4, false}}, 1},
        {{{"add_island_x2", 2, true}}, {{"add_island_x2", 1, false}}, 1},  // a float where an integer belongs
        {{{"open_road_no_x2", 7, false}}, {{"open_road_no_x2", 4, false}}, 1},
        {{{"tutorial_x2", -1, false}}, {{"tutorial_x2", 0, false}}, 1},
        {{{"upgrade_count_x2", 100000, false}}, {{"upgrade_count_x2", 64, false}}, 1},
        {{{"player_1_count_x2", 2147483647, false}}, {{"player_1_count_x2", 29, false}}, 1},
        {{{"player_2_count_x2", -1, false}}, {{"player_2_count_x2", 0, false}}, 1},
        {{{"player_1_count_x2", 20, false}, {"player_2_count_x2", 20, false}, {"player_3_count_x2", 3, false}},
         {{"player_1_count_x2", 20, false}, {"player_2_count_x2", 9, false}, {"player_3_count_x2", 0, false}},
         2},
        {kAdvanced, kAdvanced, 0},
    };
    // A process-wide switch, set back after the loop. Notices must still be collected while it is
    // on, because the test counts them with take_all.
    qm::log::set_quiet_notices(true);
    for (const row& r : rows) {
        // Names the row by its first saved value, so saved must never be empty.
        SCOPED_TRACE(r.saved.front().key + std::string(" = ") + std::to_string(r.saved.front().value));
        qm::memory_store s;
        for (const key_value& kv : r.saved) put(s, kv);
        // Runs after the saved values are in place and fills in only the missing keys, so the
        // check sees a complete store with the row's values intact.
        game::splash_scr::write_first_run_defaults(s);
        // Drops whatever was logged so far, so the count below covers the check alone.
        qm::log::take_all();
        EXPECT_EQ(game::splash_scr::check_saved_values(s, kCaps), r.changed);
        for (const key_value& kv : r.want) expect_holds(s, kv);
        EXPECT_EQ(qm::log::take_all().size(), static_cast<size_t>(r.changed)) << "one line per value changed";
        // A second pass must find nothing to do. A correction that landed on another value out of
        // range would show up here.
        EXPECT_EQ(game::splash_scr::check_saved_values(s, kCaps), 0) << "what it leaves is sound";
    }
    qm::log::set_quiet_notices(false);
}

// The game scene started on such a save: no boat flood, a balance that reads
// as a number, and buttons with prices.
TEST(splash_scr_saved_values, the_game_starts_sound_on_a_save_of_impossible_values) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
    qm::log::set_quiet_notices(true);
    game_test::game_session g(1.0 / 30);
    for (const key_value& kv : kAdvanced) put(g.store, kv);
    // Written after the advanced values so that these three replace them. They cover a count far
    // too high, a balance that is no number and a level below the lowest.
    g.store.set_int(game::splash_scr::player_4_count, 2147483647);
    g.store.set_float(game::splash_scr::money, kNan);
    g.store.set_int(game::splash_scr::income, -3);
    ASSERT_TRUE(g.load());
    g.step();
    int lane_4 = 0;
    // Counts only shown objects, so hidden ones with the same tag do not add to the lane.
    g.w.for_each_object([&](qm::object& o) { lane_4 += o.tag() == "player_4" && o.shown() ? 1 : 0; });
    EXPECT_LE(lane_4, game::rules::stages[std::size(game::rules::stages) - 1].boats);
    const float money = g.store.get_float(game::splash_scr::money);
    // NaN fails both comparisons, so this also proves that the balance is a number again. The
    // upper bound leaves room for what the one step may have earned on top of 100.
    EXPECT_TRUE(money >= 100.0f && money < 1000.0f) << money << ": the first-run balance and what the frame earned";
    EXPECT_EQ(g.store.get_int(game::splash_scr::income), 1);
    EXPECT_NE(g.ui().price(game::upgrade::income), 0.0f) << "a price, not \"MAX\"";
    qm::log::set_quiet_notices(false);
    // Empties the log, so notices from this start are not left for a later test that counts lines.
    qm::log::take_all();
}

}  // namespace
