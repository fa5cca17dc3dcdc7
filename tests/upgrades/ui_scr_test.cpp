// The upgrade panel: prices and their texts, when each button is open or
// shows a message, the colours and pulse of the buttons, presses, and the
// sound switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "economy/money_text.hpp"
#include "support/upgrade_fixture.hpp"

namespace {

using game::upgrade;
using game::splash_scr;
using game_test::upgrade_button;
using game_test::upgrade_world;

// Lets the tests that treat the four buttons alike run one loop over them. Code that indexes an
// array by upgrade uses the enum value, not the position in this list.
constexpr upgrade kAll[] = {upgrade::road, upgrade::boat, upgrade::income, upgrade::island};
const qm::color kWhite{1, 1, 1, 1};
// Channels run from 0 to 1, so 8-bit values are divided by a float 255; integer division would
// turn 200 / 255 into 0. The alpha of about 0.49 makes a closed button half see-through as well as
// grey.
const qm::color kGrey{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 125 / 255.0f};
const qm::color kPressed{1, 213 / 255.0f, 45 / 255.0f, 1};

const char* name(upgrade u) {
    switch (u) {
        case upgrade::road: return "road";
        case upgrade::boat: return "boat";
        case upgrade::income: return "income";
        case upgrade::island: return "island";
    }
    // The switch has no default, so this return covers a value outside the four cases and keeps a
    // return on every path.
    return "";
}

::testing::AssertionResult same_color(qm::color a, qm::color b) {
    // The tolerance only absorbs float rounding. One 8-bit step is 1/255, about 0.004, so colours
    // that differ by a single step still fail.
    if (glm::all(glm::epsilonEqual(a, b, 1e-5f))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ", " << a.a << ") vs (" << b.r
                                         << ", " << b.g << ", " << b.b << ", " << b.a << ")";
}

// Builds a fresh upgrade world for each test. The usual order is to write progress and balance to
// the store, call set_buttons, then read labels, tints and active flags. Sizes change over time,
// so they are read after the world has run for a while.
class ui_scr_test : public ::testing::Test {
protected:
    void SetUp() override {
        g.build_upgrades();
        g.frames(1);
        // Taking the lines empties the log, so what building the world wrote is not counted by a
        // test that looks at the log.
        qm::log::take_lines();
    }
    void set(const std::string& key, int v) { g.store.set_int(key, v); }
    // The balance is stored as a float while levels and counts are ints, which is why it has its
    // own setter.
    void set_money(float v) { g.store.set_float(splash_scr::money, v); }
    void counts(int a, int b, int c, int d) {
        set(splash_scr::player_1_count, a);
        set(splash_scr::player_2_count, b);
        set(splash_scr::player_3_count, c);
        set(splash_scr::player_4_count, d);
    }
    // Progress where no rule blocks anything, canal 1 open and money to spare.
    void open_world() {
        // Canal 1 has to be open or only the road could be bought. A balance of a million covers
        // the fixture's list prices, which are 100 plus the level, so the level and count rules
        // are left to decide.
        g.open_canals(1);
        set_money(1e6f);
    }
    // Returns a reference, so a caller's write reaches the list the panel reads its prices from.
    // The island leaves the switch and takes the final return.
    std::vector<float>& list(upgrade u) {
        switch (u) {
            case upgrade::road: return g.ui->add_road_money_list;
            case upgrade::boat: return g.ui->add_boat_money_list;
            case upgrade::income: return g.ui->income_money_list;
            case upgrade::island: break;
        }
        return g.ui->add_island_money_list;
    }
    upgrade_button& b(upgrade u) { return g.button(u); }
    const std::string& text(upgrade u) { return b(u).label->text; }
    // Reads x alone as the size of the pulse. It is the frame that grows when a button opens; a
    // purchase pulses the label instead.
    float frame_scale(upgrade u) { return b(u).frame->obj().local_scale().x; }

    // What a button shows: a message (font 22, no price icon, closed) or a price (font 29, price icon).
    void expect_message(upgrade u, const char* message) {
        // Names the button in a failure, since the checks below are shared by callers for
        // different upgrades. Call set_buttons first: this only reads the state that call left
        // behind.
        SCOPED_TRACE(name(u));
        EXPECT_EQ(text(u), message);
        EXPECT_EQ(b(u).label->font_size, 22);
        EXPECT_FALSE(b(u).price_icon->shown());
        EXPECT_FALSE(g.ui->active(u));
    }
    void expect_price(upgrade u) {
        SCOPED_TRACE(name(u));
        // Compares the label with the panel's own price, so it proves the two agree, not that the
        // number is right. The tests with literal texts do that. Whether the button is open is
        // also left to the caller, because a price can stand on a button the player cannot afford.
        EXPECT_EQ(text(u), game::price_text(g.ui->price(u)));
        EXPECT_EQ(b(u).label->font_size, 29);
        EXPECT_TRUE(b(u).price_icon->shown());
    }

    upgrade_world g;
};

// ---- prices -----------------------------------------------------------------------------

TEST_F(ui_scr_test, list_prices_read_short_with_one_decimal) {
    struct text_case {
        float price;
        const char* text;
    };
    // The cases sit around the points where the text changes: 999.9 keeps its decimal and has no
    // suffix, 1000 drops the empty decimal, and 1.25 thousand reads 1.2 rather than 1.3.
    const text_case cases[] = {{999.9f, "999.9"}, {1000, "1K"}, {1250, "1.2K"}, {1500000, "1.5M"}};
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.price);
        // A list is indexed by the level itself, and a new world starts at level 1, so entry 1 is
        // the price on show.
        g.ui->add_road_money_list[1] = c.price;
        g.ui->set_buttons();
        EXPECT_EQ(text(upgrade::road), c.text);
    }
}

