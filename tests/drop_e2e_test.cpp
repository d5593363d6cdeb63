// The game through the real binary, headless: scripted play for both players
// read back from debug lines and screenshots, long demo soaks, and runs that
// must repeat byte for byte.
#include <cstdio>
#include <string>
#include <vector>

#include "drop_fixture.h"
#include "harness.h"

using namespace drop_test;
using omx_test::debug_lines;
using omx_test::read_ppm;
using omx_test::run_ombrix;

namespace {

constexpr uint32_t PCOL[7] = {0xff4ac8e8, 0xffecc448, 0xffc06ce0, 0xff5cc96e,
                              0xffe23e32, 0xff4a6ce8, 0xffe88c38};
constexpr uint32_t BORDER = 0xff3a465e, BANNER_EDGE = 0xffe23e32, BANNER_FILL = 0xff10141c;

// The first pieces each player is dealt for a seed: piece, then preview.
struct deal {
    int piece[2], next[2];
};

deal dealt(uint32_t seed) {
    omx_srand(seed ^ drop::SEED_SALT);
    deal d{};
    for (int i = 0; i < 2; ++i) {
        d.piece[i] = omx_rand_below(7);
        d.next[i] = omx_rand_below(7);
    }
    return d;
}

// Checks that every present cell of a piece, unturned with its box at well
// column bx and well row by, is drawn inside the well whose left edge is x0.
void expect_piece(const omx_test::ppm& shot, int x0, int piece, int bx, int by, int y_top = 40) {
    int cells[4][4];
    drop::shape_of(piece, 0, cells);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (!cells[r][c] || by + r < 0) continue;
            const int x = x0 + 8 * (bx + c), y = y_top + 8 * (by + r);
            EXPECT_EQ(shot.at(x + 3, y + 3), PCOL[piece]) << "cell " << r << "," << c;
        }
}

std::string tmp_file(const std::string& dir, const char* name) {
    return dir + "/" + name;
}

// The four flags of a debug line's two players.
void over_flags(const std::string& line, int* out1, int* out2) {
    const size_t a = line.find("over="), b = line.rfind("over=");
    *out1 = line[a + 5] - '0';
    *out2 = line[b + 5] - '0';
}

}  // namespace

TEST(DropEndToEnd, ScriptedMovesOfBothPlayersShowInTheirWells) {
    const std::string dir = omx_test::temp_dir();
    const std::string shot = tmp_file(dir, "moves.ppm");
    // Player 1 goes to the left wall, player 2 two columns right; nobody turns.
    auto r = run_ombrix({"--game", "drop", "--players", "2", "--seed", "31", "--frames", "12",
                         "--debug", "11", "--shot", shot, "--shot-at", "11", "--script",
                         "1:left,3:left,5:left,7:left,1:right@1,3:right@1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(debug_lines(r.err),
              (std::vector<std::string>{
                  "[f00000] P1 sc=0 ln=0 lv=1 over=0 | P2 sc=0 ln=0 lv=1 over=0",
                  "[f00011] P1 sc=0 ln=0 lv=1 over=0 | P2 sc=0 ln=0 lv=1 over=0",
              }));
    const auto p = read_ppm(shot);
    ASSERT_EQ(p.w, 320);
    const deal d = dealt(31);
    int cells[4][4];
    drop::shape_of(d.piece[0], 0, cells);
    int cmin = 4;
    for (auto& row : cells)
        for (int c = 0; c < 4; ++c)
            if (row[c] && c < cmin) cmin = c;
    expect_piece(p, 16, d.piece[0], -cmin, -1);
    expect_piece(p, 224, d.piece[1], 5, -1);
    expect_piece(p, 118, d.next[0], 0, 0, 60);  // the previews, between the wells
    expect_piece(p, 186, d.next[1], 0, 0, 60);
    for (int x0 : {16, 224}) {
        EXPECT_EQ(p.at(x0 - 1, 39), BORDER);
        EXPECT_EQ(p.at(x0 + 80, 200), BORDER);
    }
    std::remove(shot.c_str());
    rmdir(dir.c_str());
}

TEST(DropEndToEnd, ToppingOutShowsTheBannerAndARestartDealsTheSameGameAgain) {
    const std::string dir = omx_test::temp_dir();
    const std::string first = tmp_file(dir, "first.ppm"), over = tmp_file(dir, "over.ppm");
    const std::string again = tmp_file(dir, "again.ppm");
    // Soft drop without steering stacks the pieces straight up to the entry.
    const std::vector<std::string> base = {"--game", "drop", "--seed", "5", "--debug", "100"};
    auto args = base;
    args.insert(args.end(), {"--frames", "3001", "--script", "0-2500:down", "--shot", over,
                             "--shot-at", "2900"});
    auto r = run_ombrix(args);
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 31u);
    int out1 = 0, out2 = 0;
    over_flags(lines.back(), &out1, &out2);
    ASSERT_EQ(out1, 1) << lines.back();
    EXPECT_EQ(out2, 0);
    const auto p = read_ppm(over);
    ASSERT_EQ(p.w, 320);
    EXPECT_EQ(p.at(122, 106), BANNER_EDGE);  // "GAME OVER": 75 wide at x 122
    EXPECT_EQ(p.at(196, 129), BANNER_EDGE);
    EXPECT_EQ(p.at(123, 120), BANNER_FILL);

    // A on player 1's pad starts over: the same seed deals the same first frame.
    args = base;
    args.insert(args.end(), {"--frames", "3001", "--script", "0-2500:down,2950:a", "--shot", again,
                             "--shot-at", "2950"});
    r = run_ombrix(args);
    ASSERT_EQ(r.code, 0) << r.err;
    lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines.back(), "[f03000] P1 sc=0 ln=0 lv=1 over=0 | P2 sc=0 ln=0 lv=1 over=0");
    args = base;
    args.insert(args.end(), {"--frames", "1", "--shot", first});
    ASSERT_EQ(run_ombrix(args).code, 0);
    EXPECT_EQ(omx_test::slurp(first), omx_test::slurp(again));
    for (const auto& f : {first, over, again}) std::remove(f.c_str());
    rmdir(dir.c_str());
}

