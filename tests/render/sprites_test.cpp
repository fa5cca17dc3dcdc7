// Sprites decoded ahead of the first frame: what a prefetch hands out, what
// it does with a sprite it cannot read, and that nothing is lost by asking
// for a sprite it did not decode.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sprites.hpp"
#include "platform/ui.hpp"

namespace {

TEST(sprites, a_prefetched_sprite_is_handed_out_once_and_then_decoded_again_on_demand) {
    const std::filesystem::path dir = std::filesystem::path(QM_BUILD_ASSET_DIR) / "ui";
    if (!std::filesystem::exists(dir / "coin.png")) GTEST_SKIP() << "the UI sprites are not built";
    const std::string before = qm::sprite_dir();
    qm::set_sprite_dir(dir.string());

    qm::sprites::prefetch({"coin", "no_such_sprite"});
    const qm::sprites::image coin = qm::sprites::take("coin");
    ASSERT_GT(coin.width, 0);
    EXPECT_EQ(coin.rgba.size(), static_cast<size_t>(coin.width) * static_cast<size_t>(coin.height) * 4);
    EXPECT_TRUE(qm::sprites::take("no_such_sprite").rgba.empty());
    const qm::sprites::image again = qm::sprites::take("coin");  // not prefetched any more: decoded now
    EXPECT_EQ(again.width, coin.width);
    EXPECT_EQ(again.rgba, coin.rgba);
    EXPECT_EQ(qm::sprites::take("icon_boat.png").width, qm::sprites::take("icon_boat").width) << "with or without .png";

    qm::set_sprite_dir(before);
}

}  // namespace
