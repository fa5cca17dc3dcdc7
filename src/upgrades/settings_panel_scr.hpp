#pragma once
// The settings panel: a gear beside the speaker opens a modal card of rows,
// one setting (or one action of the program) each. The rows come from the
// scene; settings_row_scr handles every kind, so a row is one line in the
// scene generator.
#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace game {

/// One row of the panel. Kinds:
///   "toggle"  on/off (`key` a true/false setting); `press` flips it
///   "choice"  one of `numbers` or `texts`, shown as `labels`; `press` takes the next
///   "steps"   a number from `lo` to `hi` in steps of `step`; `less`/`more`
///             (shown times `shown_scale`, then `unit`: 0.8 -> "80 %")
///   "action"  `key` names an action of the program (qm::shell); `press` runs it
/// A row that `needs` a feature the program does not offer, or whose action
/// it lacks, is left out.
class settings_row_scr : public qm::component {
public:
    std::string kind = "toggle";
    std::string key;
    std::string needs;
    std::vector<float> numbers;
    std::vector<std::string> texts;
    std::vector<std::string> labels;
    float lo = 0, hi = 1, step = 0.1f;
    float shown_scale = 100;
    std::string unit = " %";
    qm::object_id control;     // the pill pressed (toggle, choice, action)
    qm::object_id value_text;  // what the row shows: "On", "Medium", "80 %"

    static void reflect(qm::type_builder<settings_row_scr>& t);

    /// Whether the row belongs in this program.
    bool available() const;
    /// Shows the setting's current value.
    void refresh();

    void press();
    void less();
    void more();

private:
    int current_index() const;
    void step_by(int direction);
};

class settings_panel_scr : public qm::component {
public:
    qm::object_id panel;        // the modal layer: a dimmed backdrop (a press on it closes) holding the card
    qm::object_id rows;         // the rows' parent
    qm::object_id status_text;  // one line: what the last action did
    float row_top = 300;        // the first row's centre, card units
    float row_pitch = 56;       // from one row's centre to the next

    static void reflect(qm::type_builder<settings_panel_scr>& t);
    /// A line left by an action that restarted the scene (an import) opens
    /// the panel again with it.
    void start() override;
    /// Follows setting changes made elsewhere (the speaker button) while
    /// open; Escape closes.
    void update() override;

    void open_click();
    void close_click();
    bool is_open() const;
    /// Shows `line` as the panel's status.
    void show_line(const std::string& line);
    /// The panel of this world, or null.
    static settings_panel_scr* of(qm::world& w);

private:
    void layout();
    void refresh_rows();
    uint64_t seen_revision_ = 0;
};

}  // namespace game
