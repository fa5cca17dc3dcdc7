#pragma once
// One island stage's view: its virtual camera frames the stage's world box
// between the money bar and the upgrade panel of whatever screen it is on, and
// while it is the live view the player drags it about and zooms it (pinch or
// wheel) within the stage, a double tap on the sea bringing it home.
#include "platform/camera.hpp"
#include "platform/engine.hpp"

namespace game {

class stage_view_scr : public qm::component {
public:
    // The stage's world box: land, lanes and vessel loops of the stages so far (metres).
    qm::vec3 bounds_min{-30.0f, 0.0f, -30.0f};
    qm::vec3 bounds_max{30.0f, 2.0f, 30.0f};
    qm::object_id top_edge;     // the view stays below this UI element (the money bar)
    qm::object_id bottom_edge;  // ... and above this one (the upgrade panel over the banner)
    float margin = 8;           // canvas units kept free inside that room
    float max_zoom = 3;         // how much closer than home a zoom may come
    float ease_seconds = 0.12f; // time constant of the ease back into bounds and home

    // The look away from home: 1 and none at home.
    float zoom = 1;              // the home distance over the current one
    qm::vec3 pan{0.0f};          // ground offset of the looked-at point from home's (y 0)

    static void reflect(qm::type_builder<stage_view_scr>& t);
    void update() override;

    /// Eases back to the stage's own view.
    void reset_view();
    /// The free rectangle of the screen the home view fills (canvas units).
    qm::screen_rect free_rect() const;
    /// Where the virtual camera stands at home for the current screen.
    qm::vec3 home_position() const;

private:
    bool live() const;
    void follow_gestures(const qm::gestures& g);
    void settle(float dt);
    qm::vec3 eye_for(float z, qm::vec3 p) const;

    qm::vec3 home_{0.0f}, target_{0.0f};  // home eye and the ground point it looks at
    bool homing_ = false;                 // easing home after a double tap
    qm::vec2 canvas_{0.0f};               // the screen home was worked out for
    qm::vec4 insets_{0.0f};
    bool placed_ = false;
};

}  // namespace game
