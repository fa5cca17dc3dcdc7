/*
 * Stores references between scene objects as handles and teaches the field system to read, write
 * and clone them. JSON names an object in both cases; for a comp_ref the component is then looked
 * up on that object. The codec supplies the name lookup, and the world turns handles into pointers
 * on demand.
 */
#pragma once
// Scene references as field types: an object handle, or a handle of the first
// component of a given type on a named object.
#include "world.hpp"

namespace qm {

template <class T>
struct comp_ref {
    component_id id{};
    comp_ref() = default;
    comp_ref(T* c) : id(c ? c->id() : component_id{}) {}  // NOLINT: reads like a pointer
    T* get(const world& w) const { return id ? w.template get<T>(id) : nullptr; }
    // Tests the handle alone without asking the world, so get can still return null.
    explicit operator bool() const { return static_cast<bool>(id); }
};

template <>
struct field_traits<object_id> {
    static constexpr bool plain = false;
    static std::string name() { return "object"; }
    static json to(const object_id& v, const ref_codec& c) { return c.write ? c.write(v) : json(nullptr); }
    static void from(object_id& v, const json& j, const ref_codec& c) {
        if (j.is_null()) {
            v = {};
            return;
        }
        if (!c.read) throw field_error("references cannot be set here");
        v = c.read(j);
    }
    // Goes through the clone map instead of plain assignment, so the map decides which object the
    // copy refers to.
    static void copy(const object_id& s, object_id& d, const clone_map& m) { d = m.map(s); }
};

template <class T>
struct field_traits<comp_ref<T>> {
    static constexpr bool plain = false;
    static std::string name() { return "ref"; }
    static json to(const comp_ref<T>& v, const ref_codec& c) {
        if (!c.w || !c.write) return nullptr;
        T* t = v.get(*c.w);
        return t ? c.write(t->obj().id()) : json(nullptr);
    }
    static void from(comp_ref<T>& v, const json& j, const ref_codec& c) {
        if (j.is_null()) {
            v = {};
            return;
        }
        if (!c.read || !c.w) throw field_error("references cannot be set here");
        object* o = c.w->get(c.read(j));
        T* t = o ? o->template get<T>() : nullptr;
        // Thrown before v is assigned, so a failed read keeps the old reference.
        if (!t) throw field_error("object has no component of the expected type");
        v = comp_ref<T>(t);
    }
    static void copy(const comp_ref<T>& s, comp_ref<T>& d, const clone_map& m) { d.id = m.map(s.id); }
};

}  // namespace qm
