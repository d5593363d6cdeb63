// The demo autopilot: the rating of one placement, the choice of target on
// small boards, the steering, and a long demo match.
#include "drop_fixture.h"

using namespace drop_test;

namespace {

// Twenty rows of ten dots, the size that load asserts. Tests copy it and overwrite rows to build
// their boards.
const well EMPTY(20, "..........");

// Equality covers all three fields, so two ratings match only when lines, height and holes all do.
struct rating {
    int lines, height, holes;
    bool operator==(const rating&) const = default;
};

// Lets a failed comparison print the fields. It stays in the namespace of rating so that
// GoogleTest finds it through argument-dependent lookup.
std::ostream& operator<<(std::ostream& o, const rating& r) {
    return o << "{lines " << r.lines << ", height " << r.height << ", holes " << r.holes << "}";
}

// Gathers the returned line count and the two values written through pointers into one record that
// can be compared.
rating rate_on(const int32_t board[H][W], int piece, int rot, int cx) {
    rating r{};
    r.lines = drop::simulate(board, piece, rot, cx, &r.height, &r.holes);
    return r;
}

// The placement rated the plain way: drop on a copy, count on the copy.
rating reference(const int32_t board[H][W], int piece, int rot, int cx) {
    int cells[4][4];
    drop::shape_of(piece, rot, cells);
    // At -4 the whole four-row box is above row 0. The loop tests the row below before stepping,
    // so y ends at the last row that fits, or stays at -4 when the first step is refused.
    int y = -4;
    while (drop::fits(board, cells, cx, y + 1)) ++y;
    int32_t copy[H][W];
    // The size must come from copy: board is a pointer here, and its sizeof would not cover the
    // grid.
    std::memcpy(copy, board, sizeof copy);
    // Cells above the well or beside it are skipped, since the box may overhang the grid. The
    // stored value is piece + 1 because 0 means empty.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (cells[r][c] && y + r >= 0 && y + r < H && cx + c >= 0 && cx + c < W)
                copy[y + r][cx + c] = piece + 1;
    rating out{};
    int min_top = H;
    // Full rows are counted but not removed, so the height and holes below still include them.
    for (int r = 0; r < H; ++r) {
        int n = 0;
        for (int c = 0; c < W; ++c) n += copy[r][c] != 0;
        out.lines += n == W;
    }
    // The first filled cell from above sets the column's top, and each empty cell under it is a
    // hole. With a flat four-long over the one-column shaft, column 9 has its top at row 15 and
    // rows 16 to 19 empty: four holes, and a height of 20 - 15 = 5.
    for (int c = 0; c < W; ++c) {
        int top = H;
        for (int r = 0; r < H; ++r) {
            if (copy[r][c] != 0 && top == H) top = r;
            if (copy[r][c] == 0 && top < r) ++out.holes;
        }
        if (top < min_top) min_top = top;
    }
    out.height = H - min_top;
    return out;
}

// A player with the given board and falling piece, ready for the autopilot.
drop::player& demo_player(drop::state& s, const well& board, int piece, int rot = 0, int x = 3,
                          int y = -1) {
    // The match must be started first, because init sets up the whole state; the board and piece
    // are then put over it. The returned reference points into s, so it follows later frames.
    start(s, 1, true);
    load(s.p[0].board, board);
    place(s.p[0], piece, rot, x, y);
    return s.p[0];
}

}  // namespace

TEST(DropSimulate, RatesPlacementsOnACopyWithFullRowsLeftInPlace) {
    well four = EMPTY, tower = EMPTY;
    for (int r = 16; r < 20; ++r) four[r] = "CCCCCCCCC.";
    for (int r = 0; r < 20; ++r) tower[r][5] = 'B';
    tower[10][0] = 'A';  // nine holes under it
    // The column is that of the piece's box, not of its first cell: the upright four-long sits two
    // columns in, so cx 7 fills column 9 and cx 3 meets the tower in column 5.
    const struct {
        const char* what;
        well board;
        int piece, rot, cx;
        rating want;
    } cases[] = {
        {"flat four-long on an empty well", EMPTY, 0, 0, 0, {0, 1, 0}},
        {"upright four-long on an empty well", EMPTY, 0, 1, 0, {0, 4, 0}},
        {"four rows completed", four, 0, 1, 7, {4, 4, 0}},
        {"flat over the gap leaves holes", four, 0, 0, 6, {0, 5, 4}},
        {"blocked at row -3 writes nothing", tower, 0, 1, 3, {0, 20, 9}},
    };
    for (const auto& c : cases) {
        int32_t board[H][W];
        load(board, c.board);
        EXPECT_EQ(rate_on(board, c.piece, c.rot, c.cx), c.want) << c.what;
    }
}

