/*
 * Keeps one process-wide table of component type descriptions, searched by class name.
 * detail::new_type adds a description holding just its name, which the caller then fills, and the
 * lookups return pointers into the table, or null for an unknown name.
 */
#include "reflect.hpp"

#include <deque>
#include <map>

namespace qm {
namespace {
struct registry {
    std::deque<type_desc> types;  // stable addresses
    std::map<std::string, type_desc*, std::less<>> by_name;
};
registry& reg() {
    static registry r;
    return r;
}
}  // namespace

const field_desc* type_desc::field(std::string_view n) const {
    for (const field_desc& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

// Among overloads the one registered first wins.
const op_desc* type_desc::op(std::string_view n) const {
    for (const op_desc& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

const op_desc* type_desc::op(std::string_view n, size_t arity) const {
    for (const op_desc& o : ops)
        if (o.name == n && o.arity == arity) return &o;
    return nullptr;
}

const type_desc* find_type(std::string_view name) {
    auto it = reg().by_name.find(name);
    return it == reg().by_name.end() ? nullptr : it->second;
}

std::vector<const type_desc*> all_types() {
    std::vector<const type_desc*> out;
    // Walking the map yields the types sorted by name, not in registration order.
    for (auto& [name, t] : reg().by_name) out.push_back(t);
    return out;
}

namespace detail {
type_desc& new_type(std::string name) {
    registry& r = reg();
    // Checked before the deque grows, so a duplicate name leaves no unreachable description
    // behind.
    if (r.by_name.count(name)) throw std::logic_error("two component types named " + name);
    type_desc& d = r.types.emplace_back();
    d.name = std::move(name);
    r.by_name.emplace(d.name, &d);
    return d;
}
}  // namespace detail

}  // namespace qm
