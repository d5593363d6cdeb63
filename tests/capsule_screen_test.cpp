// The capsule screen at the pixels its rules fix, drawn straight into a
// canvas, and the debug line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/capsule_fixture.h"
#include "tests/gfx_fixture.h"

using namespace capsule;
using namespace capsule_test;

namespace {

constexpr uint32_t BG = 0xff0b0e16;
constexpr uint32_t RED = 0xffe23e32;
constexpr uint32_t RED_LIGHT = 0xffeb7e76;  // each channel a third of the way to white
constexpr uint32_t INK = 0xff10141c;

struct screen {
    std::vector<uint32_t> px = std::vector<uint32_t>(320 * 240);
    omx_canvas cv{320, 240, px.data()};
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * 320 + x]; }
    bool has(int x0, int y0, int w, int h, uint32_t colour) const {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (at(x, y) == colour) return true;
        return false;
    }
};

// A game in play with nothing in the bottles; each test adds what it shows.
state empty_game(bool two) {
    state g{};
    g.two = two;
    for (auto& p : g.p) {
        p.level = 1;
        p.next[0] = 0;
        p.next[1] = 2;
        p.col[0] = 0;
        p.col[1] = 2;
        p.x = 3;
    }
    return g;
}

}  // namespace

TEST(CapsuleScreen, OnePlayerStartShowsBottleCapsuleNextAndHelp) {
    const settings_guard keep;
    omx_set_seed(3);
    omx_set_players(1);
    state g{};
    init(g);
    screen s;
    draw(g, &s.cv);

    // Interior 126..193 by 54..185, inside two frames.
    EXPECT_EQ(s.at(126, 54), BG);
    EXPECT_EQ(s.at(193, 185), BG);
    EXPECT_EQ(s.at(125, 53), 0xff8a94a8u);
    EXPECT_EQ(s.at(194, 186), 0xff8a94a8u);
    EXPECT_EQ(s.at(124, 52), 0xff4a5468u);
    EXPECT_EQ(s.at(195, 187), 0xff4a5468u);

    // The capsule's two 7 by 7 cells at (152, 56) and (152, 64), light edged.
    for (int i = 0; i < 2; ++i) {
        uint32_t colour = COLOURS[g.p[0].col[i]];
        int y = 56 + 8 * i;
        EXPECT_NE(s.at(152, y), colour);  // the light edge
        EXPECT_EQ(s.at(153, y + 1), colour);
        EXPECT_EQ(s.at(158, y + 6), colour);
        EXPECT_EQ(s.at(159, y + 7), BG);  // the gap
    }
    // The NEXT pair lying at x 16 and 24, y 166.
    EXPECT_EQ(s.at(17, 167), COLOURS[g.p[0].next[0]]);
    EXPECT_EQ(s.at(25, 167), COLOURS[g.p[0].next[1]]);

    // The five help lines in their colours.
    EXPECT_TRUE(s.has(236, 62, 40, 7, 0xff4a9ee2));
    EXPECT_TRUE(s.has(236, 74, 60, 7, 0xff6c778c));
    EXPECT_TRUE(s.has(236, 86, 60, 7, 0xff6c778c));
    EXPECT_TRUE(s.has(236, 106, 30, 7, 0xffecc448));
    EXPECT_TRUE(s.has(236, 118, 45, 7, 0xff6c778c));
    EXPECT_TRUE(s.has(80, 16, 160, 14, 0xff4a9ee2));  // the title
}

TEST(CapsuleScreen, VirusHasAFaceAndHopsOnTheWave) {
    const struct {
        const char* what;
        float anim_t, lock_t;
        int x, y, size;  // the body's corner and size
    } cases[] = {
        {"resting", 0.0f, 0.0f, 144, 96, 7},
        {"on the crest of the wave, a pixel up", 1.2180f, 0.0f, 144, 95, 7},
        {"squashed after a lock", 0.0f, 0.12f, 145, 97, 5},
    };
    for (auto& k : cases) {
        state g = empty_game(false);
        g.p[0].phase = FULL;     // no capsule over the cells
        g.p[0].cells[5][2] = 4;  // a red virus at column 2, row 5: slot (144, 96)
        g.p[0].anim_t = k.anim_t;
        g.p[0].lock_t = k.lock_t;
        screen s;
        draw(g, &s.cv);
        int x = k.x, y = k.y, n = k.size;
        EXPECT_EQ(s.at(x, y), RED_LIGHT) << k.what;
        EXPECT_EQ(s.at(x + n - 1, y), RED_LIGHT) << k.what;
        EXPECT_EQ(s.at(x, y + n - 1), RED_LIGHT) << k.what;
        EXPECT_EQ(s.at(x + n - 1, y + n - 1), RED) << k.what;
        EXPECT_EQ(s.at(x + n, y + n - 1), BG) << k.what;
        EXPECT_EQ(s.at(x + 1, y + n), BG) << k.what;
        EXPECT_EQ(s.at(x + 2, y + 3), INK) << k.what;      // an eye
        EXPECT_EQ(s.at(x + n - 3, y + 3), INK) << k.what;  // the other eye
        EXPECT_EQ(s.at(x + 3, y + 4), RED) << k.what;
        EXPECT_EQ(s.at(x + 2, y + 5), INK) << k.what;  // the mouth
    }
}

