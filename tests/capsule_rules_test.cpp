// The capsule game's rules: bottle set-up and the order of its random draws,
// fall pace, moving and turning, the full bottle, clears, cascades, settling
// and restarts.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/capsule_fixture.h"

using namespace capsule;
using namespace capsule_test;

namespace {

// Codes 4 to 6 are viruses and 1 to 3 halves, so `> 3` picks out viruses of any colour. The tests
// set this recount against the running counter `p.viruses`, which the game keeps separately.
int virus_cells(const player& p) {
    int n = 0;
    for (auto& row : p.cells)
        for (int v : row) n += v > 3;
    return n;
}

// Runs frames until the bottle leaves `phase` (or a frame limit is hit).
int frames_in_phase(player& p, int phase, const omx_pad& pad = {}) {
    int n = 0;
    // The limit keeps a phase that never ends from hanging the test run; a caller can tell that
    // case by a result of 10000. The same pad goes in on each frame, so a button pressed in it
    // counts as newly pressed every time.
    while (p.phase == phase && n < 10000) {
        update_one(p, pad, false, DT);
        ++n;
    }
    return n;
}

}  // namespace

TEST(CapsuleLevel, VirusCountsGrowByFourUpToEveryCellOfRowsFourToFifteen) {
    // The count is 4 * level + 4 up to 96, the 12 rows of 8 cells that may hold viruses. Level 22
    // gives 92, level 23 exactly fills them with 96, and level 40 would give 164 but stays at 96.
    const struct {
        int level, viruses;
    } cases[] = {{1, 8}, {2, 12}, {3, 16}, {10, 44}, {22, 92}, {23, 96}, {40, 96}};
    // A fixed seed makes the bottles the same on each run. The levels then draw one after another
    // from the same stream.
    omx_srand(99);
    for (auto& k : cases) {
        player p{};
        start_level(p, k.level);
        EXPECT_EQ(p.viruses, k.viruses) << "level " << k.level;
        EXPECT_EQ(virus_cells(p), p.viruses) << "level " << k.level;
        // The top four rows stay empty even when the rest is full, which leaves the birth cells in
        // rows 0 and 1 free at any level.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < W; ++c) EXPECT_EQ(p.cells[r][c], 0);
        EXPECT_EQ(p.phase, PLAYING);
    }
}

TEST(CapsuleLevel, FallIntervalShrinksByFiveHundredthsToAFloor) {
    // Each level takes 0.05 s off 0.7 s: level 12 gives 0.7 - 0.55 = 0.15. Level 13 would give
    // 0.10, so the floor of 0.12 takes over there.
    const float expected[] = {0.7f,  0.65f, 0.6f,  0.55f, 0.5f,  0.45f, 0.4f,
                              0.35f, 0.3f,  0.25f, 0.2f,  0.15f, 0.12f, 0.12f};
    for (int level = 1; level <= 14; ++level) {
        player p{};
        start_level(p, level);
        EXPECT_NEAR(p.fall_int, expected[level - 1], 1e-6f) << "level " << level;
    }
    player p{};
    // Without the floor the formula would be far below zero here, 0.7 - 49.95. The comparison is
    // exact because the floor is a constant, while the values above carry rounding from the
    // arithmetic.
    start_level(p, 1000);
    EXPECT_EQ(p.fall_int, 0.12f);
}

