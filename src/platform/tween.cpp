#include "tween.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace qm {

// ---- easings ----------------------------------------------------------------

namespace {

// Steps of 1/60 s add up to 0.49999... after half a second: a tween ends, and
// a delay is over, when its time is due within this much.
constexpr double kClockSlack = 1e-9;
constexpr float pi = 3.14159265358979f;
constexpr float back_s = 1.70158f;             // ~10% overshoot, the usual amount
constexpr float back_s2 = back_s * 1.525f;     // the same overshoot for in_out_back
constexpr float elastic_c = 2 * pi / 3;

float bounce_out(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// `t` is already in 0..1.
inline float ease_at(ease e, float t) {
    switch (e) {
        case ease::linear: return t;
        case ease::in_quad: return t * t;
        case ease::out_quad: return t * (2 - t);
        case ease::in_out_quad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case ease::in_cubic: return t * t * t;
        case ease::out_cubic: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        case ease::in_out_cubic: {
            if (t < 0.5f) return 4 * t * t * t;
            float u = 2 - 2 * t;
            return 1 - u * u * u / 2;
        }
        case ease::in_sine: return 1 - std::cos(t * pi / 2);
        case ease::out_sine: return std::sin(t * pi / 2);
        case ease::in_out_sine: return (1 - std::cos(t * pi)) / 2;
        case ease::in_expo: return t <= 0 ? 0 : std::exp2(10 * t - 10);
        case ease::out_expo: return t >= 1 ? 1 : 1 - std::exp2(-10 * t);
        case ease::in_out_expo:
            if (t <= 0 || t >= 1) return t;
            return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(10 - 20 * t)) / 2;
        case ease::in_back: return t * t * ((back_s + 1) * t - back_s);
        case ease::out_back: {
            float u = t - 1;
            return 1 + u * u * ((back_s + 1) * u + back_s);
        }
        case ease::in_out_back: {
            if (t < 0.5f) {
                float u = 2 * t;
                return u * u * ((back_s2 + 1) * u - back_s2) / 2;
            }
            float u = 2 * t - 2;
            return (u * u * ((back_s2 + 1) * u + back_s2) + 2) / 2;
        }
        case ease::in_bounce: return 1 - bounce_out(1 - t);
        case ease::out_bounce: return bounce_out(t);
        case ease::in_out_bounce:
            return t < 0.5f ? (1 - bounce_out(1 - 2 * t)) / 2 : (1 + bounce_out(2 * t - 1)) / 2;
        case ease::out_elastic:
            if (t <= 0 || t >= 1) return t;
            return std::exp2(-10 * t) * std::sin((t * 10 - 0.75f) * elastic_c) + 1;
    }
    return t;
}

constexpr std::array<std::pair<ease, std::string_view>, 20> ease_names{{
    {ease::linear, "linear"},           {ease::in_quad, "in_quad"},
    {ease::out_quad, "out_quad"},       {ease::in_out_quad, "in_out_quad"},
    {ease::in_cubic, "in_cubic"},       {ease::out_cubic, "out_cubic"},
    {ease::in_out_cubic, "in_out_cubic"}, {ease::in_sine, "in_sine"},
    {ease::out_sine, "out_sine"},       {ease::in_out_sine, "in_out_sine"},
    {ease::in_expo, "in_expo"},         {ease::out_expo, "out_expo"},
    {ease::in_out_expo, "in_out_expo"}, {ease::in_back, "in_back"},
    {ease::out_back, "out_back"},       {ease::in_out_back, "in_out_back"},
    {ease::in_bounce, "in_bounce"},     {ease::out_bounce, "out_bounce"},
    {ease::in_out_bounce, "in_out_bounce"}, {ease::out_elastic, "out_elastic"},
}};

// Lower case without underscores: "OutBack" and "out_back" compare equal.
std::string fold_name(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '_') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

}  // namespace

float evaluate(ease e, float t) {
    if (!(t > 0)) return 0;  // also NaN
    if (t >= 1) return 1;
    return ease_at(e, t);
}

std::optional<ease> ease_from_name(std::string_view name) {
    const std::string folded = fold_name(name);
    for (const auto& [e, n] : ease_names)
        if (fold_name(n) == folded) return e;
    return std::nullopt;
}

