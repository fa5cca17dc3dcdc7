#pragma once
// The first-run tutorial: a guide character slides in over a dimmed screen
// and types out short texts; a tap continues. It gives the welcome gift,
// points at the canal button, follows the first boat through its first
// earnings and stops, and ends when the player taps that boat. Stages are
// the operations asama_1 ... asama_18 ("asama": stage), each starting the
// next when a tween completes, a routine ends or the player taps.
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace game {

class tutorial_scr : public qm::component {
public:
    qm::object_id caracter_image;  // the guide character
    qm::object_id car_pos;         // its on-screen place
    qm::object_id car_pos_2;       // its off-screen place
    qm::object_id bobble;          // the speech bubble holding the five labels
    qm::object_id ui_panel;        // the upgrade panel, hidden while the guide talks
    qm::object_id tap_to_continue_image;
    qm::object_id first_text_ui, second_text_ui, third_text_ui, fourth_text_ui, fifth_text_ui;
    qm::object_id money_text;      // the balance label: coins fly to it, the count-up writes it
    qm::object_id ui_effect;       // highlight shown with the pointer arrow
    qm::object_id tutoriol_arrow;  // the pointer arrow
    qm::object_id caracter_panel;  // the dim overlay
    qm::object_id player_1_first;  // the first boat
    qm::object_id sprite_obj;      // the darkening of the last stages
    qm::object_id click_hand_image;
    qm::object_id money_ui;        // template of one flying coin
    qm::object_id money_ui_pos;    // where the coins start; its parent holds them
    qm::object_id money_ui_2;      // shown while the coins fly
    qm::object_id per_min_ui_obj;  // the per-minute display
    qm::object_id player_1;        // template of an ordinary lane-1 boat

    // The texts, one character between dots (splitting on "." gives them one by one).
    std::string first_text = "H.e.l.l.o.!. .W.e.l.c.o.m.e. .t.o. .Q.u.i.l.l.m.o.o.r.!";
    std::string second_text = "Y.o.u. .n.e.e.d. .m.o.n.e.y. .t.o. .r.u.n. .y.o.u.r. .c.a.n.a.l";
    std::string third_text = "H.e.r.e. .i.s. .a. .g.i.f.t. .f.o.r. .y.o.u.:. .1.0.0.$";
    std::string fourth_text =
        "C.o.n.g.r.a.t.u.l.a.t.i.o.n.s.!. .Y.o.u. .h.a.v.e. .e.a.r.n.e.d. .y.o.u.r. .f.i.r.s.t. .m.o.n.e.y.!";
    std::string fifth_text =
        ".T.h.e.s.e. .b.o.a.t.s. .w.i.l.l. .p.a.y. .y.o.u.!. .Y.o.u. .c.a.n. .m.a.k.e. .t.h.e.m. .m.o.v.e. "
        ".f.a.s.t.e.r. .b.y. .t.a.p.p.i.n.g. .o.n. .t.h.e.m";

    // Pending taps: the tap that continues after the first, second, fourth text.
    bool tap_to_continue_anim_flag = true;
    bool first_tab_flag = false, second_tab_flag = false, fourth_tab_flag = false;

    static void reflect(qm::type_builder<tutorial_scr>& t);
    void start() override;
    /// The first-frame decision; runs once. The world restore calls it first
    /// so that it restores the world the entry leaves.
    void entry();

    /// A tap on the tutorial's tap controls: continues a stage waiting for one.
    void tab_click();
    /// The first canal was bought.
    void asama_10();
    /// The first boat has earned its first money and is stopping.
    void asama_11();
    /// The first boat stops the second time.
    void asama_16();
    /// The tap on the first boat that ends the tutorial.
    void first_boat_click();

    // The stages that other stages start (public so a script can follow them).
    void asama_1();
    void asama_2();
    void asama_4();
    void asama_6();
    void asama_13();
    void asama_14();
    void asama_15();
    void asama_18();
    void anim_1();
    void anim_2();

    /// Splits a stored text into the pieces typed one by one.
    static std::vector<std::string> pieces(const std::string& text);

private:
    qm::routine asama_3();
    qm::routine asama_5();
    qm::routine asama_7();
    qm::routine asama_8();
    qm::routine asama_9();
    qm::routine asama_12();
    qm::routine asama_17();
    qm::routine typewriter(std::string text, qm::object_id label, std::function<void()> next);

    void prompt_pop_in();
    void character_to(qm::object_id place, std::function<void()> then = {});
    void overlay(bool dimmed);
    void bubble_in(std::function<void()> then = {});
    void bubble_out();
    /// Moves the bubble and the guide's places down as far as it takes to
    /// leave the first boat (and the hand above it) in view, within the room
    /// the hidden upgrade panel leaves. Canvas units; 0 when nothing covers it.
    void keep_clear_of_first_boat();

    bool entered_ = false;
    float guide_drop_ = 0;  // how far the guide and the bubble stand below their own places
    bool waiting_for_boat_ = false;  // the last stage waits for the tap on the first boat
};

}  // namespace game
