// Gate and bonus payments: amounts, the balance and per-minute labels, the
// pooled pop-ups and the bonus pop-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

using game_test::game_world;
using game_test::kIncome;

// Exercises gate and bonus payments against a small simulated world and reads their effects from
// the store, the labels, the pop-up objects, the log and the sound counter. SetUp builds the
// world, adds a paying boat and runs one frame, since the pool and the first label text exist only
// after it. A test then sets the income level in the store, calls pay() and moves simulated time
// on with frames or run_for. Checks made straight after pay() see the state before animations
// move, so the order of paying, stepping and checking matters.
class money_scr_test : public ::testing::Test {
protected:
    void SetUp() override {
        g.build();
        boat = &g.w.create("boat");
        boat->set_position({-12, 0, 5});
        g.frames(1);
        // Drops whatever was logged during the set-up, so the tests that compare the log see only
        // their own payments.
        qm::log::take_lines();
    }
    // Reads the stored balance, not the label; the two differ after a bonus until the next gate
    // payment.
    float balance() const { return g.store.get_float(game::splash_scr::money); }
    void pay() { g.money->add_money(boat->id()); }

    game_world g;
    // Null until SetUp runs; the object belongs to the world in g, so it must not be deleted here.
    qm::object* boat = nullptr;
};

TEST_F(money_scr_test, first_frame_shows_the_balance_and_fills_a_hidden_pool) {
    EXPECT_EQ(g.balance->text, "100,0");
    // The income estimate is sized from the start, not from the first pass.
    EXPECT_EQ(g.money->money_amount, kIncome[static_cast<size_t>(g.store.get_int(game::splash_scr::income))]);
    // The first frame already plays the sound once, so later checks compare against a count taken
    // beforehand rather than against zero.
    EXPECT_EQ(g.sound->money_income_plays, 1);
    // Has to stop the test on a wrong size, because the loop below would pass without checking
    // anything on an empty pool.
    ASSERT_EQ(g.money->moneyPool.size(), 100u);
    for (qm::object_id id : g.money->moneyPool) {
        qm::object* p = g.w.get(id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->parent(), g.panel) << "pop-ups live beside the balance label";
        EXPECT_FALSE(p->shown());
    }
}

TEST_F(money_scr_test, a_gate_payment_pays_the_amount_of_the_income_level) {
    struct pay_case {
        int income;
        int island;
        float amount;
    };
    const pay_case cases[] = {
        {1, 1, kIncome[1]},       {4, 2, kIncome[4]},       {5, 1, kIncome[5]},  // no bonus on the first island
        {5, 2, kIncome[5] + 90},  {5, 4, kIncome[5] + 90},  {6, 2, kIncome[6]},  // only at level 5
        {15, 3, kIncome[15]},
    };
    // The cases share one world and the balance keeps growing, so each takes its own starting
    // balance before paying.
    for (const pay_case& c : cases) {
        SCOPED_TRACE("income " + std::to_string(c.income) + ", island " + std::to_string(c.island));
        g.store.set_int(game::splash_scr::income, c.income);
        g.store.set_int(game::splash_scr::add_island, c.island);
        float before = balance();
        pay();
        EXPECT_EQ(g.money->money_amount, c.amount);
        EXPECT_EQ(balance(), before + c.amount);
    }
}

TEST_F(money_scr_test, the_balance_label_follows_each_payment_with_a_pulse) {
    struct label_case {
        float before;
        const char* after;  // after one payment of 5
    };
    // Each text follows from the sum: 995 + 5 = 1000 is still written out, 1000 + 5 = 1005 becomes
    // 1K, and 1245 + 5 = 1250 becomes 1.2K.
    const label_case cases[] = {
        {0, "5,0"}, {100, "105,0"}, {995, "1000,0"}, {1000, "1K"}, {1245, "1.2K"}, {1999995, "2M"},
    };
    for (const label_case& c : cases) {
        SCOPED_TRACE(c.before);
        g.store.set_float(game::splash_scr::money, c.before);
        pay();
        EXPECT_EQ(g.balance->text, c.after);
    }
    // No frame has run since the last payment, so this sees the pulse at its full size; a tenth of
    // a second later the label is back to normal.
    EXPECT_EQ(g.balance->obj().local_scale(), qm::vec3(1.2f));
    g.run_for(0.1);
    EXPECT_EQ(g.balance->obj().local_scale(), qm::vec3(1.0f));
}

TEST_F(money_scr_test, each_payment_logs_refreshes_per_minute_and_plays_the_money_sound) {
    struct per_min_case {
        float per_minute;
        const char* text;
    };
    const per_min_case cases[] = {{240, "$240"}, {1000, "$1000"}, {1500, "$1.5K"}};
    int sounds = g.sound->money_income_plays;
    for (const per_min_case& c : cases) {
        g.permin->extrasFromIslands = c.per_minute;  // recomputed every frame
        // The frame must come before the payment: it turns the extras into the new estimate, and
        // the payment then writes that estimate to the label.
        g.frames(1);
        pay();
        EXPECT_EQ(g.per_min->text, c.text);
    }
    // Comparing the whole list also proves that a payment logs one line and nothing else.
    EXPECT_EQ(qm::log::take_lines(), (std::vector<std::string>{"addmoney", "addmoney", "addmoney"}));
    EXPECT_EQ(g.sound->money_income_plays, sounds + 3);
}

