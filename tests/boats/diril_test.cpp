// The drill boat: breaking a canal's rocks piece by piece, opening the canal
// at the far end, its drill paths, and the spinning head.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boats/diril_scr.hpp"
#include "support/upgrade_fixture.hpp"

namespace {

using game::splash_scr;
using game_test::kFrame;
using game_test::upgrade_world;

class diril_test : public ::testing::Test {
protected:
    void SetUp() override {
        g.build_upgrades();
        g.frames(1);
        g.player_1_first->show(false);  // the scene's first boat waits for canal 1

        // The effect's template sits under the templates object, not at the top of the world, so
        // bursts() doesn't count it among the copies.
        smash = &g.w.create("smash_fx", g.templates);
        boat = &g.w.create("drill_boat");
        follower = &boat->add<qm::path_follower>();
        follower->path = g.line_path("approach", -30, -20, 20).id();
        head = &g.w.create("drill_head", boat);
        // The rest pose is turned 30 degrees about y so that the head's own x axis differs from
        // the world's. Otherwise the spin test couldn't tell the two apart.
        head->set_local_euler({0, 30, 0});
        drill = &boat->add<game::diril_scr>();
        drill->drill = head->id();
        drill->turn_speed = 90;
        drill->smash_fx = smash->id();
        drill->yol_1 = g.blockers[0]->id();
        drill->yol_2 = g.blockers[1]->id();
        drill->yol_3 = g.blockers[2]->id();
        drill->yol_4 = g.blockers[3]->id();
        drill->player_1 = g.player_1_first->id();
        // Paths are named from 1 but stored from 0: drill_path_3 is dril_splines[2].
        for (size_t k = 0; k < 4; ++k)
            g.roads->dril_splines[k] = g.line_path("drill_path_" + std::to_string(k + 1), -20 + 10.f * k, -15, 15).id();
        g.w.activate_pending();
        g.frames(1);
    }
    // This canal's rocks: `pieces` pieces with renderers, spread out.
    qm::object& rock_group(int pieces) {
        qm::object& group = g.w.create("rocks");
        // The group is moved off the origin so that a piece's local and world positions differ:
        // piece 2 is at 2, 0.5, 4 locally and at 7, 0.5, 1 in the world. A burst placed by the
        // local position would fail the distance check.
        group.set_position({5, 0, -3});
        for (int i = 0; i < pieces; ++i) {
            qm::object& piece = g.w.create("piece_" + std::to_string(i), &group);
            piece.set_local_position({static_cast<float>(i), 0.5f, 2.0f * static_cast<float>(i)});
            piece.add<qm::mesh_renderer>();
        }
        g.w.activate_pending();
        return group;
    }
    // Looks at top-level objects only. The drill test takes the last entry as the newest burst, so
    // it relies on the roots being listed in order of creation.
    std::vector<qm::object*> bursts() const {
        std::vector<qm::object*> out;
        for (qm::object* o : g.w.roots())
            if (o->name() == "smash_fx") out.push_back(o);
        return out;
    }
    // Steps whole frames and stops at the first one that reaches t. The small slack absorbs
    // rounding in the summed frame times, which could otherwise cost one frame too many.
    void run_until(double t) {
        while (g.w.time() < t - 1e-9) g.w.step(kFrame);
    }
    // A quaternion and its negative are the same rotation, hence the absolute value. The limit
    // allows a difference of about half a degree.
    static bool same_rotation(qm::quat a, qm::quat b) { return std::abs(glm::dot(a, b)) > 1 - 1e-5f; }

