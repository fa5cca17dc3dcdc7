#pragma once
// Reflection: every component type registers its class name, public fields
// and public operations. Scene files set fields by name, controls and route
// markers call operations by name, and the headless driver reads both.
//
//   void money_scr::reflect(type_builder<money_scr>& t) {
//       t.field("poolSize", &money_scr::poolSize);
//       t.op("money_update", &money_scr::money_update);
//   }
//   register_type<money_scr>("money_scr");
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "math.hpp"

namespace qm {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

class world;
class object;
class component;
struct object_id;
struct component_id;
struct clone_map;

/// A value that does not fit a field, or a name that resolves to nothing.
struct field_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// How references are read from and written to JSON. Scene files name
/// objects; the headless driver describes them as object states.
struct ref_codec {
    world* w = nullptr;
    /// Turns a JSON reference (a name, a path, null) into an object id;
    /// throws field_error when it names nothing.
    std::function<object_id(const json&)> read;
    /// Turns an object id into JSON (null for an empty handle).
    std::function<json(object_id)> write;
};

/// Reference to the first component of type T on an object, kept as a
/// component handle so that it reads as null once the component is gone.
template <class T>
struct comp_ref;

struct field_desc {
    std::string name;
    std::string type_name;  // "float", "int", "bool", "text", "vec3", "color", "object", "list<...>", a class name
    bool plain = false;     // number, bool, text or a list of those: settable by the driver
    std::function<json(const component&, const ref_codec&)> get;
    std::function<void(component&, const json&, const ref_codec&)> set;
    std::function<void(const component&, component&, const clone_map&)> copy;
};

struct op_desc {
    std::string name;
    size_t arity = 0;
    std::function<void(component&, const json& args, const ref_codec&)> call;
};

struct type_desc {
    std::string name;
    std::function<std::unique_ptr<component>()> make;
    std::vector<field_desc> fields;
    std::vector<op_desc> ops;
    const field_desc* field(std::string_view n) const;
    const op_desc* op(std::string_view n) const;
    /// The overload of `n` taking `arity` arguments, or null.
    const op_desc* op(std::string_view n, size_t arity) const;
};

/// The registered type of that class name, or null.
const type_desc* find_type(std::string_view name);
std::vector<const type_desc*> all_types();

namespace detail {
type_desc& new_type(std::string name);
template <class T>
inline const type_desc* type_slot = nullptr;
}  // namespace detail

/// The registered description of T; T must have been registered.
template <class T>
const type_desc& type_of() {
    if (!detail::type_slot<T>) throw std::logic_error("component type used before it was registered");
    return *detail::type_slot<T>;
}

// ---- value conversion -------------------------------------------------------

/// A JSON number as a float; field_error when it is not a number or a float
/// cannot hold it (converting such a double is undefined).
inline float json_float(const json& j) {
    if (!j.is_number()) throw field_error("expected a number");
    const double d = j.get<double>();
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
        throw field_error("expected a number a float can hold");
    return static_cast<float>(d);
}

template <class T, class = void>
struct field_traits;  // specialised below for every supported field type

template <class T>
struct field_traits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool plain = true;
    static std::string name() { return std::is_integral_v<T> ? "int" : "float"; }
    static json to(const T& v, const ref_codec&) { return v; }
    static void from(T& v, const json& j, const ref_codec&) {
        if (!j.is_number()) throw field_error("expected a number");
        // Range first: a cast of a number the type cannot hold is undefined.
        const double d = j.get<double>();
        if constexpr (std::is_integral_v<T>) {
            constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
            constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
            if (!(d >= lo && d < hi + 1.0) || d != std::floor(d))
                throw field_error("expected a whole number from " + std::to_string(std::numeric_limits<T>::min()) +
                                  " to " + std::to_string(std::numeric_limits<T>::max()));
            v = static_cast<T>(d);
        } else {
            if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max())))
                throw field_error("expected a number a float can hold");
            v = static_cast<T>(d);
        }
    }
    static void copy(const T& s, T& d, const clone_map&) { d = s; }
};

template <>
struct field_traits<bool> {
    static constexpr bool plain = true;
    static std::string name() { return "bool"; }
    static json to(const bool& v, const ref_codec&) { return v; }
    static void from(bool& v, const json& j, const ref_codec&) {
        if (!j.is_boolean()) throw field_error("expected true or false");
        v = j.get<bool>();
    }
    static void copy(const bool& s, bool& d, const clone_map&) { d = s; }
};

template <>
struct field_traits<std::string> {
    static constexpr bool plain = true;
    static std::string name() { return "text"; }
    static json to(const std::string& v, const ref_codec&) { return v; }
    static void from(std::string& v, const json& j, const ref_codec&) {
        if (!j.is_string()) throw field_error("expected a text");
        v = j.get<std::string>();
    }
    static void copy(const std::string& s, std::string& d, const clone_map&) { d = s; }
};

