// The screen-space layer: anchoring as the window changes, which element a
// press lands on, buttons calling operations by name, and text metrics.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/camera.hpp"
#include "platform/log.hpp"
#include "platform/ui.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

// Stands for a game component whose operation a button calls.
struct press_probe : component {
    // The tests read these two counts to see which operation ran. take() also adds to hits, so a
    // call to it that should not happen would show there.
    int hits = 0;
    int downs = 0;
    void hit() { ++hits; }
    void down() { ++downs; }
    void take(int n) { hits += n; }
    // A button finds its operation by these strings, so they must match the op and down_op values
    // the tests set.
    static void reflect(type_builder<press_probe>& t) {
        t.op("hit", &press_probe::hit);
        t.op("down", &press_probe::down);
        t.op("take", &press_probe::take);
    }
};

// Tests that measure with the real font skip themselves where this path does not exist.
const char* const kSystemFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";  // Debian fonts-comfortaa

// Each test gets a fresh world with one canvas, which measures 540 x 960 until a test sets a
// window size. That puts its centre at (270, 480), the point many presses below aim at. Tests
// build their elements first and then call activate_pending(), which places them.
class ui_test : public ::testing::Test {
protected:
    void SetUp() override {
        register_ui_types();
        register_camera_types();
        // The name given here is what a button's component_name has to hold to pick this
        // component.
        register_type<press_probe>("ui_test_probe");
        root = &w.create("Canvas");
        root->add<canvas>();
    }
    // Before activation, `at` is an offset from the anchor for a direct child of the canvas. For a
    // deeper child it is a plain offset from the parent. Without a parent the element goes on the
    // root canvas, anchored at its centre.
    object& element(const char* name, vec2 at, vec2 size, vec2 anchor = {0.5f, 0.5f}, object* parent = nullptr) {
        object& o = w.create(name, parent ? parent : root);
        o.set_local_position({at, 0});
        auto& r = o.add<ui_rect>();
        r.size = size;
        r.anchor = anchor;
        return o;
    }
    // A null target leaves the id empty, which makes the button look for the operation on its own
    // object.
    ui_button& button(object& o, object* target, const char* op) {
        auto& b = o.add<ui_button>();
        b.target = target ? target->id() : object_id{};
        b.op = op;
        return b;
    }
    // Sends both halves of a press and tells whether the UI took either. The results are stored
    // first because writing the calls straight into the || would skip the release whenever the
    // press down was taken.
    bool press(vec2 down, vec2 up) {
        bool a = ui_press(w, down, press_phase::down);
        bool b = ui_press(w, up, press_phase::up);
        return a || b;
    }
    world w;
    // Owned by the world; set in SetUp().
    object* root = nullptr;
};

// On the 540 x 960 canvas the panel lands at (0.5 * 540 + 0, 960 - 62) = (270, 898) and the corner
// at (540 - 40, 40) = (500, 40). The label simply adds (10, 5) to its parent, giving (280, 903).
TEST_F(ui_test, scene_positions_are_offsets_from_the_anchor_and_follow_it_when_the_window_changes) {
    object& top = element("money_panel", {0, -62}, {300, 84}, {0.5f, 1});
    object& corner = element("corner", {-40, 40}, {50, 50}, {1, 0});
    object& child = element("label", {10, 5}, {50, 20}, {0, 0}, &top);  // not a direct child: no anchoring
    w.activate_pending();
    EXPECT_EQ(vec2(top.position()), vec2(270, 898));
    EXPECT_EQ(vec2(corner.position()), vec2(500, 40));
    EXPECT_EQ(vec2(child.position()), vec2(280, 903));

    // 720 / 960 gives a scale of 0.75, so the width becomes 1280 / 0.75 = 1706.67 while the height
    // stays 960. The corner moves to 1706.67 - 40 = 1666.67, and the panel's y does not change.
    set_window_size(w, 1280, 720);  // canvas 1706.67 x 960
    EXPECT_NEAR(top.position().x, 853.33f, 0.01f);
    EXPECT_NEAR(top.position().y, 898, 0.01f);
    EXPECT_NEAR(corner.position().x, 1666.67f, 0.01f);

    corner.set_local_position({1000, 300, 0});  // game code moves it in canvas units
    w.step(1.0 / 60);
    EXPECT_EQ(vec2(corner.position()), vec2(1000, 300)) << "a move stays where the game put it";
    // The right edge moves from 1706.67 back to 540, which is 1166.67 to the left, and the corner
    // moves by the same amount from where the game put it.
    set_window_size(w, 540, 960);
    EXPECT_NEAR(corner.position().x, 1000 - 1166.67f, 0.01f) << "and still follows its anchor";
}

