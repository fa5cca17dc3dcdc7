/*
 * Plays a chain of steps, asama_1 to asama_18, that hand on through the callbacks of their tweens
 * and typewriter routines. The chain pauses at several places: tab_click resumes it according to
 * three flags, while asama_10, asama_11, asama_16 and first_boat_click come in through their ops.
 * entry() decides whether to play at all, since a stored finished flag leads straight to an
 * ordinary boat. first_boat_click stores that flag, so a run broken off earlier starts over. A
 * missing guide, bubble or target place drops the callback, and the chain stops there.
 */
#include "tutorial/tutorial_scr.hpp"

#include <algorithm>
#include <optional>

#include "boats/lane_scr.hpp"
#include "boats/player_1_first_scr.hpp"
#include "boats/road_scr.hpp"
#include "boats/traffic_control_scr.hpp"
#include "economy/money_scr.hpp"
#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace game {

namespace {

constexpr double kTypeStep = 0.03;     // seconds per typed piece
constexpr double kCountStep = 0.02;    // seconds per value of the count-up
constexpr double kCoinGap = 0.1;       // seconds between flying coins
constexpr int kCoins = 20;
constexpr int kGift = rules::tutorial_gift;
constexpr float kCruise = rules::cruise_speed;
// kDimmed and kClear share one grey, so a fade between them changes the alpha alone.
const qm::color kDimmed{94 / 255.0f, 94 / 255.0f, 94 / 255.0f, 161 / 255.0f};
const qm::color kClear{94 / 255.0f, 94 / 255.0f, 94 / 255.0f, 0};
const qm::color kDark{0, 0, 0, 224 / 255.0f};
// The last step's bubble keeps this far from the first boat's screen point
// (half a boat and the spotlight's bright middle), and the guide's feet keep
// this far above the screen's lower edge (the banner's 50 and a margin).
constexpr float kBoatClearance = 48;
constexpr float kLowestFeet = 60;

qm::ui_text* text_of(qm::world& w, qm::object_id id) {
    qm::object* o = w.get(id);
    return o ? o->get<qm::ui_text>() : nullptr;
}

qm::ui_image* image_of(qm::world& w, qm::object_id id) {
    qm::object* o = w.get(id);
    return o ? o->get<qm::ui_image>() : nullptr;
}

// Null both when the object is missing and when it lacks the component, so the caller needs a
// single test.
template <class T>
T* component_of(qm::world& w, qm::object_id id) {
    qm::object* o = w.get(id);
    return o ? o->get<T>() : nullptr;
}

}  // namespace

void tutorial_scr::reflect(qm::type_builder<tutorial_scr>& t) {
    t.field("caracter_image", &tutorial_scr::caracter_image)
        .field("car_pos", &tutorial_scr::car_pos)
        .field("car_pos_2", &tutorial_scr::car_pos_2)
        .field("bobble", &tutorial_scr::bobble)
        .field("ui_panel", &tutorial_scr::ui_panel)
        .field("tap_to_continue_image", &tutorial_scr::tap_to_continue_image)
        .field("first_text_ui", &tutorial_scr::first_text_ui)
        .field("second_text_ui", &tutorial_scr::second_text_ui)
        .field("third_text_ui", &tutorial_scr::third_text_ui)
        .field("fourth_text_ui", &tutorial_scr::fourth_text_ui)
        .field("fifth_text_ui", &tutorial_scr::fifth_text_ui)
        .field("money_text", &tutorial_scr::money_text)
        .field("ui_effect", &tutorial_scr::ui_effect)
        .field("tutoriol_arrow", &tutorial_scr::tutoriol_arrow)
        .field("caracter_panel", &tutorial_scr::caracter_panel)
        .field("player_1_first", &tutorial_scr::player_1_first)
        .field("sprite_obj", &tutorial_scr::sprite_obj)
        .field("click_hand_image", &tutorial_scr::click_hand_image)
        .field("money_ui", &tutorial_scr::money_ui)
        .field("money_ui_pos", &tutorial_scr::money_ui_pos)
        .field("money_ui_2", &tutorial_scr::money_ui_2)
        .field("per_min_ui_obj", &tutorial_scr::per_min_ui_obj)
        .field("player_1", &tutorial_scr::player_1)
        .field("tap_to_continue_anim_flag", &tutorial_scr::tap_to_continue_anim_flag)
        .field("first_tab_flag", &tutorial_scr::first_tab_flag)
        .field("second_tab_flag", &tutorial_scr::second_tab_flag)
        .field("fourth_tab_flag", &tutorial_scr::fourth_tab_flag)
        .op("tab_click", &tutorial_scr::tab_click)
        .op("asama_10", &tutorial_scr::asama_10)
        .op("asama_11", &tutorial_scr::asama_11)
        .op("asama_16", &tutorial_scr::asama_16)
        .op("first_boat_click", &tutorial_scr::first_boat_click)
        .op("anim_1", &tutorial_scr::anim_1)
        .op("anim_2", &tutorial_scr::anim_2);
}