// A new game is a function of the shared seed and player count alone: it
// replaces every byte of whatever record it is given, restarts the generator
// from the seed, and draws player 2's bottle after player 1's.
TEST(CapsuleInit, EveryByteFollowsFromTheSeedAndPlayerTwoDrawsAfterPlayerOne) {
    // The loops below change the shared seed and player count. The guard's destructor puts them
    // back when the test ends, so later tests see the settings they expect.
    const settings_guard keep;
    for (int players : {1, 2}) {
        omx_set_players(players);
        for (uint32_t seed : {1u, 4242u}) {
            omx_set_seed(seed);
            state fresh{};
            init(fresh);
            EXPECT_EQ(fresh.two, players == 2);

            // A record full of noise, with the generator moved on, comes out
            // the same.
            state used;
            // The noise shows up any byte that init leaves alone, and the extra draw below shows
            // up an init that carries on from the generator's current place instead of seeding it
            // again.
            std::memset(&used, 0x5a, sizeof used);
            omx_rand();
            init(used);
            EXPECT_EQ(std::memcmp(&fresh, &used, sizeof fresh), 0) << seed;

            // Rebuilds both bottles by hand from the salted seed. The two calls share one stream,
            // so their order matters: swapping them would give each player the other's bottle. The
            // comparison with `p[1]` also runs with one player, so the second record is drawn even
            // when it is not in play.
            omx_srand(static_cast<uint32_t>(seed) ^ SEED_SALT);
            player first{}, second{};
            start_level(first, 1);
            start_level(second, 1);
            EXPECT_EQ(std::memcmp(&fresh.p[0], &first, sizeof first), 0) << seed;
            EXPECT_EQ(std::memcmp(&fresh.p[1], &second, sizeof second), 0) << seed;
            // Seeding again between the two players would give them identical bottles, which this
            // rules out.
            EXPECT_NE(std::memcmp(fresh.p[0].cells, fresh.p[1].cells, sizeof first.cells), 0);
        }
    }
    // Seed 0 is seed 1.
    state zero{}, one{};
    // The player count is still 2 from the last pass of the loop, so this compares both bottles.
    omx_set_seed(0);
    init(zero);
    omx_set_seed(1);
    init(one);
    EXPECT_EQ(std::memcmp(&zero, &one, sizeof zero), 0);
}

// Every capsule after a level's first takes the colours the preview showed.
TEST(CapsuleLevel, TheNextCapsuleTakesThePreviewsColours) {
    omx_srand(77);
    player p{};
    start_level(p, 2);
    // Saved before the call, because new_capsule moves these colours into `col` and puts fresh
    // ones in `next`.
    const int next0 = p.next[0], next1 = p.next[1];
    std::memset(p.cells, 0, sizeof p.cells);
    new_capsule(p);
    EXPECT_EQ(p.col[0], next0);
    EXPECT_EQ(p.col[1], next1);
    EXPECT_EQ(p.rot, 0);
    EXPECT_EQ(p.x, BIRTH_X);
    EXPECT_EQ(p.y, 0);
    // Capsule colours count from 0, while cells hold the colour plus one because 0 means empty. A
    // colour equal to COLOURS_N would therefore land on the first virus code when it locks.
    for (int c : {p.col[0], p.col[1], p.next[0], p.next[1]}) {
        EXPECT_GE(c, 0);
        EXPECT_LT(c, COLOURS_N);
    }
}

TEST(CapsuleFall, FallsOneRowPerIntervalAndNineTimesAsFastWithDownHeld) {
    const char* empty[H] = {"........", "........", "........", "........", "........", "........",
                            "........", "........", "........", "........", "........", "........",
                            "........", "........", "........", "........"};
    player p = bottle(empty);
    int frames = 0;
    while (p.y == 0) update_one(p, {}, false, DT), ++frames;
    EXPECT_EQ(frames, 42);  // 0.7 s at 1/60 s a frame

    // Sets `held` directly instead of using press(), so the button is down but not newly pressed.
    // The faster fall has to work from that alone, or it would last a single frame.
    omx_pad down{};
    down.held[BTN_DOWN] = true;
    p = bottle(empty);
    frames = 0;
    while (p.y == 0) update_one(p, down, false, DT), ++frames;
    // 9/60 s a frame, but the extra comes after the frame's gravity check: the
    // 0.7 s mark is passed in frame 5 and acted on in frame 6.
    EXPECT_EQ(frames, 6);

    // At the bottom the next fall locks it and a new capsule is born.
    p = bottle(empty);
    // Upright at row 14 the capsule covers rows 14 and 15, so it has no row left to fall into. The
    // timer at 0.69 s plus one frame of 0.0167 s passes 0.7 s, which makes the single update below
    // try the fall.
    p.y = 14;
    p.fall_t = 0.69f;
    update_one(p, {}, false, DT);
    EXPECT_EQ(p.cells[14][3], 1);  // red on top
    EXPECT_EQ(p.cells[15][3], 3);  // blue below
    EXPECT_EQ(p.y, 0);
    // The full 0.12 s is still there after the update that locked the capsule, so that frame takes
    // nothing off the timer.
    EXPECT_FLOAT_EQ(p.lock_t, 0.12f);
    EXPECT_EQ(p.phase, PLAYING);
}

