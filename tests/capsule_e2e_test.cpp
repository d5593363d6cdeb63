// The capsule game through the real binary, headless: scripted play for both
// players read back from the debug lines, screenshots at the pixels the
// screen rules fix, and long demo runs that must stay sound and reproducible.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "games/capsule/capsule_internal.h"
#include "gfx/look.h"
#include "tests/harness.h"

using omx_test::debug_lines;
using omx_test::read_ppm;
using omx_test::run_ombrix;

namespace {

using capsule::COLOURS;
constexpr uint32_t INK = OMX_INK;

bool is_colour(uint32_t px) {
    for (uint32_t c : COLOURS)
        if (px == c) return true;
    return false;
}

// A colour blended 150 of 255 toward the bottle's background, as a cleared
// cell flickers.
uint32_t dimmed(uint32_t colour) {
    uint32_t out = 0xff000000u;
    for (int i = 0; i < 3; ++i) {
        uint32_t ch = (colour >> (8 * i)) & 0xff, bg = (OMX_PIT >> (8 * i)) & 0xff;
        out |= ((ch * 150 + bg * 105) / 255) << (8 * i);
    }
    return out;
}

bool is_dimmed(uint32_t px) {
    for (uint32_t c : COLOURS)
        if (px == dimmed(c)) return true;
    return false;
}

struct shot_run {
    omx_test::run_result run;
    omx_test::ppm shot;
};

shot_run run_with_shot(std::vector<std::string> args, int frame) {
    std::string dir = omx_test::temp_dir();
    std::string path = dir + "/shot.ppm";
    args.insert(args.end(), {"--shot", path, "--shot-at", std::to_string(frame)});
    shot_run r{run_ombrix(args), read_ppm(path)};
    std::remove(path.c_str());
    rmdir(dir.c_str());
    return r;
}

// The debug line printed for one frame, or "" when there is none.
std::string line_at(const std::string& err, int frame) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "[f%05d] ", frame);
    for (auto& l : debug_lines(err))
        if (l.rfind(tag, 0) == 0) return l.substr(9);
    return "";
}

}  // namespace

