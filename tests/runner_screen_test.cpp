// The runner's screen at pixels its rules fix, and the debug line.
#include <string>

#include "runner_fixture.h"
#include "tests/gfx_fixture.h"

using namespace runner_test;

namespace {

uint32_t g_buf[320 * 240];
omx_canvas g_c = {320, 240, g_buf};

uint32_t at(int x, int y) {
    return g_buf[y * 320 + x];
}

void paint(const state& run) {
    draw(run, &g_c);
}

// True when every pixel of `text` drawn at (x, y) shows `colour` on the screen.
bool shows(int x, int y, const char* text, uint32_t colour, int scale = 1) {
    static uint32_t mask[320 * 240];
    omx_canvas m = {320, 240, mask};
    omx_clear(&m, 0);
    omx_text(&m, x, y, text, 0xffffffff, scale);
    int n = 0;
    for (int i = 0; i < 320 * 240; ++i) {
        if (!mask[i]) continue;
        ++n;
        if (g_buf[i] != colour) return false;
    }
    return n > 0;
}

bool shows_centred(int y, const char* text, uint32_t colour, int scale = 1) {
    return shows(160 - omx_text_w(text, scale) / 2, y, text, colour, scale);
}

int count(int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += at(x, y) == colour;
    return n;
}

constexpr uint32_t GOLD = 0xffecc448, WHITE = 0xfff2f6ff, GREEN = 0xff5cc96e, GREY = 0xff6c778c;
constexpr uint32_t HILL = 0xff6ea874, RED = 0xffe23e32, SKIN = 0xfff2c8a0;
constexpr uint32_t PIPE_EDGE = 0xff123e24, PIPE_LIGHT = 0xff8adca0, PIPE_SHADE = 0xff24703e;

}  // namespace

TEST(RunnerScreen, GroundTileAndHillsAtTheStart) {
    state run{};
    start(run, 1);
    driver d{run};
    d.frames(12);
    paint(run);
    // Ground tile (0, 13): grass, soil, two specks and a dark bottom line.
    EXPECT_EQ(at(0, 208), 0xff5a8c3eu);
    EXPECT_EQ(at(15, 210), 0xff5a8c3eu);
    EXPECT_EQ(at(0, 211), 0xff7a4a28u);
    EXPECT_EQ(at(4, 216), 0xff643a1eu);
    EXPECT_EQ(at(11, 219), 0xff643a1eu);
    EXPECT_EQ(at(0, 223), 0xff4a2c18u);
    // Hill apexes, 3 pixels wide, centred on x 40, 136 and 232.
    const struct { int x, height; } apex[] = {{40, 46}, {136, 58}, {232, 34}};
    for (const auto& a : apex) {
        const int y = 208 - a.height;
        EXPECT_EQ(at(a.x - 1, y), HILL) << a.x;
        EXPECT_EQ(at(a.x + 1, y), HILL) << a.x;
        EXPECT_NE(at(a.x - 2, y), HILL) << a.x;
        EXPECT_NE(at(a.x, y - 1), HILL) << a.x;
    }
    // The hill with its apex at 328 shows only its left flank.
    EXPECT_EQ(at(319, 207 - 20), HILL);
    EXPECT_EQ(at(1, 207), HILL);  // the base of the hill centred on x 40
}

TEST(RunnerScreen, PipeLipBodyAndFlagCloth) {
    state run{};
    start(run, 1);
    no_enemies(run);
    run.cam = 300.0f;  // the pipe at column 26 is at screen x 116, top row 11
    paint(run);
    EXPECT_EQ(at(114, 176), PIPE_EDGE);  // the lip sticks out 2 pixels left
    EXPECT_EQ(at(113, 178) == PIPE_EDGE, false);
    EXPECT_EQ(at(114, 180), PIPE_EDGE);
    EXPECT_EQ(at(116, 178), PIPE_LIGHT);
    EXPECT_EQ(at(116, 182), PIPE_EDGE);  // the lip's lower line
    EXPECT_EQ(at(116, 185), PIPE_EDGE);  // body outline under the lip
    EXPECT_EQ(at(118, 190), PIPE_LIGHT);
    EXPECT_EQ(at(149, 176), PIPE_EDGE);  // and 2 pixels right
    EXPECT_EQ(at(144, 185), PIPE_SHADE);
    EXPECT_EQ(at(147, 200), PIPE_EDGE);

    run.cam = 1920.0f;  // the pole at column 137 is at screen x 272
    paint(run);
    EXPECT_EQ(at(279, 96), 0xffb0b8c8u);
    EXPECT_EQ(at(282, 98), GREEN);
    EXPECT_EQ(at(293, 106), GREEN);
    EXPECT_EQ(at(283, 100), 0xff2a6a3cu);
    EXPECT_NE(at(282, 112), GREEN);  // only the top tile carries the cloth
}