TEST_F(ui_scr_test, each_button_shows_its_own_lists_price_at_its_own_level) {
    // The lists start 100 apart and rise by one per level, so a text names both its list and its
    // index: 203 can only be the boat list at level 3. A mix-up of lists or an index off by one
    // shows at once.
    for (size_t k = 0; k < 20; ++k) {
        float f = static_cast<float>(k);
        g.ui->add_road_money_list[k] = 100 + f;
        g.ui->add_boat_money_list[k] = 200 + f;
        g.ui->income_money_list[k] = 300 + f;
        g.ui->add_island_money_list[k] = 400 + f;
    }
    open_world();
    set(splash_scr::add_road, 2);
    set(splash_scr::add_boat, 3);
    set(splash_scr::income, 4);
    // The store writes above only change progress; the labels are read after this call has worked
    // them out again.
    g.ui->set_buttons();
    EXPECT_EQ(text(upgrade::road), "102");
    EXPECT_EQ(text(upgrade::boat), "203");
    EXPECT_EQ(text(upgrade::income), "304");

    // The island's price shows once the second island's needs are met.
    set(splash_scr::add_island, 2);
    set(splash_scr::add_road, 8);
    set(splash_scr::income, 9);
    // 6 + 6 + 5 + 5 makes 22 boats, which with road 8 and income 9 is exactly what island level 2
    // asks for. One less of any of them would hide the price.
    counts(6, 6, 5, 5);
    g.ui->set_buttons();
    EXPECT_EQ(text(upgrade::island), "402");
}

TEST_F(ui_scr_test, multiplier_pricing_multiplies_once_per_level_and_shows_the_plain_number) {
    g.ui->multiplier = true;
    g.ui->add_road_first_value = 200;
    g.ui->add_road_multiplier_value = 1.02f;
    struct level_case {
        int level;
        const char* text;  // the float product taken one level at a time
    };
    // Level n means n - 1 multiplications: 200, then 200 * 1.02 = 204, then 204 * 1.02 = 208.08,
    // then 212.2416. The text shows the digits of the float, so a formula that rounds differently,
    // such as a single power, could change it.
    const level_case cases[] = {{1, "200"}, {2, "204"}, {3, "208.08"}, {4, "212.2416"}};
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.level);
        set(splash_scr::add_road, c.level);
        g.ui->set_buttons();
        EXPECT_EQ(text(upgrade::road), c.text);
    }

    // In list pricing 1500 would read 1.5K. This mode prints the number as it is.
    g.ui->add_road_first_value = 1500;
    set(splash_scr::add_road, 1);
    g.ui->set_buttons();
    EXPECT_EQ(text(upgrade::road), "1500") << "no K or M shortening";

    set(splash_scr::add_road, 40);
    // At level 40 the price is 1500 * 1.02^39, roughly 3250, so this balance cannot be what closes
    // the button.
    set_money(1e9f);
    g.ui->set_buttons();
    EXPECT_NE(text(upgrade::road), "MAX") << "multiplier pricing has no cap";
    EXPECT_TRUE(g.ui->active(upgrade::road));
}