// Only elements present when the canvas is first activated have their position read as an offset
// from the anchor. Later ones are already in canvas units, and adding the anchor again would shift
// them.
TEST_F(ui_test, elements_added_later_keep_the_position_they_are_given) {
    object& placed = element("placed", {0, -62}, {100, 40}, {0.5f, 1});
    w.activate_pending();
    w.step(1.0 / 60);
    // The original now stands at (270, 898), and the clone must keep that position through its own
    // activation.
    object& copy = w.clone(placed, root);
    EXPECT_EQ(copy.position(), placed.position()) << "a copy of a placed element is placed";
    object& popup = w.clone_at(placed, {100, 200, 0}, root);
    object& fresh = element("fresh", {30, 40}, {10, 10});
    w.activate_pending();
    w.step(1.0 / 60);
    EXPECT_EQ(vec2(popup.position()), vec2(100, 200));
    EXPECT_EQ(vec2(fresh.position()), vec2(30, 40));
    EXPECT_EQ(copy.position(), placed.position());
    // The canvas grows from 960 to 1200 high, so an element anchored to the top rises by 240: 200
    // becomes 440.
    set_window_size(w, 540, 1200);
    EXPECT_EQ(vec2(popup.position()), vec2(100, 440)) << "then follows its anchor (0.5, 1) like the rest";
}

// Relative to the centre c, back spans -100 to 100 both ways, front 0 to 100 across and -50 to 50
// up, and sheet -90 to 210 across and -150 to 150 up. The rows pick points where these overlap or
// where just one remains.
TEST_F(ui_test, a_press_lands_on_the_topmost_element_that_takes_presses) {
    object& back = element("back", {0, 0}, {200, 200});
    back.get<ui_rect>()->raycast = true;
    object& front = element("front", {50, 0}, {100, 100});
    button(front, nullptr, "");
    object& decoration = element("decoration", {0, 0}, {40, 40});  // drawn last, takes no presses
    // A layer made later but sorted below the first one.
    root->get<canvas>()->sort_order = 1;
    object& under = w.create("under");
    under.add<canvas>();
    object& sheet = element("sheet", {60, 0}, {300, 300}, {0.5f, 0.5f}, &under);
    sheet.get<ui_rect>()->raycast = true;
    w.activate_pending();
    (void)decoration;
    // This lies under the decoration and exactly on front's left edge, so the third row also shows
    // that an edge belongs to its rect.
    const vec2 c{270, 480};
    struct row {
        vec2 at;
        object* expect;
        const char* why;
    } rows[] = {
        {c + vec2{60, 0}, &front, "the later sibling is on top, and its layer sorts above the later one"},
        {c + vec2{-60, 0}, &back, "only the back is there"},
        {c, &front, "a rect without raycast or button does not take presses"},
        {c + vec2{60, 130}, &sheet, "only the lower layer is there"},
        {c + vec2{300, 0}, nullptr, "nothing there"},
    };
    for (const row& r : rows) EXPECT_EQ(ui_hit(w, r.at), r.expect) << r.why;

    // Each change below takes away the current winner, so the press falls through to the next
    // element down: front, then back, then sheet on the lower layer.
    front.get<ui_button>()->set_enabled(false);
    EXPECT_EQ(ui_hit(w, c + vec2{60, 0}), &back) << "a switched-off button takes no presses";
    back.show(false);
    EXPECT_EQ(ui_hit(w, c + vec2{-60, 0}), &sheet) << "hidden elements take no presses";
    back.show(true);
    // Doubled, back reaches 200 to the left of the centre, so -180 is inside it but beyond the
    // sheet's -90.
    back.set_local_scale({2, 2, 1});
    EXPECT_EQ(ui_hit(w, c + vec2{-180, 0}), &back) << "the transform scales the rect";
}

