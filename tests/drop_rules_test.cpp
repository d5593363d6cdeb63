// The rules of one well and of the match: gravity and the pad at the fixed
// headless step, turning inside the box, clearing, scoring, topping out, the
// restart and the deal of pieces.
#include "drop_fixture.h"

using namespace drop_test;

namespace {

// Frame numbers (counted from 1) at which the falling piece went down a row.
std::vector<int> fall_frames(drop::state& s, std::initializer_list<int> held, int steps) {
    driver d(s);
    std::vector<int> at;
    for (int f = 1; f <= 400 && static_cast<int>(at.size()) < steps; ++f) {
        const int y = s.p[0].y;
        d.frame(held);
        if (s.p[0].y != y) at.push_back(f);
    }
    return at;
}

void at_level(drop::player& p, int level) {
    p.level = level;
    p.fall_int = drop::fall_interval(level);
}

}  // namespace

TEST(DropGravity, StepsComeEveryFixedNumberOfFramesPerLevel) {
    drop::state s;
    // 54 single-precision frame times stay just below 0.9, so level 1 is 55.
    const struct {
        int level;
        int frames;
    } cases[] = {{1, 55}, {2, 50}, {12, 8}, {13, 5}, {40, 5}};
    for (const auto& c : cases) {
        start(s, 1);
        at_level(s.p[0], c.level);
        place(s.p[0], 0);
        EXPECT_EQ(fall_frames(s, {}, 3), (std::vector<int>{c.frames, 2 * c.frames, 3 * c.frames}))
            << "level " << c.level;
    }
}

TEST(DropGravity, SoftDropFirstStepAfterSevenFramesThenEverySix) {
    drop::state s;
    start(s, 1);
    place(s.p[0], 0);
    EXPECT_EQ(fall_frames(s, {BTN_DOWN}, 4), (std::vector<int>{7, 13, 19, 25}));
}

TEST(DropGravity, IntervalShrinksBySevenHundredthsToAFloor) {
    EXPECT_EQ(drop::fall_interval(1), 0.9f);
    EXPECT_EQ(drop::fall_interval(2), 0.9f - 0.07f);
    EXPECT_EQ(drop::fall_interval(12), 0.9f - 11.0f * 0.07f);
    EXPECT_EQ(drop::fall_interval(13), 0.08f);
    EXPECT_EQ(drop::fall_interval(1000), 0.08f);
}

TEST(DropPad, HeldDirectionRepeatsSixFramesAfterThePressAndEverySixAfter) {
    drop::state s;
    start(s, 1);
    place(s.p[0], 0);
    driver d(s);
    std::vector<int> moved;
    for (int f = 1; f <= 30; ++f) {
        const int x = s.p[0].x;
        d.frame({BTN_RIGHT});
        if (s.p[0].x != x) moved.push_back(f);
    }
    // The flat four-long piece reaches the right wall at x 6.
    EXPECT_EQ(moved, (std::vector<int>{1, 6, 12}));
    EXPECT_EQ(s.p[0].x, 6);
}

TEST(DropPad, BothDirectionsPressedMoveLeftThenRightAndRepeatLeft) {
    drop::state s;
    start(s, 1);
    place(s.p[0], 0);
    driver d(s);
    d.frame({BTN_LEFT, BTN_RIGHT});
    EXPECT_EQ(s.p[0].x, 3);
    for (int f = 2; f <= 6; ++f) d.frame({BTN_LEFT, BTN_RIGHT});
    EXPECT_EQ(s.p[0].x, 2);
}

TEST(DropPad, PlayerTwoPadSteersOnlyTheSecondWell) {
    drop::state s;
    start(s, 2);
    place(s.p[0], 0);
    place(s.p[1], 0);
    driver d(s);
    d.frame({}, {BTN_LEFT, BTN_A});
    EXPECT_EQ(s.p[0].x, 3);
    EXPECT_EQ(s.p[0].rot, 0);
    EXPECT_EQ(s.p[1].x, 2);
    EXPECT_EQ(s.p[1].rot, 1);
}

TEST(DropTurn, PiecesTurnInsideTheirFixedBox) {
    // The four-long piece's row or column in the box, rotation by rotation.
    int cells[4][4];
    const char* expect[4] = {"....XXXX........", "..X...X...X...X.", "........XXXX....",
                             ".X...X...X...X.."};
    for (int rot = 0; rot < 4; ++rot) {
        drop::shape_of(0, rot + 4, cells);  // only rot AND 3 counts
        std::string got;
        for (auto& row : cells)
            for (int v : row) got += v ? 'X' : '.';
        EXPECT_EQ(got, expect[rot]) << "rot " << rot;
    }
    drop::shape_of(1, 1, cells);
    EXPECT_TRUE(cells[1][2] && cells[1][3] && cells[2][2] && cells[2][3]);
}

