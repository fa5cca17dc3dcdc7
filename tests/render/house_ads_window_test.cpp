// One offer played through a real window (the offscreen video driver) on the
// house ad network, with presses sent as the window's own mouse events: the
// fishing boat opens its offer, the accept button brings up the house's
// rewarded card, whose count runs down while presses on the game behind it
// do nothing; five seconds in it grants the reward, the close button ends it,
// the boat sails to its fishing point and pays three seconds in. Then the
// interstitial countdown under the balance and the interstitial it announces.
// Skips when no GL ES 3.0 context can be made here.
//
// The house network's clock is game time here, so the run takes a couple of
// seconds of wall time however long the ads run. Set QM_RENDER_SHOT_DIR to a
// folder to keep the screenshots (tools/screenshots.py takes
// docs/images/rewarded_ad.png from there).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "ads/ad_config.hpp"
#include "support/driver_allocations.hpp"
#include "ads/timer_inter_scr.hpp"
#include "boats/players_clicker.hpp"
#include "app/session.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/money_scr.hpp"
#include "game/scene_roles.hpp"
#include "platform/backends/house_ads.hpp"
#include "platform/backends/sdl_window.hpp"
#include "platform/camera.hpp"
#include "platform/frame_clock.hpp"
#include "platform/gl/renderer.hpp"
#include "platform/log.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace {

namespace fs = std::filesystem;
using game::splash_scr;

constexpr int kWidth = 540, kHeight = 960;
constexpr double kFrame = 1.0 / 10;  // a slow display: six world steps a frame

using game_test::driver_allocations;