TEST(DropSimulate, AgreesWithThePlainCopyOnRandomBoards) {
    // A fixed seed makes the same boards come up on each run, so a reported board number can be
    // reproduced.
    omx_srand(77);
    int32_t board[H][W];
    // Height runs from 0 to 20 rows and density from 40 to 100 percent; at 100 every row of the
    // stack is full.
    for (int n = 0; n < 3000; ++n) {
        // Stacks of random height and density, sometimes with full rows.
        const int height = omx_rand_below(21), density = 40 + omx_rand_below(61);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c)
                board[r][c] =
                    r >= H - height && omx_rand_below(100) < density ? 1 + omx_rand_below(7) : 0;
        const int piece = omx_rand_below(7), rot = omx_rand_below(4);
        const int cx = omx_rand_below(14) - 3;  // some placements lie outside the well
        ASSERT_EQ(rate_on(board, piece, rot, cx), reference(board, piece, rot, cx))
            << "board " << n << " piece " << piece << " rot " << rot << " cx " << cx;
    }
}

TEST(DropAutopilot, ChoosesTheOneBestPlacement) {
    drop::state s;
    well slot = EMPTY, shaft = EMPTY, pit = EMPTY;
    slot[18] = "CCCC...CCC";
    slot[19] = "CCCCC.CCCC";
    for (int r = 16; r < 20; ++r) shaft[r] = "CCCCCCCCC.";
    // Holes cost more than height: the square goes on the low side.
    pit[19] = "DDDDD.....";
    pit[18] = "DDDDD.....";
    const struct {
        const char* what;
        well board;
        int piece, rot, col;
    } cases[] = {
        {"four-long flat against the left wall", EMPTY, 0, 0, 0},
        {"four-long upright down the shaft", shaft, 0, 1, 7},
        {"three-cell piece upside down into its slot", slot, 2, 2, 3},
        {"square on the low side, left first", pit, 1, 0, 4},
    };
    for (const auto& c : cases) {
        drop::player& p = demo_player(s, c.board, c.piece);
        // Neither start value is an expected answer, so an output left unwritten fails the checks.
        int rot = -1, col = -99;
        drop::choose_target(p, &rot, &col);
        EXPECT_EQ(rot, c.rot) << c.what;
        EXPECT_EQ(col, c.col) << c.what;
    }
}

TEST(DropAutopilot, EachWellIsSteeredFromItsOwnBoard) {
    well right = EMPTY, left = EMPTY;
    for (int r = 16; r < 20; ++r) right[r] = "CCCCCCCCC.";
    // With the gap in column 0 the upright piece needs its box at column -2, left of its present
    // column 3.
    for (int r = 16; r < 20; ++r) left[r] = ".CCCCCCCCC";
    drop::state s;
    start(s, 2, true);
    load(s.p[0].board, right);
    load(s.p[1].board, left);
    place(s.p[0], 0, 1);
    place(s.p[1], 0, 1);
    // Both upright already: the first well's shaft is to the right, the second's to the left.
    EXPECT_TRUE(drop::autopilot(s, 0).pressed[BTN_RIGHT]);
    EXPECT_TRUE(drop::autopilot(s, 1).pressed[BTN_LEFT]);
}

TEST(DropAutopilot, SteersOneStepPerFrameThenSpeedsTheFall) {
    drop::state s;
    well shaft = EMPTY;
    for (int r = 16; r < 20; ++r) shaft[r] = "CCCCCCCCC.";
    drop::player& p = demo_player(s, shaft, 0);
    driver d(s);
    // Target rotation 1, column 7: one turn, then four moves, one per frame.
    const int want[][2] = {{1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 7}};
    for (const auto& w : want) {
        d.frame({BTN_LEFT});  // the pads are not read in demo mode
        EXPECT_EQ(p.rot, w[0]);
        EXPECT_EQ(p.x, w[1]);
    }
    // Six frames add their own time and the sixth, already aligned, adds fourteen more: 20/60 of a
    // second. The sum holds only while no row has been fallen in between.
    EXPECT_FLOAT_EQ(p.fall_t, 6 * DT + 14 * DT);
}

