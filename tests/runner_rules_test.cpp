// The courses as built, the player's physics at the fixed headless step, the
// clock, the pauses, lives and turns, and the start course setting.
#include <climits>

#include "runner_fixture.h"

using namespace runner_test;

TEST(RunnerCourses, CountsAfterBuildingEachCourse) {
    const struct {
        int bricks, qs, pipes;
    } want[LEVELS] = {{31, 7, 4}, {24, 5, 5}, {21, 3, 2}, {21, 3, 2},
                      {24, 5, 5}, {21, 3, 2}, {59, 4, 3}, {21, 3, 2}};
    for (int i = 0; i < LEVELS; ++i) {
        build_level(&COURSES[i]);
        SCOPED_TRACE(COURSES[i].name);
        EXPECT_EQ(count_tiles(TILE_BRICK), want[i].bricks);
        EXPECT_EQ(count_tiles(TILE_QCOIN) + count_tiles(TILE_QSHROOM), want[i].qs);
        EXPECT_EQ(count_tiles(TILE_USED), 0);
        EXPECT_EQ(g_run.npipe, want[i].pipes);
        EXPECT_EQ(g_run.blocked, 0);
        EXPECT_EQ(g_run.nen, COURSES[i].enemy_n);
        EXPECT_EQ(g_run.boss.active, COURSES[i].boss != 0);
        // Boss courses have no pole; the others a pole of seven tiles.
        EXPECT_EQ(count_tiles(TILE_POLE), COURSES[i].boss ? 0 : 7);
    }
}

TEST(RunnerCourses, PipeMouthErasesTheBlockAboveThePipeInCourseSeven) {
    build_level(&COURSES[6]);
    // Columns 82..87, rows 8..12: the coin stays, the block at (84, 9) is gone
    // (82 ends a brick run).
    EXPECT_EQ(slice(82, 87, 8, 12), (std::vector<std::string>{
                                        "..o...",
                                        "B.....",
                                        "..PP..",
                                        "..PP..",
                                        "..PP..",
                                    }));
}

TEST(RunnerCourses, FirstCourseStartSliceAndRebuildRestoresTheWorld) {
    build_level(&COURSES[0]);
    const auto fresh = slice(12, 29, 8, 14);
    EXPECT_EQ(fresh, (std::vector<std::string>{
                         ".........ooo......",
                         "..S..BBB?.........",
                         "..................",
                         "..............PP..",
                         "..............PP..",
                         "##################",
                         "##################",
                     }));
    g_run.tile[9 * COLS + 20] = TILE_USED;
    g_run.tile[8 * COLS + 21] = TILE_EMPTY;
    g_run.en[0].alive = false;
    build_level(&COURSES[0]);
    EXPECT_EQ(slice(12, 29, 8, 14), fresh);
    EXPECT_TRUE(g_run.en[0].alive);
    // Pits and the pole.
    EXPECT_EQ(slice(43, 46, 13, 14), (std::vector<std::string>{"#..#", "#..#"}));
    EXPECT_EQ(slice(136, 138, 5, 7), (std::vector<std::string>{"...", ".|.", ".|."}));
}

TEST(RunnerHits, MapEndsAreWallsTopAndBottomAreOpen) {
    build_level(&COURSES[0]);
    const struct {
        float x, y;
        int w, h;
        bool hit;
    } cases[] = {
        {48.0f, 176.0f, 12, 16, false},   // standing room at the start
        {48.0f, 192.01f, 12, 16, true},   // into the ground
        {48.0f, 192.0f, 12, 16, false},   // just on it
        {-0.5f, 100.0f, 12, 16, true},    // past the left end
        {2228.5f, 100.0f, 12, 16, true},  // past the right end
        {2228.0f, 100.0f, 12, 16, false},
        {-1.0f, -500.0f, 12, 16, true},  // the ends are walls above the map too
        {48.0f, -500.0f, 12, 16, false},
        {44.0f * 16.0f, 300.0f, 16, 16, false},  // below a pit
        {220.0f, 141.0f, 12, 16, true},          // the shroom block at (14, 9)
    };
    for (const auto& c : cases) EXPECT_EQ(hits(c.x, c.y, c.w, c.h), c.hit) << c.x << "," << c.y;
}

