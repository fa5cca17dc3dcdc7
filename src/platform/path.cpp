#include "path.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "log.hpp"

namespace qm {

namespace {

constexpr int kMaxResolution = 256;

// Knot step of centripetal Catmull-Rom: square root of the chord length.
// Coincident points get a unit step so the curve stays finite.
float knot_step(vec3 a, vec3 b) {
    float d = glm::length(b - a);
    return d < 1e-6f ? 1.0f : std::sqrt(d);
}

// Rotation whose +z is `f` (unit) with +y as close to up as possible.
quat facing(vec3 f) {
    vec3 up{0, 1, 0};
    if (std::fabs(glm::dot(f, up)) > 0.9999f) up = vec3{0, 0, -f.y > 0 ? 1.0f : -1.0f};
    vec3 r = glm::normalize(glm::cross(up, f));
    vec3 u = glm::cross(f, r);
    return glm::quat_cast(glm::mat3(r, u, f));
}

std::string describe(const object& o) { return "'" + o.name() + "'"; }

// a == b, answered by a byte compare when the bytes agree. Equal bytes mean
// equal values except for NaNs, which == calls unequal; rebuilding from the
// very same bits would give the very same table, so they count as equal.
bool same_values(const std::vector<vec3>& a, const std::vector<vec3>& b) {
    if (a.size() != b.size()) return false;
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(vec3)) == 0) return true;
    return a == b;
}
bool same_values(const mat4& a, const mat4& b) { return std::memcmp(&a, &b, sizeof(mat4)) == 0 || a == b; }

// First component of exactly type T on `o`, or null.
template <class T>
T* first_of(const object& o) {
    const type_desc* want = &type_of<T>();
    for (auto& c : o.components())
        if (&c->type() == want) return static_cast<T*>(c.get());
    return nullptr;
}

}  // namespace

// ---- spline_path ------------------------------------------------------------

void spline_path::reflect(type_builder<spline_path>& t) {
    t.field("points", &spline_path::points);
    t.field("closed", &spline_path::closed);
    t.field("resolution", &spline_path::resolution);
    t.op("rebuild", &spline_path::rebuild);
}

void spline_path::awake() {
    // Markers on hidden children never wake, so the path collects its
    // children's markers itself; markers elsewhere register in their awake.
    for (size_t i = 0; i < obj().child_count(); ++i) {
        object* c = obj().child(i);
        if (!c) continue;
        for (auto& comp : c->components())
            if (&comp->type() == &type_of<route_marker>()) {
                auto& m = static_cast<route_marker&>(*comp);
                if (m.path_object() == &obj()) add_marker(m);
            }
    }
}

void spline_path::rebuild() {
    build();
    refresh_markers();
    checked_frame_ = w().frame();
}

void spline_path::sync() const {
    uint64_t f = w().frame();
    if (valid_ && checked_frame_ == f) return;
    checked_frame_ = f;
    if (!valid_ || !same_values(points, built_points_) || closed != built_closed_ || resolution != built_res_ ||
        !same_values(obj().world_matrix(), matrix_))
        build();
    refresh_markers();
}