class house_ads_window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        driver_allocations scope;
        const char* was = std::getenv("SDL_VIDEODRIVER");
        const std::string previous = was ? was : "";
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        window_ = std::make_unique<qm::sdl_window>();
        qm::window_options o;
        o.width = kWidth;
        o.height = kHeight;
        if (!window_->open(o, why_)) {
            window_.reset();
        } else {
            renderer_ = std::make_unique<qm::gl_renderer>();
            if (!renderer_->init(why_)) renderer_.reset();
        }
        if (previous.empty())
            unsetenv("SDL_VIDEODRIVER");
        else
            setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
    }
    static void TearDownTestSuite() {
        driver_allocations scope;
        renderer_.reset();
        window_.reset();
    }

    void SetUp() override {
        if (!renderer_) GTEST_SKIP() << "no GL ES 3.0 context here: " << why_;
        if (!fs::exists(fs::path(QM_ASSET_DIR) / "scenes" / "scenes.json")) GTEST_SKIP() << "no scene files";
        qm::log::set_quiet_notices(true);
        std::string error;
        ASSERT_TRUE(app::open_session(s_, app::options{}, app::storage::memory, error)) << error;
        qm::world& w = s_.world;
        app::use_house_services(s_, 3, [&w] { return w.time(); });
        house_ = dynamic_cast<qm::house_ads*>(s_.ads.get());
        // A finished tutorial with the first boat on lane 1.
        s_.store->set_int(splash_scr::tutorial, 1);
        s_.store->set_int(splash_scr::add_road, 2);
        s_.store->set_int(splash_scr::open_road_no, 1);
        s_.store->set_int(splash_scr::player_1_count, 1);
        qm::set_window_size(w, kWidth, kHeight);
        ASSERT_TRUE(qm::load_scene(w, app::game_scene));
        countdown_ = w.find_component<game::timer_inter_scr>();
        ASSERT_NE(countdown_, nullptr);
        countdown_->timer = 1e9f;  // no interstitial until the test wants one
        qm::log::take_lines();
    }
    void TearDown() override {
        qm::log::set_quiet_notices(false);
        qm::log::take_lines();
    }

    /// One frame: the window's events, then the steps due (drawn only for
    /// the screenshots; the software GL of a test machine is slow).
    void frame() {
        window_->poll(s_.world);
        clock_.advance(s_.world, kFrame);
    }
    /// Frames until `done`; false after `limit` seconds of game time.
    bool frames_until(const std::function<bool()>& done, double limit) {
        const double until = s_.world.time() + limit;
        while (!done()) {
            if (s_.world.time() > until) return false;
            frame();
        }
        return true;
    }
    void frames_for(double seconds) {
        const double until = s_.world.time() + seconds - 1e-9;
        while (s_.world.time() < until) frame();
    }

    /// A left click at a canvas point, as the window's mouse events.
    void click(qm::vec2 canvas_point) {
        const float scale = qm::canvas_scale(s_.world);
        const qm::vec2 window = qm::window_size(s_.world);
        const int x = static_cast<int>(canvas_point.x * scale + 0.5f);
        const int y = static_cast<int>(window.y - canvas_point.y * scale + 0.5f);
        ASSERT_LT(glm::distance(qm::window_to_canvas(s_.world, {static_cast<float>(x), static_cast<float>(y)}),
                                canvas_point),
                  2.0f);
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.which = 0;
            e.button.x = x;
            e.button.y = y;
            e.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        }
    }

    /// Draws the current frame into a PNG; kept in QM_RENDER_SHOT_DIR when set.
    void shoot(const std::string& name) {
        driver_allocations scope;
        const glm::ivec2 fb = window_->framebuffer_size();
        renderer_->draw(s_.world, fb.x, fb.y);
        const fs::path file = fs::temp_directory_path() / ("qm-house-" + std::to_string(::getpid()) + "-" + name + ".png");
        EXPECT_TRUE(renderer_->save_png(file.string(), fb.x, fb.y));
        window_->swap();
        EXPECT_GT(fs::file_size(file), 20000u) << "a blank frame compresses to almost nothing";
        if (const char* keep = std::getenv("QM_RENDER_SHOT_DIR"); keep && *keep) {
            std::error_code ec;
            fs::copy_file(file, fs::path(keep) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
        }
        std::error_code ec;
        fs::remove(file, ec);
    }

    /// The scene object of that name, shown or not (templates left out).
    qm::object& named(const std::string& name) {
        qm::object* found = nullptr;
        s_.world.for_each_object([&](qm::object& o) {
            if (found || o.name() != name) return;
            for (const qm::object* p = &o; p; p = p->parent())
                if (p->name() == "__templates") return;
            found = &o;
        });
        if (!found) throw std::runtime_error("no object " + name);
        return *found;
    }
    /// The button under `root` that runs `op`.
    qm::object* button(qm::object& root, const std::string& op) {
        if (auto* b = root.get<qm::ui_button>(); b && b->op == op) return &root;
        for (size_t i = 0; i < root.child_count(); ++i)
            if (qm::object* c = root.child(i))
                if (qm::object* found = button(*c, op)) return found;
        return nullptr;
    }
    static qm::vec2 at(const qm::object& ui) { return qm::vec2(ui.position()); }
    float money() const { return s_.store->get_float(splash_scr::money); }
    qm::path_follower& fish_follower() { return *named("fish_ship").get<qm::path_follower>(); }
    std::string card_text(const char* child) {
        qm::object* card = s_.world.find("card");
        qm::object* c = card ? card->child(child) : nullptr;
        auto* t = c ? c->get<qm::ui_text>() : nullptr;
        return t ? t->text : "";
    }

    static inline std::unique_ptr<qm::sdl_window> window_;
    static inline std::unique_ptr<qm::gl_renderer> renderer_;
    static inline std::string why_;
    app::session s_;
    qm::house_ads* house_ = nullptr;
    game::timer_inter_scr* countdown_ = nullptr;
    qm::frame_clock clock_{0.1};
};