TEST(CapsuleScreen, ClearedCellShrinksAndFlickers) {
    // Blended 150 of 255 toward the bottle: red 137, green 42, blue 38.
    constexpr uint32_t DIM_RED = 0xff892a26, DIM_RED_LIGHT = 0xffb0716e;
    const struct {
        const char* what;
        float clear_t;
        int x, y, size;
        uint32_t colour, light;  // light 0: no light edge on a small cell
    } cases[] = {
        {"full size at the start, dim", 0.34f, 160, 136, 7, DIM_RED, DIM_RED_LIGHT},
        {"a little smaller, bright", 0.32f, 160, 136, 6, RED, RED_LIGHT},
        {"a dot at the end", 0.01f, 163, 139, 1, DIM_RED, 0},
    };
    for (auto& k : cases) {
        state g = empty_game(false);
        g.p[0].phase = CLEARING;
        g.p[0].flash[10][4] = 1;  // slot (160, 136)
        g.p[0].clear_t = k.clear_t;
        screen s;
        draw(g, &s.cv);
        int x = k.x, y = k.y, n = k.size;
        EXPECT_EQ(s.at(x, y), k.light ? k.light : k.colour) << k.what;
        EXPECT_EQ(s.at(x + n - 1, y + n - 1), k.colour) << k.what;
        EXPECT_EQ(s.at(x + n, y + n - 1), BG) << k.what;
        EXPECT_EQ(s.at(x + n - 1, y + n), BG) << k.what;
        EXPECT_EQ(s.at(x - 1, y), BG) << k.what;
    }
}

TEST(CapsuleScreen, ShakeMovesTheWholeBottleByAPixel) {
    const struct {
        float shake_t;
        int dx;
    } cases[] = {{0.0f, 0}, {0.0174533f, 1}, {0.0523599f, -1}, {0.14f, 0}};
    for (auto& k : cases) {
        state g = empty_game(false);
        g.p[0].shake_t = k.shake_t;
        screen s;
        draw(g, &s.cv);
        EXPECT_EQ(s.at(125 + k.dx, 100), 0xff8a94a8u) << k.shake_t;
        EXPECT_EQ(s.at(124 + k.dx, 100), 0xff4a5468u) << k.shake_t;
        EXPECT_EQ(s.at(153 + k.dx, 57), RED) << k.shake_t;  // the capsule moves with it
    }
}

TEST(CapsuleScreen, TwoPlayersShowBothBottlesAndEachBottlesOwnBanner) {
    const struct { int state1, state2; } cases[] = {{PLAYING, FULL}, {LEVEL_CLEAR, PLAYING}};
    for (auto& k : cases) {
        state g = empty_game(true);
        g.p[0].phase = k.state1;
        g.p[1].phase = k.state2;
        screen s;
        draw(g, &s.cv);
        EXPECT_EQ(s.at(49, 53), 0xff8a94a8u);
        EXPECT_EQ(s.at(201, 53), 0xff8a94a8u);
        // Each capsule in column 3 of its bottle, while that bottle plays.
        if (k.state1 == PLAYING) {
            EXPECT_EQ(s.at(77, 57), RED);
        }
        if (k.state2 == PLAYING) {
            EXPECT_EQ(s.at(229, 57), RED);
        }
        EXPECT_EQ(s.at(11, 167), RED);  // player 1's NEXT at x 10
        EXPECT_EQ(s.at(277, 167), RED);
        EXPECT_TRUE(s.has(150, 96, 20, 7, 0xff4a9ee2));   // P1
        EXPECT_TRUE(s.has(150, 108, 20, 7, 0xff6c778c));  // VS
        EXPECT_TRUE(s.has(150, 120, 20, 7, 0xff5cc96e));  // P2

        // A banner 87 wide and 26 high, centred on its bottle.
        for (int side = 0; side < 2; ++side) {
            int phase = side ? k.state2 : k.state1;
            int left = (side ? 236 : 84) - 43;
            uint32_t frame = phase == FULL ? RED : 0xff5cc96e;
            if (phase == PLAYING) {
                EXPECT_NE(s.at(left, 192), frame);
                EXPECT_NE(s.at(left + 1, 193), INK);
                continue;
            }
            EXPECT_EQ(s.at(left, 192), frame);
            EXPECT_EQ(s.at(left + 86, 217), frame);
            EXPECT_EQ(s.at(left + 1, 193), INK);
            EXPECT_TRUE(s.has(left, 196, 87, 7, frame));       // its words
            EXPECT_TRUE(s.has(left, 207, 87, 7, 0xff6c778c));  // A TO RESTART
            // A bottle on its banner shows no capsule.
            EXPECT_EQ(s.at((side ? 204 : 52) + 25, 57), BG);
        }
    }
}