std::string_view ease_name(ease e) {
    for (const auto& [k, n] : ease_names)
        if (k == e) return n;
    return "linear";
}

// ---- engine -----------------------------------------------------------------

namespace {

constexpr uint32_t none = ~0u;

enum class kind : uint8_t {
    float_field,  // the hot case: must stay 0
    color_field,
    custom,
    position,
    local_position,
    local_x,
    local_y,
    local_z,
    local_rotation,
    local_scale,
};

bool on_object(kind k) { return k >= kind::position; }

// The state byte of a dense entry: the kind in the low bits and four flags, so
// that 0 means "a started plain float field tween", the case the update is
// built for.
constexpr uint8_t kind_mask = 0x0f;
constexpr uint8_t pending_flag = 0x10;  // delay not over: start value not read yet
constexpr uint8_t dead_flag = 0x20;     // killed or superseded; dropped next update
constexpr uint8_t idle_flag = 0x40;     // motion::idle: held while motion is reduced
constexpr uint8_t small_flag = 0x80;    // a pop started under reduced motion: a fifth of the way

// A pop's fraction of its way under reduced motion, and its share of the time.
constexpr float kSmallPop = 0.2f;
constexpr float kShortPop = 1.0f / 3.0f;

// The curve a pop plays under reduced motion: the same direction, no overshoot.
ease calm(ease e) {
    switch (e) {
        case ease::in_back:
        case ease::in_bounce: return ease::in_quad;
        case ease::out_back:
        case ease::out_bounce:
        case ease::out_elastic: return ease::out_quad;
        case ease::in_out_back:
        case ease::in_out_bounce: return ease::in_out_quad;
        default: return e;
    }
}

// One value a tween writes; tweens on the same channel may supersede each other.
struct channel_key {
    uint64_t target = 0;  // handle index << 32 | generation
    uint64_t sub = 0;     // field address; 0 for transform channels
    kind k = kind::float_field;
    bool operator==(const channel_key&) const = default;
};

uint64_t pack(uint32_t index, uint32_t gen) { return (uint64_t{index} << 32) | gen; }

// Open addressing with linear probing and backward-shift deletion, so that
// the steady state of starting and ending tweens allocates nothing.
class channel_map {
public:
    // Sets the value of `k` to `v` and returns the previous one (none when
    // `k` was absent).
    uint32_t exchange(const channel_key& k, uint32_t v) {
        if ((used_ + 1) * 2 > e_.size()) grow();
        size_t i = home(k);
        while (e_[i].value != none && !(e_[i].key == k)) i = (i + 1) & mask_;
        if (e_[i].value == none) ++used_;
        e_[i].key = k;
        return std::exchange(e_[i].value, v);
    }
    uint32_t find(const channel_key& k) const {
        if (e_.empty()) return none;
        for (size_t i = home(k); e_[i].value != none; i = (i + 1) & mask_)
            if (e_[i].key == k) return e_[i].value;
        return none;
    }
    void erase(const channel_key& k) {
        if (e_.empty()) return;
        size_t i = home(k);
        for (; !(e_[i].value != none && e_[i].key == k); i = (i + 1) & mask_)
            if (e_[i].value == none) return;
        e_[i].value = none;
        --used_;
        // Pull later entries of the probe run back over the hole.
        for (size_t j = (i + 1) & mask_; e_[j].value != none; j = (j + 1) & mask_) {
            size_t h = home(e_[j].key);
            bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (between) continue;
            e_[i] = e_[j];
            e_[j].value = none;
            i = j;
        }
    }
    void clear() {
        for (auto& e : e_) e.value = none;
        used_ = 0;
    }

private:
    struct entry {
        channel_key key;
        uint32_t value = none;
    };
    size_t home(const channel_key& k) const {
        // 64-bit finaliser of MurmurHash3 over the three parts.
        uint64_t h = k.target ^ (k.sub * 0x9e3779b97f4a7c15ull) ^ static_cast<uint64_t>(k.k);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return static_cast<size_t>(h) & mask_;
    }
    void grow() {
        std::vector<entry> old = std::move(e_);
        e_.assign(old.empty() ? 64 : old.size() * 2, entry{});
        mask_ = e_.size() - 1;
        used_ = 0;
        for (const auto& e : old)
            if (e.value != none) exchange(e.key, e.value);
    }
    std::vector<entry> e_;
    size_t used_ = 0;
    size_t mask_ = 0;
};

// Shortest-way spherical interpolation that also extrapolates (back and
// elastic curves leave 0..1).
quat slerp_any(quat a, quat b, float t) {
    float d = glm::dot(a, b);
    if (d < 0) {
        b = -b;
        d = -d;
    }
    if (d > 0.9995f) return glm::normalize(a + (b - a) * t);
    float angle = std::acos(std::min(d, 1.0f));
    float s = std::sin(angle);
    return glm::normalize(a * (std::sin((1 - t) * angle) / s) + b * (std::sin(t * angle) / s));
}

}  // namespace

