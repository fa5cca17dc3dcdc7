#pragma once
// A lane boat: on its first frame it puts on the model of the current income
// level and starts at a random point of a random path of its lane; at the end
// of a path it jumps onto another path of the lane. The four lanes are the
// classes player_1_scr ... player_4_scr.
#include <vector>

#include "platform/engine.hpp"
#include "platform/render.hpp"

namespace game {

class road_scr;

class lane_scr : public qm::component {
public:
    std::vector<qm::object_id> level_bots = std::vector<qm::object_id>(10);  // model per income level
    qm::comp_ref<qm::particle_effect> creationParticleFx;  // played when a model is put on
    qm::comp_ref<road_scr> roadSRC;                        // the main camera's route sets

    void start() override;
    void update() override;

    /// Puts the model of the current income level on the boat.
    void set_boat();

    /// 1..4.
    virtual int lane() const = 0;
    /// Lanes 2 and 4 travel their paths towards 0.
    bool backwards() const { return lane() % 2 == 0; }

protected:
    template <class T>
    static void reflect_lane(qm::type_builder<T>& t) {
        t.field("level_bots", &T::level_bots)
            .field("creationParticleFx", &T::creationParticleFx)
            .field("roadSRC", &T::roadSRC)
            .op("set_boat", &T::set_boat);
    }

private:
    void choose_path();
    road_scr* roads();
    qm::comp_ref<qm::path_follower> follower_;
};

class player_1_scr final : public lane_scr {
public:
    static void reflect(qm::type_builder<player_1_scr>& t) { reflect_lane(t); }
    int lane() const override { return 1; }
};
class player_2_scr final : public lane_scr {
public:
    static void reflect(qm::type_builder<player_2_scr>& t) { reflect_lane(t); }
    int lane() const override { return 2; }
};
class player_3_scr final : public lane_scr {
public:
    static void reflect(qm::type_builder<player_3_scr>& t) { reflect_lane(t); }
    int lane() const override { return 3; }
};
class player_4_scr final : public lane_scr {
public:
    static void reflect(qm::type_builder<player_4_scr>& t) { reflect_lane(t); }
    int lane() const override { return 4; }
};

}  // namespace game
