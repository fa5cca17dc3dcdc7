// The autoplay player on the real game scene: it buys, its report adds up,
// a seed replays the same game, taps earn, and the command line takes it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay.hpp"
#include "app/options.hpp"
#include "platform/log.hpp"

namespace fs = std::filesystem;

namespace {

using game::upgrade;

/// `minutes` of game time from the end of the tutorial in a fresh session.
app::autoplay_report play(double minutes, double taps, uint64_t seed, app::ad_choice ads = app::ad_choice::none) {
    app::options o;
    o.seed = seed;
    app::session s;
    std::string error;
    qm::log::set_quiet_notices(true);  // the scene's missing-model notices are not this test's business
    app::autoplay_report r;
    bool opened = app::open_session(s, o, app::storage::memory, error);
    EXPECT_TRUE(opened) << error;
    if (opened) {
        app::autoplay_settings a;
        a.hours = minutes / 60;
        a.taps_per_second = taps;
        a.ads = ads;
        EXPECT_TRUE(app::run_autoplay(s, a, seed, r, error)) << error;
    }
    qm::log::set_quiet_notices(false);
    qm::log::take_lines();
    return r;
}

TEST(autoplay, short_idle_run_buys_and_its_report_adds_up) {
    const app::autoplay_report r = play(2, 0, 1);
    ASSERT_GE(r.purchases.size(), 3u) << "a fresh player buys several cheap upgrades in two minutes";
    EXPECT_EQ(r.taps, 0);
    EXPECT_NEAR(r.game_seconds, 120, 0.05);

    // Levels climb one at a time from the finished tutorial's; balances stay
    // within the panel's tolerance; times run forwards.
    std::array<int, 4> level = {2, 1, 1, 1};
    double last = 0, longest = 0, spent = 0;
    for (const app::autoplay_purchase& p : r.purchases) {
        auto i = static_cast<size_t>(p.what);
        EXPECT_EQ(p.level, level[i] + 1) << app::upgrade_name(p.what) << " at " << p.time;
        level[i] = p.level;
        EXPECT_GE(p.balance, -0.1) << "bought without the money at " << p.time;
        EXPECT_GT(p.price, 0);
        EXPECT_GE(p.time, last);
        longest = std::max(longest, p.time - last);
        last = p.time;
        spent += p.price;
    }
    EXPECT_EQ(r.levels, level);
    EXPECT_DOUBLE_EQ(r.longest_wait, longest);

    // One sample a game minute; what was earned is what the balance gained plus what was spent.
    ASSERT_EQ(r.minutes.size(), 2u);
    double earned = 0;
    for (const app::autoplay_minute& m : r.minutes) {
        EXPECT_GT(m.earned, 0);
        EXPECT_GT(m.estimate, 0) << "the first boat sails from the start";
        earned += m.earned;
    }
    EXPECT_NEAR(r.start_balance + earned - spent, r.balance, 0.01 * (1 + r.balance));

    // The JSON says the same.
    nlohmann::json j = nlohmann::json::parse(app::report_json(r));
    for (const char* key : {"settings", "start_balance", "purchases", "islands", "minutes", "longest_wait", "capped_at",
                            "final", "wall_seconds"})
        EXPECT_TRUE(j.contains(key)) << key;
    ASSERT_EQ(j["purchases"].size(), r.purchases.size());
    EXPECT_EQ(j["purchases"][0]["upgrade"], app::upgrade_name(r.purchases[0].what));
    EXPECT_EQ(j["final"]["boat"], r.levels[static_cast<size_t>(upgrade::boat)]);
    EXPECT_TRUE(j["capped_at"].is_null());
    EXPECT_NE(app::report_summary(r).find("longest wait"), std::string::npos);
}

TEST(autoplay, a_seed_replays_the_same_tapping_game_and_taps_earn) {
    const app::autoplay_report a = play(1, 3, 7), b = play(1, 3, 7), idle = play(1, 0, 7);
    ASSERT_EQ(a.purchases.size(), b.purchases.size());
    for (size_t i = 0; i < a.purchases.size(); ++i) {
        EXPECT_EQ(a.purchases[i].time, b.purchases[i].time) << i;
        EXPECT_EQ(a.purchases[i].what, b.purchases[i].what) << i;
        EXPECT_EQ(a.purchases[i].price, b.purchases[i].price) << i;
    }
    EXPECT_EQ(a.balance, b.balance);
    EXPECT_NEAR(static_cast<double>(a.taps), 180, 1);
    ASSERT_EQ(a.minutes.size(), 1u);
    ASSERT_EQ(idle.minutes.size(), 1u);
    // Boosted boats pass their gates far more often while they are few.
    EXPECT_GT(a.minutes[0].earned, 1.3 * idle.minutes[0].earned);
}

// Two and a half minutes on the house network: the fishing boat comes a
// minute after the first boat and its offers are answered at once; accepted
// ones are paid (one bonus per reward watched) and restart the interstitial
// countdown, a declined one leaves the boat waiting and the interstitial
// comes at 120 s.
TEST(autoplay, ads_accepted_pay_bonuses_and_declined_ones_leave_the_ship_waiting) {
    const app::autoplay_report accept = play(2.5, 0, 1, app::ad_choice::accept),
                               decline = play(2.5, 0, 1, app::ad_choice::decline);
    // The boat rests minutes between laps, so one offer comes in this time.
    EXPECT_GE(accept.ads.offers, 1);
    EXPECT_EQ(accept.ads.rewards, accept.ads.offers) << "every accepted offer is watched";
    EXPECT_GE(accept.ads.bonuses, accept.ads.rewards - 1) << "and paid, but for one still on its way";
    EXPECT_LE(accept.ads.bonuses, accept.ads.rewards);
    EXPECT_GT(accept.ads.bonus_money, 0);
    EXPECT_EQ(accept.ads.interstitials, 0) << "each reward puts the countdown back to 120";
    EXPECT_GE(accept.ads.covered_seconds, 5.0 * accept.ads.rewards);

    EXPECT_EQ(decline.ads.offers, 1) << "the declined boat waits at its offer point";
    EXPECT_EQ(decline.ads.rewards, 0);
    EXPECT_EQ(decline.ads.bonuses, 0);
    EXPECT_EQ(decline.ads.interstitials, 1) << "at 120 s of the countdown";
    EXPECT_NEAR(decline.ads.covered_seconds, 2.0, 0.3) << "closed once its close button is up";

    // Everything earned in the run: what is left and what was spent.
    auto earned = [](const app::autoplay_report& r) {
        double sum = r.balance - r.start_balance;
        for (const auto& p : r.purchases) sum += p.price;
        return sum;
    };
    EXPECT_GT(earned(accept), earned(decline) + 0.9 * accept.ads.bonus_money) << "the bonuses come on top";
}

std::optional<app::options> parse(std::vector<std::string> args, std::string& error) {
    args.insert(args.begin(), "quillmoor");
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    return app::parse_options(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(autoplay, command_line) {
    std::string error;
    auto o = parse({"--headless", "--autoplay", "--hours", "0.5", "--taps-per-second", "2.5", "--report", "r.json",
                    "--seed", "9", "--fps", "20"},
                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->autoplay);
    EXPECT_DOUBLE_EQ(o->hours, 0.5);
    EXPECT_DOUBLE_EQ(o->taps_per_second, 2.5);
    EXPECT_EQ(o->report, "r.json");
    EXPECT_EQ(o->seed, 9u);
    EXPECT_TRUE(o->fps_set);
    EXPECT_EQ(o->fps, 20);
    EXPECT_TRUE(o->script.empty()) << "autoplay reads no script";
    EXPECT_TRUE(o->ads.empty());
    for (const char* choice : {"accept", "decline"}) {
        auto with_ads = parse({"--headless", "--autoplay", "--ads", choice}, error);
        ASSERT_TRUE(with_ads) << error;
        EXPECT_EQ(with_ads->ads, choice);
    }

    auto defaults = parse({"--headless", "--autoplay"}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_DOUBLE_EQ(defaults->hours, 4);
    EXPECT_DOUBLE_EQ(defaults->taps_per_second, 0);
    EXPECT_FALSE(defaults->fps_set);
    auto scripted = parse({"--headless"}, error);
    ASSERT_TRUE(scripted) << error;
    EXPECT_EQ(scripted->script, "-") << "plain headless still reads standard input";

    // Wrong or missing values: one line naming the flag.
    const std::map<std::vector<std::string>, std::string> wrong = {
        {{"--autoplay"}, "--autoplay goes with --headless"},
        {{"--headless", "--hours", "2"}, "--hours goes with --autoplay"},
        {{"--headless", "--report", "r.json"}, "--report goes with --autoplay"},
        {{"--headless", "--autoplay", "--script", "s.txt"}, "leave out --script"},
        {{"--headless", "--autoplay", "--data-dir", "d"}, "leave out --data-dir"},
        {{"--headless", "--autoplay", "--hours"}, "--hours needs a value"},
        {{"--headless", "--autoplay", "--hours", "0"}, "--hours expects"},
        {{"--headless", "--autoplay", "--hours", "two"}, "--hours expects"},
        {{"--headless", "--autoplay", "--hours", "inf"}, "--hours expects"},
        {{"--headless", "--autoplay", "--taps-per-second", "-1"}, "--taps-per-second expects"},
        {{"--headless", "--autoplay", "--taps-per-second", "3x"}, "--taps-per-second expects"},
        {{"--headless", "--autoplay", "--report", ""}, "--report needs a file name"},
        {{"--headless", "--autoplay", "--ads", "maybe"}, "--ads expects accept or decline"},
        {{"--headless", "--ads", "accept"}, "--ads goes with --autoplay"},
    };
    for (const auto& [args, message] : wrong) {
        error.clear();
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        EXPECT_FALSE(parse(args, error)) << joined;
        EXPECT_NE(error.find(message), std::string::npos) << joined << "-> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << joined;
    }
}

struct run_result {
    int code = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(autoplay, executable_writes_the_report) {
    const char* bin = std::getenv("QM_BIN_DIR");
    if (!bin) GTEST_SKIP() << "QM_BIN_DIR is not set";
    fs::path tmp = fs::temp_directory_path() / ("qm_autoplay_" + std::to_string(::getpid()));
    fs::create_directories(tmp);
    auto run = [&](const std::string& args) {
        std::string cmd = "'" + (fs::path(bin) / "quillmoor").string() + "' " + args + " >'" + (tmp / "out").string() +
                          "' 2>'" + (tmp / "err").string() + "'";
        int status = std::system(cmd.c_str());
        run_result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(tmp / "out");
        r.err = slurp(tmp / "err");
        return r;
    };

    run_result ok = run("--headless --autoplay --hours 0.01 --report '" + (tmp / "r.json").string() + "'");
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_NE(ok.out.find("purchases:"), std::string::npos) << ok.out;
    nlohmann::json j = nlohmann::json::parse(slurp(tmp / "r.json"), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << "the report is JSON";
    EXPECT_FALSE(j["purchases"].empty());
    EXPECT_NEAR(j["final"]["time"].get<double>(), 36, 0.05);

    // A report that cannot be written is said at once, before any playing.
    run_result bad = run("--headless --autoplay --report '" + (tmp / "no_such_dir" / "r.json").string() + "'");
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("cannot write the report"), std::string::npos) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
    EXPECT_TRUE(bad.out.empty()) << bad.out;

    std::error_code ec;
    fs::remove_all(tmp, ec);
}

}  // namespace