TEST_F(ui_scr_test, a_button_opens_once_the_balance_is_within_a_tenth_of_the_price) {
    struct afford_case {
        float balance;
        bool open;
    };
    // With a price of 200, a balance of 199.95 is 0.05 short and opens the button, while 199.9 is
    // about 0.1 short and does not.
    const afford_case cases[] = {{199.95f, true}, {199.9f, false}, {200, true}, {150, false}};
    g.ui->add_road_money_list[1] = 200;
    // Both pricing modes are set to give 200 at level 1, so one table checks that they share the
    // same tolerance.
    for (bool multiplier : {false, true}) {
        g.ui->multiplier = multiplier;
        g.ui->add_road_first_value = 200;
        for (const afford_case& c : cases) {
            SCOPED_TRACE(std::to_string(c.balance) + (multiplier ? " multiplier" : " list"));
            set_money(c.balance);
            g.ui->set_buttons();
            EXPECT_EQ(g.ui->active(upgrade::road), c.open);
        }
    }
}

TEST_F(ui_scr_test, the_level_after_the_list_shows_max_and_stays_closed) {
    open_world();
    set_money(1e9f);
    // Only road and boat are taken up to the end of their lists here. Income and island meet level
    // rules of their own, which would hide the effect of the list's length.
    for (upgrade u : {upgrade::road, upgrade::boat}) {
        SCOPED_TRACE(name(u));
        // The level is the index, so a list of 20 has its last price at level 19 and nothing to
        // read at level 20. The test stands on both sides of that edge.
        const int length = static_cast<int>(list(u).size());
        set(game::ui_scr::level_key(u), length - 1);
        g.ui->set_buttons();
        EXPECT_NE(text(u), "MAX");
        EXPECT_TRUE(g.ui->active(u));
        set(game::ui_scr::level_key(u), length);
        g.ui->set_buttons();
        EXPECT_EQ(text(u), "MAX");
        EXPECT_FALSE(g.ui->active(u));
    }
}

// ---- which buttons are open --------------------------------------------------------------

TEST_F(ui_scr_test, until_canal_1_opens_only_the_road_can_be_bought) {
    // Every button's needs met: only canal 1's blocker can stand in the way.
    set_money(1e6f);
    set(splash_scr::add_road, 6);
    set(splash_scr::income, 5);
    // These are 16 boats, enough for the first island, but not as 4, 4, 4, 4, the spread at which
    // the boat button asks for a canal. Road is at 6 because level 5 would block the road button
    // itself.
    counts(5, 5, 5, 1);
    set(splash_scr::open_road_no, 4);
    for (bool blocked : {true, false}) {
        SCOPED_TRACE(blocked ? "canal 1 closed" : "canal 1 open");
        // Only the blocker changes between the two passes, so any change in the buttons comes from
        // it alone.
        g.blockers[0]->show(blocked);
        g.ui->set_buttons();
        EXPECT_TRUE(g.ui->active(upgrade::road));
        EXPECT_EQ(g.ui->active(upgrade::boat), !blocked);
        EXPECT_EQ(g.ui->active(upgrade::income), !blocked);
        EXPECT_EQ(g.ui->active(upgrade::island), !blocked);
    }
}