struct tween_engine::impl {
    // Cold data per handle slot; a slot outlives the dense entry it points at
    // only while it sits on the free list.
    struct slot {
        uint32_t gen = 1;
        uint32_t dense = 0;
        double start = 0;  // game time at which the delay has passed
        uint32_t older = none;  // previous tween on the same channel
        uint32_t newer = none;
        bool on_channel = false;
        channel_key key{};
        vec4 from4{0.0f};  // colour, position, scale; quaternion as x y z w
        vec4 to4{0.0f};
        std::function<void()> done;
        std::function<float()> get;
        std::function<void(float)> set;
    };
    // A completion waiting for the write pass to finish.
    struct completion {
        kind k;
        uint64_t target;
        std::function<void()> fn;
    };

    world& w;
    double clock = 0;  // seconds of game time this engine has advanced
    bool superseding = true;
    bool reduced = false;  // the player's reduced-motion choice
    bool in_update = false;
    bool cleared = false;
    size_t live = 0;

    std::vector<slot> slots;
    std::vector<uint32_t> free_slots;
    std::vector<tween_id> pending;  // tweens whose delay has not passed
    std::vector<tween_id> moves;    // world position tweens (may have ended)
    std::vector<completion> done;
    channel_map channels;

    // Dense entries in start order (struct of arrays).
    struct handle {
        uint32_t index;
        uint32_t gen;
    };
    std::vector<uint8_t> meta;
    std::vector<ease> eases;
    std::vector<double> ends;          // game time of the final write
    std::vector<float> inv_durations;  // 0 for a zero duration
    std::vector<float> from;           // float kinds
    std::vector<float> to;
    std::vector<handle> targets;  // the component or object
    std::vector<void*> fields;    // field kinds
    std::vector<uint32_t> owner_slot;

    explicit impl(world& wr) : w(wr) {}

    // ---- handles

    uint32_t alloc_slot() {
        if (!free_slots.empty()) {
            uint32_t s = free_slots.back();
            free_slots.pop_back();
            return s;
        }
        slots.emplace_back();
        return static_cast<uint32_t>(slots.size() - 1);
    }

    // Ends the tween's handle; its dense entry is dropped by the caller or
    // marked dead.
    void release(uint32_t s) {
        slot& sl = slots[s];
        if (sl.on_channel) unlink(s);
        if (sl.done) sl.done = nullptr;
        if (sl.get) sl.get = nullptr;
        if (sl.set) sl.set = nullptr;
        if (++sl.gen == 0) sl.gen = 1;
        free_slots.push_back(s);
        --live;
    }

    kind kind_of(size_t d) const { return static_cast<kind>(meta[d] & kind_mask); }

    void kill_entry(uint32_t d) {
        meta[d] |= dead_flag;
        release(owner_slot[d]);
    }

    // ---- channels

    // Makes `s` the newest tween on `key`.
    void link(uint32_t s, const channel_key& key) {
        slot& sl = slots[s];
        sl.key = key;
        sl.on_channel = true;
        sl.older = channels.exchange(key, s);
        sl.newer = none;
        if (sl.older != none) slots[sl.older].newer = s;
    }

    void unlink(uint32_t s) {
        slot& sl = slots[s];
        if (sl.newer != none)
            slots[sl.newer].older = sl.older;
        else if (sl.older != none)
            channels.exchange(sl.key, sl.older);
        else
            channels.erase(sl.key);
        if (sl.older != none) slots[sl.older].newer = sl.newer;
        sl.on_channel = false;
        sl.older = sl.newer = none;
    }

