#include "collision.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "log.hpp"

namespace qm {

// ---- collider ---------------------------------------------------------------

void collider::reflect(type_builder<collider>& t) {
    t.field("shape", &collider::shape);
    t.field("size", &collider::size);
    t.field("center", &collider::center);
    t.field("is_trigger", &collider::is_trigger);
}

void collider::awake() {
    if (shape != "box" && shape != "sphere")
        log::info("collider on '" + obj().name() + "': shape '" + shape + "' is not box or sphere; using box");
    if (!registered_) {
        registered_ = true;
        w().collision().add(*this);
    }
}

void collider::on_enable() {
    if (!registered_) {
        registered_ = true;
        w().collision().add(*this);
    }
}

void collider::on_destroy() {
    if (registered_) w().collision().remove(*this);
    registered_ = false;
}

// ---- shape tests ------------------------------------------------------------

namespace {

constexpr float kParallel = 1e-6f;

struct obb {
    vec3 c;
    const vec3* u;
    vec3 e;
};

bool boxes_touch(const vec3& lo1, const vec3& hi1, const vec3& lo2, const vec3& hi2) {
    return lo1.x <= hi2.x && hi1.x >= lo2.x && lo1.y <= hi2.y && hi1.y >= lo2.y && lo1.z <= hi2.z &&
           hi1.z >= lo2.z;
}

// Separating-axis test of two oriented boxes: the 3 + 3 face normals and the
// 9 edge-pair directions.
bool obb_obb(const obb& a, const obb& b) {
    float R[3][3], AR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(a.u[i], b.u[j]);
            AR[i][j] = std::fabs(R[i][j]) + kParallel;
        }
    vec3 d = b.c - a.c;
    const float t[3] = {glm::dot(d, a.u[0]), glm::dot(d, a.u[1]), glm::dot(d, a.u[2])};
    for (int i = 0; i < 3; ++i) {
        float rb = b.e[0] * AR[i][0] + b.e[1] * AR[i][1] + b.e[2] * AR[i][2];
        if (std::fabs(t[i]) > a.e[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = a.e[0] * AR[0][j] + a.e[1] * AR[1][j] + a.e[2] * AR[2][j];
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + b.e[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = a.e[i1] * AR[i2][j] + a.e[i2] * AR[i1][j];
            float rb = b.e[j1] * AR[i][j2] + b.e[j2] * AR[i][j1];
            float dist = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
            if (dist > ra + rb) return false;
        }
    }
    return true;
}

bool obb_sphere(const obb& a, vec3 c, float r) {
    vec3 d = c - a.c;
    float sq = 0;
    for (int i = 0; i < 3; ++i) {
        float out = std::fabs(glm::dot(d, a.u[i])) - a.e[i];
        if (out > 0) sq += out * out;
    }
    return sq <= r * r;
}

// Entry distance of a ray into a box, or a negative value when it misses or
// starts inside.
float ray_obb(const obb& b, vec3 o, vec3 dir, float max_d) {
    vec3 p = o - b.c;
    float tmin = 0, tmax = max_d;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        float lo = glm::dot(p, b.u[i]);
        float ld = glm::dot(dir, b.u[i]);
        if (std::fabs(lo) >= b.e[i]) inside = false;
        if (std::fabs(ld) < 1e-12f) {
            if (std::fabs(lo) > b.e[i]) return -1;
            continue;
        }
        float t1 = (-b.e[i] - lo) / ld, t2 = (b.e[i] - lo) / ld;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return -1;
    }
    return inside ? -1 : tmin;
}

float ray_sphere(vec3 c, float r, vec3 o, vec3 dir, float max_d) {
    vec3 m = o - c;
    float b = glm::dot(m, dir);
    float cc = glm::dot(m, m) - r * r;
    if (cc < 0) return -1;  // starts inside
    if (b > 0) return -1;   // outside and heading away
    float disc = b * b - cc;
    if (disc < 0) return -1;
    float t = -b - std::sqrt(disc);
    if (t < 0) t = 0;
    return t <= max_d ? t : -1;
}

}  // namespace

// ---- physics ----------------------------------------------------------------

physics::physics(world& w) : w_(w) {
    records_.reserve(256);
    triggers_.reserve(64);
    candidates_.reserve(64);
    prev_.reserve(64);
    cur_.reserve(64);
    events_.reserve(64);
}

physics::~physics() = default;

void physics::add(collider& c) {
    for (const record& r : records_)
        if (r.cid == c.id()) return;
    record r;
    r.cid = c.id();
    r.oid = c.obj().id();
    r.seq = next_seq_++;
    refresh(r);
    grid_.fresh.push_back(static_cast<uint32_t>(records_.size()));
    records_.push_back(r);
}

bool physics::refresh(record& r) const {
    auto* c = static_cast<const collider*>(w_.get(r.cid));
    if (!c) {
        r.active = false;
        return false;
    }
    r.active = c->active();
    if (!r.active) return true;
    r.trigger = c->is_trigger;
    r.kind = c->kind();
    const mat4& m = c->obj().world_matrix();
    r.c = vec3(m * vec4(c->center, 1));
    float scale[3];
    for (int i = 0; i < 3; ++i) {
        vec3 col = vec3(m[i]);
        scale[i] = glm::length(col);
        vec3 unit{0.0f};
        unit[i] = 1;
        r.u[i] = scale[i] > 0 ? col / scale[i] : unit;
    }
    if (r.kind == shape_kind::sphere) {
        r.r = std::fabs(c->size.x) * std::max({scale[0], scale[1], scale[2]});
        r.e = vec3(r.r);
        r.lo = r.c - r.e;
        r.hi = r.c + r.e;
        return true;
    }
    r.e = 0.5f * glm::abs(c->size) * vec3(scale[0], scale[1], scale[2]);
    vec3 h = glm::abs(r.u[0]) * r.e.x + glm::abs(r.u[1]) * r.e.y + glm::abs(r.u[2]) * r.e.z;
    r.lo = r.c - h;
    r.hi = r.c + h;
    return true;
}

void physics::refresh_all() {
    for (record& r : records_)
        if (!refresh(r)) has_dead_ = true;
}

void physics::sync() {
    compact();
    refresh_all();
    build_grid();
}

void physics::compact() {
    if (!has_dead_) return;
    std::erase_if(records_, [&](const record& r) { return !w_.get(r.cid); });
    has_dead_ = false;
}

void physics::build_grid() {
    grid& g = grid_;
    g.items.clear();
    g.big.clear();
    g.fresh.clear();
    g.nx = g.nz = 0;
    stamp_.assign(records_.size(), 0);
    stamp_now_ = 0;
    float x0 = std::numeric_limits<float>::max(), z0 = x0, x1 = -x0, z1 = -x0;
    size_t n = 0;
    for (const record& r : records_) {
        if (!r.active) continue;
        x0 = std::min(x0, r.lo.x);
        z0 = std::min(z0, r.lo.z);
        x1 = std::max(x1, r.hi.x);
        z1 = std::max(z1, r.hi.z);
        ++n;
    }
    if (n == 0 || !std::isfinite(x0 + z0 + x1 + z1)) return;
    constexpr int kMaxCells = 64;  // per axis
    const float wx = std::max(x1 - x0, 1e-3f), wz = std::max(z1 - z0, 1e-3f);
    const float cell = std::max(std::sqrt(wx * wz / static_cast<float>(n)), 0.25f);
    g.nx = std::clamp(static_cast<int>(wx / cell) + 1, 1, kMaxCells);
    g.nz = std::clamp(static_cast<int>(wz / cell) + 1, 1, kMaxCells);
    g.x0 = x0;
    g.z0 = z0;
    g.inv_x = static_cast<float>(g.nx) / wx;
    g.inv_z = static_cast<float>(g.nz) / wz;
    const size_t cells = static_cast<size_t>(g.nx) * static_cast<size_t>(g.nz);
    g.start.assign(cells + 1, 0);
    auto range = [&](const record& r, int& ax, int& az, int& bx, int& bz) {
        ax = std::clamp(static_cast<int>((r.lo.x - g.x0) * g.inv_x), 0, g.nx - 1);
        bx = std::clamp(static_cast<int>((r.hi.x - g.x0) * g.inv_x), 0, g.nx - 1);
        az = std::clamp(static_cast<int>((r.lo.z - g.z0) * g.inv_z), 0, g.nz - 1);
        bz = std::clamp(static_cast<int>((r.hi.z - g.z0) * g.inv_z), 0, g.nz - 1);
        return bx - ax < 4 && bz - az < 4;
    };
    // Counting sort into cells: count, prefix sums, fill.
    for (uint32_t i = 0; i < records_.size(); ++i) {
        const record& r = records_[i];
        int ax, az, bx, bz;
        if (!r.active) continue;
        if (!range(r, ax, az, bx, bz)) {
            g.big.push_back(i);
            continue;
        }
        for (int z = az; z <= bz; ++z)
            for (int x = ax; x <= bx; ++x) ++g.start[static_cast<size_t>(z * g.nx + x) + 1];
    }
    for (size_t c = 0; c < cells; ++c) g.start[c + 1] += g.start[c];
    g.items.resize(g.start[cells]);
    cursor_.assign(g.start.begin(), g.start.end() - 1);
    for (uint32_t i = 0; i < records_.size(); ++i) {
        const record& r = records_[i];
        int ax, az, bx, bz;
        if (!r.active || !range(r, ax, az, bx, bz)) continue;
        for (int z = az; z <= bz; ++z)
            for (int x = ax; x <= bx; ++x) g.items[cursor_[static_cast<size_t>(z * g.nx + x)]++] = i;
    }
}

// Calls f(index) once for every active record whose bounding box touches lo..hi.
template <class F>
void physics::query(const vec3& lo, const vec3& hi, F&& f) const {
    if (++stamp_now_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        stamp_now_ = 1;
    }
    auto visit = [&](uint32_t i) {
        if (stamp_[i] == stamp_now_) return;
        stamp_[i] = stamp_now_;
        const record& r = records_[i];
        if (r.active && boxes_touch(lo, hi, r.lo, r.hi)) f(i);
    };
    const grid& g = grid_;
    if (stamp_.size() < records_.size()) stamp_.resize(records_.size(), 0);
    if (g.nx > 0) {
        const int ax = std::max(static_cast<int>(std::floor((lo.x - g.x0) * g.inv_x)), 0);
        const int bx = std::min(static_cast<int>(std::floor((hi.x - g.x0) * g.inv_x)), g.nx - 1);
        const int az = std::max(static_cast<int>(std::floor((lo.z - g.z0) * g.inv_z)), 0);
        const int bz = std::min(static_cast<int>(std::floor((hi.z - g.z0) * g.inv_z)), g.nz - 1);
        if (ax <= bx && az <= bz) {
            if (static_cast<size_t>((bx - ax + 1) * (bz - az + 1)) > g.items.size()) {
                // A long ray across the whole scene: one pass over the table is cheaper.
                for (uint32_t i = 0; i < records_.size(); ++i) visit(i);
                return;
            }
            for (int z = az; z <= bz; ++z) {
                const size_t row = static_cast<size_t>(z * g.nx);
                for (size_t k = g.start[row + static_cast<size_t>(ax)]; k < g.start[row + static_cast<size_t>(bx) + 1];
                     ++k)
                    visit(g.items[k]);
            }
        }
    }
    for (uint32_t i : g.big) visit(i);
    for (uint32_t i : g.fresh) visit(i);
}

void physics::find_contacts() {
    triggers_.clear();
    for (uint32_t i = 0; i < records_.size(); ++i)
        if (records_[i].active && records_[i].trigger) triggers_.push_back(i);
    cur_.clear();
    for (uint32_t ti : triggers_) {
        const record& t = records_[ti];
        const obb tb{t.c, t.u, t.e};
        candidates_.clear();
        query(t.lo, t.hi, [&](uint32_t oi) {
            const record& o = records_[oi];
            if (o.trigger || o.oid == t.oid) return;
            bool hit;
            if (t.kind == shape_kind::sphere && o.kind == shape_kind::sphere)
                hit = glm::dot(t.c - o.c, t.c - o.c) <= (t.r + o.r) * (t.r + o.r);
            else if (t.kind == shape_kind::sphere)
                hit = obb_sphere(obb{o.c, o.u, o.e}, t.c, t.r);
            else if (o.kind == shape_kind::sphere)
                hit = obb_sphere(tb, o.c, o.r);
            else
                hit = obb_obb(tb, obb{o.c, o.u, o.e});
            if (hit) candidates_.push_back(oi);
        });
        // Index order is registration order; the grid hands them out by cell.
        std::sort(candidates_.begin(), candidates_.end());
        for (uint32_t oi : candidates_) {
            const record& o = records_[oi];
            cur_.push_back({t.seq, o.seq, t.cid, o.cid, t.oid, o.oid});
        }
    }
}

void physics::step() {
    compact();
    refresh_all();
    build_grid();
    find_contacts();
    events_.clear();
    size_t i = 0, j = 0;
    while (i < prev_.size() || j < cur_.size()) {
        if (j == cur_.size() || (i < prev_.size() && prev_[i] < cur_[j])) {
            events_.emplace_back(prev_[i++], false);
        } else if (i == prev_.size() || cur_[j] < prev_[i]) {
            j++;
        } else {
            ++i;
            ++j;
        }
    }
    const size_t exits = events_.size();
    i = j = 0;
    while (j < cur_.size()) {
        if (i < prev_.size() && prev_[i] < cur_[j]) {
            ++i;
        } else if (i < prev_.size() && prev_[i].same(cur_[j])) {
            ++i;
            ++j;
        } else {
            events_.emplace_back(cur_[j++], true);
        }
    }
    prev_.swap(cur_);
    // Handlers may add colliders or destroy things; they only ever see the
    // settled contact list, and events_ is not touched again until the next step.
    for (size_t k = 0; k < events_.size(); ++k) deliver(events_[k].first, k >= exits);
}

void physics::deliver(const contact& k, bool enter) {
    send(k.tobj, k.oobj, enter);
    send(k.oobj, k.tobj, enter);
}

void physics::send(object_id to, object_id about, bool enter) {
    object* target = w_.get(to);
    object* other = w_.get(about);
    if (!target || !other || !target->shown()) return;
    // By index with the object fetched again each time: a handler may add
    // components to it.
    for (size_t i = 0;; ++i) {
        target = w_.get(to);
        other = w_.get(about);
        if (!target || !other || i >= target->components().size()) return;
        component& c = *target->components()[i];
        if (enter)
            c.on_trigger_enter(*other);
        else
            c.on_trigger_exit(*other);
    }
}

void physics::remove(collider& c) {
    const component_id id = c.id();
    // Marked, not erased: the grid holds indices until the next step.
    for (record& r : records_)
        if (r.cid == id) {
            r.cid = {};
            r.active = false;
            has_dead_ = true;
        }
    std::vector<contact> ended;
    std::erase_if(prev_, [&](const contact& k) {
        if (k.tcol != id && k.ocol != id) return false;
        ended.push_back(k);
        return true;
    });
    const object_id dying = c.obj().id();
    for (const contact& k : ended) {
        if (k.tcol == id)
            send(k.oobj, dying, false);
        else
            send(k.tobj, dying, false);
    }
}

void physics::clear() {
    records_.clear();
    grid_ = grid{};
    stamp_.clear();
    prev_.clear();
    cur_.clear();
    events_.clear();
    has_dead_ = false;
}

std::optional<ray_hit> physics::raycast(vec3 origin, vec3 dir, float max_distance) const {
    const float len = glm::length(dir);
    if (!(len > 0) || !(max_distance > 0) || !std::isfinite(len)) return std::nullopt;
    dir /= len;
    const vec3 end = origin + dir * max_distance;
    const vec3 lo = glm::min(origin, end), hi = glm::max(origin, end);
    float best = std::numeric_limits<float>::infinity();
    const record* found = nullptr;
    query(lo, hi, [&](uint32_t i) {
        const record& r = records_[i];
        const float reach = std::min(best, max_distance);
        float t = r.kind == shape_kind::sphere ? ray_sphere(r.c, r.r, origin, dir, reach)
                                               : ray_obb(obb{r.c, r.u, r.e}, origin, dir, reach);
        // Equal distances go to the earlier registration, whatever order the cells give.
        if (t >= 0 && (t < best || (found && t == best && &r < found))) {
            best = t;
            found = &r;
        }
    });
    if (!found) return std::nullopt;
    return ray_hit{found->oid, found->cid, best, origin + dir * best};
}

std::optional<ray_hit> physics::raycast(const ray& r, float max_distance) const {
    return raycast(r.origin, r.dir, max_distance);
}

std::vector<world_shape> physics::debug_shapes() const {
    std::vector<world_shape> out;
    for (const record& r : records_) {
        if (!r.active) continue;
        world_shape s;
        s.kind = r.kind;
        s.center = r.c;
        for (int i = 0; i < 3; ++i) s.axes[i] = r.u[i];
        s.half = r.kind == shape_kind::box ? r.e : vec3(0.0f);
        s.radius = r.kind == shape_kind::sphere ? r.r : 0.0f;
        s.trigger = r.trigger;
        s.object = r.oid;
        out.push_back(s);
    }
    return out;
}

void register_collision_types() { register_type<collider>("collider"); }

}  // namespace qm