TEST(RunnerStart, FirstFrameAndStartCourseClamp) {
    const struct {
        int setting, level;
    } cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 0}, {3, 2}, {8, 7}, {9, 7}, {INT_MAX, 7}};
    for (const auto& c : cases) {
        start(c.setting);
        EXPECT_EQ(g_run.level, c.level) << c.setting;
    }
    start(1);
    EXPECT_EQ(g_run.pl.x, 48.0f);
    EXPECT_EQ(g_run.pl.y, 176.0f);
    EXPECT_FALSE(g_run.pl.big);
    EXPECT_EQ(g_run.time_left, 300.0f);
    EXPECT_EQ(g_run.lives[0], 3);
    EXPECT_EQ(g_run.lives[1], 3);
    EXPECT_EQ(g_run.score[0], 0);
}

TEST(RunnerPhysics, FirstLandingAtFrameNineThenTheStandingPattern) {
    start(1);
    driver d;
    for (int f = 1; f <= 8; ++f) {
        d.frame();
        EXPECT_LT(g_run.pl.y, 192.0f) << f;
        EXPECT_FALSE(g_run.pl.on_ground) << f;
    }
    d.frame();
    EXPECT_EQ(g_run.pl.y, 192.0f);
    EXPECT_TRUE(g_run.pl.on_ground);
    EXPECT_EQ(g_run.pl.vy, 0.0f);
    const float pattern[] = {25.0f, 50.0f, 0.0f, 25.0f, 50.0f, 0.0f};
    for (float vy : pattern) {
        d.frame();
        EXPECT_FLOAT_EQ(g_run.pl.vy, vy);
        EXPECT_EQ(g_run.pl.y, 192.0f);
        EXPECT_TRUE(g_run.pl.on_ground);
    }
}

namespace {

struct jump_result {
    float peak;
    int landing;  // frame of the landing, the press being frame 1
};

// Jumps from standing on the first course; A is held for `hold` frames.
jump_result jump(int hold) {
    start(1);
    no_enemies();
    driver d;
    d.frames(12);
    jump_result r = {g_run.pl.y, 0};
    for (int f = 1; f <= 60 && r.landing == 0; ++f) {
        if (f <= hold)
            d.frame({BTN_A});
        else
            d.frame();
        if (g_run.pl.y < r.peak) r.peak = g_run.pl.y;
        if (f > 1 && g_run.pl.on_ground) r.landing = f;
    }
    return r;
}

}  // namespace

TEST(RunnerPhysics, JumpPeaksWithAHeldAndWithOnePress) {
    const jump_result held = jump(60);
    EXPECT_NEAR(held.peak, 133.9f, 0.05f);
    EXPECT_EQ(held.landing, 34);
    const jump_result hop = jump(1);
    EXPECT_NEAR(hop.peak, 181.4f, 0.05f);
}

TEST(RunnerPhysics, CoyoteTimeAllowsAJumpJustAfterWalkingOff) {
    // The ground goes away under the standing player; A comes k frames later.
    for (int k : {1, 5, 7}) {
        start(1);
        no_enemies();
        driver d;
        d.frames(12);
        for (int c = 2; c <= 4; ++c) g_run.tile[13 * COLS + c] = TILE_EMPTY;
        d.frames(k - 1);
        d.frame({BTN_A});
        EXPECT_EQ(g_run.pl.vy < 0.0f, k <= 5) << k;
    }
}

TEST(RunnerPhysics, JumpBufferRemembersAPressBeforeLanding) {
    // Dropping from the start, the landing comes at the end of frame 9; the
    // jump starts in the frame after it if the press is still remembered.
    for (int press : {2, 4}) {
        start(1);
        no_enemies();
        driver d;
        for (int f = 1; f <= 10; ++f) {
            if (f >= press)
                d.frame({BTN_A});
            else
                d.frame();
        }
        EXPECT_FLOAT_EQ(g_run.pl.vy, press == 4 ? -405.0f : 25.0f) << press;
    }
}

TEST(RunnerPhysics, LongFrameNeverStartsAJump) {
    start(1);
    no_enemies();
    driver d;
    d.frames(12);
    omx_pad pads[2] = {};
    pads[0].held[BTN_A] = pads[0].pressed[BTN_A] = true;
    update(pads, 2, 0.1f);
    EXPECT_GE(g_run.pl.vy, 0.0f);
}

