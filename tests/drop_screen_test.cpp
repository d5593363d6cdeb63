// The screen and the launcher picture as golden hashes of whole canvases (a
// changed picture changes its hash), a few properties no hash can state, and
// the debug line.
#include <cstdio>

#include "drop_fixture.h"
#include "tests/gfx_fixture.h"

using namespace drop_test;

namespace {

// FNV-1a over the pixels, as 16 hex digits so a failure prints the new value.
std::string hash_of(const canvas_fixture& pic) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t p : pic.buf) h = (h ^ p) * 0x100000001b3ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

std::string screen_of(const drop::state& s) {
    canvas_fixture pic;
    drop::draw(s, &pic.c);
    return hash_of(pic);
}

// Every colour in the stack, a piece entering with its top row above the
// well, and figures wide enough to fill their columns.
void stack_and_entry(drop::state& s) {
    for (int k = 0; k < drop::PIECES; ++k) s.p[0].board[H - 1 - k][k] = k + 1;
    s.p[0].board[H - 1][W - 1] = 1;
    place(s.p[0], 5);  // X... over XXX.: the single cell is above the well
    s.p[0].next = 1;
    s.p[0].score = 1234567;
    s.p[0].lines = 345;
    s.p[0].level = 35;
}

// Turned falling pieces beside their previews, which are shown unturned.
void turned_and_previews(drop::state& s) {
    place(s.p[0], 2, 1, 0, 6);
    s.p[0].next = 0;
    place(s.p[1], 6, 3, 6, 12);
    s.p[1].next = 1;
    s.p[1].score = 98765;
    s.p[1].level = 12;
}

void one_out(drop::state& s) {
    s.p[0].over = true;
}
void two_out(drop::state& s) {
    s.p[1].over = true;
}
void both_out(drop::state& s) {
    s.p[0].over = s.p[1].over = true;
}

}  // namespace

TEST(DropScreen, GoldenPictures) {
    const struct {
        const char* what;
        int players;
        void (*setup)(drop::state&);
        const char* hash;
    } cases[] = {
        {"one player, as dealt", 1, nullptr, "481032ab1deb102b"},
        {"two players, as dealt", 2, nullptr, "baa2acbddcdd997d"},
        {"the stack, an entering piece and wide figures", 1, stack_and_entry, "17c31f7d78992a4d"},
        {"turned pieces and unturned previews", 2, turned_and_previews, "18cf94e1ea3d8691"},
        {"GAME OVER", 1, one_out, "de81d85a0045a7fa"},
        {"PLAYER 2 WINS", 2, one_out, "3747a88cdd14889d"},
        {"PLAYER 1 WINS", 2, two_out, "23910486bc90f98d"},
        {"DRAW - BOTH OUT", 2, both_out, "bc523219b8d7da5a"},
    };
    for (const auto& c : cases) {
        drop::state s;
        start(s, c.players);
        if (c.setup) c.setup(s);
        EXPECT_EQ(screen_of(s), c.hash) << c.what;
    }
}

TEST(DropScreen, PlayerTwoOutOfAOnePlayerGameShowsNoBanner) {
    drop::state s;
    start(s, 1);
    const std::string playing = screen_of(s);
    s.p[1].over = true;
    EXPECT_EQ(screen_of(s), playing);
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

constexpr int MINI_X = 16, MINI_Y = 46, MINI_W = 92, MINI_H = 110;
constexpr uint32_t BEHIND = 0xff252e42u;

struct mini : miniature_fixture<GAME_DROP> {
    explicit mini(float t) : miniature_fixture(MINI_X, MINI_Y, t, BEHIND) {}
};

}  // namespace

TEST(DropMiniature, GoldenPicturesThatStayInTheirContainer) {
    const struct {
        float t;
        const char* hash;
    } cases[] = {
        {0.0f, "4dbf9ef087fee8d5"}, {0.5f, "8ab2dbd1e52b2855"}, {1.0f, "717ed7ed1f7ff475"}};
    for (const auto& c : cases) {
        const mini pic(c.t);
        EXPECT_EQ(hash_of(pic), c.hash) << "t " << c.t;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (x < MINI_X || x >= MINI_X + MINI_W || y < MINI_Y || y >= MINI_Y + MINI_H) {
                    ASSERT_EQ(pic.at(x, y), BEHIND) << "t " << c.t << " at " << x << "," << y;
                }
    }
}

TEST(DropMiniature, TheFallingPieceStartsOverAfterItsSpan) {
    // 26 pixels a second through a 28-pixel span: at 1.1 s it is back at the top.
    EXPECT_EQ(hash_of(mini(1.1f)), hash_of(mini(0.0f)));
    EXPECT_NE(hash_of(mini(1.0f)), hash_of(mini(0.0f)));
}