    // Removes the tweens older than `newest` on its channel that it fully
    // overwrites (see the header); `newest` starts now without delay.
    void supersede_older(uint32_t newest) {
        const channel_key& key = slots[newest].key;
        // A world position tween below the object turns its parent's pose
        // into local coordinates mid-pass, so it sees the older tween's write:
        // those older tweens stay.
        if (on_object(key.k) && moving_below(static_cast<uint32_t>(key.target >> 32))) return;
        const double end = ends[slots[newest].dense];
        for (uint32_t s = slots[newest].older; s != none;) {
            const slot& sl = slots[s];
            const uint32_t older = sl.older;
            const uint32_t d = sl.dense;
            if (!(meta[d] & pending_flag) && !sl.done && ends[d] <= end) kill_entry(d);
            s = older;
        }
    }

    // Whether a world position tween runs on a strict descendant of the
    // object in handle slot `index`.
    bool moving_below(uint32_t index) {
        for (const tween_id id : moves) {
            if (slots[id.index].gen != id.gen) continue;
            const object* o = target_object(slots[id.index].dense);
            for (const object* p = o ? o->parent() : nullptr; p; p = p->parent())
                if (p->id().index == index) return true;
        }
        return false;
    }

    void drop_ended_moves() {
        std::erase_if(moves, [this](tween_id id) { return slots[id.index].gen != id.gen; });
    }

    // ---- values

    object* target_object(size_t d) const { return w.get(object_id{targets[d].index, targets[d].gen}); }

    bool target_alive(kind k, uint64_t target) const {
        auto index = static_cast<uint32_t>(target >> 32);
        auto gen = static_cast<uint32_t>(target);
        if (on_object(k)) return w.get(object_id{index, gen}) != nullptr;
        if (gen == 0) return true;  // a custom tween tied to nothing
        return w.get(component_id{index, gen}) != nullptr;
    }

    // Calls a custom getter or setter moved out of its slot: it may start
    // tweens (the slots move) or kill its own tween (the slot is released).
    template <class F, class... A>
    auto call_custom(uint32_t s, F slot::*fn, A... args) {
        struct restore {
            impl& m;
            uint32_t s;
            uint32_t gen;
            F slot::*fn;
            F f;
            ~restore() {
                if (m.slots[s].gen == gen) m.slots[s].*fn = std::move(f);
            }
        } r{*this, s, slots[s].gen, fn, std::move(slots[s].*fn)};
        return r.f(args...);
    }

    // Reads the start value; false when the target is gone.
    bool read_start(uint32_t d) {
        slot& sl = slots[owner_slot[d]];
        const kind k = kind_of(d);
        if (!target_alive(k, pack(targets[d].index, targets[d].gen))) return false;
        switch (k) {
            case kind::float_field: from[d] = *static_cast<float*>(fields[d]); break;
            case kind::color_field: sl.from4 = *static_cast<color*>(fields[d]); break;
            case kind::custom: from[d] = call_custom(owner_slot[d], &slot::get); break;
            case kind::position: sl.from4 = vec4(target_object(d)->position(), 0); break;
            case kind::local_position: sl.from4 = vec4(target_object(d)->local_position(), 0); break;
            case kind::local_x:
            case kind::local_y:
            case kind::local_z:
                from[d] = target_object(d)->local_position()[static_cast<int>(k) - static_cast<int>(kind::local_x)];
                break;
            case kind::local_rotation: {
                quat q = target_object(d)->local_rotation();
                sl.from4 = vec4(q.x, q.y, q.z, q.w);
                break;
            }
            case kind::local_scale: sl.from4 = vec4(target_object(d)->local_scale(), 0); break;
        }
        if (meta[d] & small_flag) shorten_way(d);
        return true;
    }

    // Moves the start value of entry `d` to a fifth of its way from the target.
    void shorten_way(uint32_t d) {
        slot& sl = slots[owner_slot[d]];
        switch (kind_of(d)) {
            case kind::float_field:
            case kind::custom:
            case kind::local_x:
            case kind::local_y:
            case kind::local_z: from[d] = to[d] + (from[d] - to[d]) * kSmallPop; break;
            case kind::local_rotation: {
                quat a(sl.to4.w, sl.to4.x, sl.to4.y, sl.to4.z);
                quat b(sl.from4.w, sl.from4.x, sl.from4.y, sl.from4.z);
                quat q = slerp_any(a, b, kSmallPop);
                sl.from4 = vec4(q.x, q.y, q.z, q.w);
                break;
            }
            default: sl.from4 = sl.to4 + (sl.from4 - sl.to4) * kSmallPop; break;
        }
    }

