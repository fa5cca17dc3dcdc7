/*
 * Turns the headless driver's JSON commands into calls on the scripted ad network and social SDK.
 * Each entry point first checks by dynamic_cast that the world's service is the scripted one, then
 * answers with a state snapshot when no event is given, or dispatches on the event's name. The
 * argument helpers check types, and a refused command ends in a thrown bad whose text is the
 * reason the caller sees. An event that succeeds returns an empty object.
 */
#include "app/ad_commands.hpp"

#include <stdexcept>

#include "platform/backends/scripted_ads.hpp"

namespace app {

namespace {

using qm::ad_format;
using qm::json;

struct bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string text_or(const json& cmd, const char* key, std::string fallback) {
    if (!cmd.contains(key)) return fallback;
    if (!cmd[key].is_string()) throw bad(std::string("\"") + key + "\" must be a text");
    return cmd[key].get<std::string>();
}

// Takes JSON integers only: a missing "code" gives the fallback, while 2.0 or "2" throws, since
// nlohmann keeps 2.0 as a float.
int int_or(const json& cmd, const char* key, int fallback) {
    if (!cmd.contains(key)) return fallback;
    if (!cmd[key].is_number_integer()) throw bad(std::string("\"") + key + "\" must be a whole number");
    return cmd[key].get<int>();
}

ad_format format_of(const std::string& f) {
    if (f == "banner") return ad_format::banner;
    if (f == "interstitial") return ad_format::interstitial;
    if (f == "rewarded") return ad_format::rewarded;
    throw bad("\"format\" is \"banner\", \"interstitial\" or \"rewarded\"");
}

// The enumerator's value is the index, so the names must stay in the order of qm::banner_position,
// and a tenth position would need a tenth name.
const char* position_name(qm::banner_position p) {
    static const char* names[] = {"top_left",    "top_center", "top_right",     "center_left", "centered",
                                  "center_right", "bottom_left", "bottom_center", "bottom_right"};
    return names[static_cast<int>(p)];
}

json state_of(const qm::scripted_ads& ads) {
    json out;
    out["initialised"] = ads.is_initialized();
    out["initialize_calls"] = ads.initialize_calls();
    out["key_set"] = ads.key_length() > 0;  // never the key itself
    out["covering"] = ads.covering();
    for (ad_format f : {ad_format::banner, ad_format::interstitial, ad_format::rewarded}) {
        json units = json::object();
        for (const std::string& u : ads.units(f)) {
            const auto& s = ads.state(f, u);
            json j = {{"load_requests", s.load_requests}, {"loading", s.loading}, {"ready", s.ready},
                      {"showing", s.showing},             {"shows", s.shows},     {"show_requests", s.show_requests}};
            if (f == ad_format::banner) {
                const auto& b = ads.banner_of(u);
                j["created"] = b.created;
                j["shown"] = b.shown;
                j["position"] = position_name(b.position);
                j["background"] = json::array({b.background.r, b.background.g, b.background.b, b.background.a});
            }
            units[u] = j;
        }
        // Units sit under their format's name, so one unit id used in two formats keeps two
        // separate entries.
        out[qm::format_name(f)] = units;
    }
    return out;
}

}  // namespace

json ad_command(qm::world& w, const json& cmd) {
    auto* ads = dynamic_cast<qm::scripted_ads*>(w.svc().ads);
    if (!ads) throw bad("this session's ad network is not scripted");
    json out = json::object();
    // Leaving "event" out makes the command a pure query. A present but empty "event" does not: it
    // still needs a format and then ends as an unknown event.
    if (!cmd.contains("event")) {
        out["ads"] = state_of(*ads);
        return out;
    }
    const std::string event = text_or(cmd, "event", "");
    // Read before the dispatch, so every event needs a valid "format", even "reward", which
    // accepts just one. Without the key, format_of gets "" and throws.
    const ad_format f = format_of(text_or(cmd, "format", ""));
    std::string unit = text_or(cmd, "unit", "");
    // Unlike the text and number arguments, a "force" of the wrong type does not throw: only a
    // JSON true turns it on, so 1 or "true" counts as false.
    const bool force = cmd.contains("force") && cmd["force"].is_boolean() && cmd["force"].get<bool>();
    std::string error;
    bool ok = true;
    if (event == "load")
        ok = ads->finish_load(f, unit, true, 0, error, force);
    else if (event == "load_fail")
        ok = ads->finish_load(f, unit, false, int_or(cmd, "code", 204), error, force);
    else if (event == "display")
        ok = ads->display(f, unit, error, force);
    else if (event == "display_fail")
        ok = ads->fail_display(f, unit, int_or(cmd, "code", -1), error, force);
    else if (event == "click")
        ok = ads->click(f, unit, error, force);
    else if (event == "close")
        ok = ads->close(f, unit, error, force);
    else if (event == "reward") {
        if (f != ad_format::rewarded) throw bad("only a rewarded ad gives a reward");
        ok = ads->reward(unit, {text_or(cmd, "label", "coins"), int_or(cmd, "amount", 1)}, error, force);
    } else if (event == "revenue" || event == "expand" || event == "collapse") {
        if (f != ad_format::banner) throw bad("\"" + event + "\" is a banner event");
        ok = ads->banner_event(event, unit, error);
    } else if (event == "preload") {
        // The preload call below hands back neither ok nor error, so unusable arguments have to be
        // caught here.
        if (f == ad_format::banner || unit.empty()) throw bad("\"preload\" needs an interstitial or rewarded \"unit\"");
        ads->preload(f, unit);
    } else {
        throw bad("unknown ad event \"" + event +
                  "\" (load, load_fail, display, display_fail, click, reward, close, revenue, expand, collapse, "
                  "preload)");
    }
    if (!ok) throw bad(error);
    return out;
}

json social_command(qm::world& w, const json& cmd) {
    auto* social = dynamic_cast<qm::scripted_social*>(w.svc().social);
    if (!social) throw bad("this session's social SDK is not scripted");
    json out = json::object();
    const std::string event = text_or(cmd, "event", "");
    // Here an empty "event" counts as a query too, unlike in ad_command.
    if (event.empty()) {
        out["social"] = {{"initialised", social->is_initialized()},
                         {"init_calls", social->init_calls()},
                         {"activations", social->activations()}};
        return out;
    }
    bool ok = true;
    if (event == "init_done" || event == "init_fail")
        ok = social->finish_init(event == "init_done");
    else if (event == "hide" || event == "show")
        ok = social->set_game_shown(event == "show");
    else
        throw bad("unknown social event \"" + event + "\" (init_done, init_fail, hide, show)");
    // Both calls report failure as a plain false, so the event's prefix picks the reason:
    // init_done and init_fail begin with "init", hide and show do not.
    if (!ok)
        throw bad(event.rfind("init", 0) == 0 ? "no social initialisation is waiting"
                                              : "the social SDK was never initialised");
    return out;
}

}  // namespace app