// The release operation needs both halves of the press on the button, while the return value only
// says whether the UI took the press from the world. The checks keep the two apart, which is why
// hits can stay at 1 while press() returns true.
TEST_F(ui_test, a_button_calls_its_operation_when_the_press_goes_down_and_up_on_it) {
    object& game = w.create("game");
    auto& probe = game.add<press_probe>();
    object& b = element("buy", {0, 0}, {120, 60});
    auto& btn = button(b, &game, "hit");
    w.activate_pending();
    // The button covers x 210 to 330 and y 450 to 510, so `off` is above it on bare canvas.
    const vec2 on{270, 480}, off{270, 700};

    EXPECT_TRUE(press(on, on));
    EXPECT_EQ(probe.hits, 1);
    EXPECT_TRUE(press(on, off)) << "a press that began on the UI stays the UI's";
    EXPECT_EQ(probe.hits, 1) << "released elsewhere: no call";
    EXPECT_FALSE(press(off, off)) << "empty canvas: the world gets the press";
    EXPECT_TRUE(press(off, on)) << "released on a button: the UI takes the release";
    EXPECT_EQ(probe.hits, 1) << "it did not go down on it";

    btn.interactable = false;
    EXPECT_TRUE(press(on, on)) << "a greyed button still keeps the press from the world";
    EXPECT_EQ(probe.hits, 1);
    btn.interactable = true;

    btn.component_name = "ui_test_probe";
    btn.op = "take";  // takes an argument: a button cannot call it
    // The failed call is expected here, so notices are quieted around it and switched back on
    // straight after.
    log::set_quiet_notices(true);
    EXPECT_TRUE(press(on, on));
    log::set_quiet_notices(false);
    EXPECT_EQ(probe.hits, 1);
    btn.op = "hit";
    btn.target = {};  // no target: its own object, which has no probe
    log::set_quiet_notices(true);
    press(on, on);
    log::set_quiet_notices(false);
    EXPECT_EQ(probe.hits, 1);
    // The target is still empty and component_name still names the probe, so the same press now
    // finds the operation on the button's own object.
    b.add<press_probe>();
    w.activate_pending();
    press(on, on);
    EXPECT_EQ(b.get<press_probe>()->hits, 1) << "its own object's component";
}

// down_op runs on the press down, without waiting to see where the release lands; op still needs
// both halves. Pressing on and releasing off therefore raises downs to 2 and leaves hits at 1.
TEST_F(ui_test, a_button_calls_its_down_operation_as_the_press_goes_down) {
    object& game = w.create("game");
    auto& probe = game.add<press_probe>();
    object& b = element("buy", {0, 0}, {120, 60});
    auto& btn = button(b, &game, "hit");
    btn.down_op = "down";
    w.activate_pending();
    const vec2 on{270, 480}, off{270, 700};

    ui_press(w, on, press_phase::down);
    EXPECT_EQ(probe.downs, 1);
    EXPECT_EQ(probe.hits, 0) << "the release op waits for the release";
    ui_press(w, on, press_phase::up);
    EXPECT_EQ(probe.hits, 1);
    EXPECT_TRUE(press(on, off));
    EXPECT_EQ(probe.downs, 2) << "down on it, released elsewhere";
    EXPECT_EQ(probe.hits, 1);
    EXPECT_TRUE(press(off, on));
    EXPECT_EQ(probe.downs, 2) << "went down elsewhere";
    btn.interactable = false;
    press(on, on);
    EXPECT_EQ(probe.downs, 2) << "a greyed button calls nothing";
}

TEST_F(ui_test, a_held_button_and_its_children_draw_smaller) {
    object& b = element("buy", {0, 0}, {120, 60});
    button(b, nullptr, "");
    object& label = element("label", {0, 20}, {100, 20}, {0.5f, 0.5f}, &b);
    w.activate_pending();
    // Reads the scale from the matrix handed out for drawing: the length of its first column is
    // the x scale. An element that is not visited gives 0, which fails the checks.
    auto drawn_scale = [&](object& which) {
        float s = 0;
        for_each_ui(w, [&](object& o, const mat4& m, const canvas&) {
            if (&o == &which) s = glm::length(vec3(m[0]));
        });
        return s;
    };
    ui_press(w, {270, 480}, press_phase::down);
    EXPECT_NEAR(drawn_scale(b), 0.95f, 1e-5f);
    EXPECT_NEAR(drawn_scale(label), 0.95f, 1e-5f);
    EXPECT_TRUE(b.get<ui_button>()->held());
    EXPECT_EQ(b.local_scale(), vec3(1)) << "the look does not touch the transform";
    ui_press(w, {270, 480}, press_phase::up);
    EXPECT_NEAR(drawn_scale(b), 1.0f, 1e-5f);
}

