// The screen at the pixels its layout fixes, and the debug line.
#include "drop_fixture.h"
#include "tests/gfx_fixture.h"

using namespace drop_test;

namespace {

constexpr uint32_t BORDER = 0xff3a465e, WELL = 0xff0b0e16, GRID = 0xff141924;
constexpr uint32_t BANNER_FILL = 0xff10141c, BANNER_EDGE = 0xffe23e32;
constexpr uint32_t CYAN = 0xff4ac8e8, YELLOW = 0xffecc448, BLUE = 0xff4a6ce8;

struct screen {
    uint32_t px[320 * 240];
    omx_canvas cv{320, 240, px};
    uint32_t at(int x, int y) const { return px[y * 320 + x]; }
    void draw(const drop::state& match) { drop::draw(match, &cv); }
};

}  // namespace

TEST(DropScreen, WellsSitInsideTheirBordersInBothLayouts) {
    drop::state s;
    static screen pic;
    const struct { int players, x0; } wells[] = {{1, 120}, {2, 16}, {2, 224}};
    for (const auto& w : wells) {
        start(s, w.players);
        pic.draw(s);
        const int x0 = w.x0;
        EXPECT_EQ(pic.at(x0 - 1, 39), BORDER) << x0;
        EXPECT_EQ(pic.at(x0 + 80, 200), BORDER) << x0;
        EXPECT_EQ(pic.at(x0 + 40, 200), BORDER) << x0;
        EXPECT_EQ(pic.at(x0, 199), WELL) << x0;  // an empty cell shows the background
        EXPECT_EQ(pic.at(x0 + 7, 100), GRID) << x0;
        EXPECT_EQ(pic.at(x0 + 30, 47), GRID) << x0;
        EXPECT_EQ(pic.at(x0 + 79, 199), WELL) << x0;  // no grid line after the last column
    }
}

TEST(DropScreen, CellsHaveALightTopLeftAndADarkBottomRight) {
    drop::state s;
    static screen pic;
    start(s, 1);
    s.p[0].board[19][0] = 1;  // the four-long piece's colour, 0x4ac8e8
    pic.draw(s);
    const uint32_t light = 0xff86daef, dark = 0xff256474;
    EXPECT_EQ(pic.at(120, 192), light);
    EXPECT_EQ(pic.at(125, 192), light);
    EXPECT_EQ(pic.at(120, 197), light);
    EXPECT_EQ(pic.at(126, 192), dark);  // the shared corners end dark
    EXPECT_EQ(pic.at(120, 198), dark);
    EXPECT_EQ(pic.at(126, 198), dark);
    EXPECT_EQ(pic.at(123, 195), CYAN);
    EXPECT_EQ(pic.at(127, 195), GRID);  // the eighth column belongs to the grid
    EXPECT_EQ(pic.at(123, 191), GRID);
    EXPECT_EQ(pic.at(123, 199), WELL);  // no grid line under the last row
}

TEST(DropScreen, TheEnteringPieceShowsOnlyItsRowsInsideTheWell) {
    drop::state s;
    static screen pic;
    start(s, 1);
    place(s.p[0], 5);  // X... over XXX.: the single cell is above the well
    pic.draw(s);
    EXPECT_NE(pic.at(147, 36), BLUE);
    EXPECT_EQ(pic.at(147, 43), BLUE);
    EXPECT_EQ(pic.at(163, 43), BLUE);
    EXPECT_EQ(pic.at(171, 43), WELL);
}

TEST(DropScreen, PreviewsShowTheNextPieceUnturned) {
    drop::state s;
    static screen pic;
    start(s, 1);
    s.p[0].next = 1;  // .XX. over .XX.
    pic.draw(s);
    EXPECT_NE(pic.at(241, 65), YELLOW);  // box column 0 is empty
    EXPECT_EQ(pic.at(249, 65), YELLOW);
    EXPECT_EQ(pic.at(257, 73), YELLOW);

    start(s, 2);
    s.p[0].next = 0;
    s.p[1].next = 1;
    pic.draw(s);
    EXPECT_EQ(pic.at(121, 71), CYAN);  // box row 1, columns 0 to 3: x 118 to 148
    EXPECT_EQ(pic.at(145, 71), CYAN);
    EXPECT_EQ(pic.at(197, 63), YELLOW);
    EXPECT_NE(pic.at(189, 63), YELLOW);
}