TEST(DropAutopilot, AlignedPieceFallsEveryFourFramesAtLevelOneEveryFrameFromEleven) {
    drop::state s;
    for (const auto& [level, every] : {std::pair{1, 4}, std::pair{10, 2}, std::pair{11, 1}}) {
        drop::player& p = demo_player(s, EMPTY, 0, 0, 0, -1);
        p.level = level;
        // The interval is stored apart from the level, so setting the level by hand means setting
        // this too.
        p.fall_int = drop::fall_interval(level);
        driver d(s);
        std::vector<int> at;
        // Records the frame numbers at which the row changed. The first gap is not checked, and
        // the cap of 60 frames ends the loop if the piece stalls.
        for (int f = 1; f <= 60 && at.size() < 4; ++f) {
            const int y = p.y;
            d.frame();
            if (p.y != y) at.push_back(f);
        }
        ASSERT_EQ(at.size(), 4u);
        EXPECT_EQ(at[2] - at[1], every) << "level " << level;
        EXPECT_EQ(at[3] - at[2], every) << "level " << level;
    }
}

TEST(DropAutopilot, BlockedTurnIsRetriedWithoutMovingSideways) {
    drop::state s;
    well shaft = EMPTY;
    for (int r = 16; r < 20; ++r) shaft[r] = "CCCCCCCCC.";
    // Flat at row 15, just above the stack: the upright turn needs row 16.
    drop::player& p = demo_player(s, shaft, 0, 0, 3, 14);
    driver d(s);
    // The target is upright at column 7, so an unchanged x shows that the sideways moves wait for
    // the turn.
    for (int f = 0; f < 30; ++f) {
        d.frame();
        ASSERT_EQ(p.rot, 0);
        ASSERT_EQ(p.x, 3);
    }
}

TEST(DropAutopilot, TwoPlayerDemoPlaysOnAfterOneWellTopsOut) {
    drop::state s;
    start(s, 2, true, 4242);
    driver d(s);
    int frames = 0, survivor = -1, pieces_after = 0;
    while (!(s.p[0].over && s.p[1].over) && frames < 1000000) {
        // Taken before the frame, to compare with the state after it.
        const int32_t score[2] = {s.p[0].score, s.p[1].score};
        const int32_t y[2] = {s.p[0].y, s.p[1].y};
        d.frame();
        ++frames;
        for (int i = 0; i < 2; ++i) {
            ASSERT_GE(s.p[i].score, score[i]);
            for (int r = 0; r < H; ++r) {
                int n = 0;
                for (int c = 0; c < W; ++c) n += s.p[i].board[r][c] != 0;
                ASSERT_LT(n, W) << "a full row was left in well " << i + 1;
            }
        }
        // Set once, to the index of the well still playing; it stays -1 if both end in the same
        // frame.
        if (survivor < 0 && s.p[0].over != s.p[1].over) survivor = s.p[0].over ? 1 : 0;
        // Falling only raises y, so a smaller y means a new piece has entered at the top.
        if (survivor >= 0 && s.p[survivor].y < y[survivor]) ++pieces_after;
    }
    ASSERT_TRUE(s.p[0].over && s.p[1].over) << "still playing after " << frames << " frames";
    EXPECT_GT(s.p[0].lines, 0);
    EXPECT_GT(s.p[1].lines, 0);
    ASSERT_GE(survivor, 0) << "both wells topped out in the same frame";
    EXPECT_GT(pieces_after, 0) << "the other well stopped with the first";

    // Frozen for good: the demo never restarts, not even on A.
    const drop::player frozen[2] = {s.p[0], s.p[1]};
    // Frames with nothing held come between those with A, so each A counts as a new press and not
    // as one long hold.
    for (int f = 0; f < 10; ++f)
        d.frame(f % 2 ? std::initializer_list<int>{BTN_A} : std::initializer_list<int>{});
    EXPECT_TRUE(same(frozen[0], s.p[0]) && same(frozen[1], s.p[1]));
}
