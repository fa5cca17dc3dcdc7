// SoundManager: the four sources taken in turn, each sound's clip, volume and
// pitch, the single instance, and silence while the sound switch is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundManager.hpp"
#include "platform/engine.hpp"

namespace {

// The same lists fill the manager and serve as the expected values. Variants are picked at random,
// so the tests check membership, not order.
const std::vector<std::string> kTaps = {"boat_tap_1", "boat_tap_2", "boat_tap_3", "boat_tap_4"};
const std::vector<std::string> kCoins = {"coin_1", "coin_2", "coin_3", "coin_4"};

class sound_manager_test : public ::testing::Test {
protected:
    // The device outlives the world: sources let go of it as the world ends.
    std::unique_ptr<qm::null_audio> device;
    std::unique_ptr<qm::world> w;
    qm::object* systems = nullptr;
    game::SoundManager* sound = nullptr;

    // The null device is built with a pointer to the world, so the world is made first. As members
    // they are declared the other way round, which makes the world the first to be destroyed.
    void SetUp() override {
        qm::set_sound_dir(QM_TEST_BIN_DIR "/assets/sounds");
        w = std::make_unique<qm::world>();
        device = std::make_unique<qm::null_audio>(w.get());
        w->svc().audio = device.get();
        systems = &w->create("SYSTEMS");
        // The manager sits under SYSTEMS, so hiding that one object hides the manager and its
        // sources with it.
        sound = &manager_on(w->create("SoundManager", systems));
        w->activate_pending();
        // The instance is looked up only after activate_pending() has brought the new objects to
        // life.
        ASSERT_EQ(game::SoundManager::Instance(*w), sound);
    }