TEST_F(ui_scr_test, the_boat_button_asks_for_a_canal_or_an_island_when_the_lanes_are_full) {
    struct boat_case {
        int p1, p2, p3, p4;
        int open_road_no;
        int island;
        const char* message;  // null: the price shows and the button is open
    };
    // Up to 16 boats the lanes decide: four in each open lane asks for a canal, and one more open
    // lane or one boat fewer frees the button. On later islands the total decides: island 2 is
    // open at 21 and blocked at 22, island 3 at 25 and 26, island 4 at 28 and 29, where the text
    // becomes MAX.
    const boat_case cases[] = {
        {4, 0, 0, 0, 1, 1, "Need Canal"},  {4, 0, 0, 0, 2, 1, nullptr},       {3, 0, 0, 0, 1, 1, nullptr},
        {4, 4, 0, 0, 2, 1, "Need Canal"},  {4, 4, 4, 0, 3, 1, "Need Canal"},  {4, 4, 4, 4, 4, 1, "Need Canal"},
        {4, 4, 4, 4, 4, 2, nullptr},       {4, 4, 4, 9, 4, 2, nullptr},       {4, 4, 4, 10, 4, 2, "Need Island"},
        {6, 6, 6, 7, 4, 3, nullptr},       {6, 6, 7, 7, 4, 3, "Need Island"}, {7, 7, 7, 7, 4, 4, nullptr},
        {8, 7, 7, 7, 4, 4, "MAX"},
    };
    open_world();
    for (const boat_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p1) + "," + std::to_string(c.p2) + "," + std::to_string(c.p3) + "," +
                     std::to_string(c.p4) + " open " + std::to_string(c.open_road_no) + " island " +
                     std::to_string(c.island));
        // The world is shared by the rows, so each row writes all the values the rule reads. A
        // value left out would carry over from the row before.
        counts(c.p1, c.p2, c.p3, c.p4);
        set(splash_scr::open_road_no, c.open_road_no);
        set(splash_scr::add_island, c.island);
        g.ui->set_buttons();
        if (c.message) {
            expect_message(upgrade::boat, c.message);
        } else {
            expect_price(upgrade::boat);
            EXPECT_TRUE(g.ui->active(upgrade::boat));
        }
    }
}

TEST_F(ui_scr_test, the_income_button_waits_for_the_next_island) {
    struct income_case {
        int income;
        int island;
        int road;
        const char* message;
    };
    // Income stops at 5, 9 and 13 on islands 1, 2 and 3, and at 15 on island 4 it is finished. The
    // third row has the same income and island as the second, yet it opens because the road has
    // reached 6.
    const income_case cases[] = {
        {4, 1, 5, nullptr}, {5, 1, 5, "Need Island"}, {5, 1, 6, nullptr},    {8, 2, 8, nullptr},
        {9, 2, 8, "Need Island"}, {12, 3, 11, nullptr}, {13, 3, 11, "Need Island"}, {14, 4, 14, nullptr},
        {15, 4, 14, "MAX"},
    };
    open_world();
    for (const income_case& c : cases) {
        SCOPED_TRACE("income " + std::to_string(c.income) + " island " + std::to_string(c.island) + " road " +
                     std::to_string(c.road));
        set(splash_scr::income, c.income);
        set(splash_scr::add_island, c.island);
        set(splash_scr::add_road, c.road);
        g.ui->set_buttons();
        if (c.message) {
            expect_message(upgrade::income, c.message);
        } else {
            expect_price(upgrade::income);
            EXPECT_TRUE(g.ui->active(upgrade::income));
        }
    }
}

