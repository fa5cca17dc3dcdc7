/*
 * Simulates an ad network on a clock of its own. Loads only set a due time; pump, run once a
 * frame, turns due loads into ready ads or banners, posts their events and makes the world's
 * objects match the stored state. Show calls change that state, and pump builds the objects
 * afterwards. Presses come back through house_ad_control, whose ops call close_card, click_card or
 * click_banner. At most one full-screen card exists at a time, held in card_, while slots_ and
 * banners_ keep the state of each ad unit.
 */
#include "platform/backends/house_ads.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/log.hpp"
#include "platform/ui.hpp"

namespace qm {

namespace {

// Above every layer of the game: the banner, then the full-screen card.
constexpr int kBannerLayer = 900;
constexpr int kCardLayer = 1000;

const color kNavy{0.12f, 0.20f, 0.32f, 1};
const color kBackdrop{0.06f, 0.12f, 0.22f, 0.86f};
const color kGold{1.0f, 0.86f, 0.25f, 1};
// The countdown ring is kGold while time remains and turns to this colour once the reward is
// granted.
const color kDone{0.45f, 0.85f, 0.40f, 1};

const vec2 kCardSize{440, 600};
const vec2 kCloseAt{188, 268};  // centre of the close button, from the card's centre
constexpr float kCloseSize = 60;
// Shared by the ring, its disc and its number on a rewarded card, and by the action line on an
// interstitial. One card has either the ring or the line, so they do not overlap.
const vec2 kRingAt{0, -226};
const vec2 kWellAt{0, -130};  // the copy well of the card art
constexpr float kRingSize = 104;

// One advert's text. card_.variant is an index into kCopy, and the draw uses the table's size, so
// a new entry joins the rotation without other changes.
struct card_copy {
    const char* title;
    const char* body;
};
// What the house has to advertise: the canals themselves.
const card_copy kCopy[] = {
    {"Open a new canal!", "Every lock gate pays.\nMore canals, more boats, more money."},
    {"Faster boats", "Tap a boat and it races\nto the next lock gate."},
    {"Sail to new islands", "Each island brings docks,\npiers and bigger ships."},
};

// Creates a child with a ui_rect, which button() and the canvas layout rely on. `at` is relative
// to the parent.
object& element(world& w, object& parent, const char* name, vec2 at, vec2 size) {
    object& o = w.create(name, &parent);
    o.set_local_position({at.x, at.y, 0});
    o.add<ui_rect>().size = size;
    return o;
}

// Returns the text component so that the caller can add an outline to it.
ui_text& label(world& w, object& parent, const char* name, vec2 at, vec2 size, std::string text, float font,
               color c) {
    object& o = element(w, parent, name, at, size);
    auto& t = o.add<ui_text>();
    t.text = std::move(text);
    t.font_size = font;
    t.text_color = c;
    return t;
}

// Needs an object made by element(), because the ui_rect is used without a null check. `op` must
// match a name registered in house_ad_control::reflect, and the callers here add that component to
// the same object.
void button(object& o, const char* op) {
    o.get<ui_rect>()->raycast = true;
    auto& b = o.add<ui_button>();
    b.component_name = "house_ad_control";
    b.op = op;
}

}  // namespace

/// The controls of a house card or banner: a button calls close or click on
/// the world's house network.
class house_ad_control : public component {
public:
    // Set by build_banner so that a press reports the right unit; the card needs none because
    // card_ holds its own.
    std::string unit;  // the banner's ad unit (banners only)

