// The launcher screen as drawn, at t = 0 and at later times, and the layout
// check over the texts it lays out, with the three built-in games' texts and
// with made-up games that do not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/canvas.h"
#include "harness.h"
#include "launcher/launcher.h"
#include "shell/game.h"

namespace {

// A descriptor with texts only; the entries play no part here.
constexpr omx_game texts(const char* id, const char* title, const char* subtitle, const char* hint,
                         int max_players) {
    return {id, title, subtitle, hint, max_players, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// The built-in games' launcher texts.
const omx_game DROP =
    texts("drop", "STACK PIT", "FALLING BLOCKS", "CLEAR LINES BEFORE THE WELL FILLS UP", 2);
const omx_game CAPSULE =
    texts("capsule", "GERM GAUNTLET", "MATCH VIRUSES", "LINE UP FOUR OF A COLOUR TO CLEAR IT", 2);
const omx_game RUNNER =
    texts("runner", "LEDGE LEAPER", "RUN AND JUMP", "REACH THE FLAG AT THE FAR RIGHT", 2);
const omx_game* const GAMES[3] = {&DROP, &CAPSULE, &RUNNER};

constexpr uint32_t LIT_BOX = 0xff252e42, BOX = 0xff161b26, BOX_EDGE = 0xff2a3345;
constexpr uint32_t GOLD = 0xffecc448, RED = 0xffe23e32, WELL = 0xff0b0e16;
constexpr uint32_t WHITE = 0xfff2f6ff, GREY = 0xff6c778c;

struct screen {
    std::vector<uint32_t> buf = std::vector<uint32_t>(320 * 240, 0);
    omx_canvas c{320, 240, buf.data()};
    omx_launcher l{};

    screen(float t, int sel = 0, int row = 0, const omx_game* const* games = GAMES, int n = 3) {
        omx_launcher_init(&l);
        l.t = t;
        l.sel = sel;
        l.row = row;
        omx_launcher_draw(&l, &c, games, n);
    }
    uint32_t at(int x, int y) const { return buf[static_cast<size_t>(y) * 320 + x]; }
};

// The text's inked pixels carry its colour and no other pixel of its box
// does: the text sits exactly at (x, y).
void expect_text(const screen& s, int x, int y, const char* text, uint32_t colour, int scale = 1) {
    std::vector<uint32_t> ink(320 * 240, 0);
    omx_canvas scratch{320, 240, ink.data()};
    omx_text(&scratch, x, y, text, 0xffffffffu, scale);
    const int w = omx_text_w(text, scale), h = 7 * scale;
    int inked = 0;
    for (int py = y - 1; py <= y + h; ++py)
        for (int px = x - 1; px <= x + w; ++px) {
            if (px < 0 || py < 0 || px >= 320 || py >= 240) continue;
            const bool on = ink[static_cast<size_t>(py) * 320 + px] != 0;
            inked += on;
            if (on)
                ASSERT_EQ(s.at(px, py), colour) << text << " at " << px << "," << py;
            else
                ASSERT_NE(s.at(px, py), colour) << text << " at " << px << "," << py;
        }
    EXPECT_GT(inked, 0) << text;
}

TEST(LauncherDraw, BackgroundStarsAndHeadings) {
    const screen s(0.0f);
    EXPECT_EQ(s.at(0, 0), 0xff1b2233u);
    EXPECT_EQ(s.at(319, 239), 0xff070910u);
    EXPECT_EQ(s.at(13, 7), 0xff3c3c50u);    // star 0
    EXPECT_EQ(s.at(110, 60), 0xff59596du);  // star 1, g = 29
    expect_text(s, 125, 10, "OMBRIX", WHITE, 2);
    EXPECT_EQ(s.at(128, 24), 0xff0a0c13u);  // the shadow's bottom row, below the heading
    expect_text(s, 83, 30, "THREE GAMES - ONE LAUNCHER", GREY);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(s.at(x, 206), 0xff1e2433u) << x;
    expect_text(s, 41, 212, "DPAD CHOOSE    A START    SELECT OPTIONS", 0xff8a94a8);
    expect_text(s, 35, 224, "ESC BACK    F11 FULLSCREEN    F3 SCANLINES", 0xff4a5468);

    // Stars rise 6 pixels a second and wrap to the bottom, with C remainders.
    const screen later(2.0f), much_later(50.0f);
    EXPECT_EQ(later.at(13, 235), 0xff3c3c50u);
    EXPECT_NE(later.at(13, 7), 0xff3c3c50u);
    EXPECT_EQ(much_later.at(13, 187), 0xff3c3c50u);
}

TEST(LauncherDraw, ContainersAtTimeZero) {
    const screen s(0.0f);
    EXPECT_EQ(s.at(16, 46), GOLD);  // highlighted, at top 46
    EXPECT_EQ(s.at(107, 155), GOLD);
    EXPECT_EQ(s.at(17, 47), 0xff804000u);  // the pulsing inner outline at m = 128
    EXPECT_EQ(s.at(106, 154), 0xff804000u);
    EXPECT_EQ(s.at(18, 48), LIT_BOX);
    EXPECT_NE(s.at(15, 46), GOLD);
    EXPECT_NE(s.at(16, 45), GOLD);
    for (int L : {114, 212}) {
        EXPECT_EQ(s.at(L, 46), BOX_EDGE) << L;
        EXPECT_EQ(s.at(L + 91, 155), BOX_EDGE) << L;
        EXPECT_EQ(s.at(L + 1, 47), BOX) << L;
    }
    expect_text(s, 36, 126, "STACK PIT", WHITE);
    expect_text(s, 21, 138, "FALLING BLOCKS", 0xff4a9ee2);
    expect_text(s, 122, 126, "GERM GAUNTLET", GREY);
    expect_text(s, 122, 138, "MATCH VIRUSES", 0xff4a5468);
    expect_text(s, 223, 126, "LEDGE LEAPER", GREY);
    expect_text(s, 223, 138, "RUN AND JUMP", 0xff4a5468);
    expect_text(s, 119, 172, "PLAYERS  < 1 >", WHITE);
    expect_text(s, 53, 192, "CLEAR LINES BEFORE THE WELL FILLS UP", GREY);
}

// At t = 1 the bob and the pulse are negative and must truncate toward zero:
// 2 sin 4 = -1.51 gives -1, and 90 sin 6 = -25.1 gives m = 103.
TEST(LauncherDraw, HighlightBobsAndPulses) {
    const screen s(1.0f, 1);
    EXPECT_EQ(s.at(114, 45), GOLD);
    EXPECT_EQ(s.at(115, 46), 0xff673300u);
    EXPECT_EQ(s.at(16, 46), BOX_EDGE);
    expect_text(s, 122, 125, "GERM GAUNTLET", WHITE);

    const screen up(0.3f, 2);  // bob 1, m = 215
    EXPECT_EQ(up.at(212, 47), GOLD);
    EXPECT_EQ(up.at(213, 48), 0xffd76b00u);
    expect_text(up, 68, 192, "REACH THE FLAG AT THE FAR RIGHT", GREY);

    const screen players_line(1.0f, 1, 1);  // focus on the players line: grey frame, no pulse
    EXPECT_EQ(players_line.at(114, 45), GREY);
    EXPECT_EQ(players_line.at(115, 46), LIT_BOX);
    expect_text(players_line, 119, 172, "PLAYERS  < 1 >", GOLD);
}

TEST(LauncherDraw, FallingBlocksMiniature) {
    const screen s(0.0f);                  // L = 16, top = 46
    EXPECT_EQ(s.at(36, 57), 0xff3a465e);   // well outline
    EXPECT_EQ(s.at(37, 101), 0xff4ac8e8);  // column 0, bottom cell
    EXPECT_EQ(s.at(42, 106), 0xff4ac8e8);  // its 6x6 corner
    EXPECT_EQ(s.at(43, 101), WELL);        // the pitch leaves a gap
    EXPECT_EQ(s.at(58, 80), GOLD);         // column 3, fourth cell: COL[1]
    EXPECT_EQ(s.at(58, 73), WELL);         // nothing above it
    EXPECT_EQ(s.at(58, 58), 0xffc06ce0);   // the falling T at top + 12
    EXPECT_EQ(s.at(65, 65), 0xffc06ce0);
    EXPECT_EQ(s.at(58, 65), WELL);
    const screen later(0.5f);  // bob 1, and the T 13 pixels down
    EXPECT_EQ(later.at(58, 47 + 12 + 13), 0xffc06ce0);
    EXPECT_EQ(later.at(58, 47 + 12 + 12), WELL);
}

TEST(LauncherDraw, CapsuleMiniature) {
    const screen s(0.0f);                  // L = 114, top = 46
    EXPECT_EQ(s.at(138, 57), 0xff8a94a8);  // bottle outline
    const uint32_t bottom[4] = {RED, GOLD, RED, GOLD};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.at(139 + 7 * k, 101), bottom[k]) << k;
    EXPECT_EQ(s.at(139, 94), GOLD);
    EXPECT_EQ(s.at(146, 94), 0xff4a9ee2);
    EXPECT_EQ(s.at(140, 66), 0xff5cc96e);  // virus 0, with its eyes
    EXPECT_EQ(s.at(142, 68), 0xff10141c);
    EXPECT_EQ(s.at(143, 68), 0xff5cc96e);
    EXPECT_EQ(s.at(144, 68), 0xff10141c);
    EXPECT_EQ(s.at(154, 73), RED);   // virus 1, a row lower
    EXPECT_EQ(s.at(168, 66), GOLD);  // virus 2
    EXPECT_EQ(s.at(153, 58), RED);   // the falling capsule at top + 12
    EXPECT_EQ(s.at(153, 65), GOLD);

    const screen later(2.0f);  // viruses 0 and 1 dimmed, without eyes; 2 still shows
    EXPECT_EQ(later.at(140, 66), 0xff2a303e);
    EXPECT_EQ(later.at(142, 68), 0xff2a303e);
    EXPECT_EQ(later.at(154, 73), 0xff2a303e);
    EXPECT_EQ(later.at(168, 66), GOLD);
    EXPECT_EQ(later.at(153, 58 + 44 % 28), RED);
}

TEST(LauncherDraw, RunnerMiniature) {
    const screen s(0.0f);                   // L = 212, top = 46
    EXPECT_EQ(s.at(224, 100), 0xff5a8c3e);  // grass
    EXPECT_EQ(s.at(291, 113), 0xff7a4a28);  // earth
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.at(232 + 12 * k, 66), 0xffc05a30) << k;
    EXPECT_EQ(s.at(243, 66), BOX);
    EXPECT_EQ(s.at(268, 66), GOLD);        // question block
    EXPECT_EQ(s.at(272, 69), 0xff5a4010);  // the "?" on it
    EXPECT_EQ(s.at(271, 69), GOLD);
    EXPECT_EQ(s.at(285, 76), GOLD);  // the coin edge-on, 2 wide
    EXPECT_EQ(s.at(286, 83), GOLD);
    EXPECT_EQ(s.at(284, 76), BOX);
    EXPECT_EQ(s.at(287, 76), BOX);
    EXPECT_EQ(s.at(240, 84), 0xff4a2c18);  // hair
    EXPECT_EQ(s.at(240, 87), 0xfff2c8a0);  // face
    EXPECT_EQ(s.at(239, 92), RED);         // body
    EXPECT_EQ(s.at(240, 97), 0xff3a4a8c);  // closed legs
    EXPECT_EQ(s.at(246, 99), 0xff3a4a8c);
    EXPECT_EQ(s.at(243, 97), BOX);
    EXPECT_EQ(s.at(238, 97), BOX);

    const screen stride(0.125f);  // trunc(8t) = 1: the legs apart, the coin 4 wide
    EXPECT_EQ(stride.at(238, 97), 0xff3a4a8c);
    EXPECT_EQ(stride.at(243, 97), 0xff3a4a8c);
    EXPECT_EQ(stride.at(242, 97), BOX);
    EXPECT_EQ(stride.at(284, 76), GOLD);
    EXPECT_EQ(stride.at(287, 76), GOLD);
    EXPECT_EQ(stride.at(288, 76), BOX);
}

TEST(LauncherDraw, MissingTextsAndSinglePlayerGames) {
    const omx_game bare = texts("bare", "BARE", nullptr, nullptr, 1);
    const omx_game* const games[3] = {&bare, &CAPSULE, &RUNNER};
    const screen s(0.0f, 0, 0, games, 3);
    expect_text(s, 51, 126, "BARE", WHITE);
    for (int x = 18; x < 106; ++x) ASSERT_EQ(s.at(x, 140), LIT_BOX) << x;  // no subtitle
    expect_text(s, 122, 138, "MATCH VIRUSES", 0xff4a5468);  // the others keep their place
    expect_text(s, 122, 172, "1 PLAYER ONLY", GREY);
    for (int x = 0; x < 320; x += 1) ASSERT_NE(s.at(x, 195), GREY) << x;  // no hint

    const screen focus(0.0f, 0, 1, games, 3);
    expect_text(focus, 122, 172, "1 PLAYER ONLY", GOLD);

    omx_set_players(2);
    const screen two(0.0f, 1);
    expect_text(two, 119, 172, "PLAYERS  < 2 >", WHITE);
    omx_set_players(1);
}

// Other counts lay out that many containers, centred; the players line
// appears only while the highlight names one of them.
TEST(LauncherDraw, OtherCounts) {
    const screen one(0.0f, 0, 0, GAMES, 1);  // L = (326 - 98) >> 1 = 114
    EXPECT_EQ(one.at(114, 46), GOLD);
    EXPECT_NE(one.at(16, 46), GOLD);
    EXPECT_NE(one.at(16, 46), BOX_EDGE);

    const screen beyond(0.0f, 2, 0, GAMES, 2);  // L = 65 and 163, highlight past the end
    EXPECT_EQ(beyond.at(65, 46), BOX_EDGE);
    EXPECT_EQ(beyond.at(163, 46), BOX_EDGE);
    for (int x = 0; x < 320; ++x) ASSERT_NE(beyond.at(x, 175), WHITE) << x;

    const screen none(0.0f, 0, 0, GAMES, 0);
    EXPECT_NE(none.at(16, 46), GOLD);
    EXPECT_NE(none.at(16, 46), BOX_EDGE);
    expect_text(none, 83, 30, "THREE GAMES - ONE LAUNCHER", GREY);
}

std::string selfcheck_output(const omx_game* const* games, int count, int* result) {
    testing::internal::CaptureStdout();
    *result = omx_launcher_selfcheck(games, count);
    return testing::internal::GetCapturedStdout();
}

TEST(LauncherSelfcheck, BuiltInGamesFit) {
    int r = -1;
    EXPECT_EQ(selfcheck_output(GAMES, 3, &r), "  launcher: 0 overflow(s)\n");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(selfcheck_output(GAMES, 0, &r), "  launcher: 0 overflow(s)\n");
    EXPECT_EQ(r, 0);
}

TEST(LauncherSelfcheck, ReportsEachTextTooWideInOrder) {
    const std::string h49(49, 'H'), h50(50, 'H');
    const omx_game fits = texts("a", "FOURTEEN CHARS", "FOURTEEN CHARS", h49.c_str(), 2);
    const omx_game wide = texts("b", "FIFTEEN CHARS!!", "FIFTEEN CHARS!!", h50.c_str(), 2);
    const omx_game bare = texts("c", "FIFTEEN CHARS!!", nullptr, nullptr, 1);
    const omx_game* const games[3] = {&fits, &wide, &bare};
    int r = -1;
    const std::string out = selfcheck_output(games, 3, &r);
    EXPECT_EQ(out,
              "  launcher: game 1 title \"FIFTEEN CHARS!!\" is 89px, container is 83px\n"
              "  launcher: game 1 subtitle \"FIFTEEN CHARS!!\" is 89px, container is 83px\n"
              "  launcher: game 1 hint \"" +
                  h50 +
                  "\" is 299px, canvas is 320px\n"
                  "  launcher: game 2 title \"FIFTEEN CHARS!!\" is 89px, container is 83px\n"
                  "  launcher: 4 overflow(s)\n");
    EXPECT_EQ(r, 4);
}

// The real program's check runs over the real descriptors.
TEST(LauncherSelfcheck, TheProgramsGamesFit) {
    const omx_test::run_result r = omx_test::run_ombrix({"--selfcheck"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = omx_test::lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "  launcher: 0 overflow(s)");
}

}  // namespace

// The real program's launcher frame, pressed through by a script, is the
// frame drawn here after the same presses: frame k shows k + 1 updates.
TEST(LauncherDraw, TheProgramsLauncherMatches) {
    const std::string dir = omx_test::temp_dir(), shot = dir + "/launcher.ppm";
    const omx_test::run_result r =
        omx_test::run_ombrix({"--frames", "41", "--shot", shot, "--shot-at", "40", "--script",
                              "10:right,20:up,30:left"});
    ASSERT_EQ(r.code, 0) << r.err;
    const omx_test::ppm got = omx_test::read_ppm(shot);
    std::remove(shot.c_str());
    rmdir(dir.c_str());
    ASSERT_EQ(got.w, 320);

    omx_set_players(1);
    omx_launcher l;
    omx_launcher_init(&l);
    for (int frame = 0; frame <= 40; ++frame) {
        omx_pad pads[2] = {};
        const int button = frame == 10   ? BTN_RIGHT
                           : frame == 20 ? BTN_UP
                           : frame == 30 ? BTN_LEFT
                                         : -1;
        if (button >= 0) pads[0].held[button] = pads[0].pressed[button] = true;
        omx_launcher_update(&l, pads, 2, nullptr, 1.0f / 60.0f);
    }
    EXPECT_EQ(l.sel, 1);
    EXPECT_EQ(l.row, 1);
    EXPECT_EQ(omx_players(), 2);
    screen s(0.0f);
    omx_launcher_draw(&l, &s.c, GAMES, 3);
    omx_set_players(1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(got.at(x, y), s.at(x, y) | 0xff000000u) << x << "," << y;
}
