/*
 * Finds which trigger and solid colliders touch at each step, reports the changes as enter and
 * exit events, and answers ray casts and screen picks. A collider gets a record when first
 * enabled; step() brings the records' world poses up to date, files them in a grid over x and z,
 * tests the pairs and compares the contacts with those of the step before. Ray casts use the poses
 * and grid left by the last step() or sync(). Colliders on a nonzero layer are tap targets: they
 * stay out of steps and ray casts, and pick() and pick_near() pose them on demand. Removal marks a
 * record and compact() erases it later, because the grid holds record indices.
 */
#include "collision.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "log.hpp"

namespace qm {

// ---- collider ---------------------------------------------------------------

void collider::reflect(type_builder<collider>& t) {
    t.field("shape", &collider::shape);
    t.field("size", &collider::size);
    t.field("center", &collider::center);
    t.field("is_trigger", &collider::is_trigger);
    t.field("layer", &collider::layer);
}

void collider::awake() {
    if (shape != "box" && shape != "sphere")
        log::info("collider on '" + obj().name() + "': shape '" + shape + "' is not box or sphere; using box");
}

// The world calls these as the collider or any parent is switched on or off,
// so physics reads one flag instead of walking the parents every step.
void collider::on_enable() {
    live_ = true;
    // Registered once and kept through later switching off and on, so the collider holds its place
    // in the registration order that settles ties.
    if (!registered_) {
        registered_ = true;
        w().collision().add(*this);
    }
}

// The record stays; the next refresh finds it inactive, and contacts it had then end with exit
// events.
void collider::on_disable() { live_ = false; }

void collider::on_destroy() {
    if (registered_) w().collision().remove(*this);
    registered_ = false;
}

// ---- shape tests ------------------------------------------------------------

namespace {

// Slack against rounding. Two nearly parallel edges have a cross product near zero, which without
// it could pass for a separating axis.
constexpr float kParallel = 1e-6f;

// A box by centre, three unit axes and half extents. The axes are borrowed from a record, so an
// obb must not outlive that record or a change to the records' storage.
struct obb {
    vec3 c;
    const vec3* u;
    vec3 e;
};

bool boxes_touch(const vec3& lo1, const vec3& hi1, const vec3& lo2, const vec3& hi2) {
    // Boxes that just touch count as overlapping.
    return lo1.x <= hi2.x && hi1.x >= lo2.x && lo1.y <= hi2.y && hi1.y >= lo2.y && lo1.z <= hi2.z &&
           hi1.z >= lo2.z;
}

bool contains(const obb& b, vec3 p) {
    vec3 d = p - b.c;
    // Compares the offset along each box axis with the half extent; a point on a face counts as
    // inside.
    return std::fabs(glm::dot(d, b.u[0])) <= b.e[0] && std::fabs(glm::dot(d, b.u[1])) <= b.e[1] &&
           std::fabs(glm::dot(d, b.u[2])) <= b.e[2];
}

// Turned about the vertical only, like boats and gates on the water.
bool upright(const obb& b) { return std::fabs(b.u[1].y) > 1.0f - 1e-6f; }

// Two upright boxes: the vertical overlap plus the four face normals in the
// water plane decide it exactly (the other axes of the general test coincide
// with these or with the vertical).
bool upright_pair(const obb& a, const obb& b, vec3 d) {
    if (std::fabs(d.y) > a.e[1] + b.e[1]) return false;
    const vec3* axes[4] = {&a.u[0], &a.u[2], &b.u[0], &b.u[2]};
    for (const vec3* l : axes) {
        // Half the length of each box's shadow on the axis. The vertical axes add nothing, being
        // at right angles to these four.
        const float ra = a.e[0] * std::fabs(glm::dot(a.u[0], *l)) + a.e[2] * std::fabs(glm::dot(a.u[2], *l));
        const float rb = b.e[0] * std::fabs(glm::dot(b.u[0], *l)) + b.e[2] * std::fabs(glm::dot(b.u[2], *l));
        if (std::fabs(glm::dot(d, *l)) > ra + rb + kParallel) return false;
    }
    return true;
}

// Separating-axis test of two oriented boxes: the 3 + 3 face normals and the
// 9 edge-pair directions. `ra_all` and `rb_all` are their bounding-sphere
// radii, for the quick answers that settle most pairs of a boat and a gate.
bool obb_obb(const obb& a, float ra_all, const obb& b, float rb_all) {
    const vec3 d = b.c - a.c;
    const float reach = ra_all + rb_all;
    if (glm::dot(d, d) > reach * reach) return false;
    // A centre inside the other box proves overlap without the fifteen axes.
    if (contains(a, b.c) || contains(b, a.c)) return true;
    if (upright(a) && upright(b)) return upright_pair(a, b, d);
    float R[3][3], AR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // R holds b's axes in a's frame, and AR their magnitudes with the slack added; the
            // tests below need nothing else about the rotation.
            R[i][j] = glm::dot(a.u[i], b.u[j]);
            AR[i][j] = std::fabs(R[i][j]) + kParallel;
        }
    // The offset between the centres, in a's frame.
    const float t[3] = {glm::dot(d, a.u[0]), glm::dot(d, a.u[1]), glm::dot(d, a.u[2])};
    for (int i = 0; i < 3; ++i) {
        float rb = b.e[0] * AR[i][0] + b.e[1] * AR[i][1] + b.e[2] * AR[i][2];
        if (std::fabs(t[i]) > a.e[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        // The same test on b's face normals, with the offset turned into b's frame.
        float ra = a.e[0] * AR[0][j] + a.e[1] * AR[1][j] + a.e[2] * AR[2][j];
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + b.e[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The axis is a's edge i crossed with b's edge j. Each box's own edge is at right
            // angles to it and drops out, leaving two terms a side. The axis is not normalised, as
            // both sides of the comparison scale with its length.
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
        // How far the centre lies beyond the face on this axis; the squares add up to the squared
        // distance from the box. With half extents of 1 and a centre at (2, 2, 0) the sum is 2, so
        // radius 1.5 touches (2.25) and 1.4 does not (1.96).
        float out = std::fabs(glm::dot(d, a.u[i])) - a.e[i];
        if (out > 0) sq += out * out;
    }
    return sq <= r * r;
}

// Entry distance of a ray into a box, or a negative value when it misses or
// starts inside.
float ray_obb(const obb& b, vec3 o, vec3 dir, float max_d) {
    vec3 p = o - b.c;
    // Narrows the stretch of ray that lies between each pair of faces. dir must have unit length
    // for the result to be a distance: from z = -5 towards +z, a box of half extent 1 at the
    // origin gives 4 to 6, so 4.
    float tmin = 0, tmax = max_d;
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        float lo = glm::dot(p, b.u[i]);
        float ld = glm::dot(dir, b.u[i]);
        if (std::fabs(lo) >= b.e[i]) inside = false;
        // A ray parallel to these faces never crosses them, so it misses if it starts outside them
        // and is not limited by them otherwise.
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
    // With a unit dir the quadratic is t * t + 2 * b * t + cc. From 5 away towards a sphere of
    // radius 1: b = -5, cc = 24, disc = 1, so t = 4.
    float b = glm::dot(m, dir);
    float cc = glm::dot(m, m) - r * r;
    if (cc < 0) return -1;  // starts inside
    if (b > 0) return -1;   // outside and heading away
    float disc = b * b - cc;
    if (disc < 0) return -1;
    float t = -b - std::sqrt(disc);
    // A start on the surface can round to just below 0, which callers would read as a miss.
    if (t < 0) t = 0;
    return t <= max_d ? t : -1;
}

}  // namespace

// ---- physics ----------------------------------------------------------------

physics::physics(world& w) : w_(w) {
    records_.reserve(256);
    triggers_.reserve(64);
    candidates_.reserve(64);
    boxes_.reserve(256);
    cell_of_.reserve(256);
    prev_.reserve(64);
    cur_.reserve(64);
    events_.reserve(64);
}

physics::~physics() = default;

void physics::add(collider& c) {
    record r;
    r.cid = c.id();
    r.oid = c.obj().id();
    // Numbers keep rising, and records are appended and erased without reordering, so record order
    // is also registration order.
    r.seq = next_seq_++;
    refresh(r);
    // Not in the grid yet: query() walks this list as well, so ray casts can hit a new collider
    // before the next step. The index is taken before the record is appended.
    fresh_.push_back(static_cast<uint32_t>(records_.size()));
    records_.push_back(r);
}

// Brings one record up to date with its collider. False means that the collider no longer exists;
// one that is merely switched off gives true with active cleared.
bool physics::refresh(record& r, bool any_layer) const {
    auto* c = static_cast<const collider*>(w_.get(r.cid));
    if (!c) {
        r.active = false;
        return false;
    }
    r.tap_target = c->layer != 0;
    // Tap targets take no part in steps and ray casts: they are posed only
    // when a tap looks for them.
    r.active = c->live() && (any_layer || !r.tap_target);
    if (!r.active) return true;
    r.trigger = c->is_trigger;
    const shape_kind kind = c->kind();
    const object& o = c->obj();
    const mat4& m = o.world_matrix();
    // An unmoved collider with the same shape keeps its pose, which spares most of the work. The
    // bytes are compared, so a NaN equals itself and does not force a new pose each step. Flags
    // such as trigger are set before this point, so they stay current either way.
    if (r.posed && r.version == o.matrix_version() && r.kind == kind &&
        std::memcmp(&r.center, &c->center, sizeof(vec3)) == 0 && std::memcmp(&r.size, &c->size, sizeof(vec3)) == 0)
        return true;
    r.posed = true;
    r.version = o.matrix_version();
    r.center = c->center;
    r.size = c->size;
    r.kind = kind;
    r.c = vec3(m * vec4(c->center, 1));
    if (r.kind == shape_kind::sphere) {
        // A sphere cannot stretch, so the largest axis scale is used. size.x is the radius here:
        // 0.5 on an object scaled (1, 3, 2) gives 1.5. For a box, size is the full width.
        const float s2 = std::max({glm::dot(vec3(m[0]), vec3(m[0])), glm::dot(vec3(m[1]), vec3(m[1])),
                                   glm::dot(vec3(m[2]), vec3(m[2]))});
        r.r = std::fabs(c->size.x) * std::sqrt(s2);
        r.lo = r.c - vec3(r.r);
        r.hi = r.c + vec3(r.r);
        r.unit = true;  // a sphere needs no axes
        return true;
    }
    // Only the bounding box now; unit axes and extents are worked out when a
    // narrow test first needs them (most boxes meet no ray and no trigger).
    r.hs = 0.5f * glm::abs(c->size);
    // Written out per axis (same sums in the same order as a loop would do).
    const vec3 c0(m[0]), c1(m[1]), c2(m[2]);
    // The columns keep the object's scale; unit() later splits them into axis and length.
    r.col[0] = c0;
    r.col[1] = c1;
    r.col[2] = c2;
    vec3 ext{0.0f};
    // Each axis adds its reach in world directions. A box 2 wide and 2 deep, turned 45 degrees
    // about the vertical, reaches 0.707 + 0.707 = 1.414 along x.
    ext += glm::abs(c0) * r.hs.x;
    ext += glm::abs(c1) * r.hs.y;
    ext += glm::abs(c2) * r.hs.z;
    r.lo = r.c - ext;
    r.hi = r.c + ext;
    r.unit = false;
    return true;
}

// Fills in the axes, half extents and bounding radius of a box once per pose and keeps them in the
// record. Narrow tests must take records through here, since refresh() leaves these fields stale
// for boxes.
const physics::record& physics::unit(const record& r) {
    if (r.unit) return r;
    for (int i = 0; i < 3; ++i) {
        const float scale = glm::length(r.col[i]);
        vec3 axis{0.0f};
        axis[i] = 1;
        // An axis scaled to nothing has no direction, so the plain coordinate axis stands in, with
        // an extent of 0.
        r.u[i] = scale > 0 ? r.col[i] / scale : axis;
        r.e[i] = r.hs[i] * scale;
    }
    // For a box this is the radius of its bounding sphere, which obb_obb and pick_near use for
    // quick rejection.
    r.r = glm::length(r.e);
    r.unit = true;
    return r;
}

void physics::refresh_all() {
    width_sum_ = 0;
    width_count_ = 0;
    for (record& r : records_) {
        if (!refresh(r)) {
            has_dead_ = true;
        } else if (r.active) {
            // Two widths for each active record; build_cells() divides by twice the count, so it
            // has to run after this.
            width_sum_ += (r.hi.x - r.lo.x) + (r.hi.z - r.lo.z);
            ++width_count_;
        }
    }
}

// Brings poses and grid up to date without finding contacts or sending events, for queries between
// steps. Compacting comes first because it shifts the indices the grid is built from.
void physics::sync() {
    compact();
    refresh_all();
    build_cells();
}

void physics::compact() {
    if (!has_dead_) return;
    // Erasing keeps the order of the remaining records, on which tie-breaking and the contact
    // lists depend.
    std::erase_if(records_, [&](const record& r) { return !w_.get(r.cid); });
    has_dead_ = false;
    // The cells hold old indices until build_cells runs; keep queries off them.
    nx_ = nz_ = 0;
    wide_.clear();
    fresh_.clear();
}

void physics::build_cells() {
    fresh_.clear();
    wide_.clear();
    nx_ = nz_ = 0;
    if (width_count_ == 0) return;
    // The mean size picks out the odd huge box (a whole harbour floor) that
    // would otherwise widen every query.
    const float mean = width_sum_ / static_cast<float>(2 * width_count_);
    // Among 99 boxes 2 wide and a floor of 400 x 400 the mean is 1196 / 200 = 5.98, so the limit
    // is about 24 and only the floor goes to wide_.
    const float wide = 4.0f * mean + 1e-3f;
    float x0 = std::numeric_limits<float>::max(), z0 = x0, x1 = -x0, z1 = -x0;
    reach_x_ = reach_z_ = 0;
    size_t n = 0;
    for (uint32_t i = 0; i < records_.size(); ++i) {
        const record& r = records_[i];
        if (!r.active) continue;
        if (r.hi.x - r.lo.x > wide || r.hi.z - r.lo.z > wide) {
            wide_.push_back(i);
            continue;
        }
        const float cx = 0.5f * (r.lo.x + r.hi.x), cz = 0.5f * (r.lo.z + r.hi.z);
        x0 = std::min(x0, cx);
        x1 = std::max(x1, cx);
        z0 = std::min(z0, cz);
        z1 = std::max(z1, cz);
        // A box is filed in one cell, by its centre. The largest half width tells query() how far
        // to widen its search so that it still meets boxes that lean over from other cells.
        reach_x_ = std::max(reach_x_, 0.5f * (r.hi.x - r.lo.x));
        reach_z_ = std::max(reach_z_, 0.5f * (r.hi.z - r.lo.z));
        ++n;
    }
    boxes_.resize(n);
    if (n == 0 || !std::isfinite(x0 + x1 + z0 + z1)) return;
    // About one box per cell, and cells no smaller than a typical box.
    constexpr int kMaxCells = 64;  // per axis
    const float wx = x1 - x0, wz = z1 - z0;
    // For 100 boxes with a mean width of 2, spread over 200 x 50, this is max(10, 4) = 10, which
    // makes 21 x 6 cells.
    const float cell = std::max({std::sqrt(wx * wz / static_cast<float>(n)), mean * 2.0f, 1e-3f});
    nx_ = std::min(static_cast<int>(wx / cell) + 1, kMaxCells);
    nz_ = std::min(static_cast<int>(wz / cell) + 1, kMaxCells);
    // When the cap of 64 applies, the cells are stretched to cover the whole span: 1000 wide with
    // cells of 10 would need 101, so they become 15.6 wide.
    inv_cell_ = 1.0f / std::max({cell, wx / static_cast<float>(nx_), wz / static_cast<float>(nz_)});
    x0_ = x0;
    z0_ = z0;
    // Counting sort by cell: count, prefix sums, place.
    const size_t cells = static_cast<size_t>(nx_) * static_cast<size_t>(nz_);
    // One entry more than there are cells, so that the boxes of cell c run from start_[c] up to
    // start_[c + 1], the last cell included.
    start_.assign(cells + 1, 0);
    cell_of_.assign(records_.size(), UINT32_MAX);
    for (uint32_t i = 0; i < records_.size(); ++i) {
        const record& r = records_[i];
        // Must be the same test as in the first pass, or the number placed would differ from the n
        // that boxes_ was sized for.
        if (!r.active || r.hi.x - r.lo.x > wide || r.hi.z - r.lo.z > wide) continue;
        // A centre on the far edge may come out one past the last cell.
        const int cx = std::min(static_cast<int>((0.5f * (r.lo.x + r.hi.x) - x0_) * inv_cell_), nx_ - 1);
        const int cz = std::min(static_cast<int>((0.5f * (r.lo.z + r.hi.z) - z0_) * inv_cell_), nz_ - 1);
        cell_of_[i] = static_cast<uint32_t>(cz * nx_ + cx);
        // Counted one slot up, so that the running sum gives each cell's first index: counts 2, 0,
        // 3 become 0, 2, 2, 5.
        ++start_[cell_of_[i] + 1];
    }
    for (size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    for (uint32_t i = 0; i < records_.size(); ++i) {
        if (cell_of_[i] == UINT32_MAX) continue;
        const record& r = records_[i];
        // start_ doubles as the fill cursor and ends shifted by one cell...
        boxes_[start_[cell_of_[i]]++] = {r.lo.x, r.hi.x, r.lo.y, r.hi.y, r.lo.z, r.hi.z, i};
    }
    // ...so shift it back.
    for (size_t c = cells; c > 0; --c) start_[c] = start_[c - 1];
    start_[0] = 0;
}

// Calls f(index) once for every active record whose bounding box touches lo..hi.
template <class F>
void physics::query(const vec3& lo, const vec3& hi, F&& f) const {
    if (nx_ > 0) {
        // The range is in cell units and widened by the largest half width, as boxes are filed by
        // centre.
        const float ax = (lo.x - reach_x_ - x0_) * inv_cell_, bx = (hi.x + reach_x_ - x0_) * inv_cell_;
        const float az = (lo.z - reach_z_ - z0_) * inv_cell_, bz = (hi.z + reach_z_ - z0_) * inv_cell_;
        if (bx >= 0 && bz >= 0 && ax < static_cast<float>(nx_) && az < static_cast<float>(nz_)) {
            const int cx0 = std::max(static_cast<int>(ax), 0), cx1 = std::min(static_cast<int>(bx), nx_ - 1);
            const int cz0 = std::max(static_cast<int>(az), 0), cz1 = std::min(static_cast<int>(bz), nz_ - 1);
            for (int z = cz0; z <= cz1; ++z) {
                const size_t row = static_cast<size_t>(z) * static_cast<size_t>(nx_);
                // Neighbouring cells of a row lie next to each other in boxes_, so the whole span
                // of columns is read as one run.
                const size_t end = start_[row + static_cast<size_t>(cx1) + 1];
                for (size_t k = start_[row + static_cast<size_t>(cx0)]; k < end; ++k) {
                    const cell_box& b = boxes_[k];
                    // The bounds are copied into the cell entry, so records are looked up just for
                    // boxes that touch. The active flag is checked there because remove() can
                    // clear it after the grid was built.
                    if (b.lo_x <= hi.x && b.hi_x >= lo.x && b.lo_z <= hi.z && b.hi_z >= lo.z && b.lo_y <= hi.y &&
                        b.hi_y >= lo.y && records_[b.index].active)
                        f(b.index);
                }
            }
        }
    }
    // Boxes too wide for the grid and those added since it was built are in neither cell list, so
    // they are checked one by one.
    for (uint32_t i : wide_)
        if (records_[i].active && boxes_touch(lo, hi, records_[i].lo, records_[i].hi)) f(i);
    for (uint32_t i : fresh_)
        if (records_[i].active && boxes_touch(lo, hi, records_[i].lo, records_[i].hi)) f(i);
}

void physics::find_contacts() {
    triggers_.clear();
    for (uint32_t i = 0; i < records_.size(); ++i)
        if (records_[i].active && records_[i].trigger) triggers_.push_back(i);
    cur_.clear();
    for (uint32_t ti : triggers_) {
        const record& t = unit(records_[ti]);
        const obb tb{t.c, t.u, t.e};
        candidates_.clear();
        query(t.lo, t.hi, [&](uint32_t oi) {
            // Two triggers do not report each other, and colliders of one object do not report
            // themselves.
            if (records_[oi].trigger || records_[oi].oid == t.oid) return;
            const record& o = unit(records_[oi]);
            bool hit;
            if (t.kind == shape_kind::sphere && o.kind == shape_kind::sphere)
                hit = glm::dot(t.c - o.c, t.c - o.c) <= (t.r + o.r) * (t.r + o.r);
            else if (t.kind == shape_kind::sphere)
                hit = obb_sphere(obb{o.c, o.u, o.e}, t.c, t.r);
            else if (o.kind == shape_kind::sphere)
                hit = obb_sphere(tb, o.c, o.r);
            else
                hit = obb_obb(tb, t.r, obb{o.c, o.u, o.e}, o.r);
            if (hit) candidates_.push_back(oi);
        });
        // Index order is registration order; the cells hand them out by place.
        std::sort(candidates_.begin(), candidates_.end());
        for (uint32_t oi : candidates_) {
            const record& o = records_[oi];
            // Triggers come in record order and the others are sorted, so cur_ is ordered by
            // trigger and then by the other collider. The merge in step() depends on both lists
            // having that order.
            cur_.push_back({t.seq, o.seq, t.cid, o.cid, t.oid, o.oid});
        }
    }
}

void physics::step() {
    compact();
    refresh_all();
    build_cells();
    find_contacts();
    events_.clear();
    size_t i = 0, j = 0;
    // First merge of the two sorted lists: contacts that were there and are gone become exits.
    // With A, B before and B, C now, this pass finds A.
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
    // Events before this index are exits and the rest enters, so handlers hear of every ended
    // contact before any new one.
    const size_t exits = events_.size();
    i = j = 0;
    // Second merge, for contacts that are new: C in the example. B, present in both lists, gives
    // no event.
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
    // Done before any handler runs: remove() looks in prev_ for the contacts it has to end, so
    // prev_ must already be the present list when a handler destroys something.
    prev_.swap(cur_);
    // Handlers may add colliders or destroy things; they only ever see the
    // settled contact list, and events_ is not touched again until the next step.
    for (size_t k = 0; k < events_.size(); ++k) deliver(events_[k].first, k >= exits);
}

// Both objects are told, the trigger's first.
void physics::deliver(const contact& k, bool enter) {
    send(k.tobj, k.oobj, enter);
    send(k.oobj, k.tobj, enter);
}

void physics::send(object_id to, object_id about, bool enter) {
    object* target = w_.get(to);
    object* other = w_.get(about);
    // An earlier handler may have destroyed either object, and a target that is not shown gets no
    // events.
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
    // Marked, not erased: the cells hold indices until the next step.
    for (record& r : records_)
        if (r.cid == id) {
            // An emptied id no longer finds a component, which is how compact() recognises the
            // record.
            r.cid = {};
            r.active = false;
            has_dead_ = true;
        }
    // The contacts are taken out of prev_ before anyone is told, because a handler may destroy
    // another collider and so change prev_ while this call is still at work.
    std::vector<contact> ended;
    std::erase_if(prev_, [&](const contact& k) {
        if (k.tcol != id && k.ocol != id) return false;
        ended.push_back(k);
        return true;
    });
    const object_id dying = c.obj().id();
    // Only the other side gets the exit; the object whose collider is going is not told.
    for (const contact& k : ended) {
        if (k.tcol == id)
            send(k.oobj, dying, false);
        else
            send(k.tobj, dying, false);
    }
}

// Drops everything without sending exits. Setting the grid size to 0 keeps query() from reading
// the old cell index.
void physics::clear() {
    records_.clear();
    boxes_.clear();
    wide_.clear();
    fresh_.clear();
    nx_ = nz_ = 0;
    prev_.clear();
    cur_.clear();
    events_.clear();
    has_dead_ = false;
}

std::optional<ray_hit> physics::raycast(vec3 origin, vec3 dir, float max_distance) const {
    return raycast(origin, dir, max_distance, object_id{});
}

bool physics::within(object_id o, object_id root) const {
    // Climbs from the object through its parents, so root itself counts as within, and so does
    // anything below it.
    for (const object* x = w_.get(o); x; x = x->parent())
        if (x->id() == root) return true;
    return false;
}

std::optional<ray_hit> physics::raycast(vec3 origin, vec3 dir, float max_distance, object_id ignore) const {
    const float len = glm::length(dir);
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(len > 0) || !(max_distance > 0) || !std::isfinite(len)) return std::nullopt;
    // Made unit length, so distances are in world units however long the caller's vector is.
    // Triggers are hit like solid colliders.
    dir /= len;
    const vec3 end = origin + dir * max_distance;
    // The bounding box of the whole segment picks the candidates; the exact tests follow per
    // record.
    const vec3 lo = glm::min(origin, end), hi = glm::max(origin, end);
    float best = std::numeric_limits<float>::infinity();
    const record* found = nullptr;
    query(lo, hi, [&](uint32_t i) {
        if (ignore && within(records_[i].oid, ignore)) return;
        const record& r = unit(records_[i]);
        // The best distance so far is the limit, so farther shapes are dropped early, while one at
        // exactly that distance is still returned for the tie rule below.
        const float reach = std::min(best, max_distance);
        float t = r.kind == shape_kind::sphere ? ray_sphere(r.c, r.r, origin, dir, reach)
                                               : ray_obb(obb{r.c, r.u, r.e}, origin, dir, reach);
        // Equal distances go to the earlier registration, whatever order the search gives.
        if (t >= 0 && (t < best || (found && t == best && &r < found))) {
            best = t;
            // The pointer stays valid because nothing is added to records_ during the query, and
            // comparing addresses within it compares registration order.
            found = &r;
        }
    });
    if (!found) return std::nullopt;
    return ray_hit{found->oid, found->cid, best, origin + dir * best};
}

std::optional<ray_hit> physics::raycast(const ray& r, float max_distance) const {
    return raycast(r.origin, r.dir, max_distance);
}

template <class F>
void physics::each_tap_target(F&& f) const {
    for (const record& rec : records_) {
        if (!rec.tap_target) continue;
        // Works on a copy posed at this moment, so a target that moved since the last step is
        // found where it is now and the stored record stays inactive. The reference given to f is
        // good for that one call.
        record posed = rec;
        posed.posed = false;
        if (!refresh(posed, true) || !posed.active) continue;
        f(unit(posed));
    }
}

std::optional<ray_hit> physics::pick(const ray& r, float max_distance) const {
    // The nearest ordinary collider sets the distance to beat; a tap target has to be strictly
    // nearer, so a tie leaves the first hit in place.
    std::optional<ray_hit> best = raycast(r, max_distance);
    const float len = glm::length(r.dir);
    if (!(len > 0) || !std::isfinite(len)) return best;
    const vec3 dir = r.dir / len;
    each_tap_target([&](const record& u) {
        const float reach = best ? std::min(best->distance, max_distance) : max_distance;
        float t = u.kind == shape_kind::sphere ? ray_sphere(u.c, u.r, r.origin, dir, reach)
                                               : ray_obb(obb{u.c, u.u, u.e}, r.origin, dir, reach);
        if (t >= 0 && (!best || t < best->distance)) best = ray_hit{u.oid, u.cid, t, r.origin + dir * t};
    });
    return best;
}

namespace {
// Positive when the way from o through a to b turns left.
float cross2(vec2 o, vec2 a, vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Screen distance from `p` to the convex hull of `pts` (0 inside).
float hull_distance(vec2 (&pts)[8], vec2 p) {
    // The hull is built from points in order of x, then y. This reorders the caller's array.
    std::sort(std::begin(pts), std::end(pts), [](vec2 a, vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    vec2 hull[16];
    int k = 0;
    for (int i = 0; i < 8; ++i) {  // lower chain, then the upper: counter-clockwise
        while (k >= 2 && cross2(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // Starts at 6 because the last point already ends the lower chain; low keeps the upper chain
    // from removing points of the lower one.
    for (int i = 6, low = k + 1; i >= 0; --i) {
        while (k >= low && cross2(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    const int n = k - 1;  // the last point repeats the first
    // The points all coincide or lie on one line, so there is no area to be inside of, and the
    // nearest point gives the distance.
    if (n < 3) {
        float best = glm::distance(p, pts[0]);
        for (const vec2& q : pts) best = std::min(best, glm::distance(p, q));
        return best;
    }
    bool inside = true;
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i < n; ++i) {
        const vec2 a = hull[i], b = hull[i + 1];
        // The hull runs counter-clockwise, so a point to the right of any edge is outside; one on
        // an edge counts as inside.
        if (cross2(a, b, p) < 0) inside = false;
        const vec2 ab = b - a;
        const float len2 = glm::dot(ab, ab);
        // Where along the edge the nearest point lies, held between its two ends.
        const float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, glm::distance(p, a + ab * t));
    }
    return inside ? 0.0f : best;
}
}  // namespace

std::optional<ray_hit> physics::pick_near(const ray& r, float max_distance, const screen_projection& view,
                                          vec2 screen, float radius) const {
    const float len = glm::length(r.dir);
    if (!(len > 0) || !std::isfinite(len)) return raycast(r, max_distance);
    const vec3 dir = r.dir / len;
    float best_gap = std::numeric_limits<float>::infinity();
    std::optional<ray_hit> best;
    each_tap_target([&](const record& u) {
        // Its bounding sphere's image first: most targets are far from the point.
        const vec3 centre = view.project(u.c);
        const float ahead = centre.z - u.r;
        // The sphere's radius on screen, reckoned at its nearest depth: radius 1 with its centre
        // 11 ahead and a focal length of 1000 gives 1000 / 10 = 100 units. A target whose sphere
        // reaches back to the eye skips this test, as the division would mean nothing.
        if (ahead > 1e-3f && glm::distance(vec2(centre), screen) > u.r * view.focal / ahead + radius) return;
        float gap;
        float t = u.kind == shape_kind::sphere ? ray_sphere(u.c, u.r, r.origin, dir, max_distance)
                                               : ray_obb(obb{u.c, u.u, u.e}, r.origin, dir, max_distance);
        if (t >= 0) {
            gap = 0;
        } else if (u.kind == shape_kind::sphere) {
            // The ray misses, so the centre's depth serves as the distance, and the gap runs from
            // the point to the edge of the sphere's image.
            t = centre.z;
            gap = std::max(0.0f, glm::distance(vec2(centre), screen) - u.r * view.focal / std::max(centre.z, 1e-3f));
        } else {
            vec2 corners[8];
            for (int i = 0; i < 8; ++i) {
                // The columns still carry the scale, so they go with the unscaled half sizes; the
                // three bits of i choose the signs.
                const vec3 c = u.c + u.col[0] * (i & 1 ? u.hs.x : -u.hs.x) + u.col[1] * (i & 2 ? u.hs.y : -u.hs.y) +
                               u.col[2] * (i & 4 ? u.hs.z : -u.hs.z);
                corners[i] = vec2(view.project(c));
            }
            t = glm::distance(u.c, r.origin);
            gap = hull_distance(corners, screen);
        }
        if (gap > radius) return;
        // The smallest gap wins, and distance decides between equal gaps, such as two targets the
        // ray hits directly.
        if (!best || gap < best_gap || (gap == best_gap && t < best->distance)) {
            best_gap = gap;
            best = ray_hit{u.oid, u.cid, t, r.origin + dir * t};
        }
    });
    // Ordinary colliders are asked only when no tap target is within the radius. Unlike in pick(),
    // one standing in front does not hide a target.
    return best ? best : raycast(r, max_distance);
}

std::vector<world_shape> physics::debug_shapes() const {
    std::vector<world_shape> out;
    for (const record& rec : records_) {
        // Leaves out tap targets as well as disabled colliders, since refresh_all() marks both
        // inactive. The shapes show the poses of the last refresh.
        if (!rec.active) continue;
        const record& r = unit(rec);
        world_shape s;
        s.kind = r.kind;
        s.center = r.c;
        for (int i = 0; i < 3; ++i) s.axes[i] = r.u[i];
        s.half = r.kind == shape_kind::box ? r.e : vec3(0.0f);
        // The record's radius for a box is that of its bounding sphere, so it is not passed on.
        s.radius = r.kind == shape_kind::sphere ? r.r : 0.0f;
        s.trigger = r.trigger;
        s.object = r.oid;
        out.push_back(s);
    }
    return out;
}

void register_collision_types() { register_type<collider>("collider"); }

}  // namespace qm