TEST(DropTurn, TurnsFailAtWallsAndNextToCellsWithoutShifting) {
    drop::state s;
    const well open(20, "..........");
    well block = open;
    block[1] = ".....A....";  // below the flat piece's centre, in the upright one's column
    const struct {
        const char* what;
        well board;
        int piece, rot, x, y, button, rot_after;
    } cases[] = {
        {"square at the right wall", open, 1, 0, 7, 5, BTN_A, 0},
        {"square clear of the wall", open, 1, 0, 6, 5, BTN_A, 1},
        {"upright four-long at the left wall", open, 0, 3, -1, 5, BTN_B, 3},
        {"upright four-long at the right wall", open, 0, 1, 7, 5, BTN_B, 1},
        {"flat four-long over a cell", block, 0, 0, 3, -1, BTN_A, 0},
        {"flat four-long over a cell, other way", block, 0, 0, 3, -1, BTN_B, 3},
        {"partly above the well", open, 0, 0, 3, -1, BTN_A, 1},
    };
    for (const auto& c : cases) {
        start(s, 1);
        load(s.p[0].board, c.board);
        place(s.p[0], c.piece, c.rot, c.x, c.y);
        driver d(s);
        d.frame({c.button});
        EXPECT_EQ(s.p[0].rot, c.rot_after) << c.what;
        EXPECT_EQ(s.p[0].x, c.x) << c.what;
        EXPECT_EQ(s.p[0].y, c.y) << c.what;
    }
}

namespace {

// Lets the falling piece lock where it stands on the next frame.
void lock_now(drop::player& p) {
    p.fall_t = p.fall_int;
}

}  // namespace

TEST(DropClear, NonAdjacentRowsGoAndTheRestFallsIntoPlace) {
    drop::state s;
    start(s, 1);
    load(s.p[0].board, {
                           "..........", "..........", "..........", "..........", "..........",
                           "..........", "..........", "..........", "..........", "..........",
                           "..........", "..........", "..........", "..........", "..........",
                           "..C.......", ".BBBBBBBBB", ".DD.DDDDDD", ".EEEEEEEEE", ".FFF.FFFFF",
                       });
    // Upright four-long in column 0, resting on the floor: rows 16 and 18 fill.
    place(s.p[0], 0, 1, -2, 16);
    lock_now(s.p[0]);
    driver d(s);
    d.frame();
    EXPECT_EQ(text_of(s.p[0].board),
              (well{
                  "..........", "..........", "..........", "..........", "..........",
                  "..........", "..........", "..........", "..........", "..........",
                  "..........", "..........", "..........", "..........", "..........",
                  "..........", "..........", "..C.......", "ADD.DDDDDD", "AFFF.FFFFF",
              }));
    EXPECT_EQ(s.p[0].lines, 2);
    EXPECT_EQ(s.p[0].score, 300);
    EXPECT_EQ(s.p[0].y, -1);  // the next piece has entered
}

TEST(DropClear, ScoreUsesTheLevelBeforeTheClear) {
    drop::state s;
    const struct {
        int lines_before, rows, score, lines, level;
    } cases[] = {
        {0, 1, 100, 1, 1},    {0, 2, 300, 2, 1},  {0, 3, 500, 3, 1},  {0, 4, 800, 4, 1},
        {20, 4, 2400, 24, 3}, {8, 4, 800, 12, 2}, {9, 1, 100, 10, 2}, {125, 3, 6500, 128, 13},
    };
    for (const auto& c : cases) {
        start(s, 1);
        drop::player& p = s.p[0];
        p.lines = c.lines_before;
        at_level(p, c.lines_before / 10 + 1);
        // `rows` rows at the bottom full but for column 0; the upright piece fills them.
        for (int r = H - c.rows; r < H; ++r)
            for (int col = 1; col < W; ++col) p.board[r][col] = 3;
        place(p, 0, 1, -2, 16);
        lock_now(p);
        driver d(s);
        d.frame();
        EXPECT_EQ(p.score, c.score) << c.lines_before << " + " << c.rows;
        EXPECT_EQ(p.lines, c.lines) << c.lines_before << " + " << c.rows;
        EXPECT_EQ(p.level, c.level) << c.lines_before << " + " << c.rows;
        EXPECT_EQ(p.fall_int, drop::fall_interval(c.level));
    }
}