void spline_path::build() const {
    built_points_ = points;
    built_closed_ = closed;
    built_res_ = resolution;
    res_ = std::clamp(resolution, 1, kMaxResolution);
    matrix_ = obj().world_matrix();
    valid_ = true;
    segs_.clear();
    cum_.clear();
    spd_.clear();

    const size_t n = points.size();
    if (n < 2) return;
    auto pt = [&](long i) -> vec3 {
        const long ln = static_cast<long>(n);
        if (closed) return points[static_cast<size_t>(((i % ln) + ln) % ln)];
        if (i < 0) return 2.0f * points[0] - points[1];
        if (i >= ln) return 2.0f * points[n - 1] - points[n - 2];
        return points[static_cast<size_t>(i)];
    };
    const size_t count = closed ? n : n - 1;
    segs_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const long k = static_cast<long>(i);
        vec3 p0 = pt(k - 1), p1 = pt(k), p2 = pt(k + 1), p3 = pt(k + 2);
        float t01 = knot_step(p0, p1), t12 = knot_step(p1, p2), t23 = knot_step(p2, p3);
        vec3 m1 = (p1 - p0) / t01 - (p2 - p0) / (t01 + t12) + (p2 - p1) / t12;
        vec3 m2 = (p2 - p1) / t12 - (p3 - p1) / (t12 + t23) + (p3 - p2) / t23;
        m1 *= t12;
        m2 *= t12;
        // The transform is affine, so the cubic can be carried into world
        // space once here instead of at every evaluation.
        const glm::mat3 lin(matrix_);
        segs_.push_back({lin * (2.0f * p1 - 2.0f * p2 + m1 + m2), lin * (-3.0f * p1 + 3.0f * p2 - 2.0f * m1 - m2),
                         lin * m1, vec3(matrix_ * vec4(p1, 1))});
    }

    // One Simpson panel per table sample (within about 1e-5 of the true length
    // at the default resolution), the same rule find() uses inside a sample,
    // so the two agree at the sample's ends.
    cum_.reserve(count * static_cast<size_t>(res_) + 1);
    spd_.reserve(count * static_cast<size_t>(res_));
    cum_.push_back(0);
    const float h = 1.0f / static_cast<float>(res_);
    for (size_t i = 0; i < count; ++i) {
        for (int j = 0; j < res_; ++j) {
            float s0 = static_cast<float>(j) * h;
            cum_.push_back(cum_.back() + partial_length(segs_[i], s0, s0 + h));
            spd_.push_back(speed(segs_[i], s0));
        }
    }
}

float spline_path::speed(const segment& g, float s) const {
    return glm::length((3.0f * g.a * s + 2.0f * g.b) * s + g.c);
}

float spline_path::partial_length(const segment& g, float s0, float s1) const {
    return (s1 - s0) / 6.0f * (speed(g, s0) + 4.0f * speed(g, 0.5f * (s0 + s1)) + speed(g, s1));
}

void spline_path::refresh_markers() const {
    std::erase_if(markers_, [&](marker_entry& e) {
        auto* m = w().get<route_marker>(e.id);
        if (!m) return true;
        e.at = std::clamp(m->at, 0.0f, 1.0f);
        return false;
    });
    sort_markers();
}

void spline_path::sort_markers() const {
    // A handful of markers per path, nearly always in order already; an
    // insertion sort keeps equal positions in registration order and, unlike
    // std::stable_sort, never allocates.
    for (size_t k = 1; k < markers_.size(); ++k) {
        marker_entry v = markers_[k];
        size_t j = k;
        for (; j > 0 && markers_[j - 1].at > v.at; --j) markers_[j] = markers_[j - 1];
        markers_[j] = v;
    }
}

void spline_path::add_marker(const route_marker& m) {
    for (const marker_entry& e : markers_)
        if (e.id == m.id()) return;
    markers_.push_back({std::clamp(m.at, 0.0f, 1.0f), m.id()});
    sort_markers();
}

const std::vector<spline_path::marker_entry>& spline_path::markers() const {
    sync();
    return markers_;
}

float spline_path::length() const {
    sync();
    return cum_.empty() ? 0.0f : cum_.back();
}

size_t spline_path::locate(float target, size_t hint) const {
    // Followers move a little each frame: a few samples' walk from the one
    // they were in, either way, nearly always finds the answer, and the same
    // one the binary search would (cum_[j - 1] <= target < cum_[j]).
    constexpr size_t walk = 8;
    const size_t n = cum_.size();
    if (hint >= 1 && hint < n) {
        if (cum_[hint - 1] <= target) {
            const size_t stop = std::min(n, hint + walk);
            for (size_t j = hint; j < stop; ++j)
                if (target < cum_[j]) return j;
        } else {
            const size_t stop = hint > walk ? hint - walk : 1;
            for (size_t j = hint - 1; j >= stop; --j)
                if (cum_[j - 1] <= target) return j;
        }
    }
    auto it = std::upper_bound(cum_.begin() + 1, cum_.end(), target);
    if (it == cum_.end()) --it;
    return static_cast<size_t>(it - cum_.begin());
}