    // Writes every kind but float fields at eased progress `e` (exactly the
    // target when `final`); false when the target is gone.
    bool apply_other(uint32_t d, float e, bool final) {
        const kind k = kind_of(d);
        const handle h = targets[d];
        if (k == kind::float_field) {  // one with a motion flag (the others take write_floats)
            if (!w.get(component_id{h.index, h.gen})) return false;
            *static_cast<float*>(fields[d]) = final ? to[d] : from[d] + (to[d] - from[d]) * e;
            return true;
        }
        if (k == kind::custom) {
            if (h.gen && !w.get(component_id{h.index, h.gen})) return false;
            call_custom(owner_slot[d], &slot::set, final ? to[d] : from[d] + (to[d] - from[d]) * e);
            return true;
        }
        const slot& sl = slots[owner_slot[d]];
        const vec4 v = final ? sl.to4 : sl.from4 + (sl.to4 - sl.from4) * e;
        if (k == kind::color_field) {
            if (!w.get(component_id{h.index, h.gen})) return false;
            *static_cast<color*>(fields[d]) = v;
            return true;
        }
        object* o = target_object(d);
        if (!o) return false;
        switch (k) {
            case kind::position: o->set_position(vec3(v)); break;
            case kind::local_position: o->set_local_position(vec3(v)); break;
            case kind::local_scale: o->set_local_scale(vec3(v)); break;
            case kind::local_rotation: {
                quat a(sl.from4.w, sl.from4.x, sl.from4.y, sl.from4.z);
                quat b(sl.to4.w, sl.to4.x, sl.to4.y, sl.to4.z);
                o->set_local_rotation(final ? b : slerp_any(a, b, e));
                break;
            }
            default: {  // one local axis
                vec3 p = o->local_position();
                p[static_cast<int>(k) - static_cast<int>(kind::local_x)] =
                    final ? to[d] : from[d] + (to[d] - from[d]) * e;
                o->set_local_position(p);
                break;
            }
        }
        return true;
    }

    // ---- starting

    struct request {
        kind k;
        uint32_t index;
        uint32_t gen;
        void* field = nullptr;
        float to = 0;
        vec4 to4{0.0f};
        std::function<float()>* get = nullptr;  // custom tweens only
        std::function<void(float)>* set = nullptr;
    };

    tween_id start(const request& r, float seconds, tween_options& opt) {
        return start(r, seconds, opt.ease, opt.delay, opt.on_complete ? &opt.on_complete : nullptr, opt.motion);
    }

    // `done` is null or a non-empty action, moved from.
    tween_id start(const request& r, float seconds, ease curve, float delay_s, std::function<void()>* done,
                   motion what = motion::plain) {
        const double delay = delay_s > 0 ? delay_s : 0.0;  // NaN counts as none
        double duration = seconds > 0 ? seconds : 0.0;
        uint8_t flags = what == motion::idle ? idle_flag : 0;
        if (what == motion::pop && reduced) {
            duration *= kShortPop;
            curve = calm(curve);
            flags |= small_flag;
        }
        if (superseding && delay == 0 && !done && r.k == kind::float_field && flags == 0) {
            const tween_id again = restart_float(r, duration, curve);
            if (again.index != none) return again;
        }
        const uint32_t s = alloc_slot();
        const auto d = static_cast<uint32_t>(meta.size());
        slot& sl = slots[s];
        sl.dense = d;
        sl.to4 = r.to4;
        if (done) sl.done = std::move(*done);
        if (r.get) sl.get = std::move(*r.get);
        if (r.set) sl.set = std::move(*r.set);
        sl.start = clock + delay;
        meta.push_back(static_cast<uint8_t>(static_cast<uint8_t>(r.k) | (delay > 0 ? pending_flag : 0) | flags));
        eases.push_back(curve);
        ends.push_back(sl.start + duration);
        inv_durations.push_back(duration > 0 ? static_cast<float>(1 / duration) : 0.0f);
        // A float field starting now reads its start value here; the
        // caller checked the target, so read_start would only re-check it.
        const bool read_now = delay == 0 && r.k == kind::float_field;
        from.push_back(read_now ? *static_cast<float*>(r.field) : 0.0f);
        to.push_back(r.to);
        targets.push_back({r.index, r.gen});
        fields.push_back(r.field);
        owner_slot.push_back(s);
        ++live;
        const tween_id id{s, slots[s].gen};
        if (delay > 0) pending.push_back(id);
        if (r.k == kind::position) moves.push_back(id);
        if (delay == 0 && !read_now) read_start(d);  // the caller checked the target
        if (read_now && (flags & small_flag)) shorten_way(d);
        if (r.k != kind::custom) {
            channel_key key{pack(r.index, r.gen), reinterpret_cast<uintptr_t>(r.field), r.k};
            link(s, key);
            if (superseding && delay == 0) supersede_older(s);
        }
        return id;
    }