TEST(RunnerScreen, StatusBarsFollowThePlayerWhoseTurnItIs) {
    state run{};
    start(run, 1, 2);
    driver d{run};
    d.frames(12);
    run.score[1] = 1234;
    run.coins = 7;
    run.lives[0] = 2;
    run.turn = 1;
    make_big(run);
    run.time_left = 99.9f;
    paint(run);
    EXPECT_TRUE(shows(4, 3, "L1", GOLD));
    EXPECT_TRUE(shows(24, 3, "P2  SCORE 1234", WHITE));
    EXPECT_TRUE(shows(124, 3, "COIN 7", GOLD));
    EXPECT_TRUE(shows(170, 3, "LIVES 3", GREEN));
    EXPECT_TRUE(shows(238, 3, "BIG", GOLD));
    EXPECT_TRUE(shows(268, 3, "TIME 99", 0xff4a9ee2));
    EXPECT_TRUE(shows(8, 15, "P1  LIVES 2", GREY));
    EXPECT_TRUE(shows(196, 15, "P2  LIVES 3", GOLD));
    EXPECT_TRUE(shows_centred(15, "P2 UP", WHITE));
}

TEST(RunnerScreen, CourseClearWonAndGameOverBanners) {
    state run{};
    const struct {
        int level;
        const char* message;
        const char* done;
        int x, w;
    } clear[] = {{1, "COURSE CLEAR", "GREEN HILLS COMPLETE", 112, 97},
                 {8, "FINAL COURSE CLEAR", "FINAL BOSS COMPLETE", 94, 133}};
    for (const auto& c : clear) {
        start(run, c.level);
        run.cleared_t = 1.0f;
        paint(run);
        EXPECT_EQ(at(c.x, 100), GOLD) << c.message;
        EXPECT_EQ(at(c.x + c.w - 1, 131), GOLD) << c.message;
        EXPECT_NE(at(c.x - 1, 100), GOLD) << c.message;
        EXPECT_NE(at(c.x + c.w, 100), GOLD) << c.message;
        EXPECT_TRUE(shows_centred(107, c.message, GOLD)) << c.message;
        EXPECT_TRUE(shows_centred(119, c.done, WHITE)) << c.message;
    }

    start(run, 8);
    run.won = true;
    run.level = 8;
    run.score[0] = 4200;
    paint(run);
    EXPECT_EQ(at(68, 96), GREEN);
    EXPECT_EQ(at(251, 137), GREEN);
    EXPECT_TRUE(shows_centred(104, "ALL COURSES CLEAR", GREEN));
    EXPECT_TRUE(shows_centred(116, "FINAL SCORE 4200", WHITE));
    EXPECT_TRUE(shows_centred(128, "PRESS A TO PLAY AGAIN", GREY));
    EXPECT_TRUE(shows(4, 3, "L9", GOLD));

    const struct {
        int players, other_lives;
        const char* text;
    } over[] = {{1, 3, "GAME OVER"}, {2, 0, "BOTH PLAYERS OUT"}, {2, 1, nullptr}};
    for (const auto& o : over) {
        start(run, 1, o.players);
        run.dead = true;
        run.lives[0] = 0;
        run.lives[1] = o.other_lives;
        paint(run);
        if (o.text)
            EXPECT_TRUE(shows_centred(112, o.text, RED, 2)) << o.text;
        else
            EXPECT_EQ(count(0, 112, 319, 125, RED), 0);
    }
}

TEST(RunnerScreen, BumpedBlockRisesAndIsDrawnUsed) {
    state run{};
    start(run, 1);
    no_enemies(run);
    run.cam = 100.0f;  // the block at (20, 9) is at screen x 220
    run.tile[9 * COLS + 20] = TILE_USED;
    run.nbump = 1;
    run.bump[0] = {20, 9, 0.09f};  // half way: raised the full 3 pixels
    paint(run);
    EXPECT_EQ(at(220, 141), 0xff5a462eu);
    EXPECT_EQ(at(221, 142), 0xff8a6e4au);
    EXPECT_EQ(at(221, 156), 0xff5a462eu);
    EXPECT_NE(at(221, 158), 0xff8a6e4au);
}

TEST(RunnerScreen, PlayerHiddenWhileDeadBlinkingOrSunkIntoAPipe) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    paint(run);
    EXPECT_GT(count(48, 192, 60, 207, RED), 0);
    run.invuln = 1.5f;  // static_cast<int>(14 * 1.5) = 21, odd: hidden
    paint(run);
    EXPECT_EQ(count(48, 192, 60, 207, RED), 0);
    run.invuln = 1.45f;  // 20, even: shown
    paint(run);
    EXPECT_GT(count(48, 192, 60, 207, RED), 0);
    run.invuln = 0.0f;
    run.dead = true;
    paint(run);
    EXPECT_EQ(count(48, 192, 60, 207, RED), 0);

    // Going down the pipe at column 26: the mouth is drawn over the player.
    start(run, 1);
    no_enemies(run);
    d.frames(12);
    stand(run, 16.0f * 26.0f + 2.0f, 11);
    d.frames(3);
    d.frame({BTN_DOWN});
    d.frames(24, {BTN_DOWN});
    ASSERT_EQ(run.pipe_dir, 1);
    paint(run);
    const int px = static_cast<int>(run.pl.x - run.cam);
    EXPECT_EQ(count(px - 1, 176, px + 12, 207, RED) + count(px - 1, 176, px + 12, 207, SKIN), 0);
    EXPECT_GT(count(px - 1, 160, px + 12, 175, 0xff4a2c18), 0);  // the top of the head shows
}