void spline_path::find(double t, size_t& seg, float& s, size_t& hint) const {
    const double total = cum_.back();
    const double target = std::clamp(t, 0.0, 1.0) * total;
    const size_t j = locate(static_cast<float>(target), hint);
    hint = j;
    const size_t per = static_cast<size_t>(res_);
    seg = std::min((j - 1) / per, segs_.size() - 1);
    const float h = 1.0f / static_cast<float>(res_);
    const float s0 = static_cast<float>((j - 1) - seg * per) * h;
    const double lo = cum_[j - 1], hi = cum_[j];
    const float want = static_cast<float>(std::max(0.0, target - lo));
    // Linear guess inside the sample, then one Newton step on the arc length
    // (Simpson from the sample's start, as in the table), which keeps a
    // follower's speed steady within a fraction of a percent.
    s = s0 + (hi > lo ? static_cast<float>(std::min(1.0, (target - lo) / (hi - lo))) : 0.0f) * h;
    const segment& g = segs_[seg];
    const float v = speed(g, s);
    if (v > 1e-9f) {
        const float done = (s - s0) / 6.0f * (spd_[j - 1] + 4.0f * speed(g, 0.5f * (s0 + s)) + v);
        s = std::clamp(s - (done - want) / v, s0, s0 + h);
    }
}

void spline_path::pose_at(double t, vec3& position, vec3& tangent) const {
    size_t hint = 0;
    pose_at(t, position, tangent, hint);
}

void spline_path::pose_at(double t, vec3& position, vec3& tangent, size_t& hint) const {
    sync();
    if (segs_.empty()) {
        position = vec3(matrix_ * vec4(points.empty() ? vec3(0.0f) : points[0], 1));
        tangent = glm::normalize(vec3(matrix_[2]) + vec3(0, 0, 1e-20f));
        return;
    }
    size_t seg = 0;
    float s = 0;
    find(t, seg, s, hint);
    const segment& g = segs_[seg];
    position = ((g.a * s + g.b) * s + g.c) * s + g.d;
    vec3 d = (3.0f * g.a * s + 2.0f * g.b) * s + g.c;
    float len = glm::length(d);
    if (len > 1e-9f) {
        tangent = d / len;
    } else {
        // Zero derivative (coincident control points): fall back on the chord.
        vec3 e = g.a + g.b + g.c;  // end minus start of the segment
        float el = glm::length(e);
        tangent = el > 1e-9f ? e / el : vec3(0, 0, 1);
    }
}

vec3 spline_path::point_at(double t) const {
    vec3 p, d;
    pose_at(t, p, d);
    return p;
}

vec3 spline_path::tangent_at(double t) const {
    vec3 p, d;
    pose_at(t, p, d);
    return d;
}

// ---- path_follower ----------------------------------------------------------

void path_follower::reflect(type_builder<path_follower>& t) {
    t.field("path", &path_follower::path);
    t.field("speed", &path_follower::speed);
    t.field("position", &path_follower::position);
    t.field("following", &path_follower::following);
    t.field("backwards", &path_follower::backwards);
    t.field("end_action", &path_follower::end_action);
    t.field("face_path", &path_follower::face_path);
    t.field("fire_markers", &path_follower::fire_markers);
    t.op("set_path", &path_follower::set_path);
    t.op("set_position", &path_follower::set_position);
    t.op("snap", &path_follower::snap);
}

spline_path* path_follower::path_component() const {
    if (!path) return nullptr;
    if (path != resolved_path_ || !w().get(path_comp_)) {
        resolved_path_ = path;
        object* o = w().get(path);
        spline_path* sp = o ? first_of<spline_path>(*o) : nullptr;
        path_comp_ = sp ? sp->id() : component_id{};
        if (!sp && !warned_) {
            warned_ = true;
            log::info("path_follower on " + describe(obj()) + ": " +
                      (o ? describe(*o) + " has no spline_path" : std::string("its path object is gone")));
        }
        return sp;
    }
    return static_cast<spline_path*>(w().get(path_comp_));
}

