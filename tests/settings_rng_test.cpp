#include <gtest/gtest.h>

#include "core/game.h"

// The reference values of the generator: any change to the shift triple,
// the word size or the output shift shows up here.
TEST(Rng, ReferenceSequence) {
    // Seeded here, so that no other test's draws (in any order) change it.
    omx_srand(0x01234567u);
    EXPECT_EQ(omx_rand(), 742314704);
    EXPECT_EQ(omx_rand(), 989451682);
    EXPECT_EQ(omx_rand(), 167716116);
    omx_srand(0x01234567u);
    EXPECT_EQ(omx_rand_below(10), 4);
    EXPECT_EQ(omx_rand_below(10), 2);
    EXPECT_EQ(omx_rand_below(10), 6);
}

TEST(Rng, SeedOneAndSeedZeroGiveTheSameSequence) {
    for (uint32_t seed : {0u, 1u}) {
        omx_srand(seed);
        EXPECT_EQ(omx_rand(), 135184);
        EXPECT_EQ(omx_rand(), 33817344);
        EXPECT_EQ(omx_rand(), 1323717730);
    }
}

TEST(Rng, RandBelowOfNothingDrawsNothing) {
    omx_srand(1);
    EXPECT_EQ(omx_rand_below(0), 0);
    EXPECT_EQ(omx_rand_below(-3), 0);
    EXPECT_EQ(omx_rand(), 135184);  // the sequence did not move
    EXPECT_EQ(omx_rand_below(1), 0);
    EXPECT_EQ(omx_rand(), 1323717730);  // rand_below(1) took the second value
}

TEST(Settings, SeedIsNeverZero) {
    omx_set_seed(0);
    EXPECT_EQ(omx_seed(), 1);
    omx_set_seed(12345);
    EXPECT_EQ(omx_seed(), 12345);
    omx_set_seed(0x80000001u);
    EXPECT_EQ(static_cast<uint32_t>(omx_seed()), 0x80000001u);
}

TEST(Settings, PlayersAreOneOrTwo) {
    const struct {
        int given, stored;
    } cases[] = {{0, 1}, {-1, 1}, {1, 1}, {2, 2}, {3, 2}, {INT32_MIN, 1}, {INT32_MAX, 2}};
    for (auto c : cases) {
        omx_set_players(c.given);
        EXPECT_EQ(omx_players(), c.stored) << c.given;
    }
}