TEST(RunnerDebug, LineOnTheFirstCourseOnAPipeAndOnABossCourse) {
    state run{};
    start(run, 1);
    run.boss = {};
    run.pw = {};
    driver d{run};
    d.frames(12);
    char buf[256];
    debug(run, buf, sizeof buf);
    EXPECT_STREQ(buf,
                 "x=48.0 y=192.0 cam=0.0 sc=0 coins=0 lives=3 won=0 dead=0 p=1 big=0 shroom=0 "
                 "sw=0.0,0.0 brick=31 q=7 used=0 pipes=4 pipe=0/-1 lvl=1 cleared=0.0 boss=0/0 "
                 "blocked=0");

    no_enemies(run);
    stand(run, 16.0f * 26.0f + 2.0f, 11);
    d.frames(3);
    debug(run, buf, sizeof buf);
    EXPECT_NE(std::string(buf).find(" pipe=0/0 "), std::string::npos) << buf;
    d.frame({BTN_DOWN});
    debug(run, buf, sizeof buf);
    EXPECT_NE(std::string(buf).find(" pipe=1/0 "), std::string::npos) << buf;
    d.frames(33, {BTN_DOWN});
    debug(run, buf, sizeof buf);
    EXPECT_NE(std::string(buf).find(" pipe=-1/2 "), std::string::npos) << buf;

    start(run, 3);
    debug(run, buf, sizeof buf);
    const std::string line = buf;
    const std::string tail = " boss=1/3 blocked=0 bossx=1920.0 bossy=176.0 vy=0.0";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST(RunnerDebug, AppendsAreCutAtTheBufferSize) {
    state run{};
    start(run, 3);
    char full[256];
    debug(run, full, sizeof full);
    const std::string whole = full;
    const size_t base = whole.find(" blocked=");
    for (int size : {1, 20, static_cast<int>(base) + 1, static_cast<int>(base) + 5,
                     static_cast<int>(whole.size()) - 3}) {
        char buf[256];
        std::memset(buf, 'x', sizeof buf);
        debug(run, buf, size);
        EXPECT_EQ(std::string(buf), whole.substr(0, static_cast<size_t>(size) - 1)) << size;
    }
}

namespace {

// The picture in its container at (212, top), the container's colour behind.
struct mini : miniature_fixture<GAME_RUNNER> {
    explicit mini(float t, int top = 46) : miniature_fixture(212, top, t, 0xff161b26u) {}
};
constexpr uint32_t MINI_BOX = 0xff161b26, MINI_RED = 0xffe23e32, MINI_GOLD = 0xffecc448;

}  // namespace

TEST(RunnerMiniature, GroundBlocksCoinAndRunner) {
    const mini s(0.0f);                     // L = 212, top = 46
    EXPECT_EQ(s.at(224, 100), 0xff5a8c3e);  // grass
    EXPECT_EQ(s.at(291, 113), 0xff7a4a28);  // earth
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.at(232 + 12 * k, 66), 0xffc05a30) << k;
    EXPECT_EQ(s.at(243, 66), MINI_BOX);
    EXPECT_EQ(s.at(268, 66), MINI_GOLD);   // question block
    EXPECT_EQ(s.at(272, 69), 0xff5a4010);  // the "?" on it
    EXPECT_EQ(s.at(271, 69), MINI_GOLD);
    EXPECT_EQ(s.at(285, 76), MINI_GOLD);  // the coin edge-on, 2 wide
    EXPECT_EQ(s.at(286, 83), MINI_GOLD);
    EXPECT_EQ(s.at(284, 76), MINI_BOX);
    EXPECT_EQ(s.at(287, 76), MINI_BOX);
    EXPECT_EQ(s.at(240, 84), 0xff4a2c18);  // hair
    EXPECT_EQ(s.at(240, 87), 0xfff2c8a0);  // face
    EXPECT_EQ(s.at(239, 92), MINI_RED);    // body
    EXPECT_EQ(s.at(240, 97), 0xff3a4a8c);  // closed legs
    EXPECT_EQ(s.at(246, 99), 0xff3a4a8c);
    EXPECT_EQ(s.at(243, 97), MINI_BOX);
    EXPECT_EQ(s.at(238, 97), MINI_BOX);

    const mini stride(0.125f);  // trunc(8t) = 1: the legs apart, the coin 4 wide
    EXPECT_EQ(stride.at(238, 97), 0xff3a4a8c);
    EXPECT_EQ(stride.at(243, 97), 0xff3a4a8c);
    EXPECT_EQ(stride.at(242, 97), MINI_BOX);
    EXPECT_EQ(stride.at(284, 76), MINI_GOLD);
    EXPECT_EQ(stride.at(287, 76), MINI_GOLD);
    EXPECT_EQ(stride.at(288, 76), MINI_BOX);
}
