// The largest text size on the shipped game scene: at 150 % every UI text,
// with the longest texts it comes to show, fits its box, and its box stays
// within the card, bubble or panel it sits on; at 100 % the scene looks as
// made. The same table also checks that the main texts do grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/session.hpp"
#include "audio/caption_scr.hpp"
#include "economy/money_text.hpp"
#include "platform/ui.hpp"
#include "support/game_session.hpp"
#include "tutorial/tutorial_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace {

constexpr float kLargest = 1.5f;
constexpr float kSlack = 0.05f;  // canvas units

// The texts each label comes to show: the game's formatters over amounts from
// a few coins to beyond anything the economy reaches.
std::vector<std::string> over_amounts(std::string (*format)(float)) {
    std::vector<std::string> out;
    for (float v : {0.0f, 7.5f, 99.9f, 999.9f, 9999.0f, 99999.0f, 999999.0f, 9.99e6f, 9.99e7f, 9.99e8f, 9.99e9f,
                    9.99e10f, 9.99e11f})
        out.push_back(format(v));
    return out;
}

std::string typed(const std::string& dotted) {
    std::string s;
    for (const std::string& piece : game::tutorial_scr::pieces(dotted)) s += piece;
    return s;
}

// Every price of the scene's price lists as its card shows it, "MAX", and
// the messages the cards show instead of a price.
std::vector<std::string> card_texts(const game::ui_scr& ui) {
    std::vector<std::string> out{"MAX", "Need Canal", "Need Island"};
    for (const auto* list : {&ui.add_road_money_list, &ui.add_boat_money_list, &ui.income_money_list,
                             &ui.add_island_money_list})
        for (float p : *list) out.push_back(game::price_text(p));
    return out;
}

// ui_scr writes its messages in a smaller font than prices.
constexpr float kMessageFont = 22;
bool is_message(const std::string& text) { return text.rfind("Need ", 0) == 0; }

std::map<std::string, std::vector<std::string>> shown_texts(const game::ui_scr& ui) {
    game::tutorial_scr words;
    const std::vector<std::string> prices = card_texts(ui);
    return {
        {"money_text", over_amounts(game::balance_text)},
        {"per_min_text", over_amounts(game::per_min_text)},
        {"add_road_money_text", prices},
        {"add_boat_money_text", prices},
        {"income_money_text", prices},
        {"add_island_money_text", prices},
        {"add_canal_text", {"Add Canal", "Add Dock", "Add Pipe"}},
        {"first_text_ui", {typed(words.first_text)}},
        {"second_text_ui", {typed(words.second_text)}},
        {"third_text_ui", {typed(words.third_text)}},
        {"fourth_text_ui", {typed(words.fourth_text)}},
        {"fifth_text_ui", {typed(words.fifth_text)}},
        {"fish_offer_amount", over_amounts(game::offer_text)},
        {"oil_offer_amount", over_amounts(game::oil_offer_text)},
        {"Interstitial_text", {"5", "4", "3", "2", "1"}},
        {"amount", over_amounts(game::gate_popup_text)},
        {"caption_text", {std::string(game::captions::fishing_offer), std::string(game::captions::oil_offer),
                          std::string(game::captions::island_unlocked)}},
    };
}

// The main texts, which must grow at the largest size (by a fifth at least).
const char* const kMustGrow[] = {"money_text",         "per_min_text",      "add_canal_text",       "add_boat_text",
                                 "income_text",        "add_island_text",   "add_road_money_text",  "first_text_ui",
                                 "fifth_text_ui",      "tap_to_continue_text", "fish_offer_title",  "fish_offer_amount",
                                 "fish_offer_onay_text", "fish_offer_caption", "caption_text",     "interstitial_caption"};

struct box {
    qm::vec2 lo, hi;
};

