// The launcher screen as drawn, at t = 0 and at later times, and the layout
// check over the texts it lays out, with the three built-in games' texts and
// with made-up games that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/game.h"
#include "gfx/canvas.h"
#include "harness.h"
#include "launcher/launcher.h"

namespace {

// A descriptor with texts only; the entries play no part here.
constexpr omx_game texts(const char* id, const char* title, const char* subtitle, const char* hint,
                         int max_players) {
    return {
        .id = id, .title = title, .subtitle = subtitle, .hint = hint, .max_players = max_players};
}

// The built-in games' launcher texts; their miniatures are their own tests'.
const omx_game DROP =
    texts("drop", "STACK PIT", "FALLING BLOCKS", "CLEAR LINES BEFORE THE WELL FILLS UP", 2);
const omx_game CAPSULE =
    texts("capsule", "GERM GAUNTLET", "MATCH VIRUSES", "LINE UP FOUR OF A COLOUR TO CLEAR IT", 2);
const omx_game RUNNER =
    texts("runner", "LEDGE LEAPER", "RUN AND JUMP", "REACH THE FLAG AT THE FAR RIGHT", 2);
const omx_game* const GAMES[3] = {&DROP, &CAPSULE, &RUNNER};

constexpr uint32_t LIT_BOX = 0xff252e42, BOX = 0xff161b26, BOX_EDGE = 0xff2a3345;
constexpr uint32_t GOLD = 0xffecc448;
constexpr uint32_t WHITE = 0xfff2f6ff, GREY = 0xff6c778c;

struct screen {
    std::vector<uint32_t> buf = std::vector<uint32_t>(320 * 240, 0);
    omx_canvas c{320, 240, buf.data()};
    omx_launcher l{};