    // A float tween started on a field whose only tween it would supersede
    // anyway (the per-frame retarget of a speed, say) takes over that tween's
    // slot and entry: the same result as ending the old one and starting
    // afresh, without the bookkeeping. The old handle stops running.
    tween_id restart_float(const request& r, double duration, ease curve) {
        const channel_key key{pack(r.index, r.gen), reinterpret_cast<uintptr_t>(r.field), r.k};
        const uint32_t s = channels.find(key);
        if (s == none) return {none, 0};
        slot& sl = slots[s];
        const uint32_t d = sl.dense;
        const double end = clock + duration;
        if (sl.older != none || sl.done || (meta[d] & (pending_flag | dead_flag)) || ends[d] > end) return {none, 0};
        if (++sl.gen == 0) sl.gen = 1;
        sl.start = clock;
        sl.to4 = r.to4;
        eases[d] = curve;
        ends[d] = end;
        inv_durations[d] = duration > 0 ? static_cast<float>(1 / duration) : 0.0f;
        from[d] = *static_cast<float*>(r.field);
        to[d] = r.to;
        return {s, sl.gen};
    }

    tween_id start_on_object(object_id obj, kind k, vec4 to4, float to1, float seconds, tween_options& opt) {
        if (!w.get(obj)) return {};
        return start({k, obj.index, obj.gen, nullptr, to1, to4}, seconds, opt);
    }

    // ---- update

    // Reads the start values of the tweens whose delay has passed, before any
    // tween writes this frame.
    void start_delayed() {
        size_t keep = 0;
        for (size_t i = 0; i < pending.size(); ++i) {
            const tween_id id = pending[i];
            if (slots[id.index].gen != id.gen) continue;  // ended meanwhile
            const uint32_t d = slots[id.index].dense;
            if (clock + kClockSlack < slots[id.index].start) {
                pending[keep++] = id;
                continue;
            }
            if (read_start(d))
                meta[d] &= static_cast<uint8_t>(~pending_flag);
            else
                kill_entry(d);
        }
        pending.resize(keep);
    }

    void finish(uint32_t d) {
        slot& sl = slots[owner_slot[d]];
        if (sl.done) done.push_back({kind_of(d), pack(targets[d].index, targets[d].gen), std::move(sl.done)});
        release(owner_slot[d]);
    }

    void move_entry(size_t from_i, size_t to_i) {
        meta[to_i] = meta[from_i];
        eases[to_i] = eases[from_i];
        ends[to_i] = ends[from_i];
        inv_durations[to_i] = inv_durations[from_i];
        from[to_i] = from[from_i];
        to[to_i] = to[from_i];
        targets[to_i] = targets[from_i];
        fields[to_i] = fields[from_i];
        owner_slot[to_i] = owner_slot[from_i];
        slots[owner_slot[to_i]].dense = static_cast<uint32_t>(to_i);
    }

    void shrink_to(size_t n) {
        meta.resize(n);
        eases.resize(n);
        ends.resize(n);
        inv_durations.resize(n);
        from.resize(n);
        to.resize(n);
        targets.resize(n);
        fields.resize(n);
        owner_slot.resize(n);
    }