// Cuts the text at its dots and drops them: "We.lcome" gives "We" and "lcome", which the
// typewriter joins into one word. Two dots in a row give an empty piece, which shows as a pause of
// one step. Even an empty text gives one piece, so typewriter waits at least once before it hands
// on.
std::vector<std::string> tutorial_scr::pieces(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t dot = text.find('.', from);
        out.push_back(text.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) return out;
        from = dot + 1;
    }
}

void tutorial_scr::start() { entry(); }

// ---- entry -----------------------------------------------------------------------------

void tutorial_scr::entry() {
    // Runs once however often it is called, so a repeated call cannot reset a game in progress.
    if (entered_) return;
    entered_ = true;
    qm::store& s = w().progress();
    if (s.get_int(splash_scr::tutorial) != 0) {
        qm::object* first = w().get(player_1_first);
        if (s.get_int(splash_scr::add_boat) >= 2) {
            // The first boat gave way at the first boat purchase: its stand-in.
            // The first boat goes for good, so that no later purchase replaces
            // it a second time with a stand-in that no restart shows.
            if (qm::object* templ = w().get(player_1)) w().clone(*templ);
            if (first) w().destroy(*first);
        } else if (first) {
            // An ordinary lane-1 boat, as the tutorial's closing tap leaves it:
            // tap target shown, spacing on.
            if (auto* scripted = first->get<player_1_first_scr>()) scripted->set_enabled(false);
            if (auto* lane = first->get<player_1_scr>()) lane->set_enabled(true);
            if (qm::object* tap = boat_tap_target(*first)) tap->show(true);
            if (qm::object* look = boat_look_ahead(*first))
                if (auto* spacing = look->get<traffic_control_scr>()) spacing->set_enabled(true);
            first->show(true);
        }
        return;
    }
    // A first run, or a tutorial left unfinished: from the very start.
    s.set_float(splash_scr::money, 0);
    // Money and levels are both cleared because a run that broke off may have left some: asama_9
    // stores the gift well before first_boat_click stores the finished flag.
    splash_scr::reset_levels(s);
    if (auto* money = obj().get<money_scr>()) money->money_update();
    w().show(ui_panel, false);
    asama_1();
}

// ---- shared moves ----------------------------------------------------------------------

void tutorial_scr::character_to(qm::object_id place, std::function<void()> then) {
    qm::object* target = w().get(place);
    if (!target || !w().get(caracter_image)) return;
    // guide_drop_ lowers the target of each guide move, so once the bubble has been moved down the
    // guide stays lower by the same amount.
    w().tweens().move(caracter_image, target->position() - qm::vec3(0, guide_drop_, 0), 1.0f,
                      {.on_complete = std::move(then)});
}

// Lowers the bubble until its top edge clears the boat, as far as the room under the guide allows,
// and adds the same amount to guide_drop_ for the guide's next move. It uses the boat's place at
// the moment of the call. If an object or its rectangle is missing, nothing moves.
void tutorial_scr::keep_clear_of_first_boat() {
    qm::object* boat = w().get(player_1_first);
    qm::object* bubble = w().get(bobble);
    qm::object* guide = w().get(caracter_image);
    if (!boat || !bubble || !guide) return;
    const std::optional<qm::screen_rect> at = qm::ui_screen_rect(*bubble);
    const std::optional<qm::screen_rect> feet = qm::ui_screen_rect(*guide);
    const qm::ui_rect* size = bubble->get<qm::ui_rect>();
    if (!at || !feet || !size) return;
    // The bubble may be popped out (scale 0): its place is its middle, its
    // size the one it pops in to.
    const qm::vec2 middle = (at->lo + at->hi) * 0.5f;
    const qm::vec2 half = (size->max_corner() - size->min_corner()) * 0.5f;
    const qm::vec2 p = qm::world_to_screen(w(), boat->position());
    // With the bubble's middle at x 200 and a half width of 100, a boat left of 52 or right of 348
    // is already clear.
    const bool beside = p.x + kBoatClearance < middle.x - half.x || p.x - kBoatClearance > middle.x + half.x;
    // Only a boat under the bubble's upper half is helped by going down.
    if (beside || p.y < middle.y || p.y - kBoatClearance > middle.y + half.y) return;
    // Screen y grows upwards here. With the middle at y 300, a half height of 80 and the boat at
    // 340, the top edge has to come down from 380 to 340 - 48 = 292, so 88 is wanted.
    const float wanted = middle.y + half.y - (p.y - kBoatClearance);
    // With the guide's feet at 130 the room is 130 - 60 = 70, so the bubble drops 70 instead of
    // 88. Feet already below 60 give 0, as a negative room would push the bubble up.
    const float room = std::max(0.0f, feet->lo.y - kLowestFeet);
    const float drop = std::min(wanted, room);
    bubble->set_position(bubble->position() - qm::vec3(0, drop, 0));
    guide_drop_ += drop;
}