TEST(RunnerPhysics, RunningAcceleratesToTheLimitAndFrictionStops) {
    start(1);
    no_enemies();
    driver d;
    d.frames(12);
    d.frames(30, {BTN_RIGHT});
    EXPECT_EQ(g_run.pl.vx, 148.0f);
    EXPECT_GT(g_run.pl.anim, 0.0f);
    d.frames(1, {BTN_LEFT, BTN_RIGHT});
    EXPECT_EQ(g_run.pl.vx, 123.0f);
    d.frames(6);
    EXPECT_EQ(g_run.pl.vx, 0.0f);
}

TEST(RunnerClock, RunsOutInThe7200thPlayingFrameThenTheDeathPause) {
    start(1);
    no_enemies();
    driver d;
    d.frames(7199);
    EXPECT_GT(g_run.time_left, 0.0f);
    EXPECT_FALSE(g_run.dead);
    d.frame();
    EXPECT_EQ(g_run.time_left, 0.0f);
    EXPECT_TRUE(g_run.dead);
    EXPECT_EQ(g_run.lives[0], 2);
    // The death pause ends in the 67th frame after the death.
    d.frames(66);
    EXPECT_TRUE(g_run.dead);
    d.frame();
    EXPECT_FALSE(g_run.dead);
    EXPECT_EQ(g_run.time_left, 300.0f);
    EXPECT_EQ(g_run.pl.x, 48.0f);
    EXPECT_EQ(g_run.lives[0], 2);
}

TEST(RunnerFlow, FallingIntoAPitCostsOneLifeOnce) {
    start(1);
    no_enemies();
    driver d;
    d.frames(12);
    stand(44.0f * 16.0f + 2.0f, 8);  // in the air over the pit 44-45
    g_run.pl.on_ground = false;
    int deaths = 0;
    for (int f = 0; f < 120 && !g_run.dead; ++f) d.frame();
    ASSERT_TRUE(g_run.dead);
    ++deaths;
    const float y = g_run.pl.y;
    EXPECT_GT(y, 272.0f);
    d.frames(30);
    EXPECT_EQ(g_run.lives[0], 2);
    EXPECT_EQ(g_run.pl.y, y);  // nothing moves during the pause
    EXPECT_EQ(deaths, 1);
}

TEST(RunnerFlow, PoleStartsTheClearPauseAndTheNextCourseIn91Frames) {
    start(1);
    no_enemies();
    driver d;
    d.frames(12);
    stand(2170.0f);
    g_run.tile[12 * COLS + 136] = TILE_COIN;  // a coin on the way still counts
    const int coins = g_run.coins;
    int f = 0;
    while (g_run.cleared_t <= 0.0f && f < 120) {
        d.frame({BTN_RIGHT});
        ++f;
    }
    ASSERT_GT(g_run.cleared_t, 0.0f);
    EXPECT_EQ(g_run.coins, coins + 1);
    const int score = g_run.score[0];
    d.frames(90, {BTN_RIGHT});
    EXPECT_EQ(g_run.level, 0);
    EXPECT_GT(g_run.cleared_t, 0.0f);
    d.frame();
    EXPECT_EQ(g_run.level, 1);
    EXPECT_EQ(g_run.cleared_t, 0.0f);
    EXPECT_EQ(g_run.pl.x, 48.0f);
    EXPECT_EQ(g_run.npipe, 5);
    EXPECT_EQ(g_run.score[0], score);  // scores and coins carry over
    EXPECT_EQ(g_run.coins, coins + 1);
}

TEST(RunnerFlow, ClearingTheEighthCourseWinsAndAPressRestarts) {
    start(8);
    driver d;
    g_run.cleared_t = 0.01f;
    g_run.level = 7;
    d.frame();
    EXPECT_TRUE(g_run.won);
    EXPECT_EQ(g_run.level, 8);
    const float x = g_run.pl.x;
    d.frames(10, {BTN_RIGHT});
    EXPECT_EQ(g_run.pl.x, x);
    d.frame({BTN_A});
    EXPECT_FALSE(g_run.won);
    EXPECT_EQ(g_run.level, 7);  // from the start setting again
    EXPECT_EQ(g_run.score[0], 0);
}

