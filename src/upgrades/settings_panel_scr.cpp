/*
 * Runs a modal panel of setting rows. A row reads its setting through player_settings, shows it in
 * refresh and writes it back in press, less or more; an action row instead has the program's shell
 * run something and hands the resulting line to the panel. The panel decides which rows fit this
 * program and places them each time it opens. While open it compares the store's revision with the
 * last one it saw and refreshes the rows when they differ, so rows need not know of each other.
 */
#include "upgrades/settings_panel_scr.hpp"

#include <algorithm>
#include <cmath>

#include "game/player_settings.hpp"
#include "platform/ui.hpp"

namespace game {

namespace {

const qm::color kOnTint{0.30f, 0.78f, 0.45f, 1};
const qm::color kOffTint{0.42f, 0.50f, 0.62f, 1};

// An id that finds no object, or an object without a text, is passed over, so callers need no
// checks of their own.
void set_label(qm::world& w, qm::object_id id, const std::string& text) {
    if (qm::object* o = w.get(id))
        if (auto* t = o->get<qm::ui_text>()) t->text = text;
}

void tint(qm::world& w, qm::object_id id, qm::color c) {
    if (qm::object* o = w.get(id))
        if (auto* i = o->get<qm::ui_image>()) i->tint = c;
}

/// A whole number as a JSON integer, so that 60 is stored as 60, not 60.0.
nlohmann::json number(double v) {
    // The bound keeps the cast within the range of int. 0.7 fails the floor test and stays a
    // double, as do infinities and NaN.
    if (v == std::floor(v) && std::fabs(v) < 1e9) return static_cast<int>(v);
    return v;
}

}  // namespace

// ---- one row

void settings_row_scr::reflect(qm::type_builder<settings_row_scr>& t) {
    t.field("kind", &settings_row_scr::kind)
        .field("key", &settings_row_scr::key)
        .field("needs", &settings_row_scr::needs)
        .field("numbers", &settings_row_scr::numbers)
        .field("texts", &settings_row_scr::texts)
        .field("labels", &settings_row_scr::labels)
        .field("lo", &settings_row_scr::lo)
        .field("hi", &settings_row_scr::hi)
        .field("step", &settings_row_scr::step)
        .field("shown_scale", &settings_row_scr::shown_scale)
        .field("unit", &settings_row_scr::unit)
        .field("control", &settings_row_scr::control)
        .field("value_text", &settings_row_scr::value_text)
        .op("refresh", &settings_row_scr::refresh)
        .op("press", &settings_row_scr::press)
        .op("less", &settings_row_scr::less)
        .op("more", &settings_row_scr::more);
}

// An action row needs a shell that has its action; the other kinds need the settings store. A
// non-empty `needs` must be met as well, whatever the kind.
bool settings_row_scr::available() const {
    const qm::shell* host = w().svc().host;
    if (!needs.empty() && !(host && host->offers(needs))) return false;
    if (kind == "action") return host && host->has_action(key);
    return w().svc().choices != nullptr;
}

// Position of the stored value among the row's entries, or -1 when there is no store or nothing
// matches. Press relies on the -1: adding one gives entry 0.
int settings_row_scr::current_index() const {
    const qm::settings* s = w().svc().choices;
    if (!s) return -1;
    const nlohmann::json v = player_settings::value(*s, key);
    const size_t n = std::max(numbers.size(), texts.size());
    for (size_t i = 0; i < n; ++i) {
        // Exact comparison works for values set by press, which stores the same float widened to
        // double.
        if (i < numbers.size() && v.is_number() && v.get<double>() == static_cast<double>(numbers[i]))
            return static_cast<int>(i);
        if (i < texts.size() && v.is_string() && v.get<std::string>() == texts[i]) return static_cast<int>(i);
    }
    return -1;
}

void settings_row_scr::refresh() {
    const qm::settings* s = w().svc().choices;
    if (!s || kind == "action") return;
    const nlohmann::json v = player_settings::value(*s, key);
    if (kind == "toggle") {
        // A value that is not a boolean counts as off; press reads it the same way, so the first
        // press then turns it on.
        const bool on = v.is_boolean() && v.get<bool>();
        set_label(w(), value_text, on ? "On" : "Off");
        tint(w(), control, on ? kOnTint : kOffTint);
    } else if (kind == "choice") {
        const int i = current_index();
        // A value outside the list, or an entry without a label, is shown raw instead of leaving
        // an old label standing.
        if (i >= 0 && static_cast<size_t>(i) < labels.size())
            set_label(w(), value_text, labels[static_cast<size_t>(i)]);
        else
            set_label(w(), value_text, v.is_string() ? v.get<std::string>() : v.dump());
    } else if (kind == "steps" && v.is_number()) {
        // Rounded rather than cut off, because a product such as 0.7 * 100 may land just below the
        // whole number.
        const long shown = std::lround(v.get<double>() * shown_scale);
        set_label(w(), value_text, std::to_string(shown) + unit);
    }
}

// Actions are handled before the store is checked, since they need only the shell. A "steps" row
// changes nothing here; its value moves through less and more.
void settings_row_scr::press() {
    qm::settings* s = w().svc().choices;
    if (kind == "action") {
        const qm::shell* host = w().svc().host;
        if (!host) return;
        const qm::shell::result r = host->run(key);
        if (settings_panel_scr* p = settings_panel_scr::of(w())) p->show_line(r.line);
        return;
    }
    if (!s) return;
    if (kind == "toggle") {
        const nlohmann::json v = player_settings::value(*s, key);
        player_settings::choose(*s, key, !(v.is_boolean() && v.get<bool>()));
    } else if (kind == "choice") {
        const size_t n = std::max(numbers.size(), texts.size());
        if (n == 0) return;
        // Wraps round: with three entries, index 2 gives 3 % 3 = 0. The test for n == 0 above
        // keeps the modulo from dividing by zero.
        const size_t next = static_cast<size_t>(current_index() + 1) % n;
        player_settings::choose(*s, key, next < numbers.size() ? number(numbers[next]) : nlohmann::json(texts[next]));
    }
    refresh();
}

void settings_row_scr::less() { step_by(-1); }
void settings_row_scr::more() { step_by(1); }

void settings_row_scr::step_by(int direction) {
    qm::settings* s = w().svc().choices;
    // Written as !(step > 0) so that a NaN step is refused along with zero and negative ones,
    // before the division below.
    if (!s || kind != "steps" || !(step > 0)) return;
    const nlohmann::json v = player_settings::value(*s, key);
    if (!v.is_number()) return;
    // Counted in whole steps and rounded to a millionth: 0.7, never 0.70000001.
    const double steps = std::round(v.get<double>() / step) + direction;
    // With step 0.1, less on 0.7 counts 7 - 1 = 6 steps and stores 0.6. Steps count from zero, not
    // from `lo`, so an off-grid 0.75 first rounds to a whole step. The clamp comes last, so the
    // ends hold even where they are no multiple of the step.
    const double next = std::clamp(std::round(steps * step * 1e6) / 1e6, static_cast<double>(lo), static_cast<double>(hi));
    player_settings::choose(*s, key, number(next));
    refresh();
}

// ---- the panel

void settings_panel_scr::reflect(qm::type_builder<settings_panel_scr>& t) {
    t.field("panel", &settings_panel_scr::panel)
        .field("rows", &settings_panel_scr::rows)
        .field("status_text", &settings_panel_scr::status_text)
        .field("row_top", &settings_panel_scr::row_top)
        .field("row_pitch", &settings_panel_scr::row_pitch)
        .op("open_click", &settings_panel_scr::open_click)
        .op("close_click", &settings_panel_scr::close_click)
        .op("show_line", &settings_panel_scr::show_line);
}

// Looks on the main camera first and searches the whole world only when the panel is not there.
settings_panel_scr* settings_panel_scr::of(qm::world& w) {
    if (qm::object* cam = w.main_camera())
        if (auto* p = cam->get<settings_panel_scr>()) return p;
    return w.find_component<settings_panel_scr>();
}

void settings_panel_scr::start() {
    if (qm::shell* host = w().svc().host) {
        if (std::string note = host->take_note(); !note.empty()) {
            // Opening clears the status line, so the note has to be shown after it.
            open_click();
            show_line(note);
        }
    }
}

void settings_panel_scr::update() {
    if (!is_open()) return;
    if (w().input().key_released_this_frame("escape")) {
        close_click();
        return;
    }
    // Changes made while the panel was closed need no check here, as open_click refreshes every
    // row itself.
    if (const qm::settings* s = w().svc().choices; s && s->revision() != seen_revision_) refresh_rows();
}

bool settings_panel_scr::is_open() const {
    const qm::object* p = w().get(panel);
    return p && p->shown_self();
}

// Rows are placed and filled before the panel is shown, so it does not appear with old values or a
// status left from last time.
void settings_panel_scr::open_click() {
    show_line("");
    layout();
    refresh_rows();
    w().show(panel, true);
}

void settings_panel_scr::close_click() { w().show(panel, false); }

void settings_panel_scr::show_line(const std::string& line) { set_label(w(), status_text, line); }

void settings_panel_scr::layout() {
    qm::object* parent = w().get(rows);
    if (!parent) return;
    int placed = 0;
    for (size_t i = 0; i < parent->child_count(); ++i) {
        qm::object* row = parent->child(i);
        auto* r = row ? row->get<settings_row_scr>() : nullptr;
        if (!r) continue;
        // Asked again at each opening, so a row follows what the shell offers at that moment.
        const bool in = r->available();
        row->show(in);
        if (!in) continue;
        const qm::vec3 at = row->local_position();
        // Only rows that are shown advance `placed`, which closes the gaps left by hidden ones:
        // with row_top 300 and row_pitch 56 they stand at 300, 244, 188. x and z stay as the scene
        // set them.
        row->set_local_position({at.x, row_top - row_pitch * static_cast<float>(placed++), at.z});
    }
}

void settings_panel_scr::refresh_rows() {
    // Recording the revision is what stops update from refreshing again on the next frame.
    if (const qm::settings* s = w().svc().choices) seen_revision_ = s->revision();
    qm::object* parent = w().get(rows);
    if (!parent) return;
    for (size_t i = 0; i < parent->child_count(); ++i)
        if (qm::object* row = parent->child(i))
            if (auto* r = row->get<settings_row_scr>()) r->refresh();
}

}  // namespace game