// A part that follows its parent is drawn in its own tint multiplied, channel by channel, by that
// of the nearest image above it. The group has no image, so the search passes over it to the card.
TEST_F(ui_test, an_image_tinted_with_its_parent_fades_with_the_nearest_image_above_it) {
    // A card greyed half-transparent, a plain group in it, and two parts in
    // the group: one that follows the card, one that keeps its own colour.
    object& card = element("card", {0, 0}, {118, 150});
    card.add<ui_image>().tint = {0.8f, 0.8f, 0.8f, 0.5f};
    object& group = w.create("group", &card);
    auto& follows = element("well", {0, -39}, {104, 42}, {0.5f, 0.5f}, &group).add<ui_image>();
    // Times the card's tint this gives (0.8, 0.5 * 0.8 = 0.4, 0.8, 0.5), alpha included.
    follows.tint = {1.0f, 0.5f, 1.0f, 1.0f};
    follows.tint_with_parent = true;
    auto& own = element("badge", {30, -12}, {30, 30}, {0.5f, 0.5f}, &group).add<ui_image>();
    EXPECT_EQ(follows.drawn_tint(), color(0.8f, 0.4f, 0.8f, 0.5f));
    EXPECT_EQ(own.drawn_tint(), color(1.0f));
    card.get<ui_image>()->tint = color(1.0f);  // the card opens: the part is drawn in its own colour again
    EXPECT_EQ(follows.drawn_tint(), follows.tint);
}

TEST_F(ui_test, a_stand_in_shows_exactly_while_the_element_it_stands_for_is_hidden) {
    object& card = element("card", {0, 0}, {118, 150});
    object& price = element("price", {0, -39}, {104, 42}, {0.5f, 0.5f}, &card);
    object& lock = element("lock", {0, -39}, {30, 32}, {0.5f, 0.5f}, &card);
    lock.show(false);
    auto& swap = card.add<ui_stand_in>();
    swap.stands_for = price.id();
    swap.stand_in = lock.id();
    w.activate_pending();
    for (bool price_shown : {false, true, false}) {
        price.show(price_shown);
        w.step(1.0 / 60);
        EXPECT_EQ(lock.shown_self(), !price_shown) << "price " << (price_shown ? "shown" : "hidden");
    }
}

// Sets the field through its reflected description, from JSON values. A number is the width
// itself, true gives some width above zero, false gives zero, and a string is refused with
// field_error.
TEST_F(ui_test, text_outline_reads_a_width_or_true_or_false) {
    object& o = element("t", {0, 0}, {10, 10});
    auto& t = o.add<ui_text>();
    const field_desc* f = t.type().field("outline");
    ASSERT_NE(f, nullptr);
    ref_codec codec;
    f->set(t, json(3), codec);
    EXPECT_FLOAT_EQ(t.outline.width, 3);
    f->set(t, json(true), codec);
    EXPECT_GT(t.outline.width, 0);
    f->set(t, json(false), codec);
    EXPECT_FLOAT_EQ(t.outline.width, 0);
    EXPECT_THROW(f->set(t, json("thick"), codec), field_error);
}

// Compares measurements with each other instead of fixed pixel values: doubling the size doubles
// both dimensions, and one more letter widens the text.
TEST(ui_text_metrics, measures_scale_with_size_lines_and_wrapping) {
    if (!std::filesystem::exists(kSystemFont)) GTEST_SKIP() << "the UI font is not installed";
    set_font_path(kSystemFont);
    ASSERT_TRUE(font::ready());
    vec2 one = measure_text("12.4K", 40);
    vec2 two = measure_text("12.4K", 80);
    EXPECT_GT(one.x, 40);
    EXPECT_NEAR(two.x, one.x * 2, 0.01f);
    EXPECT_NEAR(two.y, one.y * 2, 0.01f);
    EXPECT_GT(measure_text("12.4KK", 40).x, one.x);
    vec2 lines = measure_text("Boat\nSpeed", 40);
    // Two lines should be about twice as high as one; the range leaves room for line spacing.
    EXPECT_GT(lines.y, one.y * 1.8f);
    EXPECT_LT(lines.y, one.y * 2.6f);
    // A wrap width of 0 means no wrapping, so this is the one-line width. Allowing only 0.6 of it
    // forces at least a second line.
    vec2 wide = font::layout("tap the boats to earn more", 30, font::align::center, 0, nullptr);
    vec2 wrapped = font::layout("tap the boats to earn more", 30, font::align::center, wide.x * 0.6f, nullptr);
    EXPECT_LE(wrapped.x, wide.x * 0.6f);
    EXPECT_GT(wrapped.y, wide.y * 1.5f);
    EXPECT_EQ(measure_text("", 30), vec2(0));
}

