// Blocks hit from below, the shroom, enemies, the boss and pipe rides.
#include <cmath>
#include <set>

#include "runner_fixture.h"

using namespace runner_test;

namespace {

// A fresh first course with the player standing on the ground.
driver settled(state& run, int level = 1) {
    start(run, level);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    return d;
}

// Jumps with A held until the rise ends (a head bump or the peak).
void jump_up(driver& d) {
    d.frame({BTN_A});
    for (int f = 0; f < 40 && d.run.pl.vy < 0.0f; ++f) d.frame({BTN_A});
}

}  // namespace

TEST(RunnerBlocks, HeadBumpOnEachKindSmallAndBig) {
    state run{};
    const struct {
        int col;
        bool big;
        uint8_t after;
        int coins, score;
        bool shroom;
        const char* sound;
    } cases[] = {
        {20, false, TILE_USED, 1, 200, false, "coin block"},
        {20, true, TILE_USED, 1, 200, false, "coin block, big"},
        {14, false, TILE_USED, 0, 0, true, "shroom block"},
        {14, true, TILE_USED, 0, 0, true, "shroom block, big"},
        {18, false, TILE_BRICK, 0, 0, false, "brick stays"},
        {18, true, TILE_EMPTY, 0, 50, false, "brick breaks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound);
        driver d = settled(run);
        stand(run, 16.0f * static_cast<float>(c.col) + 2.0f);
        if (c.big) make_big(run);
        jump_up(d);
        EXPECT_EQ(tile_at(run, c.col, 9), c.after);
        EXPECT_EQ(run.coins, c.coins);
        EXPECT_EQ(run.score[0], c.score);
        EXPECT_EQ(run.pw.active, c.shroom);
        // The head stopped under row 9 (whole-pixel steps keep the fraction).
        EXPECT_GE(run.pl.y, 160.0f);
        EXPECT_LT(run.pl.y, 161.0f);
        ASSERT_EQ(run.nbump, 1);
        EXPECT_EQ(run.bump[0].col, c.col);
        int parts = 0;
        for (const auto& p : run.part) parts += p.life > 0.0f;
        EXPECT_EQ(parts, c.after == TILE_EMPTY ? 4 : 0);
    }
}

TEST(RunnerBlocks, UsedBlockOnlyStopsTheRise) {
    state run{};
    driver d = settled(run);
    stand(run, 16.0f * 20.0f + 2.0f);
    jump_up(d);
    d.frames(40);
    jump_up(d);
    EXPECT_EQ(run.coins, 1);
    EXPECT_EQ(run.score[0], 200);
    EXPECT_LT(run.pl.y, 161.0f);
}

TEST(RunnerBlocks, BrickFragmentsFlyApartAndAFullTableDropsThem) {
    state run{};
    settled(run);
    spawn_brick_particles(run, 18, 9);
    // Two to each side, all thrown up, from inside the brick; the lower pair
    // flies higher.
    for (int i = 0; i < 4; ++i) {
        const particle& p = run.part[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.vx > 0.0f, i % 2 == 1);
        EXPECT_LT(p.vy, 0.0f);
        EXPECT_GE(p.x, 16.0f * 18.0f);
        EXPECT_LT(p.x, 16.0f * 19.0f);
        EXPECT_GE(p.y, 16.0f * 9.0f);
        EXPECT_LT(p.y, 16.0f * 10.0f);
        EXPECT_GT(p.life, 0.0f);
    }
    EXPECT_LT(run.part[2].vy, run.part[0].vy);
    for (int k = 0; k < 6; ++k) spawn_brick_particles(run, 1, 1);  // 24 busy, then 4 dropped
    EXPECT_EQ(run.part[23].x, 16.0f + 9.0f);
    EXPECT_EQ(run.part[0].x, 16.0f * 18.0f + 2.0f);
}

TEST(RunnerBlocks, SeventhBumpChangesTheBlockButDoesNotBounce) {
    state run{};
    settled(run);
    for (int c = 0; c < 7; ++c) bump_tile(run, c, 5);
    EXPECT_EQ(run.nbump, 6);
    bump_tile(run, 3, 5);
    EXPECT_EQ(run.nbump, 6);
    EXPECT_EQ(run.bump[3].t, 0.18f);
    // They expire together after 0.18 s; the packed table empties.
    update_bumps(run, 0.1f);
    bump_tile(run, 0, 5);
    update_bumps(run, 0.1f);
    EXPECT_EQ(run.nbump, 1);
    EXPECT_EQ(run.bump[0].col, 0);
}

TEST(RunnerShroom, RisesThenWalksFallsInWholePixelsAndLeavesThroughAPit) {
    state run{};
    driver d = settled(run);
    stand(run, 16.0f * 14.0f + 2.0f);
    jump_up(d);
    ASSERT_TRUE(run.pw.active);
    EXPECT_EQ(run.pw.x, 226.0f);
    stand(run, 48.0f);  // out of its way
    int rise = 0;
    while (run.pw.rising && rise < 60) {
        d.frame();
        ++rise;
    }
    EXPECT_EQ(rise, 32);  // plus the frame it came out in: 33 frames of 1/60
    EXPECT_NEAR(run.pw.y, 144.0f - 24.0f * 0.55f, 0.01f);
    EXPECT_EQ(run.pw.vx, 46.0f);
    // It lands on the block top, keeping its fraction, walks off to the right
    // and comes down on the ground in whole pixels.
    const float frac = run.pw.y - std::floor(run.pw.y);
    for (int f = 0; f < 300 && run.pw.x < 280.0f; ++f) {
        d.frame();
        EXPECT_FLOAT_EQ(run.pw.y - std::floor(run.pw.y), frac);
    }
    EXPECT_NEAR(run.pw.y, 195.8f, 0.01f);

    // Over a pit it falls out and is gone below y = 280.
    run.pw.x = 44.0f * 16.0f + 2.0f;
    run.pw.vy = 0.0f;
    for (int f = 0; f < 120 && run.pw.active; ++f) d.frame();
    EXPECT_FALSE(run.pw.active);
    EXPECT_GT(run.pw.y, 280.0f);
}

TEST(RunnerShroom, EatingGrowsTheSmallPlayerAndOnlyScoresWhenBig) {
    state run{};
    for (bool big : {false, true}) {
        driver d = settled(run);
        if (big) make_big(run);
        const float feet = run.pl.y + run.pl_h;
        run.pw = {.x = run.pl.x + 4.0f,
                  .y = feet - 12.0f,
                  .vx = 0.0f,
                  .vy = 0.0f,
                  .rise_t = 0.0f,
                  .active = true,
                  .rising = false};
        d.frame();
        EXPECT_FALSE(run.pw.active);
        EXPECT_EQ(run.score[0], 1000);
        EXPECT_TRUE(run.pl.big);
        EXPECT_EQ(run.pl_h, 24.0f);
        EXPECT_NEAR(run.pl.y + run.pl_h, feet, 1.0f);
        EXPECT_NEAR(run.invuln, big ? 0.0f : 0.5f - DT, 1e-4f);
    }
}

TEST(RunnerEnemies, StompFromAboveSideTouchHurtsAndInvulnerabilityProtects) {
    state run{};
    const struct {
        const char* name;
        float x, y, vy;
        bool big;
        float invuln;
        bool stomped, dead, big_after;
    } cases[] = {
        {"stomp", 100.0f, 176.0f, 200.0f, false, 0.0f, true, false, false},
        {"slow fall hurts", 100.0f, 177.5f, 30.0f, false, 0.0f, false, true, false},
        {"side touch", 88.5f, 192.0f, 0.0f, false, 0.0f, false, true, false},
        {"side touch, big", 88.5f, 184.0f, 0.0f, true, 0.0f, false, false, false},
        {"invulnerable", 88.5f, 192.0f, 0.0f, false, 0.5f, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver d = settled(run);
        run.nen = 1;
        run.en[0] = walker(100.0f, 193.5f);
        run.pl.x = c.x;
        run.pl.y = c.y;
        run.pl.vy = c.vy;
        run.pl.on_ground = false;
        if (c.big) {
            run.pl.big = true;
            run.pl_h = 24.0f;
        }
        run.invuln = c.invuln;
        d.frame();
        EXPECT_EQ(!run.en[0].alive, c.stomped);
        EXPECT_EQ(run.dead, c.dead);
        EXPECT_EQ(run.pl.big, c.big_after);
        if (c.stomped) {
            EXPECT_EQ(run.en[0].squash_t, 0.25f);
            EXPECT_EQ(run.score[0], 100);
            EXPECT_EQ(run.pl.vy, -330.0f);
        }
        if (c.big) {
            EXPECT_EQ(run.pl_h, 16.0f);
            EXPECT_NEAR(run.invuln, 1.6f - DT, 1e-4f);
        }
    }
}

TEST(RunnerEnemies, SettleOnTheGroundTurnAtWallsAndPitEdgesAndWaitOffScreen) {
    state run{};
    driver d = settled(run);
    run.nen = 3;
    run.en[0] = walker(16.0f * 28.0f, 192.0f, -42.0f, false);  // walks into the pipe at 26
    run.en[1] = walker(16.0f * 47.0f, 192.0f, -42.0f, false);  // walks to the pit 44-45
    run.en[2] = walker(16.0f * 90.0f, 192.0f, -42.0f, false);  // far off screen
    run.cam = 16.0f * 20.0f;
    stand(run, run.cam + 10.0f);
    d.frame();
    EXPECT_EQ(run.en[0].y, 193.5f);  // feet 2 pixels up, settled at once
    EXPECT_FALSE(run.en[0].on_ground);
    d.frame();
    EXPECT_TRUE(run.en[0].on_ground);
    bool turned[2] = {};
    float min_x[2] = {1e9f, 1e9f};
    for (int f = 0; f < 600; ++f) {
        run.cam = 16.0f * 20.0f;
        run.pl.x = run.cam + 10.0f;
        d.frame();
        for (int i = 0; i < 2; ++i) {
            turned[i] |= run.en[i].vx > 0.0f;
            min_x[i] = std::min(min_x[i], run.en[i].x);
        }
    }
    EXPECT_TRUE(turned[0]);
    EXPECT_TRUE(turned[1]);
    EXPECT_GE(min_x[0], 16.0f * 28.0f - 2.0f);  // stopped at the pipe's right side
    EXPECT_GE(min_x[1], 16.0f * 46.0f - 2.0f);  // never stepped into the pit
    EXPECT_LT(run.en[1].y, 194.0f);
    EXPECT_EQ(run.en[2].x, 16.0f * 90.0f);  // outside the active window
}

TEST(RunnerBoss, ThreeStompsDefeatItAndClearTheCourse) {
    state run{};
    driver d = settled(run, 3);
    ASSERT_TRUE(run.boss.active);
    EXPECT_EQ(run.boss.hp, 3);
    d.frames(90);  // it drops to the ground line and walks
    EXPECT_GT(run.boss.y, 185.0f);
    EXPECT_LE(run.boss.y, 192.0f);
    for (int hit = 1; hit <= 3; ++hit) {
        const int hp = run.boss.hp;
        for (int f = 0; f < 60 && run.boss.hp == hp; ++f) {
            if (run.pl.vy >= 0.0f || run.pl.y > run.boss.y) {
                // Hang over it and come down fast.
                run.pl.x = run.boss.x + 5.0f;
                run.pl.y = run.boss.y - 20.0f;
                run.pl.vy = 300.0f;
                run.cam = camera_target(run);
            }
            d.frame();
            ASSERT_FALSE(run.dead) << "hit " << hit;
        }
        ASSERT_EQ(run.boss.hp, 3 - hit);
        EXPECT_EQ(run.pl.vy, -350.0f);
        EXPECT_NEAR(run.invuln, 0.55f - DT, 1e-4f);  // counted down in the same frame
    }
    EXPECT_FALSE(run.boss.active);
    EXPECT_EQ(run.score[0], 3 * 400 + 2000);
    EXPECT_EQ(run.cleared_t, 1.5f);
    int parts = 0;
    for (const auto& p : run.part) parts += p.life > 0.0f;
    EXPECT_EQ(parts, 4);
}

TEST(RunnerBoss, JumpTimerDrawsFromTheGenerator) {
    // The first jump comes after one second on the ground; the next wait is
    // drawn, 1.05 to 1.54 seconds, so seeds give different ones.
    std::set<float> waits;
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        state run{};
        start(run, 3, 1, false, seed);
        no_enemies(run);
        driver d{run};
        int f = 0;
        for (; f < 120 && run.boss.vy >= 0.0f; ++f) d.frame();
        EXPECT_EQ(f, 61) << seed;  // sixty steps of 1/60 leave a hair of the second
        EXPECT_GE(run.boss.jump_t, 1.05f) << seed;
        EXPECT_LE(run.boss.jump_t, 1.54f) << seed;
        waits.insert(run.boss.jump_t);
    }
    EXPECT_GT(waits.size(), 1u);
}

namespace {

// Counts the frames from the DOWN press (frame 1) until the pipe phase
// changes from going down.
int ride_down(driver& d) {
    d.frame({BTN_DOWN});
    int f = 1;
    while (d.run.pipe_dir == 1 && f < 100) {
        d.frame({BTN_DOWN});
        ++f;
    }
    return f;
}

}  // namespace

TEST(RunnerPipes, RideFromColumn26ToColumn96InThe33rdFrameUpIn27) {
    state run{};
    driver d = settled(run);
    stand(run, 16.0f * 26.0f + 2.0f, 11);
    d.frames(3);
    EXPECT_EQ(pipe_under_player(run), 0);
    const float clock = run.time_left;
    EXPECT_EQ(ride_down(d), 33);
    EXPECT_EQ(run.pipe_dir, -1);
    EXPECT_EQ(run.pipe_draw, 2);
    EXPECT_EQ(run.pl.x, 16.0f * 96.0f + 2.0f);
    EXPECT_EQ(run.pl.y, 16.0f * 11.0f - 16.0f);
    EXPECT_EQ(run.cam, 16.0f * 96.0f + 2.0f + 6.0f - 160.0f);
    EXPECT_LT(run.time_left, clock);  // the clock runs during the ride
    int up = 0;
    while (run.pipe_dir == -1 && up < 100) {
        d.frame();
        ++up;
    }
    EXPECT_EQ(up, 27);
    EXPECT_EQ(pipe_under_player(run), 2);
}

TEST(RunnerPipes, DownDoesNothingOnAClosedPipeInTheAirOrBeside) {
    state run{};
    const struct {
        const char* name;
        float x;
        int row;
        bool air;
    } cases[] = {
        {"dest -1", 16.0f * 58.0f + 2.0f, 10, false},
        {"in the air", 16.0f * 26.0f + 2.0f, 9, true},
        {"beside", 16.0f * 24.0f, 13, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver d = settled(run);
        stand(run, c.x, c.row);
        if (!c.air) d.frames(3);
        d.frame({BTN_DOWN});
        EXPECT_EQ(run.pipe_dir, 0);
        EXPECT_EQ(run.pipe_t, 0.0f);
    }
}