    // Writes every started tween and compacts the dense arrays in place,
    // keeping start order. Custom setters may start or kill tweens meanwhile,
    // so entries are reached by index only.
    void write_all() {
        const size_t n = meta.size();
        size_t out = 0;
        for (size_t r = 0; r < n;) {
            const uint8_t m = meta[r];
            if (m == 0) {
                r = write_floats(r, n, out);
                continue;
            }
            if (!(m & dead_flag) && ((m & pending_flag) || write_other(r, clock))) {
                if (out != r) move_entry(r, out);
                ++out;
            }
            ++r;
        }
        for (size_t r = n; r < meta.size(); ++r)  // started by custom setters
            if (!(meta[r] & dead_flag)) move_entry(r, out++);
        shrink_to(out);
    }

    // The hot loop: a run of started float field tweens from `r`, up to the
    // next entry of another kind. Nothing here resizes the dense arrays, so
    // their addresses are read once. Returns where the run ends.
    size_t write_floats(size_t r, size_t n, size_t& out_ref) {
        const double now = clock;
        size_t out = out_ref;  // a local, so the calls below cannot make it a memory round trip
        const uint8_t* m = meta.data();
        const handle* tg = targets.data();
        void* const* fl = fields.data();
        const double* en = ends.data();
        const float* inv = inv_durations.data();
        const ease* ea = eases.data();
        const float* fr = from.data();
        const float* tt = to.data();
        for (; r < n && m[r] == 0; ++r) {
            if (!w.get(component_id{tg[r].index, tg[r].gen})) {
                release(owner_slot[r]);
                continue;
            }
            auto* field = static_cast<float*>(fl[r]);
            const double left = en[r] - now;
            if (left <= kClockSlack) {
                *field = tt[r];
                finish(static_cast<uint32_t>(r));
                continue;
            }
            const float t = std::max(1 - static_cast<float>(left) * inv[r], 0.0f);
            const float e = ea[r] == ease::out_quad ? t * (2 - t) : ease_at(ea[r], t);
            *field = fr[r] + (tt[r] - fr[r]) * e;
            if (out != r) move_entry(r, out);
            ++out;
        }
        out_ref = out;
        return r;
    }

    bool write_other(size_t r, double now) {
        const double left = ends[r] - now;
        const bool final = left <= kClockSlack;
        const float t = final ? 1.0f : std::max(1 - static_cast<float>(left) * inv_durations[r], 0.0f);
        if (!apply_other(static_cast<uint32_t>(r), ease_at(eases[r], t), final)) {
            release(owner_slot[r]);
            return false;
        }
        if (meta[r] & dead_flag) return false;  // its own setter killed it
        if (final) {
            finish(static_cast<uint32_t>(r));
            return false;
        }
        return true;
    }

    void run_completions() {
        std::vector<completion> batch;
        batch.swap(done);
        cleared = false;
        for (auto& c : batch) {
            if (cleared) break;
            if (target_alive(c.k, c.target)) c.fn();
        }
        batch.clear();
        if (done.empty()) done.swap(batch);  // keep the capacity
    }

    void update(double dt) {
        if (in_update) return;
        in_update = true;
        struct guard {
            bool& flag;
            ~guard() { flag = false; }
        } g{in_update};
        if (dt > 0) clock += dt;
        if (!pending.empty()) start_delayed();
        if (reduced && dt > 0) hold_idle();
        if (dt > 0)
            write_all();
        else
            drop_dead();  // frozen: nothing moves, but superseded entries still go
        if (!moves.empty()) drop_ended_moves();
        run_completions();
    }

    // Keeps every started idle tween at its start: its clock restarts now.
    void hold_idle() {
        for (size_t d = 0; d < meta.size(); ++d) {
            if ((meta[d] & (idle_flag | pending_flag | dead_flag)) != idle_flag) continue;
            slot& sl = slots[owner_slot[d]];
            const double duration = ends[d] - sl.start;
            sl.start = clock;
            ends[d] = clock + duration;
        }
    }

    void drop_dead() {
        size_t out = 0;
        for (size_t r = 0; r < meta.size(); ++r) {
            if (meta[r] & dead_flag) continue;
            if (out != r) move_entry(r, out);
            ++out;
        }
        shrink_to(out);
    }