TEST(DropEndToEnd, BothWellsToppingOutShowOneResult) {
    const std::string dir = omx_test::temp_dir();
    const std::string shot = tmp_file(dir, "result.ppm");
    auto r = run_ombrix({"--game", "drop", "--players", "2", "--seed", "5", "--frames", "3001",
                         "--debug", "3000", "--script", "0-2500:down,0-2500:down@1", "--shot", shot,
                         "--shot-at", "3000"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 2u);
    int out1 = 0, out2 = 0;
    over_flags(lines.back(), &out1, &out2);
    ASSERT_TRUE(out1 || out2) << lines.back();
    // PLAYER 1 WINS and PLAYER 2 WINS are 99 wide at x 110, the draw 111 at 104.
    const int bx = out1 && out2 ? 104 : 110;
    const auto p = read_ppm(shot);
    ASSERT_EQ(p.w, 320);
    EXPECT_EQ(p.at(bx, 106), BANNER_EDGE) << lines.back();
    EXPECT_EQ(p.at(bx + 1, 107), BANNER_FILL) << lines.back();
    std::remove(shot.c_str());
    rmdir(dir.c_str());
}

namespace {

// A long demo run; returns its debug lines after checking the run ended well.
std::vector<std::string> soak(const char* players, const char* frames, const std::string& dir) {
    std::vector<std::string> args = {"--game", "drop",     "--demo", "--players", players, "--seed",
                                     "20261",  "--frames", frames,   "--debug",   "10000"};
    if (!dir.empty()) args.insert(args.end(), {"--shot-dir", dir, "--shot-every", "10000"});
    auto r = run_ombrix(args);
    EXPECT_EQ(r.code, 0) << r.err;
    return debug_lines(r.err);
}

}  // namespace

TEST(DropSoak, OnePlayerDemoRunsTwoHundredThousandFrames) {
    const auto lines = soak("1", "200000", "");
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines.back().substr(0, 8), "[f190000");
    EXPECT_NE(lines.back().find("| P2 sc=0 ln=0 lv=1 over=0"), std::string::npos);
}

TEST(DropSoak, TwoPlayerDemoRunsTwoHundredThousandFramesToADraw) {
    const auto lines = soak("2", "200000", "");
    ASSERT_EQ(lines.size(), 20u);
    int out1 = 0, out2 = 0;
    over_flags(lines.back(), &out1, &out2);
    EXPECT_TRUE(out1 && out2) << lines.back();
}

TEST(DropSoak, SameSeedGivesByteIdenticalLinesAndScreenshots) {
    const std::string a = omx_test::temp_dir(), b = omx_test::temp_dir();
    const auto first = soak("2", "30001", a);
    const auto second = soak("2", "30001", b);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first, second);
    for (const char* name :
         {"frame-00000.ppm", "frame-10000.ppm", "frame-20000.ppm", "frame-30000.ppm"}) {
        const std::string fa = a + "/" + name, fb = b + "/" + name;
        const std::string da = omx_test::slurp(fa);
        EXPECT_EQ(da.size(), 230415u) << name;
        EXPECT_TRUE(da == omx_test::slurp(fb)) << name;
        std::remove(fa.c_str());
        std::remove(fb.c_str());
    }
    rmdir(a.c_str());
    rmdir(b.c_str());
}