    static void reflect(type_builder<house_ad_control>& t) {
        t.field("unit", &house_ad_control::unit)
            .op("close", &house_ad_control::close)
            .op("click", &house_ad_control::click)
            .op("click_banner", &house_ad_control::click_banner);
    }
    void close() {
        if (auto* h = net()) h->close_card(w());
    }
    void click() {
        if (auto* h = net()) h->click_card();
    }
    void click_banner() {
        if (auto* h = net()) h->click_banner(unit);
    }

private:
    // Null when the world's ad service is absent or another kind of network; the ops then do
    // nothing.
    house_ads* net() const { return dynamic_cast<house_ads*>(w().svc().ads); }
};

void register_house_ad_types() { register_type<house_ad_control>("house_ad_control"); }

// An empty clock is replaced by steady_clock seconds counted from construction. Code here only
// compares and subtracts times, but the clock must not give negative values, since a due time
// below 0 means that no load is in flight.
house_ads::house_ads(uint64_t seed, std::function<double()> clock) : clock_(std::move(clock)), rng_(seed) {
    if (!clock_) {
        const auto start = std::chrono::steady_clock::now();
        clock_ = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    }
}

house_ads::~house_ads() = default;

double house_ads::now() const { return clock_(); }
double house_ads::load_delay() { return rng_.range(static_cast<float>(kMinLoad), static_cast<float>(kMaxLoad)); }

void house_ads::initialize() {
    initialised_ = true;
    post(sdk_initialized, ad_sdk_configuration{true});
}

// The placement is known only while this unit's card is up. Events that should carry it must
// therefore be posted after card_ is filled and before it is reset.
ad_info house_ads::info(bool rewarded, const std::string& unit) const {
    ad_info i;
    i.ad_unit_id = unit;
    i.format = rewarded ? "rewarded" : "interstitial";
    i.network_name = "house";
    i.placement = card_.active && card_.unit == unit ? card_.placement : std::string();
    return i;
}

// ---- full-screen formats --------------------------------------------------------------

void house_ads::load(bool rewarded, const std::string& unit) {
    // One ad per unit. A load while one is on its way joins it; a load while
    // one is ready reports it loaded again, as mediation SDKs do.
    slot& s = slots_[{rewarded, unit}];
    // Keeps the first due time, so repeated calls cannot push a load further into the future.
    if (s.due >= 0) return;
    s.due = now() + load_delay();
}

// Uses find rather than operator[], so asking about an unknown unit adds no slot.
bool house_ads::ready(bool rewarded, const std::string& unit) const {
    auto it = slots_.find({rewarded, unit});
    return it != slots_.end() && it->second.ready;
}

// Posts either displayed or display_failed. On success it only fills card_; the next pump builds
// the objects.
void house_ads::show(bool rewarded, const std::string& unit, const std::string& placement) {
    full_screen_events& ev = rewarded ? static_cast<full_screen_events&>(this->rewarded) : interstitial;
    slot& s = slots_[{rewarded, unit}];
    if (!s.ready) {
        post(ev.display_failed, unit, ad_error_info{-24, "no ad ready"}, info(rewarded, unit));
        return;
    }
    // Checked before ready is cleared, so an ad refused because another is showing stays loaded
    // and can be shown later.
    if (card_.active) {
        post(ev.display_failed, unit, ad_error_info{-23, "another ad is showing"}, info(rewarded, unit));
        return;
    }
    // A load is spent by one showing; the unit needs a new load before it can be shown again.
    s.ready = false;
    card_ = {};
    card_.active = true;
    card_.rewarded = rewarded;
    card_.unit = unit;
    card_.placement = placement;
    card_.since = now();
    // Drawn once per showing and kept in card_, so a card rebuilt after a scene change shows the
    // same text.
    card_.variant = rng_.range(static_cast<int>(std::size(kCopy)));
    post(ev.displayed, unit, info(rewarded, unit));
}

double house_ads::card_seconds() const { return card_.active ? now() - card_.since : 0; }

bool house_ads::close_offered() const {
    if (!card_.active) return false;
    return card_.rewarded || card_seconds() >= kInterstitialClose;
}

// Does nothing while closing is not offered. Closing a rewarded card at 3 s posts hidden with no
// reward, because the grant is made in update_card and card_ is gone by then.
void house_ads::close_card(world& w) {
    if (!close_offered()) return;
    full_screen_events& ev = card_.rewarded ? static_cast<full_screen_events&>(rewarded) : interstitial;
    // Must come before the reset below, which clears the unit and placement that the event
    // reports.
    post(ev.hidden, card_.unit, info(card_.rewarded, card_.unit));
    // The root may already be gone if a new scene cleared it.
    if (object* root = w.get(card_.root)) w.destroy(*root);
    card_ = {};
}

// Reports the press and leaves the card up, so a second press reports a second click.
void house_ads::click_card() {
    if (!card_.active) return;
    full_screen_events& ev = card_.rewarded ? static_cast<full_screen_events&>(rewarded) : interstitial;
    post(ev.clicked, card_.unit, info(card_.rewarded, card_.unit));
}

// ---- banner ------------------------------------------------------------------------------

void house_ads::create_banner(const std::string& unit, banner_position where) {
    // Calling this again for a unit keeps its shown and loaded state and changes its place, which
    // pump applies on the next frame.
    banner_state& b = banners_[unit];
    b.created = true;
    b.where = where;
}

// Can be called before create_banner, as the entry is made on demand. The colour is read when
// build_banner makes the strip.
void house_ads::set_banner_background_color(const std::string& unit, color c) { banners_[unit].background = c; }

void house_ads::show_banner(const std::string& unit) {
    banner_state& b = banners_[unit];
    if (!b.created) return;  // as the SDK: a banner is created before it is shown
    b.shown = true;
    // Starts a load only if none has finished or is in flight. A banner hidden and shown again
    // therefore returns without a new delay.
    if (!b.loaded && b.due < 0) b.due = now() + load_delay();
}

// Leaves the loaded flag and any load in flight alone; the next pump removes the strip.
void house_ads::hide_banner(const std::string& unit) { banners_[unit].shown = false; }

void house_ads::click_banner(const std::string& unit) {
    ad_info i;
    i.ad_unit_id = unit;
    i.format = "banner";
    i.network_name = "house";
    post(banner.clicked, unit, i);
}

// ---- the frame -----------------------------------------------------------------------------

void house_ads::pump(world& w) {
    // One reading serves all slots and banners in this pass, so they are judged against the same
    // instant.
    const double t = now();
    for (auto& [key, s] : slots_)
        if (s.due >= 0 && t >= s.due) {
            // Back to "none in flight", so the loaded event is posted once per load and a later
            // load can start.
            s.due = -1;
            s.ready = true;
            post(key.first ? static_cast<full_screen_events&>(rewarded).loaded : interstitial.loaded, key.second,
                 info(key.first, key.second));
        }
    for (auto& [unit, b] : banners_) {
        // Runs for hidden banners too: a load that was under way completes and is reported, but no
        // strip is built.
        if (b.due >= 0 && t >= b.due) {
            b.due = -1;
            b.loaded = true;
            ad_info i;
            i.ad_unit_id = unit;
            i.format = "banner";
            i.network_name = "house";
            post(banner.loaded, unit, i);
        }
        object* root = w.get(b.root);
        // Both flags are needed. A missing root is rebuilt, which also covers a scene change, and
        // the place is worked out every frame so that the strip follows a resized canvas.
        if (b.shown && b.loaded) {
            if (!root) build_banner(w, unit, b);
            place_banner(w, b);
        } else if (root) {
            w.destroy(*root);
            b.root = {};
        }
    }
    if (card_.active) {
        if (!w.get(card_.root)) build_card(w);  // first frame, or a new scene cleared it
        update_card(w);
    }
    // The base class's own work comes last, after this frame's loads and reward have been posted.
    ad_network::pump(w);
}

void house_ads::build_banner(world& w, const std::string& unit, banner_state& b) {
    object& root = w.create("house_banner");
    root.add<canvas>().sort_order = kBannerLayer;
    object& strip = element(w, root, "banner", {0, 0}, {kBannerWidth, kBannerHeight});
    auto& img = strip.add<ui_image>();
    img.tint = b.background;
    img.corner_radius = 0;
    auto& art = element(w, strip, "art", {0, 0}, {kBannerWidth, kBannerHeight}).add<ui_image>();
    art.sprite = "ad_banner";
    label(w, strip, "title", {28, 9}, {236, 24}, "Quillmoor Canal Co.", 20, kNavy);
    label(w, strip, "line", {28, -11}, {236, 18}, "Every lock gate pays", 15, {0.30f, 0.42f, 0.58f, 1});
    button(strip, "click_banner");
    strip.add<house_ad_control>().unit = unit;
    b.root = root.id();
    w.activate_pending();
}

void house_ads::place_banner(world& w, banner_state& b) {
    object* root = w.get(b.root);
    // The strip is the one object build_banner puts directly under the root, so index 0 finds it.
    object* strip = root ? root->child(size_t{0}) : nullptr;
    if (!strip) return;
    const vec2 size = canvas_size(w);
    // Relies on banner_position being numbered row by row, three to a row: 7 gives column 7 % 3 =
    // 1 and row 7 / 3 = 2, the bottom centre.
    const int column = static_cast<int>(b.where) % 3;
    const int row = static_cast<int>(b.where) / 3;  // 0 top, 1 middle, 2 bottom
    const float x = column == 0 ? kBannerWidth / 2 : column == 1 ? size.x / 2 : size.x - kBannerWidth / 2;
    const float y = row == 0 ? size.y - kBannerHeight / 2 : row == 1 ? size.y / 2 : kBannerHeight / 2;
    strip->set_local_position({x, y, 0});
}

// Builds from card_ alone, so it can run again in the middle of a showing; the countdown goes on
// from card_.since. update_card finds "ring", "count", "reward_line" and "close" by name, so
// renaming one here means renaming it there.
void house_ads::build_card(world& w) {
    object& root = w.create("house_ad");
    root.add<canvas>().sort_order = kCardLayer;
    // The backdrop takes every press: nothing behind the card hears a tap.
    object& back = element(w, root, "backdrop", {0, 0}, {8000, 8000});
    back.get<ui_rect>()->raycast = true;
    auto& shade = back.add<ui_image>();
    shade.tint = kBackdrop;
    shade.corner_radius = 0;

    object& card = element(w, root, "card", {0, 0}, kCardSize);
    auto& face = card.add<ui_image>();
    face.sprite = card_.rewarded ? "ad_card_reward" : "ad_card";
    face.shadow = true;
    button(card, "click");
    card.add<house_ad_control>();

    const card_copy& copy = kCopy[card_.variant];
    label(w, card, "tag", {-176, 268}, {60, 26}, "Ad", 20, {1, 1, 1, 1});
    ui_text& title = label(w, card, "title", {0, 206}, {380, 54}, copy.title, 38, {1, 1, 1, 1});
    title.outline = {3};
    title.outline_color = kNavy;
    // The copy well; a rewarded card says there what the countdown is for.
    if (!card_.rewarded) {
        label(w, card, "body", kWellAt, {360, 80}, copy.body, 24, kNavy);
        label(w, card, "action", kRingAt, {200, 50}, "Keep sailing", 28, kNavy);
    }

    if (card_.rewarded) {
        object& ring_back = element(w, card, "ring_back", kRingAt, {kRingSize, kRingSize});
        auto& disc = ring_back.add<ui_image>();
        disc.tint = kNavy;
        disc.corner_radius = kRingSize / 2;
        object& ring = element(w, card, "ring", kRingAt, {kRingSize, kRingSize});
        auto& r = ring.add<ui_image>();
        r.sprite = "ad_countdown";
        r.tint = kGold;
        // Lets update_card drain the ring through fill_amount.
        r.fill_method = "radial";
        ui_text& number = label(w, card, "count", kRingAt, {kRingSize, kRingSize}, "5", 46, {1, 1, 1, 1});
        number.outline = {2};
        number.outline_color = kNavy;
        label(w, card, "reward_line", kWellAt, {360, 80}, "Watch to the end\nfor your reward", 26, kNavy);
    }

    object& close = element(w, card, "close", kCloseAt, {kCloseSize, kCloseSize});
    close.add<ui_image>().sprite = "ad_close";
    button(close, "close");
    close.add<house_ad_control>();

    card_.root = root.id();
    w.activate_pending();
}

// Runs each frame while a card is up, including the frame that builds it, so the placeholder state
// from build_card is corrected at once.
void house_ads::update_card(world& w) {
    object* root = w.get(card_.root);
    object* card = root ? root->child("card") : nullptr;
    if (!card) return;
    const double up = card_seconds();
    object* close = card->child("close");
    if (card_.rewarded) {
        const double left = kRewardCountdown - up;
        // The granted flag lives in card_, not in the objects, so the reward is posted once per
        // showing even if the card is rebuilt.
        if (left <= 0 && !card_.granted) {
            card_.granted = true;
            post(rewarded.reward_received, card_.unit, ad_reward{"coins", 1}, info(true, card_.unit));
        }
        if (auto* ring = card->child("ring")) {
            auto* img = ring->get<ui_image>();
            // Two seconds in, 3 of 5 s are left and the ring is 0.6 full. After the grant it is
            // drawn full in the done colour.
            img->fill_amount = card_.granted ? 1.0f : static_cast<float>(std::clamp(left / kRewardCountdown, 0.0, 1.0));
            img->tint = card_.granted ? kDone : kGold;
        }
        // Rounded up, so the number starts at 5 and reads 1 during the last second: 0.8 s left
        // shows "1", not "0".
        if (auto* count = card->child("count"))
            count->get<ui_text>()->text = card_.granted ? "OK" : std::to_string(static_cast<int>(std::ceil(left)));
        if (auto* line = card->child("reward_line"))
            line->get<ui_text>()->text = card_.granted ? "Reward earned!" : "Watch to the end\nfor your reward";
        // The cross is there from the start, dimmed while closing costs the reward.
        if (close) close->get<ui_image>()->tint = {1, 1, 1, card_.granted ? 1.0f : 0.55f};
    } else if (close) {
        // Hides the cross until the interstitial may be closed.
        close->show(close_offered());
    }
}

// ---- social ------------------------------------------------------------------------------

void desktop_social::init(std::function<void()> on_complete, std::function<void(bool)>) {
    // Set before the callback is queued, so the callback sees the service as initialised.
    initialised_ = true;
    // Queued rather than called from inside init; an empty callback is skipped.
    if (on_complete) queue_.post(std::move(on_complete));
}

void desktop_social::activate_app() { log::info("social: app activation reported"); }

}  // namespace qm