void tutorial_scr::overlay(bool dimmed) {
    if (qm::ui_image* img = image_of(w(), caracter_panel))
        w().tweens().to_color(img->id(), &img->tint, dimmed ? kDimmed : kClear, 1.0f);
}

void tutorial_scr::bubble_in(std::function<void()> then) {
    qm::object* b = w().get(bobble);
    if (!b) return;
    b->show(true);
    // The bubble may still be at full size from an earlier step, as it is when asama_11 calls
    // this, so it is shrunk to 0 before it grows.
    b->set_local_scale(qm::vec3(0.0f));
    w().tweens().scale(bobble, qm::vec3(1.0f), 0.5f,
                       {.ease = qm::ease::out_back, .on_complete = std::move(then), .motion = qm::motion::pop});
}

// The bubble is not hidden, just scaled to 0; asama_17 relies on that and scales it up again
// without showing it.
void tutorial_scr::bubble_out() {
    if (w().get(bobble))
        w().tweens().scale(bobble, qm::vec3(0.0f), 1.0f, {.ease = qm::ease::in_back, .motion = qm::motion::pop});
}

// anim_1 tests tap_to_continue_anim_flag a second later, when the growth is done. tab_click clears
// that flag, so asama_6 and asama_13 set it again before they call this.
void tutorial_scr::prompt_pop_in() {
    qm::object* p = w().get(tap_to_continue_image);
    if (!p) return;
    p->show(true);
    p->set_local_scale(qm::vec3(0.0f));
    w().tweens().scale(tap_to_continue_image, qm::vec3(1.0f), 1.0f,
                       {.ease = qm::ease::out_back,
                        .on_complete = qm::while_alive(*this, [](tutorial_scr& t) { t.anim_1(); }),
                        .motion = qm::motion::pop});
}

// One half of the pulse: up to 1.1 here, back to 1 in anim_2, 0.7 s each. Clearing the flag does
// not cut a running tween; the next half sees it, restores scale 1 and starts nothing more, so the
// pulse can end up to 0.7 s late.
void tutorial_scr::anim_1() {
    qm::object* p = w().get(tap_to_continue_image);
    if (!p) return;
    if (!tap_to_continue_anim_flag) {
        p->set_local_scale(qm::vec3(1.0f));
        return;
    }
    w().tweens().scale(tap_to_continue_image, qm::vec3(1.1f), 0.7f,
                       {.on_complete = qm::while_alive(*this, [](tutorial_scr& t) { t.anim_2(); }),
                        .motion = qm::motion::idle});
}

void tutorial_scr::anim_2() {
    qm::object* p = w().get(tap_to_continue_image);
    if (!p) return;
    if (!tap_to_continue_anim_flag) {
        p->set_local_scale(qm::vec3(1.0f));
        return;
    }
    w().tweens().scale(tap_to_continue_image, qm::vec3(1.0f), 0.7f,
                       {.on_complete = qm::while_alive(*this, [](tutorial_scr& t) { t.anim_1(); }),
                        .motion = qm::motion::idle});
}

// Takes the text by value because a coroutine needs its own copy to live across the waits. The
// label is looked up again for each piece, so it may disappear midway without harm to the loop.
// Pieces are appended, so text already in the label stays in front. 20 pieces take 0.6 s, and next
// runs after the last wait.
qm::routine tutorial_scr::typewriter(std::string text, qm::object_id label, std::function<void()> next) {
    for (const std::string& piece : pieces(text)) {
        if (qm::ui_text* t = text_of(w(), label)) t->text += piece;
        co_await qm::wait{kTypeStep};
    }
    if (next) next();
}

// ---- the taps --------------------------------------------------------------------------