TEST_F(money_scr_test, a_pop_up_rises_from_the_payer_and_flies_to_the_balance) {
    // Level 15 pays 1040, which is enough to show the shortened form in the pop-up.
    g.store.set_int(game::splash_scr::income, 15);
    pay();
    ASSERT_EQ(game_test::shown_popups(*g.money), 1);
    qm::object& p = *g.w.get(g.money->moneyPool[0]);
    // The boat is in world space and the pop-up in screen space, so the boat's position is
    // projected before the two are compared.
    qm::vec2 at = qm::world_to_screen(g.w, boat->position());
    EXPECT_NEAR(p.position().x, at.x, 1e-3);
    EXPECT_NEAR(p.position().y, at.y, 1e-3);
    EXPECT_EQ(p.local_scale(), qm::vec3(0.9f));
    EXPECT_EQ(game::popup_amount(p)->get<qm::ui_text>()->text, "1K");  // 1040
    float start_y = p.local_position().y;

    g.run_for(0.5);
    EXPECT_NEAR(p.local_position().y, start_y + 150, 1e-3);
    // With the earlier 0.5 s this makes 1.05 s, just past the one second a pop-up is busy, so it
    // has landed, shrunk and been hidden.
    g.run_for(0.55);
    EXPECT_FALSE(p.shown());
    EXPECT_NEAR(glm::distance(p.position(), g.money_target->position()), 0, 1e-3);
    EXPECT_NEAR(p.local_scale().x, 0.5f, 1e-5);

    // A different amount on the second use shows that a reused pop-up gets its text rewritten: 5$
    // instead of the old 1K.
    g.store.set_int(game::splash_scr::income, 1);
    pay();
    EXPECT_TRUE(p.shown()) << "the first pop-up of the pool is free again";
    EXPECT_EQ(game::popup_amount(p)->get<qm::ui_text>()->text, "5$");
}

TEST_F(money_scr_test, a_pop_up_in_flight_outlives_a_removed_money_scr) {
    pay();
    // Taken before the controller is destroyed, since the pool can't be reached through g.money
    // afterwards; the pop-up itself lives on in the world.
    qm::object& p = *g.w.get(g.money->moneyPool[0]);
    g.w.destroy(*g.money);
    g.run_for(1.2);  // the rise ends with no controller left to send it on
    EXPECT_TRUE(p.shown());
}

TEST_F(money_scr_test, a_payment_with_the_whole_pool_busy_shows_nothing_but_still_pays) {
    // No frame runs between these payments, so all hundred pop-ups start together and later become
    // free together.
    for (int i = 0; i < 100; ++i) pay();
    EXPECT_EQ(game_test::shown_popups(*g.money), 100);
    g.run_for(0.5);
    float before = balance();
    pay();  // the 101st within a second
    EXPECT_EQ(game_test::shown_popups(*g.money), 100);
    EXPECT_EQ(balance(), before + kIncome[1]);
    EXPECT_EQ(qm::log::take_lines().size(), 101u);

    // Now 0.95 s after the first hundred payments; the next step brings it to 1.05 s, so the two
    // checks bracket the one-second limit.
    g.run_for(0.45);
    EXPECT_EQ(game_test::shown_popups(*g.money), 100) << "a pop-up is busy for a second";
    g.run_for(0.1);
    EXPECT_EQ(game_test::shown_popups(*g.money), 0);
    pay();
    EXPECT_EQ(game_test::shown_popups(*g.money), 1);
}

TEST_F(money_scr_test, a_bonus_payment_raises_the_store_but_not_the_label) {
    float before = balance();
    const float gate = g.money->money_amount;
    // The clone is appended as the last child, so the old count is also its index.
    size_t canvas_children = g.canvas->child_count();
    g.money->static_add_money(boat->id(), 2520);

    EXPECT_EQ(balance(), before + 2520);
    EXPECT_EQ(g.balance->text, "100,0") << "shown at the next refresh";
    EXPECT_EQ(g.money->money_amount, gate) << "a bonus is not a gate payment";
    EXPECT_EQ(game_test::shown_popups(*g.money), 0) << "bonus pop-ups do not come from the pool";
    ASSERT_EQ(g.canvas->child_count(), canvas_children + 1) << "a clone beside the label's parent";
    qm::object& clone = *g.canvas->child(canvas_children);
    EXPECT_TRUE(clone.shown());
    EXPECT_EQ(game::popup_amount(clone)->get<qm::ui_text>()->text, "2520$");
    EXPECT_TRUE(qm::log::take_lines().empty());

    g.run_for(1.05);
    EXPECT_FALSE(clone.shown());
    pay();
    // The gate payment refreshes the label from the store, so the earlier bonus shows up too: 2625
    // is written as 2.6K.
    EXPECT_EQ(g.balance->text, "2.6K");  // 100 + 2520 + 5
}

}  // namespace
