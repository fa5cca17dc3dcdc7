#include "app/notice_overlay.hpp"

#include "platform/ui.hpp"

namespace app {

namespace {
constexpr int kOnTop = 1000;  // canvas sort order above every scene canvas
// Canvas units: room for three wrapped lines of a path-and-problem message.
constexpr float kBarHeight = 150, kMargin = 16, kFontSize = 26;
}  // namespace

void notice_overlay::update(qm::world& w, const std::string& text) {
    qm::object* root = w.get(root_);
    if (text.empty()) {
        if (root) {
            root->show(false);  // gone from this frame on; the object itself goes at the end of the step
            w.destroy(*root);
        }
        root_ = {};
        shown_.clear();
        return;
    }
    if (!root) {
        root = &w.create("__notice");
        root->add<qm::canvas>().sort_order = kOnTop;
        // Across the whole width, the text wrapped inside it, below the top edge.
        const qm::vec2 canvas = qm::canvas_size(w);
        qm::object& bar = w.create("bar", root);
        auto& rect = bar.add<qm::ui_rect>();
        rect.size = {canvas.x, kBarHeight};
        rect.anchor = {0.5f, 1.0f};
        rect.pivot = {0.5f, 1.0f};
        bar.add<qm::ui_image>().tint = {0.1f, 0.1f, 0.1f, 0.85f};
        qm::object& label = w.create("text", &bar);
        label.set_local_position({0, -kBarHeight / 2, 0});
        label.add<qm::ui_rect>().size = {canvas.x - 2 * kMargin, kBarHeight - kMargin};
        auto& t = label.add<qm::ui_text>();
        t.font_size = kFontSize;
        t.wrap = true;
        root_ = root->id();
        shown_.clear();
        w.activate_pending();  // a frame may draw before it steps: the canvas must be live now
        qm::apply_ui_layout(w);
    }
    if (text == shown_) return;
    shown_ = text;
    if (qm::object* bar = root->child(0))
        if (qm::object* label = bar->child(0))
            if (auto* t = label->get<qm::ui_text>()) t->text = text;
}

}  // namespace app
