#pragma once
// The single shared instance of a component type, per world: the first live
// component of that type that was created. A later one removes itself on
// creation. Lives here until the engine offers its own per-world accessor.
#include "platform/engine.hpp"

namespace game {

/// The instance of T in `w`, or null.
template <class T>
T* single_instance(const qm::world& w) {
    if (qm::object* cam = w.main_camera())
        for (auto& c : cam->components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && !t->dying() && t->is_instance()) return t;
    T* found = nullptr;
    w.for_each_object([&](qm::object& o) {
        if (found) return;
        for (auto& c : o.components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && !t->dying() && t->is_instance()) {
                found = t;
                return;
            }
    });
    return found;
}

/// On creation: true when `self` becomes the instance; false when another
/// live instance exists (the caller then destroys itself).
template <class T>
bool claim_single_instance(T& self) {
    T* other = single_instance<T>(self.w());
    return !other || other == &self;
}

}  // namespace game