bool path_follower::stops() const { return end_action.size() == 4 && end_action == "stop"; }

int path_follower::direction() const { return (backwards != (speed < 0)) ? -1 : 1; }

void path_follower::start() {
    if (end_action != "loop" && end_action != "stop")
        log::info("path_follower on " + describe(obj()) + ": end_action '" + end_action +
                  "' is not loop or stop; looping");
    if (following) snap();
}

void path_follower::snap() {
    spline_path* sp = path_component();
    if (!sp) return;
    vec3 p, t;
    sp->pose_at(position, p, t, hint_);
    obj().set_position(p);
    if (face_path) obj().set_rotation(facing(direction() < 0 ? -t : t));
}

void path_follower::update() {
    if (!following) return;
    spline_path* sp = path_component();
    if (!sp) return;
    const double len = sp->length();
    if (len <= 0) return;
    const double step = static_cast<double>(speed) * static_cast<double>(w().delta()) / len;
    move_by(*sp, backwards ? -step : step);
}

namespace {
// Into 0..1 for a looping follower. Both ends are the same point of a loop,
// and a position of exactly 1 stays 1: a follower put at the end of its path
// (travelling backwards from there) must read as being at the end.
double wrap_unit(double t) { return t < 0 || t > 1 ? t - std::floor(t) : t; }
}  // namespace

void path_follower::move_by(const spline_path& sp, double fraction) {
    if (stops()) {
        carry_ = 0;
        const double from = position;
        position = std::clamp(from + fraction, 0.0, 1.0);
        snap();
        const double distance = std::fabs(position - from);
        if (fire_markers && distance > 0) fire_crossed(sp, from, distance, fraction < 0 ? -1 : 1, false);
        return;
    }
    // A loop: the distance left over from a step that stopped at the end
    // goes first, unless the direction of travel has turned since.
    if (carry_ != 0 && (fraction == 0 || (carry_ > 0) == (fraction > 0))) fraction += carry_;
    carry_ = 0;
    if (fraction == 0) {  // standing still, it stays on its path should the path move
        position = wrap_unit(position);
        snap();
        return;
    }
    double from = wrap_unit(position);
    // Leaving an end across it: both ends are one point of the loop, and the
    // markers there fired on arrival.
    if (fraction > 0 && from >= 1) from = 0;
    if (fraction < 0 && from <= 0) from = 1;
    double to = from + fraction;
    // A step never passes the end: it stops there, so that whatever watches
    // for the end sees it, and the rest waits for the next step. More than a
    // whole lap left over is dropped.
    bool at_end = false;
    if (to >= 1 && fraction > 0) {
        carry_ = std::min(to - 1, 1.0);
        to = 1;
        at_end = true;
    } else if (to <= 0 && fraction < 0) {
        carry_ = std::max(to, -1.0);
        to = 0;
        at_end = true;
    }
    position = to;
    snap();
    const double distance = std::fabs(to - from);
    if (!fire_markers || distance <= 0) return;
    const int dir = fraction < 0 ? -1 : 1;
    const uint64_t jumps = jumps_;
    fire_crossed(sp, from, distance, dir, false);
    // The other end is the same point: its markers fire on this arrival too.
    if (at_end && jumps_ == jumps) fire_at(sp, dir > 0 ? 0.0f : 1.0f);
}

void path_follower::set_path(object_id p) {
    ++jumps_;
    carry_ = 0;
    path = p;
    warned_ = false;
    snap();
}

void path_follower::set_position(double t, bool fire_markers_on_the_way) {
    ++jumps_;
    carry_ = 0;
    const bool wraps = !stops();
    t = wraps ? wrap_unit(t) : std::clamp(t, 0.0, 1.0);
    const double from = position;
    position = t;
    snap();
    spline_path* sp = path_component();
    if (!fire_markers_on_the_way || !sp) return;
    const int dir = direction();
    double distance = dir > 0 ? t - from : from - t;
    if (wraps && distance < 0) distance += 1;
    if (distance > 0) fire_crossed(*sp, from, distance, dir, wraps);
}

