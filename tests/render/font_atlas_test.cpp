// The font atlas file the build bakes: read back it is the atlas a bake
// makes, glyph for glyph; a file from another font, an older layout or cut
// short is passed over and the atlas baked instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/font.hpp"
#include "platform/log.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qm;

const char* const kSystemFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

struct atlas_copy {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<font::glyph_quad> quads;
};

// The atlas the font module now holds, and a line laid out with it.
atlas_copy current(const std::string& font_path, const std::string& atlas_file) {
    font::set_atlas_file(atlas_file);
    font::set_path("");
    font::set_path(font_path);
    font::prepare();
    const font::sdf_atlas* a = font::atlas();
    atlas_copy c;
    if (!a) return c;
    c.width = a->width;
    c.height = a->height;
    c.pixels = a->pixels;
    font::layout("Quillmoor €1,5 — tap!", 40, font::align::center, 0, &c.quads);
    return c;
}

void expect_same(const atlas_copy& got, const atlas_copy& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_TRUE(got.pixels == want.pixels);
    ASSERT_EQ(got.quads.size(), want.quads.size());
    for (size_t i = 0; i < want.quads.size(); ++i) {
        EXPECT_EQ(got.quads[i].p0, want.quads[i].p0) << i;
        EXPECT_EQ(got.quads[i].p1, want.quads[i].p1) << i;
        EXPECT_EQ(got.quads[i].uv0, want.quads[i].uv0) << i;
        EXPECT_EQ(got.quads[i].uv1, want.quads[i].uv1) << i;
    }
}

class font_atlas_file : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kSystemFont)) GTEST_SKIP() << "the UI font is not installed";
        dir_ = fs::temp_directory_path() / ("qm_font_atlas_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        baked_ = current(kSystemFont, "");
        ASSERT_GT(baked_.quads.size(), 10u);
        font::set_path(kSystemFont);
        std::string error;
        ASSERT_TRUE(font::write_atlas(file(), error)) << error;
    }
    void TearDown() override {
        font::set_atlas_file("");
        font::set_path(kSystemFont);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        log::take_all();
    }
    std::string file() const { return (dir_ / "atlas.bin").string(); }

    fs::path dir_;
    atlas_copy baked_;
};

TEST_F(font_atlas_file, read_back_it_is_the_baked_atlas) {
    expect_same(current(kSystemFont, file()), baked_);
}

TEST_F(font_atlas_file, a_file_that_does_not_fit_is_passed_over_for_a_bake) {
    const std::string good = file();
    const auto size = fs::file_size(good);
    // Each spoils the file in one way, and its last pixel too, so that a file
    // taken in spite of the fault shows in the pixels.
    const struct {
        const char* what;
        uint64_t offset;  // byte to change, or the new length when cutting
        bool cut;
    } cases[] = {
        {"another magic", 0, false},
        {"another font's bytes", 9, false},   // in the font's hash
        {"another bake size", 20, false},     // the em height it was baked at
        {"cut short", size - 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(good, file() + ".spoilt", fs::copy_options::overwrite_existing);
        if (c.cut) {
            fs::resize_file(file() + ".spoilt", c.offset);
        } else {
            std::fstream f(file() + ".spoilt", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(c.offset));
            f.put('\x5a');
            f.seekp(static_cast<std::streamoff>(size - 1));
            f.put('\x5a');
        }
        expect_same(current(kSystemFont, file() + ".spoilt"), baked_);
    }
}

TEST_F(font_atlas_file, a_missing_file_bakes_quietly) {
    log::take_all();
    expect_same(current(kSystemFont, (dir_ / "none.bin").string()), baked_);
    for (const std::string& line : log::take_all()) EXPECT_EQ(line.find("notice"), std::string::npos) << line;
}

}  // namespace