    // Sets up a manager as the tests need it, on whatever object is given, so a second one can be
    // made the same way. The four sources go on before the manager, which puts them in place for
    // it to find.
    game::SoundManager& manager_on(qm::object& o) {
        for (int i = 0; i < 4; ++i) o.add<qm::audio_source>();
        auto& m = o.add<game::SoundManager>();
        m.shipTapSounds = kTaps;
        m.moneyClickSounds = kCoins;
        m.advertReady = "offer_jingle";
        m.buttonSound = "button_click";
        return m;
    }
};

// The four sounds as plain functions (a table of member pointers trips the
// sanitizer build's compiler).
using play_fn = void (*)(game::SoundManager&);
void tap(game::SoundManager& m) { m.PlayShipClick(); }
void money(game::SoundManager& m) { m.PlayMoneyIncome(); }
void advert(game::SoundManager& m) { m.PlayAdvertisementReady(); }
void button(game::SoundManager& m) { m.PlayButtonSound(); }

bool in(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

TEST_F(sound_manager_test, each_sound_has_its_clip_and_volume_and_the_sources_turn_from_index_1) {
    // Exactly one of clips and fixed is set in each row; the check below chooses between
    // membership and equality by whether clips is null.
    struct kind {
        play_fn play;
        const std::vector<std::string>* clips;  // null: the fixed clip
        const char* fixed;
        float volume;
    };
    // Five plays on four sources, so the turn has to wrap around once.
    const kind kinds[] = {{tap, &kTaps, nullptr, 0.5f},
                          {money, &kCoins, nullptr, 0.11f},
                          {advert, nullptr, "offer_jingle", 1.0f},
                          {button, nullptr, "button_click", 0.66f},
                          {tap, &kTaps, nullptr, 0.5f}};
    for (const kind& k : kinds) k.play(*sound);

    auto played = device->take();
    ASSERT_EQ(played.size(), 5u);
    // The index moves on before each play: from 0 to 1, 2 and 3, then back to 0, then 1 again.
    const int sources[] = {1, 2, 3, 0, 1};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(played[i].index, sources[i]);
        EXPECT_EQ(played[i].object, "SoundManager");
        EXPECT_FLOAT_EQ(played[i].volume, kinds[i].volume);
        if (kinds[i].clips)
            EXPECT_TRUE(in(*kinds[i].clips, played[i].clip)) << played[i].clip;
        else
            EXPECT_EQ(played[i].clip, kinds[i].fixed);
    }
    // The tap is in the table twice, hence two plays; the other counters stand at one.
    EXPECT_EQ(sound->ship_click_plays, 2);
    EXPECT_EQ(sound->money_income_plays, 1);
    EXPECT_EQ(sound->advert_plays, 1);
    EXPECT_EQ(sound->button_plays, 1);
    EXPECT_TRUE(device->take().empty()) << "taking empties the list";
}

TEST_F(sound_manager_test, fixed_clips_keep_the_pitch_the_last_random_sound_left_on_their_source) {
    sound->PlayShipClick();  // source 1
    sound->PlayMoneyIncome();
    sound->PlayMoneyIncome();
    sound->PlayButtonSound();  // source 0: never played, its own pitch
    sound->PlayButtonSound();  // source 1 again: the tap's pitch
    sound->PlayAdvertisementReady();  // source 2: the money sound's pitch
    // The six plays use sources 1, 2, 3, 0, 1 and 2. So record 4 shares its source with the tap in
    // record 0, and record 5 shares its source with the first money sound in record 1.
    auto p = device->take();
    ASSERT_EQ(p.size(), 6u);
    // Source 0 has had no random sound yet, so it still has the pitch it was created with.
    EXPECT_FLOAT_EQ(p[3].pitch, 1.0f);
    EXPECT_FLOAT_EQ(p[4].pitch, p[0].pitch);
    // Without this the comparison above could pass simply because both pitches were the default 1.
    EXPECT_NE(p[4].pitch, 1.0f) << "a random tap pitch (the seed gives one that is not exactly 1)";
    EXPECT_FLOAT_EQ(p[5].pitch, p[1].pitch);
}

TEST_F(sound_manager_test, random_pitches_and_clips_cover_their_whole_inclusive_ranges) {
    struct range {
        play_fn play;
        float low, high;
        const std::vector<std::string>* clips;
    };
    for (const range& r : {range{tap, 0.75f, 1.25f, &kTaps}, range{money, 0.95f, 1.2f, &kCoins}}) {
        // The starting values lie outside both ranges, so the first record replaces them.
        float lo = 10, hi = 0;
        std::vector<std::string> heard;
        for (int i = 0; i < 4000; ++i) r.play(*sound);
        for (const auto& rec : device->take()) {
            lo = std::min(lo, rec.pitch);
            hi = std::max(hi, rec.pitch);
            // Collects the distinct clip names, so the size of the list is the number of variants
            // heard.
            if (!in(heard, rec.clip)) heard.push_back(rec.clip);
        }
        // 1000 records are kept: the latest thousand of the 4000 plays.
        EXPECT_GE(lo, r.low);
        EXPECT_LE(hi, r.high);
        // For even draws the last 0.01 of the tap range is 2% of its width. Missing it a thousand
        // times in a row has a chance of about 2 in a billion, so this bound doesn't make the test
        // flaky.
        EXPECT_LT(lo, r.low + 0.01f);
        EXPECT_GT(hi, r.high - 0.01f);
        EXPECT_EQ(heard.size(), r.clips->size()) << "every variant is picked";
    }
}

TEST_F(sound_manager_test, a_second_manager_removes_itself_and_calls_go_to_the_first) {
    // The second manager gets its own object and its own four sources, outside SYSTEMS, so the
    // object name in a record tells which manager played.
    auto& second = manager_on(w->create("another"));
    w->activate_pending();
    // The component's removal is looked for only after a full frame has passed.
    w->step(1 / 60.0);
    EXPECT_EQ(game::SoundManager::Instance(*w), sound);
    EXPECT_EQ(w->find("another")->get<game::SoundManager>(), nullptr) << "the component goes";
    EXPECT_NE(w->find("another"), nullptr) << "its object stays";
    (void)second;
    game::SoundManager::Instance(*w)->PlayButtonSound();
    auto p = device->take();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].object, "SoundManager");
}

TEST_F(sound_manager_test, with_systems_hidden_nothing_sounds_and_the_rotation_goes_on) {
    systems->show(false);
    sound->PlayShipClick();
    sound->PlayMoneyIncome();
    sound->PlayButtonSound();
    sound->PlayAdvertisementReady();
    EXPECT_TRUE(device->take().empty());
    // The counters stand for sounds that really started; a call whose source is hidden adds
    // nothing.
    EXPECT_EQ(sound->ship_click_plays + sound->money_income_plays + sound->button_plays + sound->advert_plays, 0);

    systems->show(true);
    sound->PlayButtonSound();
    auto p = device->take();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].index, 1) << "four muted sounds still took their turns";
    EXPECT_EQ(sound->button_plays, 1);
}

}  // namespace