// Markers whose position lies within `distance` (fraction of length) ahead
// of `from` in direction `dir` (across the ends when `wraps`), nearest first. The start point itself is
// excluded and the end point included, so a follower resting on a marker
// fires it once.
void path_follower::fire_crossed(const spline_path& sp, double from, double distance, int dir, bool wraps) {
    const auto& ms = sp.markers();
    crossing_.clear();
    const size_t n = ms.size();
    if (n == 0) return;
    if (dir > 0) {
        size_t k = static_cast<size_t>(std::upper_bound(ms.begin(), ms.end(), from,
                                                        [](double v, const spline_path::marker_entry& e) {
                                                            return v < static_cast<double>(e.at);
                                                        }) -
                                       ms.begin());
        for (size_t i = 0; i < n; ++i) {
            size_t idx = (k + i) % n;
            double ahead = static_cast<double>(ms[idx].at) - from;
            if (ahead <= 0) {
                if (!wraps) break;
                ahead += 1;
            }
            if (ahead > distance) break;
            crossing_.push_back(ms[idx].id);
        }
    } else {
        size_t k = static_cast<size_t>(std::lower_bound(ms.begin(), ms.end(), from,
                                                        [](const spline_path::marker_entry& e, double v) {
                                                            return static_cast<double>(e.at) < v;
                                                        }) -
                                       ms.begin());
        for (size_t i = 0; i < n; ++i) {
            size_t idx = (k + n - 1 - i) % n;
            double behind = from - static_cast<double>(ms[idx].at);
            if (behind <= 0) {
                if (!wraps) break;
                behind += 1;
            }
            if (behind > distance) break;
            crossing_.push_back(ms[idx].id);
        }
    }
    const uint64_t jumps = jumps_;
    for (size_t i = 0; i < crossing_.size(); ++i) {
        fire(crossing_[i]);
        if (jumps_ != jumps) break;  // the op moved this follower: the rest of the sweep is void
    }
}

void path_follower::fire_at(const spline_path& sp, float at) {
    crossing_.clear();
    for (const spline_path::marker_entry& e : sp.markers())
        if (e.at == at) crossing_.push_back(e.id);
    const uint64_t jumps = jumps_;
    for (size_t i = 0; i < crossing_.size(); ++i) {
        fire(crossing_[i]);
        if (jumps_ != jumps) break;
    }
}

void path_follower::fire(component_id marker) {
    auto* m = w().get<route_marker>(marker);
    if (m && m->enabled()) m->trigger(obj());
}

// ---- route_marker -----------------------------------------------------------

void route_marker::reflect(type_builder<route_marker>& t) {
    t.field("path", &route_marker::path);
    t.field("at", &route_marker::at);
    t.field("target", &route_marker::target);
    t.field("component", &route_marker::component_name);
    t.field("op", &route_marker::op);
}

object* route_marker::path_object() const { return path ? w().get(path) : obj().parent(); }

void route_marker::awake() {
    object* p = path_object();
    spline_path* sp = p ? first_of<spline_path>(*p) : nullptr;
    if (sp)
        sp->add_marker(*this);
    else
        log::info("route marker " + describe(obj()) + ": no spline_path to sit on; it will never fire");
}

void route_marker::trigger(object& traveller) {
    const std::string where = "route marker " + describe(obj()) + ": ";
    object* t = target ? w().get(target) : &traveller;
    if (!t) {
        log::info(where + "its target object is gone");
        return;
    }
    if (component_name.empty() || op.empty()) {
        log::info(where + "names no component or operation");
        return;
    }
    qm::component* c = t->get(component_name);
    if (!c) {
        log::info(where + describe(*t) + " has no component " + component_name);
        return;
    }
    const op_desc* o = c->type().op(op, 0);
    if (!o) {
        log::info(where + component_name + " has no operation " + op + " without arguments");
        return;
    }
    static const json no_args = json::array();
    ref_codec codec;
    codec.w = &w();
    o->call(*c, no_args, codec);
}

void register_path_types() {
    register_type<spline_path>("spline_path");
    register_type<path_follower>("path_follower");
    register_type<route_marker>("route_marker");
}

}  // namespace qm