TEST(DropClear, ScoreSaturatesInsteadOfWrapping) {
    drop::state s;
    start(s, 1);
    drop::player& p = s.p[0];
    p.score = INT32_MAX - 50;
    for (int col = 1; col < W; ++col) p.board[19][col] = 3;
    place(p, 0, 1, -2, 16);
    lock_now(p);
    driver d(s);
    d.frame();
    EXPECT_EQ(p.score, INT32_MAX);
    EXPECT_EQ(p.lines, 1);
}

TEST(DropTopOut, CellsAboveTheWellVanishWhileTheEntryIsFree) {
    drop::state s;
    start(s, 1);
    drop::player& p = s.p[0];
    for (int r = 2; r < H; ++r) p.board[r][0] = 1;
    place(p, 0, 1, -2, -2);  // upright in column 0, rows -2 to 1
    lock_now(p);
    driver d(s);
    d.frame();
    EXPECT_FALSE(p.over);
    EXPECT_EQ(p.board[0][0], 1);
    EXPECT_EQ(p.board[1][0], 1);
    EXPECT_EQ(p.y, -1);
}

TEST(DropTopOut, BlockedEntryEndsTheGameAfterThatFramesPadSteps) {
    drop::state s;
    start(s, 1);
    drop::player& p = s.p[0];
    p.board[0][6] = 5;
    place(p, 1, 0, 0, 18);  // a square resting on the floor at the left
    p.next = 0;             // the flat four-long enters over the cell at column 6
    lock_now(p);
    driver d(s);
    d.frame({BTN_LEFT});
    EXPECT_TRUE(p.over);
    EXPECT_EQ(p.piece, 0);
    EXPECT_EQ(p.x, 2);  // the same frame's press still moved it where it fits

    const drop::player frozen = p;
    for (int f = 0; f < 120; ++f)
        d.frame(f % 2 ? std::initializer_list<int>{BTN_RIGHT, BTN_DOWN}
                      : std::initializer_list<int>{});
    EXPECT_TRUE(same(frozen, p));
}

TEST(DropMatch, OnlyPlayerOnesNewAPressRestartsTheDealtSequence) {
    drop::state s;
    start(s, 2, false, 99);
    const drop::player first[2] = {s.p[0], s.p[1]};
    s.p[1].board[0][4] = 1;
    place(s.p[1], 2, 0, 3, 18);
    lock_now(s.p[1]);
    driver d(s);
    d.frame();
    ASSERT_TRUE(s.p[1].over);
    const int y1 = s.p[0].y;
    for (int f = 0; f < 100; ++f) d.frame({}, {BTN_A});  // player 2's A does nothing
    EXPECT_TRUE(s.p[1].over);
    EXPECT_EQ(s.p[0].y, y1);  // the match has ended: player 1's well stands still too
    d.frame({BTN_A});
    EXPECT_FALSE(s.p[1].over);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(same(first[i], s.p[i])) << "player " << i + 1;
}

TEST(DropMatch, BothTopOutInTheSameFrameIsADraw) {
    drop::state s;
    start(s, 2);
    for (drop::player& p : s.p) {
        p.board[0][4] = 1;
        place(p, 1, 0, 0, 18);
        lock_now(p);
    }
    driver d(s);
    d.frame();
    EXPECT_TRUE(s.p[0].over);
    EXPECT_TRUE(s.p[1].over);
    char line[256];
    drop::debug(s, line, sizeof line);
    EXPECT_STREQ(line, "P1 sc=0 ln=0 lv=1 over=1 | P2 sc=0 ln=0 lv=1 over=1");
}

TEST(DropMatch, PlayerTwoIsDealtInOnePlayerGamesButNeverPlays) {
    // Both modes deal both wells alike, so one seed starts the same pieces.
    for (uint32_t seed : {1234u, 5u, 77u}) {
        drop::state one, two;
        start(one, 1, false, seed);
        start(two, 2, false, seed);
        EXPECT_TRUE(same(one.p[0], two.p[0]) && same(one.p[1], two.p[1])) << "seed " << seed;
    }
    drop::state s;
    start(s, 1);
    const drop::player p2 = s.p[1];
    driver d(s);
    for (int f = 0; f < 300; ++f) d.frame({BTN_DOWN}, {BTN_DOWN, BTN_LEFT});
    EXPECT_TRUE(same(p2, s.p[1]));
}
