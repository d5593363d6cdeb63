// The courses as built, the player's physics at the fixed headless step, the
// clock, the pauses, lives and turns, and the start course setting.
#include <climits>

#include "runner_fixture.h"

using namespace runner_test;

TEST(RunnerCourses, CountsAfterBuildingEachCourse) {
    state run{};
    const struct {
        int bricks, qs, pipes;
    } want[LEVELS] = {{31, 7, 4}, {24, 5, 5}, {21, 3, 2}, {21, 3, 2},
                      {24, 5, 5}, {21, 3, 2}, {59, 4, 3}, {21, 3, 2}};
    for (int i = 0; i < LEVELS; ++i) {
        build_level(run, &COURSES[i]);
        SCOPED_TRACE(COURSES[i].name);
        EXPECT_EQ(count_tiles(run, TILE_BRICK), want[i].bricks);
        EXPECT_EQ(count_tiles(run, TILE_QCOIN) + count_tiles(run, TILE_QSHROOM), want[i].qs);
        EXPECT_EQ(count_tiles(run, TILE_USED), 0);
        EXPECT_EQ(run.npipe, want[i].pipes);
        EXPECT_EQ(run.blocked, 0);
        EXPECT_EQ(run.nen, COURSES[i].enemy_n);
        EXPECT_EQ(run.boss.active, COURSES[i].boss != 0);
        // Boss courses have no pole; the others a pole of seven tiles.
        EXPECT_EQ(count_tiles(run, TILE_POLE), COURSES[i].boss ? 0 : 7);
    }
}

TEST(RunnerCourses, PipeMouthErasesTheBlockAboveThePipeInCourseSeven) {
    state run{};
    build_level(run, &COURSES[6]);
    // Columns 82..87, rows 8..12: the coin stays, the block at (84, 9) is gone
    // (82 ends a brick run).
    EXPECT_EQ(slice(run, 82, 87, 8, 12), (std::vector<std::string>{
                                             "..o...",
                                             "B.....",
                                             "..PP..",
                                             "..PP..",
                                             "..PP..",
                                         }));
}

TEST(RunnerCourses, FirstCourseStartSliceAndRebuildRestoresTheWorld) {
    state run{};
    build_level(run, &COURSES[0]);
    const auto fresh = slice(run, 12, 29, 8, 14);
    EXPECT_EQ(fresh, (std::vector<std::string>{
                         ".........ooo......",
                         "..S..BBB?.........",
                         "..................",
                         "..............PP..",
                         "..............PP..",
                         "##################",
                         "##################",
                     }));
    run.tile[9 * COLS + 20] = TILE_USED;
    run.tile[8 * COLS + 21] = TILE_EMPTY;
    run.en[0].alive = false;
    build_level(run, &COURSES[0]);
    EXPECT_EQ(slice(run, 12, 29, 8, 14), fresh);
    EXPECT_TRUE(run.en[0].alive);
    // Pits and the pole.
    EXPECT_EQ(slice(run, 43, 46, 13, 14), (std::vector<std::string>{"#..#", "#..#"}));
    EXPECT_EQ(slice(run, 136, 138, 5, 7), (std::vector<std::string>{"...", ".|.", ".|."}));
}

TEST(RunnerHits, MapEndsAreWallsTopAndBottomAreOpen) {
    state run{};
    build_level(run, &COURSES[0]);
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
    for (const auto& c : cases)
        EXPECT_EQ(hits(run, c.x, c.y, c.w, c.h), c.hit) << c.x << "," << c.y;
}

TEST(RunnerStart, FirstFrameAndStartCourseClamp) {
    state run{};
    const struct {
        int setting, level;
    } cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 0}, {3, 2}, {8, 7}, {9, 7}, {INT_MAX, 7}};
    for (const auto& c : cases) {
        start(run, c.setting);
        EXPECT_EQ(run.level, c.level) << c.setting;
    }
    start(run, 1);
    EXPECT_EQ(run.pl.x, 48.0f);
    EXPECT_EQ(run.pl.y, 176.0f);
    EXPECT_FALSE(run.pl.big);
    EXPECT_EQ(run.time_left, 300.0f);
    EXPECT_EQ(run.lives[0], 3);
    EXPECT_EQ(run.lives[1], 3);
    EXPECT_EQ(run.score[0], 0);
}

TEST(RunnerPhysics, FirstLandingAtFrameNineThenTheStandingPattern) {
    state run{};
    start(run, 1);
    driver d{run};
    for (int f = 1; f <= 8; ++f) {
        d.frame();
        EXPECT_LT(run.pl.y, 192.0f) << f;
        EXPECT_FALSE(run.pl.on_ground) << f;
    }
    d.frame();
    EXPECT_EQ(run.pl.y, 192.0f);
    EXPECT_TRUE(run.pl.on_ground);
    EXPECT_EQ(run.pl.vy, 0.0f);
    const float pattern[] = {25.0f, 50.0f, 0.0f, 25.0f, 50.0f, 0.0f};
    for (float vy : pattern) {
        d.frame();
        EXPECT_FLOAT_EQ(run.pl.vy, vy);
        EXPECT_EQ(run.pl.y, 192.0f);
        EXPECT_TRUE(run.pl.on_ground);
    }
}