TEST(CapsuleControls, MovesAndTurnsOnlyWhereTheCapsuleFits) {
    const char* wall[H] = {"........", "........", "........", "........", "........", "........",
                           "........", "........", "........", "....B...", "........", "........",
                           "........", "........", "........", "........"};
    // `x, y` is the upper half when upright and the left half when lying, so lying needs column x
    // + 1 as well. At x 7 that would be column 8, outside the bottle, for either turn. The virus
    // at row 9, column 4 blocks the turn from x 3, and blocks the move from x 5, y 8 through the
    // lower half alone, since row 8 is free.
    const struct {
        const char* what;
        int rot, x, y;
        omx_pad pad;
        int want_rot, want_x;
    } cases[] = {
        {"upright at column 7 cannot turn", 0, 7, 5, press({BTN_A}), 0, 7},
        {"upright at column 7 cannot turn back either", 0, 7, 5, press({BTN_B}), 0, 7},
        {"lying at column 6 cannot move right", 1, 6, 5, press({BTN_RIGHT}), 1, 6},
        {"upright at column 0 cannot move left", 0, 0, 5, press({BTN_LEFT}), 0, 0},
        {"A turns by one", 0, 2, 5, press({BTN_A}), 1, 2},
        {"B turns the other way", 0, 2, 5, press({BTN_B}), 3, 2},
        {"a turn into a cell is refused, with no shift", 0, 3, 9, press({BTN_A}), 0, 3},
        {"a move into a cell is refused", 0, 5, 8, press({BTN_LEFT}), 0, 5},
        {"moves and turns chain in one frame", 0, 0, 5, press({BTN_RIGHT, BTN_A}), 1, 1},
        {"left then right in one frame", 0, 3, 5, press({BTN_LEFT, BTN_RIGHT}), 0, 3},
    };
    for (auto& k : cases) {
        player p = bottle(wall);
        p.rot = k.rot, p.x = k.x, p.y = k.y;
        // A time step of 0 keeps gravity out of it, so the position can change through the buttons
        // alone.
        update_one(p, k.pad, false, 0.0f);
        EXPECT_EQ(p.rot, k.want_rot) << k.what;
        EXPECT_EQ(p.x, k.want_x) << k.what;
    }

    // Held but not newly pressed: no move, no repeat.
    player p = bottle(wall);
    omx_pad held{};
    // No press is derived for this pad, so it stands for buttons kept down since an earlier frame.
    held.held[BTN_LEFT] = held.held[BTN_A] = true;
    update_one(p, held, false, 0.0f);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.rot, 0);
}

TEST(CapsuleFull, BirthOnATakenCellFillsTheBottleAndARestartsAtLevelOne) {
    // A capsule is born upright in column 3 over rows 0 and 1, so a cell in either row must be
    // enough to end play.
    for (int row : {0, 1}) {
        const char* empty[H] = {"........", "........", "........", "........",
                                "........", "........", "........", "........",
                                "........", "........", "........", "........",
                                "........", "........", "........", "......R."};
        player p = bottle(empty);
        // Level and score are set away from their starting values so that the restart below can be
        // seen to reset them.
        p.level = 4;
        p.score = 1200;
        p.cells[row][3] = 2;
        new_capsule(p);
        EXPECT_EQ(p.phase, FULL) << "row " << row;

        // The demo never restarts; nothing but a new A does.
        update_one(p, press({BTN_A}), true, DT);
        EXPECT_EQ(p.phase, FULL);
        // Other buttons are pressed together here, to show that a restart needs A itself and not
        // just some new press.
        update_one(p, press({BTN_B, BTN_LEFT}), false, DT);
        EXPECT_EQ(p.phase, FULL);
        update_one(p, press({BTN_A}), false, DT);
        EXPECT_EQ(p.phase, PLAYING);
        EXPECT_EQ(p.level, 1);
        EXPECT_EQ(p.score, 0);
        // Eight is the count for level 1. The old bottle held one virus, so this also shows that a
        // new bottle was drawn.
        EXPECT_EQ(p.viruses, 8);
        EXPECT_EQ(p.fall_t, 0.0f);  // gravity starts in the next frame
    }
}