// An element's rect in canvas units (translation only: the UI has no rotation here but the hand's).
box rect_of(const qm::object& o) {
    const auto& r = *o.get<qm::ui_rect>();
    const qm::vec2 at(o.position());
    return {at + r.min_corner(), at + r.max_corner()};
}

// The nearest element above `o` that draws something: its card, bubble or panel.
const qm::object* backing(const qm::object& o) {
    for (const qm::object* p = o.parent(); p; p = p->parent())
        if (p->get<qm::ui_image>() && p->get<qm::ui_rect>()) return p;
    return nullptr;
}

class text_size_test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
        if (!std::filesystem::exists(app::font_file())) GTEST_SKIP() << "no UI font";
        qm::set_font_path(app::font_file());
        qm::log::set_quiet_notices(true);
        ASSERT_TRUE(s.load());
        s.step();
        s.w.for_each_object([&](qm::object& o) {
            if (o.get<qm::ui_text>()) texts.push_back(&o);
        });
        ASSERT_GT(texts.size(), 20u);
    }
    void TearDown() override { qm::log::set_quiet_notices(false); }

    game_test::game_session s{1.0 / 60};
    std::vector<qm::object*> texts;
};

TEST_F(text_size_test, every_text_fits_its_box_at_the_largest_size) {
    qm::set_text_scale(s.w, kLargest);
    const auto dynamic = shown_texts(s.ui());
    for (const auto& [name, samples] : dynamic)
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](qm::object* o) { return o->name() == name; }))
            << name << " is not in the scene";
    for (qm::object* o : texts) {
        auto* t = o->get<qm::ui_text>();
        const auto* r = o->get<qm::ui_rect>();
        ASSERT_NE(r, nullptr) << o->name() << ": a text without a box grows unchecked";
        std::vector<std::string> samples{t->text};
        if (auto it = dynamic.find(o->name()); it != dynamic.end()) samples = it->second;
        const std::string was = t->text;
        const float font = t->font_size;
        for (const std::string& text : samples) {
            t->text = text;
            t->font_size = o->name().ends_with("_money_text") && is_message(text) ? kMessageFont : font;
            const qm::vec2 block = t->measure();
            EXPECT_LE(block.x, r->size.x + kSlack) << o->name() << " \"" << text << "\" is too wide at "
                                                   << t->drawn_size() << " (box " << r->size.x << ")";
            EXPECT_LE(block.y, r->size.y + kSlack) << o->name() << " \"" << text << "\" is too tall at "
                                                   << t->drawn_size() << " (box " << r->size.y << ")";
        }
        t->text = was;
        t->font_size = font;
    }
}

TEST_F(text_size_test, every_text_box_stays_on_what_it_sits_on) {
    for (qm::object* o : texts) {
        const qm::object* under = backing(*o);
        if (!under || under->get<qm::canvas>()) continue;
        const box in = rect_of(*o), out = rect_of(*under);
        EXPECT_TRUE(in.lo.x >= out.lo.x - kSlack && in.hi.x <= out.hi.x + kSlack && in.lo.y >= out.lo.y - kSlack &&
                    in.hi.y <= out.hi.y + kSlack)
            << o->name() << " reaches beyond " << under->name();
    }
}

TEST_F(text_size_test, the_main_texts_grow_and_nothing_changes_at_the_smallest_size) {
    std::map<std::string, float> base;
    for (qm::object* o : texts) {
        const auto* t = o->get<qm::ui_text>();
        EXPECT_FLOAT_EQ(t->drawn_size(), t->font_size) << o->name();
        base[o->name()] = t->font_size;
    }
    qm::set_text_scale(s.w, kLargest);
    for (const char* name : kMustGrow) {
        auto it = std::find_if(texts.begin(), texts.end(), [&](qm::object* o) { return o->name() == name; });
        ASSERT_NE(it, texts.end()) << name;
        EXPECT_GE((*it)->get<qm::ui_text>()->drawn_size(), base[name] * 1.2f) << name;
    }
}

}  // namespace
