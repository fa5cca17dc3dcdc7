// The upgrade cards of the shipped scene tell their states by more than
// colour: for each card, each state it comes to (can buy, saving up, another
// upgrade first, fully upgraded) shows a different set of parts, pictures or
// texts, with colours and sizes left out of the comparison.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/rules.hpp"
#include "platform/ui.hpp"
#include "support/game_session.hpp"

namespace {

using game::card_state;
using game::splash_scr;
using game::upgrade;

// What a card shows apart from colour: each shown part's name, picture,
// fill (to a tenth) and text.
using look = std::set<std::tuple<std::string, std::string, int, std::string>>;

// Walks the card's subtree depth first and records one tuple per shown object. A hidden object
// ends the walk at itself, so nothing below it is recorded, whatever its children's own flags say.
// The result is a set, so child order does not matter and identical tuples count once.
look look_of(const qm::object& card) {
    look out;
    // The lambda is handed itself as its first argument because a lambda cannot name itself inside
    // its own body.
    auto visit = [&](auto& self, const qm::object& o) -> void {
        if (!o.shown_self()) return;
        const auto* img = o.get<qm::ui_image>();
        const auto* t = o.get<qm::ui_text>();
        // The fill is cut to whole tenths, so 0.57 is stored as 5. An object with no image gets
        // -1, which keeps it apart from an empty bar's 0.
        out.insert({o.name(), img ? img->sprite : "", img ? static_cast<int>(img->fill_amount * 10) : -1,
                    t ? t->text : ""});
        for (size_t i = 0; i < o.child_count(); ++i)
            if (const qm::object* c = o.child(i)) self(self, *c);
    };
    visit(visit, card);
    return out;
}

const char* name_of(card_state s) {
    switch (s) {
        case card_state::ready: return "ready";
        case card_state::waiting: return "waiting";
        case card_state::need: return "need";
        case card_state::max: return "max";
    }
    // Reached for a value that no case names; the function must return something on that path too.
    return "";
}

// A case names just the fields that differ from these defaults: level 1 everywhere, canal 1 open,
// no money. Designated initializers must follow the order of declaration here.
struct progress {
    int island = 1, road = 1, open = 1, boats = 1, income = 1;
    float money = 0;
};

// The expected state is both what the test asserts and the key its look is stored under.
struct state_case {
    upgrade card;
    card_state expected;
    progress at;
};

class card_states_test : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before the store is touched; TearDown still runs.
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
        qm::log::set_quiet_notices(true);
        s.store.set_int(splash_scr::tutorial, 1);
        ASSERT_TRUE(s.load());
        s.step();
    }
    void TearDown() override { qm::log::set_quiet_notices(false); }

    // Plays one case on the already loaded world: progress into the store, buttons evaluated, one
    // frame, then the card read. A card that is not found gives an empty look.
    look show(const state_case& c) {
        qm::store& st = s.store;
        st.set_int(splash_scr::add_island, c.at.island);
        st.set_int(splash_scr::add_road, c.at.road);
        st.set_int(splash_scr::open_road_no, c.at.open);
        st.set_int(splash_scr::player_1_count, c.at.boats);
        // Kept one above lane 1's count, so the default of 1 boat stores 2, the same 2 the bar
        // test passes to price().
        st.set_int(splash_scr::add_boat, c.at.boats + 1);
        st.set_int(splash_scr::income, c.at.income);
        st.set_float(splash_scr::money, c.at.money);
        // The scene is loaded before these store writes, so the object for the closed canal is set
        // by hand: shown for open = 0, hidden from 1 up.
        s.w.show(s.ui().yol_1, c.at.open == 0);
        s.ui().set_buttons();
        s.step();
        const qm::object* card = s.w.get(c.card == upgrade::road     ? s.ui().add_road_cerceve
                                         : c.card == upgrade::boat   ? s.ui().add_boat_cerceve
                                         : c.card == upgrade::income ? s.ui().income_cerceve
                                                                     : s.ui().add_island_cerceve);
        return card ? look_of(*card) : look{};
    }

    game_test::game_session s{1.0 / 60};
};

TEST_F(card_states_test, every_state_of_a_card_looks_different_without_its_colour) {
    // Stage 1's limits bring a card to "need": on island 1 a road level equal to first.road cannot
    // rise further.
    const game::rules::stage_limits& first = *game::rules::stage(1);
    const int last = game::rules::last_island();
    const auto road_list = static_cast<int>(s.ui().add_road_money_list.size());
    const state_case cases[] = {
        {upgrade::road, card_state::ready, {.money = 1e9f}},
        {upgrade::road, card_state::waiting, {.money = 0}},
        {upgrade::road, card_state::need, {.road = first.road, .open = 4, .money = 1e9f}},  // "Need Island"
        {upgrade::road, card_state::max, {.island = last, .road = road_list, .open = 4, .money = 1e9f}},
        {upgrade::boat, card_state::ready, {.money = 1e9f}},
        {upgrade::boat, card_state::waiting, {.money = 0}},
        {upgrade::boat, card_state::need, {.open = 0, .money = 1e9f}},  // canal 1 still closed
        {upgrade::income, card_state::ready, {.money = 1e9f}},
        {upgrade::income, card_state::waiting, {.money = 0}},
        {upgrade::income, card_state::need, {.road = first.road, .income = first.income, .money = 1e9f}},
        {upgrade::island, card_state::ready,
         {.road = first.road, .open = 4, .boats = first.boats, .income = first.income, .money = 1e9f}},
        {upgrade::island, card_state::waiting,
         {.road = first.road, .open = 4, .boats = first.boats, .income = first.income, .money = 0}},
        {upgrade::island, card_state::need, {.money = 1e9f}},  // "Need Canal": the padlock in the well
    };
    std::map<upgrade, std::map<card_state, look>> seen;
    for (const state_case& c : cases) {
        const look l = show(c);
        EXPECT_EQ(s.ui().state(c.card), c.expected) << "case " << name_of(c.expected) << " of card "
                                                    << static_cast<int>(c.card);
        seen[c.card][c.expected] = l;
    }
    // Compares each pair of states of one card once, as b starts after a: six pairs for the road
    // card's four states, three for each other card.
    for (const auto& [card, states] : seen)
        for (auto a = states.begin(); a != states.end(); ++a)
            for (auto b = std::next(a); b != states.end(); ++b)
                EXPECT_NE(a->second, b->second) << "card " << static_cast<int>(card) << ": " << name_of(a->first)
                                                << " and " << name_of(b->first) << " differ only in colour";
}

TEST_F(card_states_test, the_saving_up_bar_fills_to_the_share_of_the_price) {
    // Half the price must fill the bar to 0.5; twice the price makes the card ready and hides the
    // bar.
    const float price = s.ui().price(upgrade::boat, 2);
    show({upgrade::boat, card_state::waiting, {.money = price * 0.5f}});
    const qm::object& fill = s.object("add_boat_progress_fill");
    EXPECT_TRUE(fill.shown());
    EXPECT_NEAR(fill.get<qm::ui_image>()->fill_amount, 0.5f, 0.01f);
    show({upgrade::boat, card_state::ready, {.money = price * 2}});
    EXPECT_FALSE(fill.shown()) << "the bar is for saving up only";
}

}  // namespace