TEST_F(ui_scr_test, the_island_button_needs_roads_boats_and_income_first) {
    struct island_case {
        int island;
        int road;
        int boats;  // total over the four lanes
        int income;
        bool met;
        // Defaults to one open canal so that only the last row, which has none, needs to say so.
        int canals = 1;  // open canals
    };
    // For each of the three islands one row meets the needs exactly, and three more rows each fall
    // one short in a single need. A rule that dropped a need, or compared with greater instead of
    // greater or equal, would fail a row.
    const island_case cases[] = {
        {1, 5, 16, 5, true},    {1, 4, 16, 5, false},   {1, 5, 15, 5, false},  {1, 5, 16, 4, false},
        {2, 8, 22, 9, true},    {2, 7, 22, 9, false},   {2, 8, 21, 9, false},  {2, 8, 22, 8, false},
        {3, 11, 26, 13, true},  {3, 10, 26, 13, false}, {3, 11, 25, 13, false}, {3, 11, 26, 12, false},
        {1, 1, 0, 1, false, 0},  // before canal 1: the same closed card
    };
    open_world();
    for (const island_case& c : cases) {
        SCOPED_TRACE("island " + std::to_string(c.island) + ": road " + std::to_string(c.road) + ", boats " +
                     std::to_string(c.boats) + ", income " + std::to_string(c.income) + ", canals " +
                     std::to_string(c.canals));
        // Set again for each row because the last one closes the canals that open_world opened.
        g.open_canals(c.canals);
        set(splash_scr::add_island, c.island);
        set(splash_scr::add_road, c.road);
        set(splash_scr::income, c.income);
        // Splits the total over four lanes, with the first taking the remainder so that nothing is
        // lost to integer division: 22 gives 7, 5, 5, 5 and 15 gives 6, 3, 3, 3.
        counts(c.boats - 3 * (c.boats / 4), c.boats / 4, c.boats / 4, c.boats / 4);
        g.ui->set_buttons();
        EXPECT_EQ(g.button(upgrade::island).group->shown(), c.met);
        if (c.met) {
            expect_price(upgrade::island);
            EXPECT_TRUE(g.ui->active(upgrade::island));
        } else {
            // The message is written but goes out of sight with its group:
            // the player sees no text on this card.
            expect_message(upgrade::island, "Need Canal");
            EXPECT_FALSE(g.button(upgrade::island).label->obj().shown());
        }
    }
}

TEST_F(ui_scr_test, the_road_button_waits_for_the_island_at_its_last_canal_or_dock) {
    struct road_case {
        int island;
        int road;
        bool blocked;
    };
    // The block falls on a single level per island: 5, 8 and 11. A level past it the button is
    // open again, so this is an equality and not an upper limit. Island 4 has no such level at 11
    // or 14.
    const road_case cases[] = {
        {1, 4, false}, {1, 5, true},   {1, 6, false},  {2, 7, false}, {2, 8, true},
        {2, 9, false}, {3, 10, false}, {3, 11, true},  {4, 11, false}, {4, 14, false},
    };
    open_world();
    for (const road_case& c : cases) {
        SCOPED_TRACE("island " + std::to_string(c.island) + " road " + std::to_string(c.road));
        set(splash_scr::add_island, c.island);
        set(splash_scr::add_road, c.road);
        g.ui->set_buttons();
        if (c.blocked) {
            expect_message(upgrade::road, "Need Island");
        } else {
            expect_price(upgrade::road);
            EXPECT_TRUE(g.ui->active(upgrade::road));
        }
    }
}

TEST_F(ui_scr_test, the_road_caption_follows_the_island) {
    struct caption_case {
        int island;
        const char* caption;
    };
    const caption_case cases[] = {{1, "Add Canal"}, {2, "Add Dock"}, {3, "Add Pipe"}, {4, "Add Dock"}};
    for (const caption_case& c : cases) {
        SCOPED_TRACE(c.island);
        // Put back before each row so a caption left by the previous one cannot pass for the right
        // answer. The rows for islands 2 to 4 must see it rewritten.
        g.caption->text = "Add Canal";
        set(splash_scr::add_island, c.island);
        g.ui->set_buttons();
        EXPECT_EQ(g.caption->text, c.caption);
    }
}

TEST_F(ui_scr_test, a_cleared_message_gives_the_price_its_font_and_icon_back) {
    open_world();
    // Four boats with one lane open brings up the message. Opening a second lane is the only
    // change before the price is expected back, so font and icon must be restored by that
    // evaluation.
    counts(4, 0, 0, 0);
    set(splash_scr::open_road_no, 1);
    g.ui->set_buttons();
    expect_message(upgrade::boat, "Need Canal");
    set(splash_scr::open_road_no, 2);
    g.ui->set_buttons();
    expect_price(upgrade::boat);
    EXPECT_TRUE(g.ui->active(upgrade::boat));
}

// ---- colours and pulse ---------------------------------------------------------------------

