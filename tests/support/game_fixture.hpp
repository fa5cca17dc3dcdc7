#pragma once
// Small game worlds built in code for the component tests: the main camera
// with its controllers, the balance labels on a canvas, the pop-up template,
// lane boats laid out like the game scene's boat templates, and lane paths.
// Everything lives in one qm::world with an in-memory progress store and a
// motorless vibration service.
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "audio/SoundManager.hpp"
#include "boats/lane_scr.hpp"
#include "boats/players_clicker.hpp"
#include "boats/road_scr.hpp"
#include "boats/traffic_control_scr.hpp"
#include "economy/MoneyContributionCalculation.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/gate_scr.hpp"
#include "economy/money_scr.hpp"
#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace game_test {

/// A new child of `parent` at the child index of a structural role
/// (game/scene_roles.hpp); empty fillers take any places before it, so a
/// fixture names the roles it builds rather than an order of children.
inline qm::object& role_child(qm::world& w, qm::object& parent, size_t index, const std::string& name) {
    if (parent.child_count() > index)
        throw std::logic_error(parent.name() + ": child " + std::to_string(index) + " for " + name + " is taken");
    while (parent.child_count() < index) w.create("filler_" + std::to_string(parent.child_count()), &parent);
    return w.create(name, &parent);
}

/// Gate payment by income level, entry 0 unused (the game scene's table).
inline const std::vector<float> kIncome = {0,   5,   8,   12,   18,   26,   38,   55,   80,   115,
                                           165, 240, 350, 500, 720, 1040, 1500, 2200, 3200, 4600};

constexpr double kFrame = 1.0 / 60;

/// What the controller object carries besides the camera.
struct build_options {
    bool splash = false;  // splash_scr on the main camera (writes first-run defaults on creation)
};

class game_world {
public:
    // The services outlive the world, whose teardown still runs handlers.
    qm::memory_store store;
    qm::null_haptics haptics;
    qm::world w;

    qm::object* templates = nullptr;  // hidden holder of every template
    qm::object* cam = nullptr;
    qm::object* canvas = nullptr;
    qm::object* panel = nullptr;  // the balance label's parent
    qm::object* money_target = nullptr;
    qm::object* popup_template = nullptr;
    qm::object* sparkle = nullptr;
    qm::object* traffic = nullptr;  // parent of spawned boats

    game::money_scr* money = nullptr;
    game::ui_scr* ui = nullptr;
    game::road_scr* roads = nullptr;
    game::SoundManager* sound = nullptr;
    game::PerminCalculator* permin = nullptr;
    qm::ui_text* balance = nullptr;
    qm::ui_text* per_min = nullptr;

    game_world() {
        w.svc().progress = &store;
        w.svc().vibration = &haptics;
        w.set_scene_name("Material Scene");
    }