template <glm::length_t N>
struct field_traits<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static constexpr bool plain = false;
    static std::string name() { return "vec" + std::to_string(N); }
    static json to(const V& v, const ref_codec&) {
        json a = json::array();
        for (glm::length_t i = 0; i < N; ++i) a.push_back(v[i]);
        return a;
    }
    static void from(V& v, const json& j, const ref_codec&) {
        // A colour may leave out its alpha: [r, g, b] is opaque.
        bool rgb = N == 4 && j.is_array() && j.size() == 3;
        if (!j.is_array() || (j.size() != static_cast<size_t>(N) && !rgb))
            throw field_error("expected a list of " + std::to_string(N) + " numbers");
        V out{};
        if constexpr (N == 4) out[3] = 1.0f;
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) throw field_error("expected numbers");
            out[static_cast<glm::length_t>(i)] = json_float(j[i]);
        }
        v = out;
    }
    static void copy(const V& s, V& d, const clone_map&) { d = s; }
};

template <class E>
struct field_traits<std::vector<E>> {
    static constexpr bool plain = field_traits<E>::plain;
    static std::string name() { return "list<" + field_traits<E>::name() + ">"; }
    static json to(const std::vector<E>& v, const ref_codec& c) {
        json a = json::array();
        for (const E& e : v) a.push_back(field_traits<E>::to(e, c));
        return a;
    }
    static void from(std::vector<E>& v, const json& j, const ref_codec& c) {
        if (!j.is_array()) throw field_error("expected a list");
        std::vector<E> out(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            try {
                field_traits<E>::from(out[i], j[i], c);
            } catch (const field_error& e) {
                throw field_error("[" + std::to_string(i) + "]: " + e.what());
            }
        }
        v = std::move(out);
    }
    static void copy(const std::vector<E>& s, std::vector<E>& d, const clone_map& m) {
        d.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) field_traits<E>::copy(s[i], d[i], m);
    }
};

// object_id and comp_ref<T> are specialised in refs.hpp.

// ---- builder ----------------------------------------------------------------

template <class T>
class type_builder {
public:
    explicit type_builder(type_desc& d) : d_(d) {}

    /// A data member of T or of one of its bases.
    template <class F, class B>
    type_builder& field(std::string name, F B::*member) {
        static_assert(std::is_base_of_v<B, T>);
        using tr = field_traits<F>;
        field_desc f;
        f.name = std::move(name);
        f.type_name = tr::name();
        f.plain = tr::plain;
        f.get = [member](const component& c, const ref_codec& codec) {
            return tr::to(static_cast<const T&>(c).*member, codec);
        };
        f.set = [member](component& c, const json& j, const ref_codec& codec) {
            tr::from(static_cast<T&>(c).*member, j, codec);
        };
        f.copy = [member](const component& s, component& d, const clone_map& m) {
            tr::copy(static_cast<const T&>(s).*member, static_cast<T&>(d).*member, m);
        };
        d_.fields.push_back(std::move(f));
        return *this;
    }

    /// A field read through a getter and written through a setter.
    template <class F>
    type_builder& property(std::string name, F (T::*getter)() const, void (T::*setter)(F)) {
        using V = std::remove_cvref_t<F>;
        using tr = field_traits<V>;
        field_desc f;
        f.name = std::move(name);
        f.type_name = tr::name();
        f.plain = tr::plain;
        f.get = [getter](const component& c, const ref_codec& codec) {
            V v = (static_cast<const T&>(c).*getter)();
            return tr::to(v, codec);
        };
        f.set = [setter, getter](component& c, const json& j, const ref_codec& codec) {
            V v = (static_cast<const T&>(c).*getter)();
            tr::from(v, j, codec);
            (static_cast<T&>(c).*setter)(v);
        };
        f.copy = [getter, setter](const component& s, component& d, const clone_map& m) {
            V v{};
            tr::copy((static_cast<const T&>(s).*getter)(), v, m);
            (static_cast<T&>(d).*setter)(v);
        };
        d_.fields.push_back(std::move(f));
        return *this;
    }

    template <class R, class B, class... A>
    type_builder& op(std::string name, R (B::*fn)(A...)) {
        static_assert(std::is_base_of_v<B, T>);
        op_desc o;
        o.name = std::move(name);
        o.arity = sizeof...(A);
        o.call = [fn](component& c, const json& args, const ref_codec& codec) {
            call_with(static_cast<T&>(c), fn, args, codec, std::index_sequence_for<A...>{});
        };
        d_.ops.push_back(std::move(o));
        return *this;
    }

private:
    template <class R, class B, class... A, size_t... I>
    static void call_with(T& self, R (B::*fn)(A...), const json& args, const ref_codec& codec,
                          std::index_sequence<I...>) {
        if (!args.is_array() || args.size() != sizeof...(A))
            throw field_error("expected " + std::to_string(sizeof...(A)) + " argument(s)");
        std::tuple<std::remove_cvref_t<A>...> vals{};
        (field_traits<std::remove_cvref_t<A>>::from(std::get<I>(vals), args[I], codec), ...);
        (self.*fn)(std::get<I>(vals)...);
    }
    type_desc& d_;
};

/// Registers T under `name`; T needs a default constructor and
/// `static void reflect(type_builder<T>&)`. Registering twice is harmless.
template <class T>
const type_desc& register_type(std::string name) {
    if (detail::type_slot<T>) return *detail::type_slot<T>;
    type_desc& d = detail::new_type(std::move(name));
    d.make = [] { return std::unique_ptr<component>(new T()); };
    type_builder<T> b(d);
    T::reflect(b);
    detail::type_slot<T> = &d;
    return d;
}

}  // namespace qm