namespace {

struct jump_result {
    float peak;
    int landing;  // frame of the landing, the press being frame 1
};

// Jumps from standing on the first course; A is held for `hold` frames.
jump_result jump(int hold) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    jump_result r = {run.pl.y, 0};
    for (int f = 1; f <= 60 && r.landing == 0; ++f) {
        if (f <= hold)
            d.frame({BTN_A});
        else
            d.frame();
        if (run.pl.y < r.peak) r.peak = run.pl.y;
        if (f > 1 && run.pl.on_ground) r.landing = f;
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
    state run{};
    // The ground goes away under the standing player; A comes k frames later.
    for (int k : {1, 5, 7}) {
        start(run, 1);
        no_enemies(run);
        driver d{run};
        d.frames(12);
        for (int c = 2; c <= 4; ++c) run.tile[13 * COLS + c] = TILE_EMPTY;
        d.frames(k - 1);
        d.frame({BTN_A});
        EXPECT_EQ(run.pl.vy < 0.0f, k <= 5) << k;
    }
}

TEST(RunnerPhysics, JumpBufferRemembersAPressBeforeLanding) {
    state run{};
    // Dropping from the start, the landing comes at the end of frame 9; the
    // jump starts in the frame after it if the press is still remembered.
    for (int press : {2, 4}) {
        start(run, 1);
        no_enemies(run);
        driver d{run};
        for (int f = 1; f <= 10; ++f) {
            if (f >= press)
                d.frame({BTN_A});
            else
                d.frame();
        }
        EXPECT_FLOAT_EQ(run.pl.vy, press == 4 ? -405.0f : 25.0f) << press;
    }
}

TEST(RunnerPhysics, LongFrameNeverStartsAJump) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    omx_pad pads[2] = {};
    pads[0].held[BTN_A] = pads[0].pressed[BTN_A] = true;
    update(run, pads, 2, 0.1f);
    EXPECT_GE(run.pl.vy, 0.0f);
}

TEST(RunnerPhysics, RunningAcceleratesToTheLimitAndFrictionStops) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    d.frames(30, {BTN_RIGHT});
    EXPECT_EQ(run.pl.vx, 148.0f);
    EXPECT_GT(run.pl.anim, 0.0f);
    d.frames(1, {BTN_LEFT, BTN_RIGHT});
    EXPECT_EQ(run.pl.vx, 123.0f);
    d.frames(6);
    EXPECT_EQ(run.pl.vx, 0.0f);
}

TEST(RunnerClock, RunsOutInThe7200thPlayingFrameThenTheDeathPause) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(7199);
    EXPECT_GT(run.time_left, 0.0f);
    EXPECT_FALSE(run.dead);
    d.frame();
    EXPECT_EQ(run.time_left, 0.0f);
    EXPECT_TRUE(run.dead);
    EXPECT_EQ(run.lives[0], 2);
    // The death pause ends in the 67th frame after the death.
    d.frames(66);
    EXPECT_TRUE(run.dead);
    d.frame();
    EXPECT_FALSE(run.dead);
    EXPECT_EQ(run.time_left, 300.0f);
    EXPECT_EQ(run.pl.x, 48.0f);
    EXPECT_EQ(run.lives[0], 2);
}

TEST(RunnerFlow, FallingIntoAPitCostsOneLifeOnce) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    stand(run, 44.0f * 16.0f + 2.0f, 8);  // in the air over the pit 44-45
    run.pl.on_ground = false;
    int deaths = 0;
    for (int f = 0; f < 120 && !run.dead; ++f) d.frame();
    ASSERT_TRUE(run.dead);
    ++deaths;
    const float y = run.pl.y;
    EXPECT_GT(y, 272.0f);
    d.frames(30);
    EXPECT_EQ(run.lives[0], 2);
    EXPECT_EQ(run.pl.y, y);  // nothing moves during the pause
    EXPECT_EQ(deaths, 1);
}

TEST(RunnerFlow, PoleStartsTheClearPauseAndTheNextCourseIn91Frames) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    stand(run, 2170.0f);
    run.tile[12 * COLS + 136] = TILE_COIN;  // a coin on the way still counts
    const int coins = run.coins;
    int f = 0;
    while (run.cleared_t <= 0.0f && f < 120) {
        d.frame({BTN_RIGHT});
        ++f;
    }
    ASSERT_GT(run.cleared_t, 0.0f);
    EXPECT_EQ(run.coins, coins + 1);
    const int score = run.score[0];
    d.frames(90, {BTN_RIGHT});
    EXPECT_EQ(run.level, 0);
    EXPECT_GT(run.cleared_t, 0.0f);
    d.frame();
    EXPECT_EQ(run.level, 1);
    EXPECT_EQ(run.cleared_t, 0.0f);
    EXPECT_EQ(run.pl.x, 48.0f);
    EXPECT_EQ(run.npipe, 5);
    EXPECT_EQ(run.score[0], score);  // scores and coins carry over
    EXPECT_EQ(run.coins, coins + 1);
}