    /// Builds the controllers and the UI; without `splash` the store gets the
    /// first-run defaults directly. Runs the creation handlers, no frame.
    void build(build_options o = {}) {
        if (!o.splash) game::splash_scr::write_first_run_defaults(store);
        templates = &w.create("templates");
        templates->show(false);

        popup_template = &w.create("come_up_money", templates);
        popup_template->add<qm::ui_rect>().size = {160, 48};
        role_child(w, *popup_template, game::role::popup_amount, "amount").add<qm::ui_text>().text = "0$";
        sparkle = &w.create("parilti", templates);

        canvas = &w.create("Canvas");
        canvas->add<qm::canvas>();
        panel = &w.create("money_panel", canvas);
        panel->add<qm::ui_rect>().size = {300, 84};
        qm::object& label = w.create("money_text", panel);
        balance = &label.add<qm::ui_text>();
        qm::object& pm = w.create("per_min_text", panel);
        pm.set_local_position({0, -30, 0});
        per_min = &pm.add<qm::ui_text>();
        money_target = &w.create("money_target", panel);
        money_target->set_local_position({-112, 6, 0});

        cam = &w.create("Main Camera");
        cam->set_tag("MainCamera");
        cam->set_local_position({0, 59.4f, -36.1f});
        cam->set_local_euler({58, 0, 0});
        cam->add<qm::camera>();
        if (o.splash) cam->add<game::splash_scr>();
        ui = &cam->add<game::ui_scr>();
        ui->income_value_list = kIncome;
        money = &cam->add<game::money_scr>();
        money->money_text = balance;
        money->per_min_text = per_min;
        money->money_direction_pos = money_target->id();
        money->come_up_money = popup_template->id();
        roads = &cam->add<game::road_scr>();

        permin = &w.create("PerminCalculator").add<game::PerminCalculator>();
        qm::object& speakers = w.create("SoundManager");
        for (int i = 0; i < 4; ++i) speakers.add<qm::audio_source>();
        sound = &speakers.add<game::SoundManager>();
        traffic = &w.create("traffic");
        w.activate_pending();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) w.step(kFrame);
    }
    /// Steps whole frames until `seconds` of game time have passed.
    void run_for(double seconds) {
        double until = w.time() + seconds - 1e-9;
        while (w.time() < until) w.step(kFrame);
    }

    // ---- paths

    /// A closed elliptic loop around (cx, cz), 16 control points.
    qm::object& loop_path(const std::string& name, float cx, float cz, float rx = 7, float rz = 9) {
        std::vector<qm::vec3> pts;
        for (int i = 0; i < 16; ++i) {
            float a = 6.2831853f * static_cast<float>(i) / 16;
            pts.push_back({cx + rx * std::cos(a), 0, cz + rz * std::sin(a)});
        }
        return path(name, std::move(pts), true);
    }
    /// An open straight path along +z from z0 to z1 at x.
    qm::object& line_path(const std::string& name, float x, float z0, float z1) {
        return path(name, {{x, 0, z0}, {x, 0, (z0 + z1) / 2}, {x, 0, z1}}, false);
    }
    qm::object& path(const std::string& name, std::vector<qm::vec3> pts, bool closed) {
        qm::object& o = w.create(name);
        auto& sp = o.add<qm::spline_path>();
        sp.points = std::move(pts);
        sp.closed = closed;
        w.activate_pending();
        sp.rebuild();
        return o;
    }
    /// Fills the current and the second route set of lane 1..4 with four loops each.
    void lane_routes(int lane) {
        float sx = lane % 2 == 1 ? -11.f : 11.f, sz = lane <= 2 ? 14.f : -14.f;
        auto& now = roads->current(lane);
        auto& later = lane == 1 ? roads->first_roads_2
                    : lane == 2 ? roads->second_roads_2
                    : lane == 3 ? roads->third_roads_2
                                : roads->fourth_roads_2;
        for (int i = 0; i < 4; ++i) {
            std::string n = "lane_" + std::to_string(lane) + "_path_" + std::to_string(i + 1);
            now[static_cast<size_t>(i)] = loop_path(n, sx, sz, 7.f + 0.5f * static_cast<float>(i)).id();
            later[static_cast<size_t>(i)] =
                loop_path("lane_" + std::to_string(lane) + "_far_path_" + std::to_string(i + 1), sx, sz,
                          9.f + 0.5f * static_cast<float>(i), 11)
                    .id();
        }
    }

    // ---- boats

    /// The boat template of a lane, as the game scene lays it out: root with
    /// the lane component (unless `with_lane` is false), path follower and
    /// income share; the body tagged with the lane and its collider, holding
    /// the model holder; the tap component and tap collider; the look-ahead;
    /// then the "traffic_cube" stern and the creation effect.
    qm::object& boat_template(int lane, bool with_lane = true) {
        auto key = std::make_pair(lane, with_lane);
        if (auto it = boat_templates_.find(key); it != boat_templates_.end()) return *w.get(it->second);
        std::string n = "player_" + std::to_string(lane) + "_boat" + (with_lane ? "" : "_plain");
        qm::object& root = w.create(n, templates);
        game::lane_scr* lane_comp = with_lane ? add_lane(root, lane) : nullptr;
        auto& f = root.add<qm::path_follower>();
        f.speed = game::rules::cruise_speed;
        f.backwards = lane % 2 == 0;
        root.add<game::MoneyContributionCalculation>();

        qm::object& body = role_child(w, root, game::role::boat_body, "body");
        body.set_tag("player_" + std::to_string(lane));
        box(body, {1.0f, 1.0f, 2.2f}, {0, 0.5f, 0});
        role_child(w, body, game::role::body_model_holder, "model_holder");

        qm::object& tap = role_child(w, root, game::role::boat_tap, "tap");
        tap.add<game::players_clicker>().parilti_effect = sparkle->id();
        box(tap, {2.2f, 2.4f, 3.4f}, {0, 1.2f, 0});

        qm::object& look = role_child(w, root, game::role::boat_look_ahead, "look_ahead");
        look.set_local_position({0, 0.5f, 1.95f});
        look.add<game::traffic_control_scr>().distince = 5;

        qm::object& stern = w.create("stern", &root);
        stern.set_tag("traffic_cube");
        box(stern, {1.3f, 0.8f, 0.3f}, {0, 0.4f, -1.85f});

        qm::object& fx = w.create("creation_fx", &root);
        fx.set_local_position({0, 0.8f, 0});
        auto& pe = fx.add<qm::particle_effect>();
        pe.preset = "creation";
        pe.play_on_start = false;

        if (lane_comp) {
            for (int k = 1; k <= 10; ++k)
                lane_comp->level_bots[static_cast<size_t>(k - 1)] = model_template(lane, k).id();
            lane_comp->creationParticleFx = &pe;
        }
        w.activate_pending();
        boat_templates_[key] = root.id();
        return root;
    }

    /// A model template per lane and income level, named "model_<lane>_<k>".
    qm::object& model_template(int lane, int k) {
        std::string n = "model_" + std::to_string(lane) + "_" + std::to_string(k);
        if (qm::object* o = templates->child(std::string_view(n))) return *o;
        qm::object& m = w.create(n, templates);
        m.set_local_scale(qm::vec3(1.5f));
        return m;
    }

    /// A clone of the lane's template under `traffic`, as a purchase makes one.
    qm::object& spawn_boat(int lane, const std::string& name, bool with_lane = true) {
        qm::object& b = w.clone(boat_template(lane, with_lane), traffic);
        b.set_name(name);
        return b;
    }

    static qm::path_follower& follower(qm::object& boat) { return *boat.get<qm::path_follower>(); }
    static game::players_clicker& clicker(qm::object& boat) {
        return *game::boat_tap_target(boat)->get<game::players_clicker>();
    }
    static game::traffic_control_scr& spacing(qm::object& boat) {
        return *game::boat_look_ahead(boat)->get<game::traffic_control_scr>();
    }
    static game::lane_scr& lane_of(qm::object& boat) { return *boat.get<game::lane_scr>(); }
    static qm::object& holder(qm::object& boat) { return *game::boat_model_holder(boat); }

    /// A box collider on `o`.
    static qm::collider& box(qm::object& o, qm::vec3 size, qm::vec3 center, bool trigger = false) {
        auto& c = o.add<qm::collider>();
        c.size = size;
        c.center = center;
        c.is_trigger = trigger;
        return c;
    }

private:
    static game::lane_scr* add_lane(qm::object& root, int lane) {
        switch (lane) {
            case 1: return &root.add<game::player_1_scr>();
            case 2: return &root.add<game::player_2_scr>();
            case 3: return &root.add<game::player_3_scr>();
            default: return &root.add<game::player_4_scr>();
        }
    }
    std::map<std::pair<int, bool>, qm::object_id> boat_templates_;
};

/// Pooled pop-ups shown right now.
inline int shown_popups(const game::money_scr& m) {
    int n = 0;
    for (qm::object_id id : m.moneyPool)
        if (qm::object* p = m.w().get(id); p && p->shown()) ++n;
    return n;
}

}  // namespace game_test
