#pragma once
// The screen-space layer. A `canvas` object is the root of a layer; the
// objects under it are UI elements whose positions are canvas units (the
// 540 x 960 reference scaled to fit the window, origin bottom-left, y up):
// with the canvas object at the origin, an element's position() is its
// screen point. Layers draw over the world in order of `sort_order`, the
// elements of a layer in tree order (a parent before its children); the
// element drawn last is the one on top for presses.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "font.hpp"
#include "reflect.hpp"
#include "refs.hpp"
#include "view.hpp"
#include "world.hpp"

namespace qm {

/// Root of a screen-space layer. Places its direct children by their
/// anchors on creation and whenever the canvas size changes (see ui_rect).
class canvas : public component {
public:
    vec2 reference_size{540.0f, 960.0f};  // canvas units that fit the window
    int sort_order = 0;                   // higher draws later, on top

    static void reflect(type_builder<canvas>& t);
    void awake() override;
    void late_update() override;
    /// This canvas's size in canvas units for the current window.
    vec2 size() const;
    /// Moves the direct children to follow their anchors (see ui_rect).
    void apply_layout();
};

/// Size and anchoring of a UI element. For a direct child of a canvas, the
/// position it has when the canvas is created (the scene file's) is an offset
/// from `anchor` x canvas size; from then on positions are plain canvas units,
/// and when the canvas size changes each child moves by the change of its
/// anchor point. Elements added to a canvas later (clones, new objects) keep
/// the position they are given. An element anchored to an edge (an anchor of
/// exactly 0 or 1 on an axis) keeps clear of that edge's safe inset.
class ui_rect : public component {
public:
    vec2 size{100.0f, 100.0f};  // canvas units
    vec2 anchor{0.5f, 0.5f};    // 0..1 of the canvas, for direct children of a canvas
    vec2 pivot{0.5f, 0.5f};     // 0..1 of the rect: the point the position names
    bool raycast = false;       // takes presses (and keeps them from the world)

    static void reflect(type_builder<ui_rect>& t);
    /// Lower-left and upper-right corners relative to the position, canvas units.
    vec2 min_corner() const { return -pivot * size; }
    vec2 max_corner() const { return (vec2{1.0f} - pivot) * size; }

private:
    friend class canvas;
    bool placed_ = false;
    vec2 anchor_point_{0.0f};  // the canvas point its position follows, canvas units
};

/// Width of a text outline in canvas units; a scene may also write true
/// (a width of 2.5) or false.
struct stroke {
    float width = 0;
};

template <>
struct field_traits<stroke> {
    static constexpr bool plain = true;
    static std::string name() { return "float"; }
    static json to(const stroke& v, const ref_codec&) { return v.width; }
    static void from(stroke& v, const json& j, const ref_codec&) {
        if (j.is_boolean())
            v.width = j.get<bool>() ? 2.5f : 0.0f;
        else if (j.is_number())
            v.width = j.get<float>();
        else
            throw field_error("expected a width or true/false");
    }
    static void copy(const stroke& s, stroke& d, const clone_map&) { d = s; }
};

/// A line or block of text in the UI font, placed in its ui_rect (or on its
/// position when it has none): centred vertically, aligned horizontally.
class ui_text : public component {
public:
    std::string text;
    float font_size = 32.0f;  // em height, canvas units
    color text_color{1.0f};
    std::string align = "center";  // "left", "center", "right"
    stroke outline{0.0f};
    color outline_color{0.12f, 0.2f, 0.32f, 1.0f};
    bool shadow = false;  // soft drop shadow below the text
    bool wrap = false;    // break lines at spaces to fit the rect's width

    static void reflect(type_builder<ui_text>& t);
    font::align alignment() const;
    /// The em height it is drawn at, canvas units: font_size times the
    /// world's text scale (see set_text_scale), but with a ui_rect no larger
    /// than lets the block fit the rect (wrapped at its width when `wrap`),
    /// down to half of font_size for a text too long for its box at any
    /// scale. Without a rect: font_size times the scale.
    float drawn_size() const;
    /// The text block's size in canvas units, at drawn_size().
    vec2 measure() const;

private:
    // The last fit worked out: the text, size, scale and box it was for.
    struct fit_memo {
        std::string text;
        float font_size = -1, scale = 0, size = 0;
        vec2 box{0.0f};
        bool wrap = false;
    };
    mutable fit_memo fit_;
};

/// A filled rectangle with rounded corners, or a sprite, in its ui_rect.
class ui_image : public component {
public:
    color tint{1.0f};
    float fill_amount = 1.0f;         // 0..1 of the shape drawn
    std::string fill_method = "none";  // "none", "horizontal", "vertical", "radial"
    std::string sprite;               // PNG under the sprite folder; empty: a rounded rectangle
    float corner_radius = 12.0f;      // canvas units
    bool shadow = false;              // soft drop shadow
    bool bevel = false;               // darker lower lip and a light top edge (a pressable look)
    bool tint_with_parent = false;    // drawn in `tint` times the nearest image above it (see drawn_tint)

