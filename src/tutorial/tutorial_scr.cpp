#include "tutorial/tutorial_scr.hpp"

#include "progress/splash_scr.hpp"

namespace game {

namespace {
constexpr float kWelcomeGift = 100;
}

void tutorial_scr::reflect(qm::type_builder<tutorial_scr>& t) {
    t.field("player_1_first", &tutorial_scr::player_1_first)
        .field("player_1", &tutorial_scr::player_1)
        .op("asama_10", &tutorial_scr::asama_10);
}

void tutorial_scr::start() { entry(); }

void tutorial_scr::entry() {
    if (entered_) return;
    entered_ = true;
    qm::store& s = w().progress();
    if (s.get_int(splash_scr::tutorial) != 0) {
        if (s.get_int(splash_scr::add_boat) >= 2) {
            // The first boat gave way at the first boat purchase: its stand-in.
            if (qm::object* templ = w().get(player_1)) w().clone(*templ);
        } else if (qm::object* first = w().get(player_1_first)) {
            first->show(true);
        }
        return;
    }
    // A first run. The guided tour is still to come; until then the player
    // starts from the first-run values with the welcome gift in hand, and the
    // first boat comes out when canal 1 is drilled open.
    s.set_float(splash_scr::money, kWelcomeGift);
    for (const std::string* key : {&splash_scr::add_road, &splash_scr::add_boat, &splash_scr::income,
                                   &splash_scr::add_island})
        s.set_int(*key, 1);
    for (const std::string* key : {&splash_scr::open_road_no, &splash_scr::player_1_count,
                                   &splash_scr::player_2_count, &splash_scr::player_3_count,
                                   &splash_scr::player_4_count, &splash_scr::upgrade_count})
        s.set_int(*key, 0);
    s.set_int(splash_scr::tutorial, 1);
}

void tutorial_scr::asama_10() {}

}  // namespace game
