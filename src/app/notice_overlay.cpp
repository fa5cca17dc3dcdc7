#include "app/notice_overlay.hpp"

#include "platform/ui.hpp"

namespace app {

namespace {
constexpr int kOnTop = 1000;  // canvas sort order above every scene canvas
}  // namespace

void notice_overlay::update(qm::world& w, const std::string& text) {
    qm::object* root = w.get(root_);
    if (text.empty()) {
        if (root) w.destroy(*root);
        root_ = {};
        shown_.clear();
        return;
    }
    if (!root) {
        root = &w.create("__notice");
        root->add<qm::canvas>().sort_order = kOnTop;
        qm::object& bar = w.create("bar", root);
        auto& rect = bar.add<qm::ui_rect>();
        rect.size = {1000, 120};
        rect.anchor = {0.5f, 1.0f};
        rect.pivot = {0.5f, 1.0f};
        bar.add<qm::ui_image>().tint = {0.1f, 0.1f, 0.1f, 0.85f};
        qm::object& label = w.create("text", &bar);
        label.add<qm::ui_rect>().size = {960, 110};
        auto& t = label.add<qm::ui_text>();
        t.font_size = 30;
        t.wrap = true;
        root_ = root->id();
        shown_.clear();
        qm::apply_ui_layout(w);
    }
    if (text == shown_) return;
    shown_ = text;
    if (qm::object* bar = root->child(0))
        if (qm::object* label = bar->child(0))
            if (auto* t = label->get<qm::ui_text>()) t->text = text;
}

}  // namespace app