TEST(ui_text_metrics, without_a_font_text_measures_by_estimate_and_says_so_once) {
    log::set_quiet_notices(true);
    // Empties the log first, so that the count below holds only what this test caused. Quieted
    // notices still turn up in take_all().
    log::take_all();
    set_font_path("no-such-font.ttf");
    vec2 guess = measure_text("12.4K", 40);
    // A second measurement without a font must not add another notice.
    measure_text("again", 40);
    EXPECT_GT(guess.x, 0);
    EXPECT_GT(guess.y, 0);
    EXPECT_EQ(font::atlas(), nullptr);
    int notices = 0;
    for (auto& l : log::take_all())
        if (l.find("no-such-font.ttf") != std::string::npos) ++notices;
    EXPECT_EQ(notices, 1);
    log::set_quiet_notices(false);
    // The font path outlives this test, so the real font is put back where it is installed.
    if (std::filesystem::exists(kSystemFont)) set_font_path(kSystemFont);
}

// Insets are given in window units as left, top, right, bottom, and an element moves only for an
// edge it is anchored to. At 2 window units per canvas unit, the top element drops by 88 / 2 = 44,
// and the corner moves left by 24 / 2 = 12 and up by 68 / 2 = 34.
TEST_F(ui_test, edge_anchored_elements_keep_clear_of_the_safe_insets) {
    object& top = element("top", {0, -40}, {300, 80}, {0.5f, 1.0f});
    object& corner = element("corner", {-40, 40}, {60, 60}, {1.0f, 0.0f});
    object& middle = element("middle", {0, 0}, {100, 100});
    w.activate_pending();
    set_window_size(w, 1080, 1920);  // 2 window units per canvas unit
    const vec3 top_at = top.position(), corner_at = corner.position(), middle_at = middle.position();
    set_safe_insets(w, {0, 88, 24, 68});  // a notch above, a home bar below, a rounded right side
    EXPECT_EQ(top.position(), (top_at - vec3{0, 44, 0}));
    EXPECT_EQ(corner.position(), (corner_at + vec3{-12, 34, 0}));
    EXPECT_EQ(middle.position(), middle_at) << "an element anchored to no edge stays";
    // Clearing the insets must restore the exact positions, so shifts do not add up over repeated
    // changes.
    set_safe_insets(w, {});
    EXPECT_EQ(top.position(), top_at);
    EXPECT_EQ(corner.position(), corner_at);
}

// A control smaller than min_touch_size takes presses over a square of that size around its
// centre, but the added margin gives way to a control actually drawn there.
TEST_F(ui_test, a_small_control_takes_presses_over_a_fingertip_about_it) {
    object& probe = w.create("probe");
    auto& p = probe.add<press_probe>();
    object& big = element("big", {0, -50}, {200, 60});  // its top edge 20 below the small one's centre
    button(big, &probe, "take");
    object& small = element("small", {0, 0}, {24, 24});  // drawn smaller than a fingertip
    button(small, &probe, "hit");
    w.activate_pending();
    const vec2 c = vec2(small.position());
    // Half the touch square, measured from the centre. The checks go half a unit to either side of
    // it.
    const float reach = min_touch_size / 2;
    EXPECT_EQ(ui_hit(w, c + vec2{reach - 0.5f, 0}), &small);
    EXPECT_EQ(ui_hit(w, c + vec2{0, reach - 0.5f}), &small);
    EXPECT_EQ(ui_hit(w, c + vec2{reach + 0.5f, 0}), nullptr);
    // This point is inside both small's touch square and big's drawn rect. Big wins although small
    // is the later sibling.
    EXPECT_EQ(ui_hit(w, c + vec2{0, -(reach - 0.5f)}), &big) << "where another control is drawn, it wins";
    // 20 is past the 12 at which the drawn square ends, so only the enlarged area can catch this
    // press.
    EXPECT_TRUE(press(c + vec2{20, 20}, c + vec2{20, 20}));
    EXPECT_EQ(p.hits, 1);
    auto area = ui_hit_area(small);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->size(), vec2(min_touch_size));
    EXPECT_EQ(ui_hit_area(big)->size(), vec2(200, 60)) << "a large one keeps its own area";
}

}  // namespace
}  // namespace qm
