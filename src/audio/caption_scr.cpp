/*
 * Puts a sound cue's line on screen and takes it down again by game time. caption() hands the text
 * to the world's instance, show_caption() fills the label and sets the deadline until_, and
 * update() hides the panel once the world's clock reaches it.
 */
#include "audio/caption_scr.hpp"

#include "game/accessibility.hpp"
#include "platform/ui.hpp"

namespace game {

void caption_scr::reflect(qm::type_builder<caption_scr>& t) {
    t.field("caption_panel", &caption_scr::caption_panel)
        .field("caption_text", &caption_scr::caption_text)
        .field("seconds", &caption_scr::seconds)
        .op("show_caption", &caption_scr::show_caption);
}

void caption_scr::awake() {
    if (!w().claim_instance(*this)) return;
    w().show(caption_panel, false);
}

void caption_scr::update() {
    if (until_ >= 0 && w().time() >= until_) take_down();
}

void caption_scr::show_caption(std::string text) {
    if (!accessibility::read(w().svc().choices).captions) return;
    qm::object* label = w().get(caption_text);
    auto* t = label ? label->get<qm::ui_text>() : nullptr;
    // Leaving before the panel is shown keeps a missing label from putting up an empty panel.
    if (!t) return;
    t->text = std::move(text);
    w().show(caption_panel, true);
    // Each caption sets a fresh deadline: with seconds = 2, captions at 10.0 and 11.5 keep the
    // panel up until 13.5.
    until_ = w().time() + seconds;
}

std::string caption_scr::current() const {
    const qm::object* panel = w().get(caption_panel);
    const qm::object* label = w().get(caption_text);
    const auto* t = label ? label->get<qm::ui_text>() : nullptr;
    return panel && panel->shown_self() && t ? t->text : std::string();
}

void caption_scr::take_down() {
    until_ = -1;
    w().show(caption_panel, false);
}

void caption(qm::world& w, std::string_view text) {
    if (caption_scr* c = caption_scr::Instance(w)) c->show_caption(std::string(text));
}

}  // namespace game