void tutorial_scr::tab_click() {
    // The flags tell which prompt is open; a tap with none of them set does nothing. The step
    // started here cannot set the next flag within the same call, because typewriter waits at
    // least once before it hands on, so one tap advances one step.
    if (first_tab_flag) {
        w().show(tap_to_continue_image, false);
        start_routine(asama_5());
        tap_to_continue_anim_flag = false;
        first_tab_flag = false;
    }
    if (second_tab_flag) {
        w().show(tap_to_continue_image, false);
        start_routine(asama_7());
        tap_to_continue_anim_flag = false;
        second_tab_flag = false;
    }
    if (fourth_tab_flag) {
        w().show(tap_to_continue_image, false);
        asama_14();
        tap_to_continue_anim_flag = false;
        fourth_tab_flag = false;
    }
}

// ---- first half: welcome, explanations, gift -------------------------------------------

void tutorial_scr::asama_1() {
    overlay(true);
    character_to(car_pos, qm::while_alive(*this, [](tutorial_scr& t) { t.asama_2(); }));
}

void tutorial_scr::asama_2() { bubble_in(qm::while_alive(*this, [](tutorial_scr& t) { t.start_routine(t.asama_3()); })); }

// This only builds the typewriter routine; nothing is typed until the caller passes it to
// start_routine.
qm::routine tutorial_scr::asama_3() { return typewriter(first_text, first_text_ui, qm::while_alive(*this, [](tutorial_scr& t) { t.asama_4(); })); }

void tutorial_scr::asama_4() {
    prompt_pop_in();
    // Set while the prompt is still growing, so a tap need not wait for the animation. Such an
    // early tap clears the pulse flag, and anim_1 then ends the pulse at its first test.
    first_tab_flag = true;
}

qm::routine tutorial_scr::asama_5() {
    // Happens at the call itself, as this is a plain function that returns typewriter's routine:
    // the old text is gone before the first new piece appears.
    w().show(first_text_ui, false);
    return typewriter(second_text, second_text_ui, qm::while_alive(*this, [](tutorial_scr& t) { t.asama_6(); }));
}

void tutorial_scr::asama_6() {
    tap_to_continue_anim_flag = true;
    prompt_pop_in();
    second_tab_flag = true;
}

qm::routine tutorial_scr::asama_7() {
    w().show(second_text_ui, false);
    return typewriter(third_text, third_text_ui, qm::while_alive(*this, [](tutorial_scr& t) {
                          // The coins and the count-up run side by side, both after the same half
                          // second. asama_8 is display alone; asama_9 is the one that stores the
                          // gift.
                          t.start_routine(t.asama_8());
                          t.start_routine(t.asama_9());
                      }));
}

qm::routine tutorial_scr::asama_8() {
    co_await qm::wait{0.5};
    w().show(money_ui_2);
    w().show(per_min_ui_obj, false);
    // 20 launches 0.1 s apart take about 2 s, and a coin flies for 1 s. The loop ends 0.1 s after
    // the last launch, so the last coins are still in the air when money_ui_2 is hidden.
    for (int i = 0; i < kCoins; ++i) {
        qm::object* templ = w().get(money_ui);
        qm::object* from = w().get(money_ui_pos);
        qm::object* to = w().get(money_text);
        if (templ && from && to) {
            qm::object& coin = w().clone_at(*templ, from->position(), from->parent());
            coin.set_rotation(qm::quat(1, 0, 0, 0));
            qm::world& world = w();
            // The callback keeps the coin's id and looks it up on landing, so a coin that is
            // already gone is not destroyed again. It captures the world rather than this
            // component, which it does not need.
            const qm::object_id id = coin.id();
            w().tweens().move(id, to->position(), 1.0f, {.on_complete = [&world, id] {
                                  if (qm::object* o = world.get(id)) world.destroy(*o);
                              }});
        }
        co_await qm::wait{kCoinGap};
    }
    w().show(money_ui_2, false);
}

qm::routine tutorial_scr::asama_9() {
    co_await qm::wait{0.5};
    w().show(ui_panel);
    // Counts from 0 to kGift inclusive: a gift of 100 would take 101 steps, about 2 s. The loop
    // changes just the label; the balance is stored once, after it.
    for (int i = 0; i <= kGift; ++i) {
        if (qm::ui_text* t = text_of(w(), money_text)) t->text = std::to_string(i);
        co_await qm::wait{kCountStep};
    }
    w().progress().set_float(splash_scr::money, static_cast<float>(kGift));
    // Comes after the balance is stored, so whatever it reads there already includes the gift.
    if (auto* ui = obj().get<ui_scr>()) ui->set_buttons();
    // The chain pauses once these two are shown: no step calls asama_10, which has to come in
    // through its op and hides them again.
    w().show(ui_effect);
    w().show(tutoriol_arrow);
}

// ---- second half: the first boat --------------------------------------------------------