    static void reflect(type_builder<ui_image>& t);
    /// The colour it is drawn in: `tint`, times the drawn colour of the
    /// nearest ancestor with an image when `tint_with_parent` is set, so a
    /// part drawn as its own image fades and greys with the element it
    /// belongs to.
    color drawn_tint() const;
    /// 0 none, 1 horizontal (left to right), 2 vertical (bottom to top), 3 radial (clockwise from the top).
    int fill_code() const;
};

/// Calls operation `op` (no arguments) of the component of class `component`
/// on `target` (its own object when empty; the first component with that
/// operation when no class is named) when a press goes down and up on it,
/// and `down_op` (when set) the moment a press goes down on it.
/// Held, it draws at 95 %; not interactable, it still takes presses but calls
/// nothing and its image is drawn greyed.
class ui_button : public component {
public:
    object_id target{};
    std::string component_name;
    std::string op;
    std::string down_op;
    bool interactable = true;

    static void reflect(type_builder<ui_button>& t);
    /// Runs the operation now (as a completed press does).
    void click();
    /// Runs `down_op` now (as a press going down does).
    void press_down();
    bool held() const;
};

/// On a world object with a collider: calls operation `op` (as ui_button
/// does) when a tap on the object is released.
class tap_action : public component {
public:
    object_id target{};
    std::string component_name;
    std::string op;

    static void reflect(type_builder<tap_action>& t);
    void on_tap_up() override;
};

/// Keeps a UI element at the screen point of a world object (as the main
/// camera sees it), moved by `offset` canvas units, every frame.
class ui_follow : public component {
public:
    object_id target{};
    vec2 offset{0.0f};

    static void reflect(type_builder<ui_follow>& t);
    void late_update() override;
};

/// Shows `stand_in` exactly while `stands_for` is hidden by its own flag,
/// checked late in every frame, so an element can have something in its
/// place while it is switched off. It sits on an object that stays shown
/// (a hidden object's components do not run).
class ui_stand_in : public component {
public:
    object_id stands_for{};
    object_id stand_in{};

    static void reflect(type_builder<ui_stand_in>& t);
    void late_update() override;
};

/// Registers the UI component types with reflection.
void register_ui_types();

/// The UI font file (the app fills it at start-up; see font.hpp).
void set_font_path(std::string path);
/// Folder of the UI sprites (PNG files named by ui_image.sprite).
void set_sprite_dir(std::string dir);
const std::string& sprite_dir();
/// The player's text size for this world's UI: every ui_text is drawn
/// `scale` times its font_size where its box leaves room (see
/// ui_text::drawn_size). 1 as the scenes are made; kept within 0.5..2. It
/// takes effect on the next layout or draw and lasts across scene changes.
void set_text_scale(world& w, float scale);
float text_scale(const world& w);

/// Size of `text` at em height `font_size`, canvas units (an estimate when
/// there is no font).
vec2 measure_text(std::string_view text, float font_size);

/// The smallest hit area of an element that takes presses, canvas units
/// across: a control drawn smaller still takes presses this far out from its
/// centre (the element drawn under the point wins over a grown area).
inline constexpr float min_touch_size = 48.0f;
/// An element's rectangle on the screen as it stands now (canvas units; a
/// rotated element gives its upright bounds), or nothing without a ui_rect.
std::optional<screen_rect> ui_screen_rect(const object& o);
/// The area in which an element takes presses: its rectangle, grown to at
/// least min_touch_size each way about its centre.
std::optional<screen_rect> ui_hit_area(const object& o);

/// Applies the anchors of every canvas now (set_window_size does this).
void apply_ui_layout(world& w);

/// Calls `f` for every shown element of every canvas, in draw order, with the
/// element's drawing transform (its world matrix, shrunk while a button on it
/// or above it is held) and the canvas it belongs to.
void for_each_ui(const world& w, const std::function<void(object&, const mat4&, const canvas&)>& f);

}  // namespace qm