    screen(float t, int sel = 0, int row = 0, const omx_game* const* games = GAMES, int n = 3,
           bool guest = false) {
        omx_launcher_init(&l);
        l.t = t;
        l.sel = sel;
        l.row = row;
        omx_launcher_draw(&l, &c, games, n, guest);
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
    expect_text(none, 160 - omx_text_w("NO GAMES - ONE LAUNCHER", 1) / 2, 30,
                "NO GAMES - ONE LAUNCHER", GREY);
    expect_text(one, 160 - omx_text_w("ONE GAME - ONE LAUNCHER", 1) / 2, 30,
                "ONE GAME - ONE LAUNCHER", GREY);
}

// Each container shows its own game's miniature, at its own place: four
// made-up games, each of which marks where it was asked to draw.
int g_mini_x[4], g_mini_y[4], g_mini_calls[4];
template <int K>
void mark_miniature(omx_canvas* c, int x, int y, float) {
    g_mini_x[K] = x;
    g_mini_y[K] = y;
    ++g_mini_calls[K];
    omx_rect(c, x + 40, y + 30, 4, 4, 0xff000010u + K);
}

TEST(LauncherDraw, EachContainerDrawsItsOwnMiniature) {
    omx_game four[4];
    const omx_game* list[4];
    const char* const titles[4] = {"ONE", "TWO", "THREE", "FOUR"};
    void (*const minis[4])(omx_canvas*, int, int, float) = {mark_miniature<0>, mark_miniature<1>,
                                                            mark_miniature<2>, mark_miniature<3>};
    for (int k = 0; k < 4; ++k) {
        four[k] = texts("g", titles[k], nullptr, nullptr, 2);
        four[k].draw_miniature = minis[k];
        list[k] = &four[k];
    }
    // Up to three show whole; of four, the last lit, the row scrolls to the last three.
    for (const int count : {1, 2, 4}) {
        for (int k = 0; k < 4; ++k) g_mini_calls[k] = 0;
        const int first = count > 3 ? count - 3 : 0, shown = count - first;
        const int left = (326 - 98 * shown) >> 1;
        const screen s(0.0f, count - 1, 0, list, count);
        for (int k = 0; k < 4; ++k) {
            if (k < first || k >= count) {
                EXPECT_EQ(g_mini_calls[k], 0) << count << " games, game " << k;
                continue;
            }
            const int L = left + 98 * (k - first);
            EXPECT_EQ(g_mini_calls[k], 1) << count << " games, game " << k;
            EXPECT_EQ(g_mini_x[k], L) << count << " games, game " << k;
            EXPECT_EQ(g_mini_y[k], 46) << count << " games, game " << k;
            EXPECT_EQ(s.at(L + 41, 77), 0xff000010u + k) << count << " games, game " << k;
            expect_text(s, L + 46 - omx_text_w(titles[k], 1) / 2, 126, titles[k],
                        k == count - 1 ? WHITE : GREY);
        }
    }
}

// With more games than fit, the highlighted one always shows, with a
// neighbour each side where it has one, and arrows name the hidden sides.
TEST(LauncherDraw, MoreGamesScrollToTheHighlight) {
    std::vector<omx_game> many(8);
    std::vector<const omx_game*> list;
    for (omx_game& g : many) {
        g = texts("g", "GAME", nullptr, nullptr, 2);
        list.push_back(&g);
    }
    struct row_case {
        int count, sel, first;
        bool left_arrow, right_arrow;
    };
    const row_case cases[] = {
        {4, 0, 0, false, true},  {4, 1, 0, false, true}, {4, 2, 1, true, false},
        {4, 3, 1, true, false},  {8, 4, 3, true, true},  {8, 7, 5, true, false},
        {3, 2, 0, false, false},
    };
    for (const row_case& c : cases) {
        const screen s(0.0f, c.sel, 0, list.data(), c.count);
        const int lit = 16 + 98 * (c.sel - c.first);
        EXPECT_EQ(s.at(lit, 46), GOLD) << c.count << " games, " << c.sel << " lit";
        for (int k = 0; k < 3; ++k) {
            if (16 + 98 * k == lit) continue;
            EXPECT_EQ(s.at(16 + 98 * k, 46), BOX_EDGE) << c.count;
        }
        const auto inked = [&s](int x0) {
            for (int y = 98; y < 105; ++y)
                for (int x = x0; x < x0 + 5; ++x)
                    if (s.at(x, y) == GREY) return true;
            return false;
        };
        const bool left = inked(5), right = inked(310);
        EXPECT_EQ(left, c.left_arrow) << c.count << " games, " << c.sel << " lit";
        EXPECT_EQ(right, c.right_arrow) << c.count << " games, " << c.sel << " lit";
    }
    const screen four(0.0f, 0, 0, list.data(), 4);
    expect_text(four, 160 - omx_text_w("FOUR GAMES - ONE LAUNCHER", 1) / 2, 30,
                "FOUR GAMES - ONE LAUNCHER", GREY);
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

// The check agrees with the drawing: a title is reported exactly when its
// ink, centred in the highlighted container, comes nearer than 4 pixels to
// the container's edges (L = 114 for one game).
TEST(LauncherSelfcheck, ATitleIsReportedExactlyWhenItsInkLeavesTheRoom) {
    for (int n = 12; n <= 17; ++n) {
        const std::string title(static_cast<size_t>(n), 'H');
        const omx_game g = texts("g", title.c_str(), nullptr, nullptr, 2);
        const omx_game* const list[1] = {&g};
        const screen s(0.0f, 0, 0, list, 1);
        int first = 320, last = -1;
        for (int x = 0; x < 320; ++x)
            for (int y = 126; y < 133; ++y)
                if (s.at(x, y) == WHITE) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_LE(first, last) << n;
        const bool inside = first - 114 >= 4 && 114 + 91 - last >= 4;
        int r = -1;
        selfcheck_output(list, 1, &r);
        EXPECT_EQ(r == 0, inside) << n << " letters, ink " << first << ".." << last;
    }
}

// A game's boxed texts print only when one is too wide and not marked as
// spilling; they add to the same count.
TEST(LauncherSelfcheck, GameLabelsReportOnlyAnUnmarkedOverflow) {
    omx_game g = texts("g", "G", nullptr, nullptr, 1);
    g.labels = [](omx_label_fn fn, void* ctx) {
        fn({"prompt", "HHHH", 23, 1, false}, ctx);   // 23px: fits exactly
        fn({"prompt", "HHHHH", 23, 1, false}, ctx);  // 29px
        fn({"banner", "HHHHH", 23, 1, true}, ctx);   // spills, as laid out
        fn({"big", "HH", 21, 2, false}, ctx);        // 22px at scale 2
    };
    const omx_game* const list[2] = {&DROP, &g};
    int r = -1;
    EXPECT_EQ(selfcheck_output(list, 2, &r),
              "  launcher: game 1 prompt \"HHHHH\" is 29px, box is 23px\n"
              "  launcher: game 1 big \"HH\" is 22px, box is 21px\n"
              "  launcher: 2 overflow(s)\n");
    EXPECT_EQ(r, 2);
}

// The help line names the keyboard's keys once the keyboard is in use, and
// reads as always otherwise.
TEST(LauncherDraw, HelpLineFollowsTheDeviceInUse) {
    const struct {
        omx_device device;
        int x;
        const char* help;
    } cases[] = {
        {OMX_DEVICE_NONE, 41, "DPAD CHOOSE    A START    SELECT OPTIONS"},
        {OMX_DEVICE_PAD, 41, "DPAD CHOOSE    A START    SELECT OPTIONS"},
        {OMX_DEVICE_KEYS, 29, "ARROWS CHOOSE  X START  2 OPTIONS + CONTROLS"},
    };
    for (const auto& c : cases) {
        omx_set_prompt_device(c.device);
        const screen s(0.0f);
        expect_text(s, c.x, 212, c.help, 0xff8a94a8);
    }
    omx_set_prompt_device(OMX_DEVICE_NONE);
}

// A joiner's or watcher's launcher follows the host's choice: its help line
// says so, in either spelling, and nothing else of the screen changes.
TEST(LauncherDraw, AGuestsHelpLineSaysTheHostChooses) {
    const struct {
        omx_device device;
        int x;
        const char* help;
    } cases[] = {
        {OMX_DEVICE_NONE, 32, "THE HOST CHOOSES THE GAME    SELECT OPTIONS"},
        {OMX_DEVICE_KEYS, 50, "THE HOST CHOOSES THE GAME   2 OPTIONS"},
    };
    for (const auto& c : cases) {
        omx_set_prompt_device(c.device);
        const screen host(0.0f), guest(0.0f, 0, 0, GAMES, 3, true);
        expect_text(guest, c.x, 212, c.help, 0xff8a94a8);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320 && (y < 211 || y > 219); ++x)
                ASSERT_EQ(guest.at(x, y), host.at(x, y)) << x << "," << y;
    }
    omx_set_prompt_device(OMX_DEVICE_NONE);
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
