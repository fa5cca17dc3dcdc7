// The game's own clips, as the build synthesises them: level, headroom, clean
// ends; the scene names only clips that exist; and the mix they make through
// OpenAL's loopback device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/backends/openal_audio.hpp"
#include "platform/engine.hpp"

namespace fs = std::filesystem;

namespace {

// The directory is fixed when the test is compiled, so the clips must have been built next to the
// test binary before these tests run.
const fs::path kSounds = fs::path(QM_TEST_BIN_DIR) / "assets" / "sounds";

// Gives one name for each line of sounds.txt and skips blank lines. A file that can't be opened
// gives an empty list, not an error; the count check in the first test below is what makes that
// case fail.
std::vector<std::string> built_clips() {
    std::ifstream in(kSounds / "sounds.txt");
    std::vector<std::string> names;
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) names.push_back(l);
    return names;
}

// Decibels relative to full scale: 1.0 gives 0 and 0.5 gives about -6. The floor of 1e-12 keeps
// the logarithm finite, so digital silence comes out as -240.
double db(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-12)); }

struct figures {
    double peak = 0, rms = 0;  // of full scale
    double head = 0, tail = 0;  // largest |sample| in the first 0.5 ms and the last 1 ms, of full scale
    // These are the absolute values of the very first and very last sample. A step away from zero
    // there would be heard as a click.
    double first = 0, last = 0;
};

// Takes every figure in one pass over the samples. The clip must hold at least one sample: the
// mean divides by the count, and front() and back() need an element.
figures measure(const qm::audio_clip& c) {
    figures f;
    double sum = 0;
    const size_t n = c.samples.size();
    // The windows are cut down to whole samples: at 44100 a second the head is 22 samples and the
    // tail 44.
    const size_t head = static_cast<size_t>(c.rate * 0.0005), tail = static_cast<size_t>(c.rate * 0.001);
    for (size_t i = 0; i < n; ++i) {
        // Dividing by 32768 maps the lowest 16-bit value, -32768, to exactly 1.0 and the highest,
        // 32767, to just under it.
        const double v = std::abs(c.samples[i] / 32768.0);
        f.peak = std::max(f.peak, v);
        sum += v * v;
        if (i < head) f.head = std::max(f.head, v);
        // Written as a sum because n - tail is unsigned and would wrap to a huge number for a clip
        // shorter than the tail window.
        if (i + tail >= n) f.tail = std::max(f.tail, v);
    }
    f.rms = std::sqrt(sum / static_cast<double>(n));
    f.first = std::abs(c.samples.front() / 32768.0);
    f.last = std::abs(c.samples.back() / 32768.0);
    return f;
}

TEST(clips, every_clip_has_headroom_the_same_loudness_and_no_click_at_either_end) {
    qm::set_sound_dir(kSounds.string());
    const auto names = built_clips();
    ASSERT_GE(names.size(), 10u) << "4 taps, 4 coins, the jingle and the click";
    // The 0 in quietest marks that nothing has been measured yet, as a clip below full scale has a
    // negative level. The first clip replaces it; otherwise min would keep the smaller of the two
    // as usual.
    double quietest = 0, loudest = -200;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        qm::audio_clip c;
        std::string error;
        // This has to be an ASSERT: measure() below can't work on a clip that failed to load.
        ASSERT_TRUE(qm::read_clip(name, c, error)) << error;
        EXPECT_TRUE(c.rate == 44100 || c.rate == 48000) << c.rate;
        EXPECT_GT(c.seconds(), 0.03);
        EXPECT_LT(c.seconds(), 1.5) << "an effect, not a tune";
        const figures f = measure(c);
        // -1 dB is an amplitude of about 0.89, so roughly a tenth of the range stays free above
        // the loudest sample.
        EXPECT_LE(db(f.peak), -1.0) << "no clipping";
        // 0.005 of full scale lets the first sample be at most 163 steps of 32768 away from zero.
        EXPECT_LE(f.first, 0.005) << "starts at silence";
        EXPECT_LE(f.last, 0.005) << "ends at silence";
        // Head and tail are compared with the clip's own peak, so a quiet clip is held to the same
        // fade shape as a loud one.
        EXPECT_LE(f.head, 0.5 * f.peak) << "fades in";
        EXPECT_LE(f.tail, 0.1 * f.peak) << "fades out";
        quietest = std::min(quietest == 0 ? db(f.rms) : quietest, db(f.rms));
        loudest = std::max(loudest, db(f.rms));
    }
    // The spread is taken over the whole set, after the loop. 3 dB is a factor of about 1.4 in RMS
    // amplitude.
    EXPECT_LE(loudest - quietest, 3.0) << "RMS from " << quietest << " to " << loudest << " dBFS";
}