TEST_F(ui_scr_test, open_buttons_are_white_and_grow_closed_ones_grey_and_shrink_back) {
    open_world();
    // The road costs 101 at level 1 and is affordable, while boat and income are raised to 500
    // below. The island stays closed because its needs are not met, whatever the balance.
    set_money(150);  // every list price is 100 + level
    g.ui->add_boat_money_list[1] = 500;
    g.ui->income_money_list[1] = 500;
    g.ui->set_buttons();  // road open; boat, income closed; island "Need Canal"
    // Indexed by the enum's value, so the order here must follow the declaration of upgrade.
    const bool open[] = {true, false, false, false};
    for (upgrade u : kAll) {
        SCOPED_TRACE(name(u));
        const qm::color want = open[static_cast<int>(u)] ? kWhite : kGrey;
        EXPECT_EQ(g.ui->active(u), open[static_cast<int>(u)]);
        EXPECT_TRUE(same_color(b(u).frame->tint, want));
        EXPECT_TRUE(same_color(b(u).money_icon->tint, want));
        EXPECT_TRUE(same_color(b(u).icon->tint, want));
    }
    // Halfway through the half-second pulse the size must lie strictly between 1 and 1.1, which
    // shows that it moves gradually and does not jump.
    g.run_for(0.25);
    EXPECT_GT(frame_scale(upgrade::road), 1.0f);
    EXPECT_LT(frame_scale(upgrade::road), 1.1f);
    g.run_for(0.25);
    EXPECT_FLOAT_EQ(frame_scale(upgrade::road), 1.1f);
    EXPECT_FLOAT_EQ(frame_scale(upgrade::boat), 1.0f);

    // An empty balance closes the road, and its frame needs the same half second to come back from
    // 1.1 to 1.
    set_money(0);
    g.ui->set_buttons();
    g.run_for(0.5);
    EXPECT_FLOAT_EQ(frame_scale(upgrade::road), 1.0f);
    EXPECT_TRUE(same_color(b(upgrade::road).frame->tint, kGrey));
}

TEST_F(ui_scr_test, of_two_quick_evaluations_the_later_decides_the_size) {
    open_world();
    struct order_case {
        float first, second;  // balances
        float scale;
    };
    // No time passes between the two evaluations in a row, so the second arrives while the first
    // one's pulse has yet to run. If the older pulse were not replaced, it could still pull the
    // frame to the wrong size.
    const order_case cases[] = {{1e6f, 0, 1.0f}, {0, 1e6f, 1.1f}};
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.scale);
        set_money(c.first);
        g.ui->set_buttons();
        set_money(c.second);
        g.ui->set_buttons();
        // Twice the length of a pulse, so even one that started late would have finished.
        g.run_for(1.0);
        EXPECT_FLOAT_EQ(frame_scale(upgrade::road), c.scale);
    }
}

TEST_F(ui_scr_test, a_closed_boat_button_says_why_in_the_log) {
    struct log_case {
        bool multiplier;
        int level;
        float balance;
        const char* line;  // null: none of the three lines
    };
    const log_case cases[] = {
        {false, 1, 50, "no boat"},
        {false, 20, 1e6f, "no boat beacuse we are here"},
        {true, 1, 50, "saklanmis"},
        {false, 1, 1e6f, nullptr},
        {true, 1, 1e6f, nullptr},
    };
    // Lines are compared whole, so "no boat" is not counted inside the longer line that begins
    // with it. The spelling has to match what the panel writes.
    const std::vector<std::string> lines = {"no boat", "no boat beacuse we are here", "saklanmis"};
    for (const log_case& c : cases) {
        SCOPED_TRACE(std::string(c.multiplier ? "multiplier " : "list ") + std::to_string(c.level));
        g.ui->multiplier = c.multiplier;
        set(splash_scr::add_boat, c.level);
        set_money(c.balance);
        // Cleared for each row, so the counts below cover only the one evaluation that follows.
        qm::log::take_lines();
        g.ui->set_buttons();
        std::vector<std::string> got = qm::log::take_lines();
        for (const std::string& l : lines) {
            bool want = c.line && l == c.line;
            // The expected line must come exactly once, and the other two not at all, so an extra
            // reason or a repeated one also fails.
            EXPECT_EQ(std::count(got.begin(), got.end(), l), want ? 1 : 0) << l;
        }
    }
}