    upgrade_world g;
    qm::object* smash = nullptr;
    qm::object* boat = nullptr;
    qm::object* head = nullptr;
    qm::path_follower* follower = nullptr;
    game::diril_scr* drill = nullptr;
};

TEST_F(diril_test, the_drill_breaks_all_pieces_but_the_last_one_by_one) {
    qm::object& rocks = rock_group(10);
    // The id is kept because the finish destroys the group, after which the reference may no
    // longer be used.
    const qm::object_id group = rocks.id();
    drill->yol_parrent = group;
    const double t0 = g.w.time();
    drill->diril_start();
    EXPECT_FLOAT_EQ(follower->speed, 2.0f) << "it crawls through the rocks";
    for (size_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        qm::object& piece = *rocks.child(k);
        auto* mesh = piece.get<qm::mesh_renderer>();
        // Piece k breaks 0.05 s times k after the start: piece 0 within the call itself, before
        // any frame, and piece 3 at 0.15 s.
        const double at = t0 + 0.05 * static_cast<double>(k);
        if (k > 0) {
            // One frame early the piece must still be whole, which pins the break to its exact
            // frame.
            run_until(at - kFrame);
            EXPECT_TRUE(mesh->enabled());
            EXPECT_EQ(bursts().size(), k);
            g.frames(1);
        }
        if (k == 9) {
            // Half a second is ten times the interval between pieces, long enough for the last one
            // to break if it were going to.
            g.run_for(0.5);
            EXPECT_TRUE(mesh->enabled()) << "the last piece stays";
            EXPECT_EQ(bursts().size(), 9u);
            continue;
        }
        EXPECT_FALSE(mesh->enabled());
        EXPECT_TRUE(piece.shown()) << "broken pieces are hidden by their renderer only";
        ASSERT_EQ(bursts().size(), k + 1);
        qm::object& burst = *bursts().back();
        EXPECT_LT(glm::distance(burst.position(), piece.position()), 1e-4f);
        EXPECT_TRUE(burst.shown());
    }
    // Each burst goes 3 s after it came.
    run_until(t0 + 3.0 - kFrame);
    // The first burst came at the start and is due to go at 3 s, so one frame earlier all nine are
    // still there.
    EXPECT_EQ(bursts().size(), 9u);
    g.frames(1);
    EXPECT_EQ(bursts().size(), 8u);
    // The last burst came with piece 8, at 0.4 s, so it is gone at 3.4 s.
    run_until(t0 + 3.0 + 0.4);
    EXPECT_TRUE(bursts().empty());

    ASSERT_NE(g.w.get(group), nullptr);
    drill->diril_finish();
    // The group is looked up a frame later, once the removal has taken effect.
    g.frames(1);
    EXPECT_EQ(g.w.get(group), nullptr) << "the finish takes the rest of the rocks";
    EXPECT_FLOAT_EQ(follower->speed, game::rules::cruise_speed);
}

TEST_F(diril_test, the_finish_opens_the_drills_canal) {
    g.store.set_float(splash_scr::money, 1e6f);
    for (int road = 1; road <= 4; ++road) {
        SCOPED_TRACE(road);
        // The previous round opened a canal and may have shown the first boat, so both are put
        // back before each road.
        for (qm::object* b : g.blockers) b->show(true);
        g.player_1_first->show(false);
        // The buttons are worked out anew from the reset scene; after road 1 the boat button would
        // otherwise still be active, and the check below would fail.
        g.ui->set_buttons();
        ASSERT_FALSE(g.ui->active(game::upgrade::boat));
        drill->road_no = road;
        drill->yol_parrent = g.rocks[static_cast<size_t>(road - 1)]->id();
        drill->diril_finish();
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(g.blockers[static_cast<size_t>(k - 1)]->shown(), k != road) << "canal " << k;
        EXPECT_EQ(g.player_1_first->shown(), road == 1) << "canal 1 brings out the first boat";
        EXPECT_EQ(g.ui->active(game::upgrade::boat), road == 1) << "the buttons see the open canal";
    }
}

TEST_F(diril_test, the_finish_grows_the_pier_hut_with_a_bounce) {
    qm::object& hut = *g.huts[1];
    drill->road_no = 2;
    drill->iskeleli_kulube = hut.id();
    // Full size to begin with, so the zero right after the finish shows that the growth starts
    // from nothing and not from the current scale.
    hut.set_local_scale(qm::vec3(1.0f));
    drill->diril_finish();
    EXPECT_TRUE(hut.shown());
    EXPECT_FLOAT_EQ(hut.local_scale().x, 0.0f);
    g.run_for(0.35);
    // 0.35 s is half of the 0.7 s the growth takes, so the scale is the bounce curve's value at
    // 0.5 times the final size, which also happens to be 0.7.
    EXPECT_NEAR(hut.local_scale().x, 0.7f * qm::evaluate(qm::ease::out_bounce, 0.5f), 1e-4f);
    g.run_for(0.35);
    EXPECT_FLOAT_EQ(hut.local_scale().x, 0.7f);
    EXPECT_FLOAT_EQ(hut.local_scale().z, 0.7f);
}

TEST_F(diril_test, only_the_first_islands_four_canals_have_drill_paths) {
    struct path_case {
        int island, canal;
        int spline;  // 1..4: dril_splines[spline - 1]; 0: the path stays
    };
    const path_case cases[] = {{1, 3, 3}, {1, 1, 1}, {1, 4, 4}, {2, 1, 0}, {1, 5, 0}, {1, 0, 0}, {4, 2, 0}};
    const qm::object_id approach = follower->path;
    for (const path_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.island) + ", " + std::to_string(c.canal));
        // Put back before each case; otherwise a drill path left by an earlier case could hide
        // that the path was changed or kept wrongly.
        follower->set_path(approach);
        drill->diril_start(c.island, c.canal);
        // Canals count from 1 and the array from 0, so canal 4 uses entry 3. A spline of 0 in the
        // table expects the approach path unchanged.
        EXPECT_EQ(follower->path, c.spline ? g.roads->dril_splines[static_cast<size_t>(c.spline - 1)] : approach);
    }
}

TEST_F(diril_test, the_head_spins_about_its_own_x_axis_only_while_drilling) {
    const qm::quat rest = head->local_rotation();
    g.run_for(0.5);
    EXPECT_TRUE(same_rotation(head->local_rotation(), rest)) << "still before the rocks";
    drill->diril_start();
    g.run_for(1.0);
    // Multiplying on the right turns about the head's own axis, and on the left it would be the
    // world's. At 90 degrees a second, one second gives a quarter turn.
    const qm::quat turned = rest * glm::angleAxis(glm::radians(90.0f), qm::vec3(1, 0, 0));
    EXPECT_TRUE(same_rotation(head->local_rotation(), turned)) << "90 degrees a second about local x";
    drill->diril_finish();
    g.run_for(0.5);
    EXPECT_TRUE(same_rotation(head->local_rotation(), turned)) << "still after the rocks";
}

}  // namespace