TEST(CapsuleLevelClear, AStartsTheNextLevelKeepingTheScore) {
    player p{};
    start_level(p, 3);
    // Sets the phase by hand, with the viruses still standing: the step to the next level depends
    // on the phase and not on a recount of the bottle. Level 4 then brings 4 * 4 + 4 = 20 viruses.
    p.phase = LEVEL_CLEAR;
    p.score = 5100;
    update_one(p, press({BTN_A}), false, DT);
    EXPECT_EQ(p.level, 4);
    EXPECT_EQ(p.score, 5100);
    EXPECT_EQ(p.viruses, 20);
    EXPECT_EQ(p.phase, PLAYING);
}

// One call of begin_clear: the bottle and `chain` before it, then its result, the score gained
// from 0 and the bottle straight afterwards. `chain` is the number of clears already made in the
// same cascade, so 0 stands for the first clear after a lock.
struct clear_case {
    const char* what;
    const char* rows[H];
    int chain;
    bool clears;
    int score;
    const char* after[H];
};

// A clear pays 100 for each cell of each line, and twice that as a cascade's second clear: five
// cells give 500 with chain 0 and 1000 with chain 1. The cross removes 7 cells but pays for 4 + 4,
// hence 800. Two separate rows of four also pay 800 and raise the chain by one step, not two.
TEST(CapsuleClear, LinesOfFourOrMoreOfOneColourClearWhateverTheirKind) {
    // clang-format off
    const clear_case cases[] = {
        {"four in a row, two viruses and two halves", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", ".rRRr.b."}, 0, true, 400, {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "......b."}},
        {"four in a column, mixed", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "..y.....", "..Y.....", "..y.....", "..Y....."}, 0, true, 400, {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........"}},
        {"three never clear, nor a broken four", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "B.......", "b.......", "B..rRr..", "RRr.rbbB"}, 0, false, 0, {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "B.......", "b.......", "B..rRr..", "RRr.rbbB"}},
        {"a row of five after a lock", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "rrRrr..."}, 0, true, 500, {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........"}},
        {"the same five as a cascade's second clear", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "rrRrr..."}, 1, true, 1000, {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........"}},
        {"a cross shares a cell, counted twice", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "....b...",
            "....B...", "..bBbb..", "....b...", "....y..."}, 0, true, 800, {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "....y..."}},
        {"two rows at once are one clear", {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "yYyy....", "..rrRr.."}, 0, true, 800, {
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........", "........", "........",
            "........", "........", "........", "........"}},
    };
    // clang-format on
    for (auto& k : cases) {
        player p = bottle(k.rows);
        p.chain = k.chain;
        int viruses = p.viruses;
        bool cleared = begin_clear(p);
        EXPECT_EQ(cleared, k.clears) << k.what;
        EXPECT_EQ(p.score, k.score) << k.what;
        EXPECT_EQ(text_of(p), text_of(k.after)) << k.what;
        // Found by recounting the bottle, so the two checks below hold both counters to what was
        // really removed. `cleared` starts at 0 here and counts viruses, not halves.
        int killed = viruses - virus_cells(p);
        EXPECT_EQ(p.viruses, viruses - killed) << k.what;
        EXPECT_EQ(p.cleared, killed) << k.what;
        // Without a line begin_clear must leave phase and chain as they were, because the caller
        // goes on from there to the next capsule.
        if (!cleared) {
            EXPECT_EQ(p.phase, PLAYING) << k.what;
            EXPECT_EQ(p.chain, k.chain) << k.what;
            continue;
        }
        EXPECT_EQ(p.phase, CLEARING) << k.what;
        EXPECT_EQ(p.chain, k.chain + 1) << k.what;
        EXPECT_FLOAT_EQ(p.clear_t, 0.34f) << k.what;
        EXPECT_FLOAT_EQ(p.shake_t, 0.14f) << k.what;
        // Every removed cell flashes in its colour.
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c) {
                int before = code_of(k.rows[r][c]);
                // Folds halves and viruses of one colour together: blue is 3 or 6, and (3 - 1) % 3
                // + 1 and (6 - 1) % 3 + 1 both give 3. Cells that were empty or that stay in the
                // bottle must have a flash of 0.
                int flash = before != 0 && p.cells[r][c] == 0 ? (before - 1) % 3 + 1 : 0;
                EXPECT_EQ(p.flash[r][c], flash) << k.what << " at " << c << "," << r;
            }
    }
}

TEST(CapsuleClear, ChainNoticeOnlyForVirusesAndVirusesNeverBelowZero) {
    // clang-format off
    const char* halves_only[H] = {
        "........", "........", "........", "........", "........", "........",
        "........", "........", "........", "........", "........", "........",
        "........", "........", "R.......", "bbbb...."};
    const char* four_viruses[H] = {
        "........", "........", "........", "........", "........", "........",
        "........", "........", "........", "........", "........", "........",
        "........", "........", "........", "YYYY...."};
    // clang-format on
    player p = bottle(halves_only);
    // These values are set beforehand so that any write to the notice would show. The line of four
    // blue halves removes no virus, and the red virus above it stays counted.
    p.chain_t = 0.5f;
    p.chain_shown = 7;
    p.cleared = 7;
    ASSERT_TRUE(begin_clear(p));
    EXPECT_FLOAT_EQ(p.chain_t, 0.5f);
    EXPECT_EQ(p.chain_shown, 7);
    EXPECT_EQ(p.viruses, 1);

    p = bottle(four_viruses);
    p.viruses = 2;  // fewer counted than stand in the bottle
    p.cleared = 3;
    ASSERT_TRUE(begin_clear(p));
    // Four viruses go while two were counted; plain subtraction would leave -2. `cleared` still
    // takes all four, 3 + 4 = 7.
    EXPECT_EQ(p.viruses, 0);
    EXPECT_EQ(p.cleared, 7);
    EXPECT_EQ(p.chain_shown, 7);  // the level's running total, not the chain
    EXPECT_FLOAT_EQ(p.chain_t, 1.1f);
}

// Viruses hang where they are and hold up what lies above them; halves fall singly and keep their
// order within a column. In column 0 the yellow lands on row 15 and the red on row 14. In column 2
// the yellow half drops from under the virus at row 9, which stays. In column 4 one blue rests on
// each virus.
TEST(CapsuleSettle, EveryLooseHalfDropsOntoTheNearestSupport) {
    // clang-format off
    const char* before[H] = {
        "r.......", "........", "y...b...", "........", "....R...", "........",
        ".b......", "........", "........", "..Y..y..", "..y.....", "........",
        "....b...", "........", ".r..B...", "......r."};
    const char* after[H] = {
        "........", "........", "........", "....b...", "....R...", "........",
        "........", "........", "........", "..Y.....", "........", "........",
        "........", "....b...", "rb..B...", "yry..yr."};
    // clang-format on
    player p = bottle(before);
    settle(p);
    EXPECT_EQ(text_of(p), text_of(after));
}

// A lock clears four yellow halves; the red half above them falls into a row of
// five with two red viruses, the last ones in the bottle. The cascade still
// runs to its end before the level is won.
TEST(CapsuleCascade, SecondClearDoublesAndTheLastVirusWinsOnlyWhenTheCascadeEnds) {
    // clang-format off
    const char* rows[H] = {
        "........", "........", "........", "........", "........", "........",
        "........", "........", "........", "........", "........", "........",
        "........", "...y....", "...y....", "RRryr..."};
    // clang-format on
    player p = bottle(rows);
    p.col[0] = 0;  // red on top
    p.col[1] = 1;  // yellow below
    // Upright at row 11 the capsule covers rows 11 and 12, right above the yellow at row 13.
    // Locking completes four yellows in rows 12 to 15 of column 3, with the red half left on top.
    p.y = 11;
    p.fall_t = 0.69f;
    update_one(p, {}, false, DT);  // cannot fall: locks, and the yellow column clears
    ASSERT_EQ(p.phase, CLEARING);
    EXPECT_EQ(p.score, 400);
    EXPECT_EQ(p.chain, 1);
    EXPECT_EQ(p.chain_t, 0.0f);  // halves only
    EXPECT_EQ(p.viruses, 2);

    // The animation runs for 0.34 s with the pad ignored, then the red half
    // settles into the row of five.
    int frames = frames_in_phase(p, CLEARING, press({BTN_LEFT, BTN_A}));
    EXPECT_LT(frames, 10000);
    // 0.34 s is 20.4 frames, so each animation ends in its 21st. The second clear starts in the
    // same update that ends the first, so the phase never leaves CLEARING in between and both are
    // counted in one run.
    EXPECT_EQ(frames, 21 + 21);
    EXPECT_EQ(p.phase, LEVEL_CLEAR);
    EXPECT_EQ(p.score, 400 + 1000);
    EXPECT_EQ(p.viruses, 0);
    EXPECT_EQ(p.cleared, 2);
    EXPECT_EQ(p.chain_shown, 2);
    // The chain goes back to 0 when the cascade ends, so the next lock scores at the single rate
    // again. `chain_shown` keeps its value for the notice.
    EXPECT_EQ(p.chain, 0);
}

TEST(CapsuleCascade, ALockWithoutALineBringsTheNextCapsuleAndAClearHoldsPlay) {
    // clang-format off
    const char* rows[H] = {
        "........", "........", "........", "........", "........", "........",
        "........", "........", "........", "........", "........", "........",
        "........", "........", "........", "bb..BB.."};
    // clang-format on
    player p = bottle(rows);
    // Lying on the bottom row, the capsule fills the gap in columns 2 and 3. With blue on the left
    // and red on the right the row reads three blue, one red, two blue, which is one short of a
    // line.
    p.col[0] = 2, p.col[1] = 0, p.rot = 1, p.x = 2, p.y = 15, p.fall_t = 0.69f;
    p.next[0] = 1, p.next[1] = 2;
    update_one(p, {}, false, DT);  // blue and red: no line
    EXPECT_EQ(p.phase, PLAYING);
    EXPECT_EQ(p.cells[15][2], 3);
    EXPECT_EQ(p.cells[15][3], 1);
    EXPECT_EQ(p.col[0], 1);
    EXPECT_EQ(p.col[1], 2);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 0);

    p = bottle(rows);
    // With both halves blue the gap closes into six in a row, worth 600. It takes both viruses
    // with it, so the level is won once the animation ends.
    p.col[0] = 2, p.col[1] = 2, p.rot = 1, p.x = 2, p.y = 15, p.fall_t = 0.69f;
    update_one(p, {}, false, DT);  // a row of six blue
    ASSERT_EQ(p.phase, CLEARING);
    EXPECT_EQ(p.score, 600);
    // 20 frames are 0.333 s, just short of 0.34 s, so the clear is still running and the repeated
    // A has no effect. The next update is the 21st and ends it.
    for (int i = 0; i < 20; ++i) update_one(p, press({BTN_A}), false, DT);
    EXPECT_EQ(p.phase, CLEARING);
    EXPECT_GT(p.clear_t, 0.0f);
    // The flash colours stay for the whole animation and are wiped as it ends, as the loop further
    // down checks.
    EXPECT_EQ(p.flash[15][0], 3);
    update_one(p, {}, false, DT);
    EXPECT_EQ(p.phase, LEVEL_CLEAR);
    for (auto& row : p.flash)
        for (int v : row) EXPECT_EQ(v, 0);
}