// ---- presses -----------------------------------------------------------------------------

// The press-down and release operations the scene binds to each button.
void click_down(game::ui_scr& ui, upgrade u) {
    switch (u) {
        case upgrade::road: ui.add_road_button_click_down(); break;
        case upgrade::boat: ui.add_boat_button_click_down(); break;
        case upgrade::income: ui.income_button_click_down(); break;
        case upgrade::island: ui.add_island_button_click_down(); break;
    }
}
void click_up(game::ui_scr& ui, upgrade u) {
    switch (u) {
        case upgrade::road: ui.add_road_button_click_Up(); break;
        case upgrade::boat: ui.add_boat_button_click_Up(); break;
        case upgrade::income: ui.income_button_click_Up(); break;
        case upgrade::island: ui.add_island_button_click_Up(); break;
    }
}

TEST_F(ui_scr_test, a_closed_button_ignores_its_press) {
    g.open_canals(1);
    // 50 is below the list prices, so the buttons are closed even though canal 1 is open.
    set_money(50);
    g.ui->set_buttons();
    // Gives any shrinking time to end, so the size checks below see a button at rest.
    g.run_for(0.5);
    for (upgrade u : kAll) {
        SCOPED_TRACE(name(u));
        // Stops the test outright: a press on an open button would buy, and the comparisons for
        // the later buttons would mean nothing.
        ASSERT_FALSE(g.ui->active(u));
        const int level = g.store.get_int(game::ui_scr::level_key(u));
        const int plays = g.sound->button_plays;
        const int upgrades = g.store.get_int(splash_scr::upgrade_count);
        click_down(*g.ui, u);
        EXPECT_TRUE(same_color(b(u).frame->tint, kGrey)) << "a press going down leaves it grey";
        click_up(*g.ui, u);
        // A pulse wrongly started by the press would get a frame in which to move before the sizes
        // are read.
        g.frames(1);
        EXPECT_TRUE(same_color(b(u).frame->tint, kGrey));
        EXPECT_FLOAT_EQ(frame_scale(u), 1.0f);
        EXPECT_FLOAT_EQ(b(u).label->obj().local_scale().x, 1.0f);
        EXPECT_EQ(g.money(), 50);
        EXPECT_EQ(g.store.get_int(game::ui_scr::level_key(u)), level);
        EXPECT_EQ(g.store.get_int(splash_scr::upgrade_count), upgrades);
        EXPECT_EQ(g.sound->button_plays, plays);
    }
}

TEST_F(ui_scr_test, a_press_going_down_on_an_open_button_turns_it_gold) {
    open_world();
    counts(5, 5, 5, 1);  // the island's needs met
    set(splash_scr::add_road, 6);
    set(splash_scr::income, 5);
    g.ui->set_buttons();
    for (upgrade u : kAll) {
        SCOPED_TRACE(name(u));
        ASSERT_TRUE(g.ui->active(u));
        click_down(*g.ui, u);
        // Checked with no frame in between, so the tint has to change within the call itself.
        EXPECT_TRUE(same_color(b(u).frame->tint, kPressed));
        // Road and income were set to 6 and 5 above, and the other two are still at their starting
        // level of 1.
        EXPECT_EQ(g.store.get_int(game::ui_scr::level_key(u)), u == upgrade::road ? 6 : u == upgrade::income ? 5 : 1)
            << "going down buys nothing";
    }
}