TEST(RunnerFlow, ClearingTheEighthCourseWinsAndAPressRestarts) {
    state run{};
    start(run, 8);
    driver d{run};
    run.cleared_t = 0.01f;
    run.level = 7;
    d.frame();
    EXPECT_TRUE(run.won);
    EXPECT_EQ(run.level, 8);
    const float x = run.pl.x;
    d.frames(10, {BTN_RIGHT});
    EXPECT_EQ(run.pl.x, x);
    d.frame({BTN_A});
    EXPECT_FALSE(run.won);
    EXPECT_EQ(run.level, 7);  // from the start setting again
    EXPECT_EQ(run.score[0], 0);
}

TEST(RunnerTurns, LostLivesHandTheTurnOverWhileTheOtherPlayerHasLives) {
    state run{};
    start(run, 1, 2);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    run.tile[8 * COLS + 21] = TILE_EMPTY;  // "collected" coin
    run.dead = true;
    run.lives[0] = 2;
    d.frames(67);
    // Player 2 plays the current course, rebuilt, with its own pad.
    EXPECT_EQ(run.turn, 1);
    EXPECT_EQ(tile_at(run, 21, 8), TILE_COIN);
    d.frames(12);
    const float x = run.pl.x;
    for (int i = 0; i < 10; ++i) d.frame({BTN_RIGHT});
    EXPECT_EQ(run.pl.x, x);  // player 1's pad does nothing now
    for (int i = 0; i < 10; ++i) d.frame({}, {BTN_RIGHT});
    EXPECT_GT(run.pl.x, x);

    // Player 1 is out: player 2 goes on alone on the unrebuilt course.
    run.lives[0] = 0;
    run.tile[8 * COLS + 22] = TILE_EMPTY;
    run.dead = true;
    run.lives[1] = 2;
    d.frames(67);
    EXPECT_EQ(run.turn, 1);
    EXPECT_EQ(tile_at(run, 22, 8), TILE_EMPTY);
    EXPECT_EQ(run.pl.x, 48.0f);

    // The last life of the last player restarts the game by itself.
    run.score[1] = 500;
    run.dead = true;
    run.lives[1] = 0;
    d.frames(67);
    EXPECT_EQ(run.turn, 0);
    EXPECT_EQ(run.lives[0], 3);
    EXPECT_EQ(run.lives[1], 3);
    EXPECT_EQ(run.score[1], 0);
}

TEST(RunnerFlow, PoleAndADeadlyTouchInOneFrameClearTheCourseFirst) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    stand(run, 2181.0f);  // the box reaches column 137, the pole
    run.nen = 1;
    run.en[0] = walker(2178.0f, 193.5f, 0.0f);
    run.cam = 1920.0f;
    d.frame({BTN_RIGHT});
    EXPECT_GT(run.cleared_t, 0.0f);
    EXPECT_TRUE(run.dead);
    EXPECT_EQ(run.lives[0], 2);
    d.frames(91);
    EXPECT_EQ(run.level, 1);  // the next course, with that life already lost
    EXPECT_FALSE(run.dead);
    EXPECT_EQ(run.lives[0], 2);
}

TEST(RunnerAutopilot, JumpsAtWallsGapsAndEnemiesAndAtTheBoss) {
    state run{};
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
        start(run, c.level);
        no_enemies(run);
        if (c.enemy > 0.0f) {
            run.nen = 1;
            run.en[0] = walker(c.enemy, 193.5f);
        }
        stand(run, c.x);
        const omx_pad pad = autopilot(run);
        EXPECT_EQ(pad.held[BTN_RIGHT], c.right);
        EXPECT_EQ(pad.held[BTN_LEFT], c.left);
        EXPECT_EQ(pad.pressed[BTN_A], c.jump);
        EXPECT_EQ(pad.held[BTN_A], c.jump);
    }
    // In the air it only keeps A held while rising.
    start(run, 1);
    stand(run, 100.0f);
    run.pl.on_ground = false;
    run.pl.vy = -100.0f;
    omx_pad pad = autopilot(run);
    EXPECT_TRUE(pad.held[BTN_A]);
    EXPECT_FALSE(pad.pressed[BTN_A]);
    run.pl.vy = 10.0f;
    pad = autopilot(run);
    EXPECT_FALSE(pad.held[BTN_A]);
}
