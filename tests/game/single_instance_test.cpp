// The game's single instances are per world: a second world in the same
// process (a restart, a test) has its own, and a second one in a world goes.
#include <gtest/gtest.h>

#include "ads/RewardedAD.hpp"
#include "app/register.hpp"
#include "audio/SoundManager.hpp"
#include "economy/PerminCalculator.hpp"
#include "platform/engine.hpp"

namespace {

template <class T>
class single_instance_test : public ::testing::Test {
protected:
    void SetUp() override { qm::register_all_types(); }
};

using single_types = ::testing::Types<game::PerminCalculator, game::SoundManager, game::RewardedAD>;
TYPED_TEST_SUITE(single_instance_test, single_types);

TYPED_TEST(single_instance_test, each_world_keeps_its_own_and_a_second_one_goes) {
    qm::world first, second;
    TypeParam& mine = first.create("holder").template add<TypeParam>();
    TypeParam& theirs = second.create("holder").template add<TypeParam>();
    first.activate_pending();
    second.activate_pending();
    EXPECT_EQ(TypeParam::Instance(first), &mine);
    EXPECT_EQ(TypeParam::Instance(second), &theirs);

    qm::object& extra = first.create("extra");
    qm::component_id late = extra.template add<TypeParam>().id();
    first.activate_pending();
    first.step(1.0 / 60);
    EXPECT_EQ(first.get(late), nullptr);
    EXPECT_EQ(TypeParam::Instance(first), &mine);

    first.destroy(mine.obj());
    first.step(1.0 / 60);
    EXPECT_EQ(TypeParam::Instance(first), nullptr);
    EXPECT_EQ(TypeParam::Instance(second), &theirs);
}

}  // namespace