TEST(clips, the_game_scene_names_only_clips_the_build_makes_and_gives_the_manager_four_sources) {
    std::ifstream in(fs::path(QM_TEST_SOURCE_DIR) / "assets" / "scenes" / "game.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto doc = nlohmann::json::parse(text.str());
    const auto names = built_clips();
    const nlohmann::json* manager = nullptr;
    // The search calls itself for children, so it needs a named std::function; a plain auto lambda
    // could not refer to itself here. It stores a pointer into doc, which therefore has to stay
    // alive and unchanged while manager is used.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
        // The is_object() test comes first because value() throws on anything that isn't an
        // object. The empty default covers objects without a name.
        if (o.is_object() && o.value("name", "") == "SoundManager") manager = &o;
        if (o.is_object() && o.contains("children"))
            for (const auto& c : o["children"]) walk(c);
    };
    for (const auto& o : doc["objects"]) walk(o);
    ASSERT_NE(manager, nullptr);
    int sources = 0;
    std::vector<std::string> named;
    for (const auto& c : (*manager)["components"]) {
        // Sources are counted before the continue below, which skips every component that isn't
        // the manager itself.
        if (c["type"] == "audio_source") ++sources;
        if (c["type"] != "SoundManager") continue;
        for (const char* list : {"shipTapSounds", "moneyClickSounds"}) {
            ASSERT_GE(c[list].size(), 2u) << list << ": variants keep repeats apart";
            for (const auto& n : c[list]) named.push_back(n);
        }
        named.push_back(c["advertReady"]);
        named.push_back(c["buttonSound"]);
    }
    EXPECT_EQ(sources, 4);
    // Each name gets its own EXPECT, so one run lists all the missing clips instead of stopping at
    // the first.
    for (const std::string& n : named) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

TEST(clips, a_bad_wave_file_is_refused_with_a_reason) {
    qm::audio_clip c;
    std::string error;
    const std::vector<unsigned char> junk = {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e', '!', '!'};
    EXPECT_FALSE(qm::decode_wav(junk, c, error));
    EXPECT_EQ(error, "not a WAVE file");
    // A float WAVE: a format of its own, refused by name.
    std::vector<unsigned char> f = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                    3, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 32, 0,
                                    'd', 'a', 't', 'a', 0, 0, 0, 0};
    EXPECT_FALSE(qm::decode_wav(f, c, error));
    EXPECT_NE(error.find("unsupported"), std::string::npos) << error;
    EXPECT_FALSE(qm::decode_ogg(junk, c, error));
    // The directory is set again here because this test may run alone, without the first one
    // having set it.
    qm::set_sound_dir(kSounds.string());
    EXPECT_FALSE(qm::read_clip("no_such_clip", c, error));
    // The reason has to contain the clip's name, so that a failure tells which file was wanted.
    EXPECT_NE(error.find("no_such_clip"), std::string::npos) << error;
}

// ---- through OpenAL Soft's loopback device ---------------------------------------

class loopback : public ::testing::Test {
protected:
    static constexpr int kRate = 44100;
    std::unique_ptr<qm::openal_audio> device;
    std::unique_ptr<qm::world> w;
    qm::audio_source* source = nullptr;

    // The device is opened before the world gets a pointer to it. Where no loopback device can be
    // opened the test is skipped with the world still null, which the resets in TearDown accept.
    void SetUp() override {
        qm::set_sound_dir(kSounds.string());
        device = std::make_unique<qm::openal_audio>();
        std::string error;
        if (!device->open_loopback(kRate, error)) GTEST_SKIP() << error;
        w = std::make_unique<qm::world>();
        w->svc().audio = device.get();
        source = &w->create("speaker").add<qm::audio_source>();
        w->activate_pending();
    }
    void TearDown() override {
        // The world goes first: it holds a plain pointer to the device, and its sources use that
        // pointer.
        w.reset();
        device.reset();
    }

    struct heard {
        double seconds = 0;  // until the source fell quiet
        double peak = 0;     // of full scale
    };
    /// Renders the mix until the source stops (at most 3 s).
    heard listen() {
        heard h;
        // Room for 256 frames of two interleaved samples each, left and right.
        std::vector<int16_t> buf(2 * 256);
        // Integer division makes the limit 516 blocks, just under 3 s, so a source that never
        // stops can't hang the test. The source is asked before each block, so the measured time
        // is a whole number of blocks.
        for (int block = 0; block < kRate * 3 / 256 && device->playing(source->id()); ++block) {
            device->render(buf.data(), 256);
            h.seconds += 256.0 / kRate;
            for (int16_t s : buf) h.peak = std::max(h.peak, std::abs(s / 32768.0));
        }
        return h;
    }
};

TEST_F(loopback, a_boat_tap_is_heard_and_a_higher_pitch_plays_it_shorter) {
    source->clip = "boat_tap_1";
    source->volume = 0.5f;
    source->pitch = 0.75f;
    ASSERT_TRUE(source->play());
    const heard slow = listen();
    source->pitch = 1.25f;
    ASSERT_TRUE(source->play());
    const heard fast = listen();

    EXPECT_GT(slow.peak, 0.05) << "not silent";
    EXPECT_GT(fast.peak, 0.05) << "not silent";
    qm::audio_clip c;
    std::string error;
    ASSERT_TRUE(qm::read_clip("boat_tap_1", c, error));
    // 256-frame blocks: within one block of the clip's length over the pitch.
    EXPECT_NEAR(slow.seconds, c.seconds() / 0.75, 0.01);
    // A clip of 0.3 s would take 0.4 s at pitch 0.75 and 0.24 s at 1.25. One block lasts about
    // 0.006 s, so a tolerance of 0.01 s covers the rounding up to whole blocks.
    EXPECT_NEAR(fast.seconds, c.seconds() / 1.25, 0.01);
    EXPECT_LT(fast.seconds, slow.seconds);
}

TEST_F(loopback, hiding_a_source_cuts_its_sound_and_a_hidden_source_stays_quiet) {
    source->clip = "offer_jingle";
    ASSERT_TRUE(source->play());
    std::vector<int16_t> buf(2 * 256);
    // One block, about 6 ms, is rendered so that the source is hidden in the middle of its sound.
    device->render(buf.data(), 256);
    ASSERT_TRUE(device->playing(source->id()));
    source->obj().show(false);
    EXPECT_FALSE(device->playing(source->id()));
    EXPECT_FALSE(source->play());
    EXPECT_FALSE(device->playing(source->id()));
    source->obj().show(true);
    // A new play() is made after showing the object again, because the call made while it was
    // hidden was refused.
    EXPECT_TRUE(source->play());
    EXPECT_TRUE(device->playing(source->id()));
}

}  // namespace