TEST(RunnerTurns, LostLivesHandTheTurnOverWhileTheOtherPlayerHasLives) {
    start(1, 2);
    no_enemies();
    driver d;
    d.frames(12);
    g_run.tile[8 * COLS + 21] = TILE_EMPTY;  // "collected" coin
    g_run.dead = true;
    g_run.lives[0] = 2;
    d.frames(67);
    // Player 2 plays the current course, rebuilt, with its own pad.
    EXPECT_EQ(g_run.turn, 1);
    EXPECT_EQ(tile_at(21, 8), TILE_COIN);
    d.frames(12);
    const float x = g_run.pl.x;
    for (int i = 0; i < 10; ++i) d.frame({BTN_RIGHT});
    EXPECT_EQ(g_run.pl.x, x);  // player 1's pad does nothing now
    for (int i = 0; i < 10; ++i) d.frame({}, {BTN_RIGHT});
    EXPECT_GT(g_run.pl.x, x);

    // Player 1 is out: player 2 goes on alone on the unrebuilt course.
    g_run.lives[0] = 0;
    g_run.tile[8 * COLS + 22] = TILE_EMPTY;
    g_run.dead = true;
    g_run.lives[1] = 2;
    d.frames(67);
    EXPECT_EQ(g_run.turn, 1);
    EXPECT_EQ(tile_at(22, 8), TILE_EMPTY);
    EXPECT_EQ(g_run.pl.x, 48.0f);

    // The last life of the last player restarts the game by itself.
    g_run.score[1] = 500;
    g_run.dead = true;
    g_run.lives[1] = 0;
    d.frames(67);
    EXPECT_EQ(g_run.turn, 0);
    EXPECT_EQ(g_run.lives[0], 3);
    EXPECT_EQ(g_run.lives[1], 3);
    EXPECT_EQ(g_run.score[1], 0);
}

TEST(RunnerFlow, PoleAndADeadlyTouchInOneFrameClearTheCourseFirst) {
    start(1);
    no_enemies();
    driver d;
    d.frames(12);
    stand(2181.0f);  // the box reaches column 137, the pole
    g_run.nen = 1;
    g_run.en[0] = {2178.0f, 193.5f, 0.0f, true, true, 0.0f};
    g_run.cam = 1920.0f;
    d.frame({BTN_RIGHT});
    EXPECT_GT(g_run.cleared_t, 0.0f);
    EXPECT_TRUE(g_run.dead);
    EXPECT_EQ(g_run.lives[0], 2);
    d.frames(91);
    EXPECT_EQ(g_run.level, 1);  // the next course, with that life already lost
    EXPECT_FALSE(g_run.dead);
    EXPECT_EQ(g_run.lives[0], 2);
}

TEST(RunnerAutopilot, JumpsAtWallsGapsAndEnemiesAndAtTheBoss) {
    const struct {
        const char* name;
        int level;
        float x;
        float enemy;  // enemy x, 0: none
        bool right, left, jump;
    } cases[] = {
        {"open ground", 1, 100.0f, 0.0f, true, false, false},
        {"enemy close ahead", 1, 100.0f, 130.0f, true, false, true},
        {"enemy farther ahead", 1, 100.0f, 150.0f, true, false, false},
        {"enemy behind", 1, 100.0f, 80.0f, true, false, false},
        {"pit ahead", 1, 683.0f, 0.0f, true, false, true},
        {"wall ahead", 1, 402.0f, 0.0f, true, false, true},
        {"boss far", 3, 1800.0f, 0.0f, true, false, false},
        {"boss near", 3, 1850.0f, 0.0f, true, false, true},
        {"boss behind", 3, 1930.0f, 0.0f, false, true, true},
        {"boss right above", 3, 1918.0f, 0.0f, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.level);
        no_enemies();
        if (c.enemy > 0.0f) {
            g_run.nen = 1;
            g_run.en[0] = {c.enemy, 193.5f, -42.0f, true, true, 0.0f};
        }
        stand(c.x);
        const omx_pad pad = autopilot();
        EXPECT_EQ(pad.held[BTN_RIGHT], c.right);
        EXPECT_EQ(pad.held[BTN_LEFT], c.left);
        EXPECT_EQ(pad.pressed[BTN_A], c.jump);
        EXPECT_EQ(pad.held[BTN_A], c.jump);
    }
    // In the air it only keeps A held while rising.
    start(1);
    stand(100.0f);
    g_run.pl.on_ground = false;
    g_run.pl.vy = -100.0f;
    omx_pad pad = autopilot();
    EXPECT_TRUE(pad.held[BTN_A]);
    EXPECT_FALSE(pad.pressed[BTN_A]);
    g_run.pl.vy = 10.0f;
    pad = autopilot();
    EXPECT_FALSE(pad.held[BTN_A]);
}