TEST(DropScreen, ResultBannerBoxFitsItsMessage) {
    drop::state s;
    static screen pic;
    const struct {
        int players;
        bool out1, out2;
        int bx, w;  // w 0: no banner
    } cases[] = {
        {1, true, false, 122, 75},  // GAME OVER
        {2, true, false, 110, 99},  // PLAYER 2 WINS
        {2, true, true, 104, 111},  // DRAW - BOTH OUT
        {2, false, true, 110, 99},  // PLAYER 1 WINS
        {1, false, true, 0, 0},     // player 2 does not play alone
        {2, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        start(s, c.players);
        s.p[0].over = c.out1;
        s.p[1].over = c.out2;
        pic.draw(s);
        if (c.w == 0) {
            for (int x = 100; x < 220; ++x) ASSERT_NE(pic.at(x, 106), BANNER_EDGE) << x;
            continue;
        }
        EXPECT_EQ(pic.at(c.bx, 106), BANNER_EDGE) << c.bx;
        EXPECT_EQ(pic.at(c.bx + c.w - 1, 129), BANNER_EDGE) << c.bx;
        EXPECT_EQ(pic.at(c.bx + 1, 107), BANNER_FILL) << c.bx;
        EXPECT_EQ(pic.at(c.bx + c.w - 2, 120), BANNER_FILL) << c.bx;  // between the lines
        EXPECT_NE(pic.at(c.bx - 1, 107), BANNER_FILL) << c.bx;
        EXPECT_NE(pic.at(c.bx + c.w, 128), BANNER_FILL) << c.bx;
    }
}

TEST(DropDebug, LinePrintsBothPlayersAndRespectsTheSize) {
    drop::state s;
    start(s, 1);
    s.p[0].score = 2400;
    s.p[0].lines = 24;
    s.p[0].level = 3;
    s.p[0].over = true;
    char line[256];
    drop::debug(s, line, sizeof line);
    EXPECT_STREQ(line, "P1 sc=2400 ln=24 lv=3 over=1 | P2 sc=0 ln=0 lv=1 over=0");
    std::memset(line, 'x', sizeof line);
    drop::debug(s, line, 10);
    EXPECT_STREQ(line, "P1 sc=240");
    drop::debug(s, line, 0);  // nothing written
    EXPECT_STREQ(line, "P1 sc=240");
}

namespace {

// The picture in its container at (16, top), the container's colour behind.
struct mini : miniature_fixture<GAME_DROP> {
    explicit mini(float t, int top = 46) : miniature_fixture(16, top, t, 0xff252e42u) {}
};
constexpr uint32_t MINI_WELL = 0xff0b0e16, MINI_GOLD = 0xffecc448;

}  // namespace

TEST(DropMiniature, WellStackAndFallingT) {
    const mini s(0.0f);                    // L = 16, top = 46
    EXPECT_EQ(s.at(36, 57), 0xff3a465e);   // well outline
    EXPECT_EQ(s.at(37, 101), 0xff4ac8e8);  // column 0, bottom cell
    EXPECT_EQ(s.at(42, 106), 0xff4ac8e8);  // its 6x6 corner
    EXPECT_EQ(s.at(43, 101), MINI_WELL);   // the pitch leaves a gap
    EXPECT_EQ(s.at(58, 80), MINI_GOLD);    // column 3, fourth cell: COL[1]
    EXPECT_EQ(s.at(58, 73), MINI_WELL);    // nothing above it
    EXPECT_EQ(s.at(58, 58), 0xffc06ce0);   // the falling T at top + 12
    EXPECT_EQ(s.at(65, 65), 0xffc06ce0);
    EXPECT_EQ(s.at(58, 65), MINI_WELL);
    const mini later(0.5f, 47);  // bob 1, and the T 13 pixels down
    EXPECT_EQ(later.at(58, 47 + 12 + 13), 0xffc06ce0);
    EXPECT_EQ(later.at(58, 47 + 12 + 12), MINI_WELL);
}