TEST(CapsuleMusic, IntenseWhenABottleReachesRowSixOrPlayerOneIsPastLevelTwo) {
    // Rows count from the top, so a smaller number means a fuller bottle: row 6 is enough and row
    // 7 is not. Level 2 is still calm and level 3 is not, and that rule looks at player 1 alone.
    const struct {
        bool two;
        int top1, top2;  // the highest filled row of each bottle; 16 for empty
        int level1, level2;
        int intense;
    } cases[] = {
        {false, 7, 16, 2, 1, 0}, {false, 6, 16, 1, 1, 1}, {false, 16, 16, 3, 1, 1},
        {false, 7, 0, 1, 1, 0},  // player 2's bottle counts only with two players
        {true, 7, 6, 1, 1, 1},   {true, 16, 16, 1, 5, 0},  // player 2's level never does
        {true, 9, 8, 2, 2, 0},
    };
    for (auto& k : cases) {
        state s{};
        s.two = k.two;
        const int tops[2] = {k.top1, k.top2}, levels[2] = {k.level1, k.level2};
        for (int i = 0; i < 2; ++i) {
            s.p[i].level = levels[i];
            // Player 1's top cell is a virus in column 0 and player 2's a half in column 5, so
            // both kinds and different columns are tried. A top of 16 equals H and leaves the
            // bottle empty.
            if (tops[i] < H) s.p[i].cells[tops[i]][i * 5] = i ? 2 : 5;
            // Adds a virus on the bottom row below the top cell, so a search that settled on the
            // lowest filled row would give the wrong answer.
            if (tops[i] < H - 1) s.p[i].cells[H - 1][7] = 4;
        }
        EXPECT_EQ(intensity(s), k.intense) << k.two << " " << k.top1 << " " << k.top2;
    }
}