// A release on an open button pays, raises the level, pulses the price,
// runs the upgrade's effect, plays the button sound and shows the next level.
TEST(ui_scr_buy_test, a_release_buys_the_upgrade_and_runs_its_effect) {
    struct buy_case {
        upgrade u;
        const char* after;  // the label once bought
    };
    // After the purchase the level is 2, so the label reads entry 2, which is 102. The island
    // instead has new needs, road 8, 22 boats and income 9, which its starting progress does not
    // meet, so its message is written.
    const buy_case cases[] = {
        {upgrade::road, "102"}, {upgrade::boat, "102"}, {upgrade::income, "102"}, {upgrade::island, "Need Canal"}};
    for (const buy_case& c : cases) {
        SCOPED_TRACE(name(c.u));
        upgrade_world w;  // one world at a time: the sound manager is a single instance
        w.build_upgrades();
        w.frames(1);
        w.open_canals(1);
        if (c.u == upgrade::island) {  // the first island's needs
            w.store.set_int(splash_scr::add_road, 6);
            w.store.set_int(splash_scr::income, 5);
            w.store.set_int(splash_scr::player_1_count, 16);
        }
        game::ui_scr& ui = *w.ui;
        // A reference, so the price set below goes into the panel's own list and not into a copy.
        std::vector<float>& prices = c.u == upgrade::road    ? ui.add_road_money_list
                                     : c.u == upgrade::boat  ? ui.add_boat_money_list
                                     : c.u == upgrade::income ? ui.income_money_list
                                                              : ui.add_island_money_list;
        prices[1] = 200;
        // Short of the price by 0.05, within the tenth that still opens a button. The full 200 is
        // then taken, which is why the balance is expected to end at -0.05 and not at zero.
        w.store.set_float(splash_scr::money, 199.95f);
        ui.set_buttons();
        ASSERT_TRUE(ui.active(c.u));
        const int plays = w.sound->button_plays;
        const int before = w.store.get_int(game::ui_scr::level_key(c.u));
        click_down(ui, c.u);
        click_up(ui, c.u);
        EXPECT_NEAR(w.money(), -0.05f, 1e-4f);
        EXPECT_EQ(w.store.get_int(game::ui_scr::level_key(c.u)), before + 1);
        EXPECT_EQ(w.sound->button_plays, plays + 1);
        EXPECT_EQ(w.button(c.u).label->text, c.after);
        EXPECT_FALSE(ui.active(c.u)) << "the balance is spent";
        qm::object& label = w.button(c.u).label->obj();
        // The label jumps to 1.5 inside the release, before any frame has run, and then shrinks
        // back over half a second.
        EXPECT_FLOAT_EQ(label.local_scale().x, 1.5f);

        // The upgrade's own effect, and no other's.
        const qm::store& s = w.store;
        EXPECT_EQ(s.get_int(splash_scr::open_road_no), c.u == upgrade::road ? 1 : 0);
        EXPECT_EQ(w.drills[0]->shown(), c.u == upgrade::road);
        // The boat purchase adds one boat to the first lane. The island case still has the 16 it
        // was given as a need, since buying the island does not use them up.
        EXPECT_EQ(s.get_int(splash_scr::player_1_count), c.u == upgrade::boat ? 1 : c.u == upgrade::island ? 16 : 0);
        EXPECT_EQ(w.stages[1]->priority, c.u == upgrade::island ? 2 : 0);
        // Road, boat and income count towards this total; buying the island does not.
        EXPECT_EQ(s.get_int(splash_scr::upgrade_count), c.u == upgrade::island ? 0 : 1);

        w.run_for(0.25);
        EXPECT_GT(label.local_scale().x, 1.0f);
        EXPECT_LT(label.local_scale().x, 1.5f);
        w.run_for(0.25);
        EXPECT_FLOAT_EQ(label.local_scale().x, 1.0f);
    }
}

TEST_F(ui_scr_test, the_sound_switch_silences_everything_under_systems) {
    open_world();
    g.ui->set_buttons();
    g.ui->sound_off_click();
    EXPECT_FALSE(g.systems->shown());
    EXPECT_FALSE(g.sound_on->shown());
    EXPECT_TRUE(g.sound_off->shown());
    // Hiding systems must mute the sound only: the level still goes from 1 to 2 while the play
    // count stays at 0.
    g.ui->press(upgrade::road);
    EXPECT_EQ(g.store.get_int(splash_scr::add_road), 2) << "bought";
    EXPECT_EQ(g.sound->button_plays, 0) << "but silently";

    g.ui->sound_on_click();
    EXPECT_TRUE(g.systems->shown());
    EXPECT_TRUE(g.sound_on->shown());
    EXPECT_FALSE(g.sound_off->shown());
    g.ui->press(upgrade::road);
    // The count is a running total, so 1 means that only the press made after switching the sound
    // back on was heard.
    EXPECT_EQ(g.sound->button_plays, 1);
}

}  // namespace