    size_t kill_where(bool objects, uint32_t index, uint32_t gen) {
        size_t n = 0;
        for (size_t d = 0; d < meta.size(); ++d) {
            if ((meta[d] & dead_flag) || on_object(kind_of(d)) != objects) continue;
            if (targets[d].index != index || targets[d].gen != gen) continue;
            kill_entry(static_cast<uint32_t>(d));
            ++n;
        }
        return n;
    }

    void clear() {
        for (size_t d = 0; d < meta.size(); ++d)
            if (!(meta[d] & dead_flag)) kill_entry(static_cast<uint32_t>(d));
        if (!in_update) shrink_to(0);  // a write pass may be walking the entries
        pending.clear();
        moves.clear();
        cleared = true;
    }
};

tween_engine::tween_engine(world& w) : m_(std::make_unique<impl>(w)) {}
tween_engine::~tween_engine() = default;

void tween_engine::update(double game_dt) { m_->update(game_dt); }
size_t tween_engine::live_count() const { return m_->live; }

tween_id tween_engine::move(object_id obj, vec3 target, float seconds, tween_options opt) {
    return m_->start_on_object(obj, kind::position, vec4(target, 0), 0, seconds, opt);
}

tween_id tween_engine::move_local(object_id obj, vec3 target, float seconds, tween_options opt) {
    return m_->start_on_object(obj, kind::local_position, vec4(target, 0), 0, seconds, opt);
}

tween_id tween_engine::move_local_axis(object_id obj, axis a, float target, float seconds, tween_options opt) {
    auto k = static_cast<kind>(static_cast<int>(kind::local_x) + static_cast<int>(a));
    return m_->start_on_object(obj, k, vec4(0.0f), target, seconds, opt);
}

tween_id tween_engine::rotate_local(object_id obj, vec3 degrees, float seconds, tween_options opt) {
    quat q(glm::radians(degrees));
    return m_->start_on_object(obj, kind::local_rotation, vec4(q.x, q.y, q.z, q.w), 0, seconds, opt);
}

tween_id tween_engine::scale(object_id obj, vec3 target, float seconds, tween_options opt) {
    return m_->start_on_object(obj, kind::local_scale, vec4(target, 0), 0, seconds, opt);
}

tween_id tween_engine::to_float(component_id owner, float* field, float target, float seconds, tween_options opt) {
    if (!field || !m_->w.get(owner)) return {};
    return m_->start({kind::float_field, owner.index, owner.gen, field, target}, seconds, opt);
}

tween_id tween_engine::to_float(component_id owner, float* field, float target, float seconds) {
    if (!field || !m_->w.get(owner)) return {};
    return m_->start({kind::float_field, owner.index, owner.gen, field, target}, seconds, ease::out_quad, 0.0f, nullptr);
}

tween_id tween_engine::to_color(component_id owner, color* field, color target, float seconds, tween_options opt) {
    if (!field || !m_->w.get(owner)) return {};
    return m_->start({kind::color_field, owner.index, owner.gen, field, 0, target}, seconds, opt);
}

tween_id tween_engine::to_custom(component_id owner, std::function<float()> get, std::function<void(float)> set,
                                 float target, float seconds, tween_options opt) {
    if (!get || !set || (owner && !m_->w.get(owner))) return {};
    impl::request r{kind::custom, owner.index, owner.gen, nullptr, target};
    r.get = &get;
    r.set = &set;
    return m_->start(r, seconds, opt);
}

bool tween_engine::kill(tween_id id) {
    if (!running(id)) return false;
    m_->kill_entry(m_->slots[id.index].dense);
    return true;
}

size_t tween_engine::kill_all(object_id obj) { return obj ? m_->kill_where(true, obj.index, obj.gen) : 0; }
size_t tween_engine::kill_all(component_id owner) {
    return owner ? m_->kill_where(false, owner.index, owner.gen) : 0;
}

void tween_engine::clear() { m_->clear(); }

bool tween_engine::running(tween_id id) const {
    return id && id.index < m_->slots.size() && m_->slots[id.index].gen == id.gen;
}

void tween_engine::set_superseding(bool on) { m_->superseding = on; }

void tween_engine::set_reduced_motion(bool on) { m_->reduced = on; }
bool tween_engine::reduced_motion() const { return m_->reduced; }

}  // namespace qm