TEST(CapsuleEndToEnd, HeldDownFillsTheBottleAndARestartsIt) {
    auto r = run_ombrix({"--game", "capsule", "--frames", "400", "--seed", "11", "--debug", "1",
                         "--script", "0-199:down,300:a"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(line_at(r.err, 0), "sc=0 lv=1 viruses=8 cleared=0 state=0");
    EXPECT_EQ(line_at(r.err, 299), "sc=0 lv=1 viruses=8 cleared=0 state=2");
    EXPECT_EQ(line_at(r.err, 300), "sc=0 lv=1 viruses=8 cleared=0 state=0");
}

TEST(CapsuleEndToEnd, TwoBottlesRunAndRestartEachOnItsOwn) {
    auto s = run_with_shot({"--game", "capsule", "--players", "2", "--frames", "800", "--seed",
                            "11", "--debug", "1", "--script", "0-599:down@1,0-599:down,700:a@1"},
                           799);
    ASSERT_EQ(s.run.code, 0) << s.run.err;
    EXPECT_EQ(line_at(s.run.err, 0), "P1 sc=0 viruses=8 | P2 sc=0 viruses=8");
    // Player 2's A restarts only player 2's bottle.
    EXPECT_EQ(line_at(s.run.err, 699), "P1 sc=0 viruses=8 | P2 sc=400 viruses=6");
    EXPECT_EQ(line_at(s.run.err, 700), "P1 sc=0 viruses=8 | P2 sc=0 viruses=8");
    ASSERT_EQ(s.shot.w, 320);
    EXPECT_EQ(s.shot.at(84 - 43, 192), OMX_RED);  // player 1's BOTTLE FULL
    EXPECT_EQ(s.shot.at(84 - 43 + 1, 193), INK);
    EXPECT_NE(s.shot.at(236 - 43, 192), OMX_RED);  // player 2 plays on
    EXPECT_EQ(s.shot.at(49, 53), OMX_STEEL);
    EXPECT_EQ(s.shot.at(201, 53), OMX_STEEL);
}

TEST(CapsuleEndToEnd, FirstFrameShowsFramesCapsuleNextAndEveryVirusFace) {
    auto s = run_with_shot({"--game", "capsule", "--frames", "1", "--seed", "5"}, 0);
    ASSERT_EQ(s.run.code, 0) << s.run.err;
    ASSERT_EQ(s.shot.w, 320);
    auto& p = s.shot;
    EXPECT_EQ(p.at(125, 53), OMX_STEEL);
    EXPECT_EQ(p.at(124, 52), OMX_FAINT);
    EXPECT_EQ(p.at(126, 54), OMX_PIT);
    EXPECT_EQ(p.at(193, 185), OMX_PIT);
    EXPECT_TRUE(is_colour(p.at(153, 57)));
    EXPECT_TRUE(is_colour(p.at(153, 65)));
    EXPECT_TRUE(is_colour(p.at(17, 167)));
    EXPECT_TRUE(is_colour(p.at(25, 167)));

    int faces = 0;
    for (int r = 4; r < 16; ++r)
        for (int c = 0; c < 8; ++c) {
            int x = 128 + 8 * c, y = 56 + 8 * r;
            if (!is_colour(p.at(x + 3, y + 4)) && !is_colour(p.at(x + 3, y + 3))) continue;
            int top = is_colour(p.at(x + 3, y + 6)) ? y : y - 1;  // hopping a pixel up
            bool face = p.at(x + 2, top + 3) == INK && p.at(x + 4, top + 3) == INK &&
                        p.at(x + 3, top + 3) != INK && p.at(x + 2, top + 5) == INK &&
                        p.at(x + 4, top + 5) == INK;
            EXPECT_TRUE(face) << "cell " << c << "," << r;
            faces += face;
        }
    EXPECT_EQ(faces, 8);
}

// The demo's first clear, found from the debug lines, is shot as it starts
// (full-size dim cells, a light edge and a 6 by 6 body each) and as it ends
// (one dim dot each).
TEST(CapsuleEndToEnd, ClearedCellsShrinkToDotsOverTheClear) {
    const std::vector<std::string> demo = {"--game", "capsule", "--demo", "--seed", "5"};
    auto args = demo;
    args.insert(args.end(), {"--frames", "3000", "--debug", "1"});
    auto r = run_ombrix(args);
    ASSERT_EQ(r.code, 0);
    int first = -1;
    for (int f = 0; f < 3000 && first < 0; ++f)
        if (line_at(r.err, f).find("state=1") != std::string::npos) first = f;
    ASSERT_GE(first, 0) << "no clear in the demo run";

    auto count_dimmed = [](const omx_test::ppm& p, bool alone) {
        int n = 0;
        for (int y = 54; y < 186; ++y)
            for (int x = 126; x < 194; ++x) {
                if (!is_dimmed(p.at(x, y))) continue;
                if (alone) {
                    EXPECT_FALSE(is_dimmed(p.at(x + 1, y)) || is_dimmed(p.at(x, y + 1)));
                }
                ++n;
            }
        return n;
    };
    args = demo;
    args.insert(args.end(), {"--frames", std::to_string(first + 21)});
    auto start = run_with_shot(args, first);
    auto end = run_with_shot(args, first + 20);
    ASSERT_EQ(start.shot.w, 320);
    ASSERT_EQ(end.shot.w, 320);
    int cells = count_dimmed(end.shot, true);
    EXPECT_GE(cells, 4);
    EXPECT_EQ(count_dimmed(start.shot, false), 36 * cells);
}

// Long demo runs, one test per player count so each stays short under the
// sanitizers: every bottle ends on its banner and stays there, the game keeps
// running, and no count goes below zero.
void soak(const char* players) {
    auto r = run_ombrix({"--game", "capsule", "--demo", "--players", players, "--frames", "200000",
                         "--seed", "2024", "--debug", "5000"});
    ASSERT_EQ(r.code, 0) << players << " players\n" << r.err;
    auto lines = debug_lines(r.err);
    ASSERT_EQ(lines.size(), 40u) << players;
    for (auto& l : lines) EXPECT_EQ(l.find("viruses=-"), std::string::npos) << l;
    // Long after both bottles ended, nothing changes any more.
    EXPECT_EQ(lines[39].substr(9), lines[20].substr(9)) << players;
}

TEST(CapsuleEndToEnd, DemoSoakOnePlayer) {
    soak("1");
}
TEST(CapsuleEndToEnd, DemoSoakTwoPlayers) {
    soak("2");
}

TEST(CapsuleEndToEnd, SameSeedGivesTheSameDebugLinesAndScreenshots) {
    for (const char* players : {"1", "2"}) {
        std::vector<std::string> args = {"--game", "capsule",  "--demo", "--players",
                                         players,  "--frames", "3001",   "--seed",
                                         "77",     "--debug",  "7"};
        auto a = run_with_shot(args, 3000);
        auto b = run_with_shot(args, 3000);
        ASSERT_EQ(a.run.code, 0);
        EXPECT_FALSE(debug_lines(a.run.err).empty());
        EXPECT_EQ(debug_lines(a.run.err), debug_lines(b.run.err)) << players;
        ASSERT_EQ(a.shot.w, 320);
        EXPECT_TRUE(a.shot.px == b.shot.px) << players;
    }
}
