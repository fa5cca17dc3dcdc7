// First-run defaults of the progress keys, and the developer reset keys.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

using game_test::game_world;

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

void put(qm::memory_store& s, const key_value& kv) {
    if (kv.is_float)
        s.set_float(kv.key, static_cast<float>(kv.value));
    else
        s.set_int(kv.key, static_cast<int32_t>(kv.value));
}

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
    {"add_boat_x2", 9, false},       {"income_x2", 12, false},        {"add_island_x2", 3, false},
    {"player_1_count_x2", 2, false}, {"player_2_count_x2", 3, false}, {"player_3_count_x2", 1, false},
    {"player_4_count_x2", 4, false}, {"upgrade_count_x2", 9, false},  {"tutorial_x2", 1, false},
};

TEST(splash_scr_defaults, a_fresh_store_gets_all_twelve_keys) {
    game_world g;
    g.build({.splash = true});
    EXPECT_EQ(g.store.keys().size(), 12u);
    for (const key_value& kv : kDefaults) expect_holds(g.store, kv);
}

TEST(splash_scr_defaults, existing_values_are_kept_even_a_zero_balance) {
    game_world g;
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
    std::vector<std::string> loaded;
    std::string label_at_end;  // the balance label at the end of the last frame
    int sounds_before = 0;
    int sounds_at_end = 0;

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
            if (!w.main_camera()) return;
            label_at_end = g.balance->text;
            sounds_at_end = g.sound->money_income_plays;
        });
        g.frames(1);
        sounds_before = sounds_at_end;
    }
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
    const reset_case cases[] = {{"s", 500, 1, "500,0"}, {"d", 99000000, 1, "99M"}, {"a", 0, 0, "0"}};
    for (const reset_case& c : cases) {
        SCOPED_TRACE(c.key);
        dev_world d(true);
        d.release({c.key});
        expect_holds(d.g.store, {"money_x2", c.money, true});
        expect_holds(d.g.store, {"tutorial_x2", static_cast<double>(c.tutorial), false});
        for (const key_value& kv : kDefaults) {
            std::string k = kv.key;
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
    EXPECT_EQ(d.sounds_at_end, d.sounds_before);
}

TEST(splash_scr_developer_keys, s_and_d_in_one_frame_leave_the_values_of_d) {
    dev_world d(true);
    d.release({"d", "s"});  // "s" is handled first whatever the order of release
    expect_holds(d.g.store, {"money_x2", 99000000, true});
    expect_holds(d.g.store, {"tutorial_x2", 1, false});
    expect_holds(d.g.store, {"income_x2", 1, false});
    EXPECT_EQ(d.label_at_end, "99M");
    EXPECT_EQ(d.sounds_at_end, d.sounds_before + 2) << "both resets refresh the balance";
    EXPECT_EQ(d.loaded, std::vector<std::string>{"Material Scene"}) << "one reload at the end of the frame";
}

}  // namespace