void tutorial_scr::asama_10() {
    w().show(ui_effect, false);
    w().show(tutoriol_arrow, false);
    // Moves without a callback, so the guide's arrival starts nothing; the chain resumes when
    // asama_11 is called.
    character_to(car_pos_2);
    overlay(false);
}

void tutorial_scr::asama_11() {
    w().show(third_text_ui, false);
    overlay(true);
    character_to(car_pos);
    // The bubble needs 0.5 s and the guide's move 1 s, so the typing of the fourth text begins
    // before the guide has arrived.
    bubble_in(qm::while_alive(*this, [](tutorial_scr& t) { t.start_routine(t.asama_12()); }));
}

qm::routine tutorial_scr::asama_12() {
    w().show(ui_panel, false);
    w().show(third_text_ui, false);
    return typewriter(fourth_text, fourth_text_ui, qm::while_alive(*this, [](tutorial_scr& t) { t.asama_13(); }));
}

void tutorial_scr::asama_13() {
    // tab_click cleared this at the previous prompt; without setting it again the new prompt would
    // grow but not pulse.
    tap_to_continue_anim_flag = true;
    prompt_pop_in();
    fourth_tab_flag = true;
}

void tutorial_scr::asama_14() {
    bubble_out();
    overlay(false);
    // The bubble, the panel's fade and this move take 1 s each. The boat waits for the move's
    // callback, so it does not start before the guide has arrived.
    character_to(car_pos_2, qm::while_alive(*this, [](tutorial_scr& t) { t.asama_15(); }));
}

void tutorial_scr::asama_15() {
    if (auto* f = component_of<qm::path_follower>(w(), player_1_first)) f->speed = kCruise;
}

void tutorial_scr::asama_16() {
    w().show(ui_panel, false);
    // Must come before character_to, which reads guide_drop_ as the move starts; in the other
    // order the guide would end up too high for the lowered bubble.
    keep_clear_of_first_boat();
    character_to(car_pos, qm::while_alive(*this, [](tutorial_scr& t) { t.start_routine(t.asama_17()); }));
}

// The darkening (2 s), the bubble (1 s) and the typing start together. bubble_in is not used here:
// the bubble is already at scale 0, and the text does not wait for it.
qm::routine tutorial_scr::asama_17() {
    if (qm::object* dark = w().get(sprite_obj)) {
        dark->show(true);
        if (auto* img = dark->get<qm::ui_image>()) w().tweens().to_color(img->id(), &img->tint, kDark, 2.0f);
    }
    if (w().get(bobble))
        w().tweens().scale(bobble, qm::vec3(1.0f), 1.0f, {.ease = qm::ease::out_back, .motion = qm::motion::pop});
    w().show(fourth_text_ui, false);
    return typewriter(fifth_text, fifth_text_ui, qm::while_alive(*this, [](tutorial_scr& t) { t.asama_18(); }));
}

void tutorial_scr::asama_18() {
    w().show(click_hand_image);
    if (qm::object* first = w().get(player_1_first))
        if (qm::object* tap = boat_tap_target(*first)) tap->show(true);
    // Arms first_boat_click; until then a tap on the boat returns at that method's first test.
    waiting_for_boat_ = true;
}

void tutorial_scr::first_boat_click() {
    // The boat keeps its tap control afterwards: only the tap the last stage
    // asks for ends the tutorial.
    if (!waiting_for_boat_) return;
    // Cleared before anything else, so a second tap cannot run the ending again.
    waiting_for_boat_ = false;
    w().show(per_min_ui_obj);
    if (qm::object* o = w().get(sprite_obj)) w().destroy(*o);
    if (qm::object* o = w().get(click_hand_image)) w().destroy(*o);
    bubble_out();
    character_to(car_pos_2);
    qm::object* first = w().get(player_1_first);
    auto* scripted = first ? first->get<player_1_first_scr>() : nullptr;
    // Called while the scripted component is still enabled. It is switched off further down, just
    // before the ordinary lane component takes over the boat.
    if (scripted) scripted->get_fast();
    if (qm::object* look = first ? boat_look_ahead(*first) : nullptr)
        if (auto* spacing = look->get<traffic_control_scr>()) spacing->set_enabled(true);
    w().show(ui_panel);
    // From here on a restart takes the finished branch of entry(), which sets up the same state:
    // scripted component off, lane component and spacing on.
    w().progress().set_int(splash_scr::tutorial, 1);
    if (scripted) scripted->set_enabled(false);
    if (auto* lane = first ? first->get<player_1_scr>() : nullptr) lane->set_enabled(true);
}

}  // namespace game