TEST_F(house_ads_window, an_accepted_offer_plays_the_rewarded_card_and_pays_then_an_interstitial_is_announced) {
    qm::world& w = s_.world;
    ASSERT_TRUE(frames_until([&] { return named("fish_offer").shown(); }, 100)) << "the fishing boat's offer";
    frames_for(0.6);  // grown in
    frame();
    qm::object* accept = button(named("fish_offer"), "fish_onay_click");
    ASSERT_NE(accept, nullptr);
    click(at(*accept));
    frame();
    ASSERT_TRUE(house_->covering()) << "the rewarded card is up";
    ASSERT_TRUE(house_->card_rewarded());
    EXPECT_EQ(card_text("count"), "5");
    const double shown_at = w.time() - house_->card_seconds();

    // The count runs down; presses on the game behind it reach nothing.
    frames_for(1.2);
    frame();
    EXPECT_EQ(card_text("count"), "4");
    shoot("rewarded_ad");
    s_.store->set_float(splash_scr::money, 1e9f);
    w.main_camera()->get<game::ui_scr>()->set_buttons();
    const int boats_before = s_.store->get_int(splash_scr::add_boat);
    click(at(named("add_boat_cerceve")));
    qm::object* body = w.find_all_by_tag("player_1").front();
    qm::object* tap = game::boat_tap_target(*game::boat_of_body(*body));
    ASSERT_NE(tap, nullptr);
    click(qm::world_to_screen(w, game::boat_of_body(*body)->position()));
    frame();
    EXPECT_EQ(s_.store->get_int(splash_scr::add_boat), boats_before) << "the boat card behind the ad";
    EXPECT_EQ(tap->get<game::players_clicker>()->speed, game::players_clicker::normal_speed) << "no boost";
    EXPECT_EQ(fish_follower().speed, 0.0f) << "no reward yet";
    frames_for(1.0);
    EXPECT_EQ(card_text("count"), "3");

    // Five seconds in the reward is granted; the boat sails on once it is collected.
    ASSERT_TRUE(frames_until([&] { return house_->reward_granted(); }, 3.5));
    EXPECT_NEAR(w.time() - shown_at, 5.0, kFrame + 1e-6) << "at the end of the count";
    EXPECT_EQ(card_text("count"), "OK");
    EXPECT_EQ(card_text("reward_line"), "Reward earned!");
    frame();
    click(at(*named("card").child("close")));
    frame();
    EXPECT_FALSE(house_->covering()) << "closed";
    EXPECT_EQ(w.find("card"), nullptr);
    ASSERT_TRUE(frames_until([&] { return fish_follower().speed == 15.0f; }, 0.5)) << "sailing to the fishing point";

    ASSERT_TRUE(frames_until([&] { return fish_follower().speed == 0.0f; }, 20)) << "at the fishing point";
    const double arrived = w.time();
    const float estimate = game::PerminCalculator::Instance(w)->totalIncomePerMinute;
    ASSERT_GT(estimate, 0.0f);
    // Money beyond the gates' payments is the bonus.
    const float gate = w.main_camera()->get<game::money_scr>()->money_amount;
    const float start = money();
    int gates = 0;
    float bonus = 0;
    qm::log::take_lines();
    while (w.time() < arrived + 4 && bonus == 0) {
        frame();
        for (const std::string& line : qm::log::take_lines()) gates += line == "addmoney" ? 1 : 0;
        if (const float extra = money() - start - static_cast<float>(gates) * gate; extra > 0.5f) bonus = extra;
    }
    EXPECT_NEAR(w.time() - arrived, 3.0, kFrame + 1e-6) << "three seconds into the fishing";
    EXPECT_GE(bonus, 0.9f * estimate);
    EXPECT_LE(bonus, 1.2f * estimate);

    // The interstitial countdown under the balance, and the interstitial it announces.
    ASSERT_TRUE(frames_until([&] { return house_->is_interstitial_ready(game::ad_settings().interstitial); }, 3));
    countdown_->timer = 8;
    ASSERT_TRUE(frames_until([&] { return named("interstitial_panel").shown(); }, 4));
    EXPECT_EQ(named("Interstitial_text").get<qm::ui_text>()->text, "5");
    frames_for(1.0);
    frame();
    EXPECT_EQ(named("Interstitial_text").get<qm::ui_text>()->text, "4");
    shoot("ad_countdown");

    ASSERT_TRUE(frames_until([&] { return house_->covering(); }, 5)) << "the interstitial";
    EXPECT_FALSE(named("interstitial_panel").shown());
    EXPECT_FALSE(house_->card_rewarded());
    frame();
    qm::object* close = named("card").child("close");
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->shown()) << "not before 2 s";
    click(at(named("card")));  // the card's art: a click, not a close
    frame();
    EXPECT_TRUE(house_->covering());
    ASSERT_TRUE(frames_until([&] { return close->shown(); }, 2.5));
    frame();
    click(at(*close));
    frame();
    EXPECT_FALSE(house_->covering());
    EXPECT_GE(countdown_->timer, 110.0f) << "the next one two minutes on";
}

}  // namespace