TEST(CapsuleScreen, ChainNoticeBlinksWhileItLasts) {
    const struct {
        float chain_t;
        uint32_t colour;
    } cases[] = {{1.1f, 0xfff2f6ff}, {1.0f, 0xfff2f6ff}, {0.9f, 0xffecc448}, {0.2f, 0xffecc448}};
    for (auto& k : cases) {
        state g = empty_game(false);
        g.p[0].chain_t = k.chain_t;
        g.p[0].chain_shown = 3;
        screen s;
        draw(g, &s.cv);
        EXPECT_TRUE(s.has(138, 42, 44, 7, k.colour)) << k.chain_t;
    }
    state g = empty_game(false);
    g.p[0].chain_t = -0.001f;
    screen s;
    draw(g, &s.cv);
    EXPECT_FALSE(s.has(138, 42, 44, 7, 0xfff2f6ff));
    EXPECT_FALSE(s.has(138, 42, 44, 7, 0xffecc448));
}

TEST(CapsuleDebug, OneAndTwoPlayerLinesCutToTheBuffer) {
    state g = empty_game(false);
    g.p[0].score = 1400, g.p[0].viruses = 3, g.p[0].cleared = 5, g.p[0].phase = 1, g.p[0].level = 2;
    g.p[1].score = 700, g.p[1].viruses = 9;
    char buf[256];
    debug(g, buf, sizeof buf);
    EXPECT_STREQ(buf, "sc=1400 lv=2 viruses=3 cleared=5 state=1");
    g.two = true;
    debug(g, buf, sizeof buf);
    EXPECT_STREQ(buf, "P1 sc=1400 viruses=3 | P2 sc=700 viruses=9");
    std::memset(buf, 'x', sizeof buf);
    debug(g, buf, 8);
    EXPECT_STREQ(buf, "P1 sc=1");
}

namespace {

// The picture in its container at (114, top), the container's colour behind.
struct mini : miniature_fixture<GAME_CAPSULE> {
    explicit mini(float t, int top = 46) : miniature_fixture(114, top, t, 0xff161b26u) {}
};
constexpr uint32_t MINI_RED = 0xffe23e32, MINI_GOLD = 0xffecc448;

}  // namespace

TEST(CapsuleMiniature, BottleVirusesAndFallingCapsule) {
    const mini s(0.0f);                    // L = 114, top = 46
    EXPECT_EQ(s.at(138, 57), 0xff8a94a8);  // bottle outline
    const uint32_t bottom[4] = {MINI_RED, MINI_GOLD, MINI_RED, MINI_GOLD};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.at(139 + 7 * k, 101), bottom[k]) << k;
    EXPECT_EQ(s.at(139, 94), MINI_GOLD);
    EXPECT_EQ(s.at(146, 94), 0xff4a9ee2);
    EXPECT_EQ(s.at(140, 66), 0xff5cc96e);  // virus 0, with its eyes
    EXPECT_EQ(s.at(142, 68), 0xff10141c);
    EXPECT_EQ(s.at(143, 68), 0xff5cc96e);
    EXPECT_EQ(s.at(144, 68), 0xff10141c);
    EXPECT_EQ(s.at(154, 73), MINI_RED);   // virus 1, a row lower
    EXPECT_EQ(s.at(168, 66), MINI_GOLD);  // virus 2
    EXPECT_EQ(s.at(153, 58), MINI_RED);   // the falling capsule at top + 12
    EXPECT_EQ(s.at(153, 65), MINI_GOLD);

    const mini later(2.0f);  // viruses 0 and 1 dimmed, without eyes; 2 still shows
    EXPECT_EQ(later.at(140, 66), 0xff2a303e);
    EXPECT_EQ(later.at(142, 68), 0xff2a303e);
    EXPECT_EQ(later.at(154, 73), 0xff2a303e);
    EXPECT_EQ(later.at(168, 66), MINI_GOLD);
    EXPECT_EQ(later.at(153, 58 + 44 % 28), MINI_RED);
}
