#include "game/accessibility.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "platform/ui.hpp"

namespace game {

bool accessibility::valid_text_size(int percent) {
    return std::find(std::begin(text_sizes), std::end(text_sizes), percent) != std::end(text_sizes);
}

accessibility accessibility::read(const qm::settings* s) {
    accessibility a;
    if (!s) return a;
    const int size = s->get_int(text_size_key, a.text_size);
    if (valid_text_size(size)) {
        a.text_size = size;
    } else {
        static std::set<int> said;  // a wrong value read every frame is said once
        if (said.insert(size).second)
            qm::log::notice("the setting \"text_size\" should be 100, 125 or 150: using 100");
    }
    a.reduced_motion = s->get_bool(reduced_motion_key, a.reduced_motion);
    a.captions = s->get_bool(captions_key, a.captions);
    return a;
}

void accessibility::apply(qm::world& w) const {
    qm::set_text_scale(w, static_cast<float>(text_size) / 100.0f);
    w.tweens().set_reduced_motion(reduced_motion);
}

void follow_accessibility(qm::world& w) {
    accessibility::read(w.svc().choices).apply(w);
    // A few lookups in a small JSON object: cheap enough for every frame,
    // and it also follows settings that live in memory only.
    w.end_of_frame.push_back([](qm::world& at) { accessibility::read(at.svc().choices).apply(at); });
}

}  // namespace game
