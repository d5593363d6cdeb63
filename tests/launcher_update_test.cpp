// The launcher's update rules: which presses move the highlight, the focus and
// the player count, when a game is chosen, and which effects sound. Each
// case is a few frames of player 1's new presses from a given state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound.h"
#include "core/game.h"
#include "launcher/launcher.h"

namespace {
std::vector<int> g_sfx;  // the frequencies the launcher asked for, in order
}  // namespace

// Stands in for the synthesizer in this test program, so the effects the
// launcher plays can be read back.
void omx_sfx(int hz, int, int) {
    g_sfx.push_back(hz);
}

namespace {

// One frame's new presses: U D L R A S (start) B E (select), any order.
omx_pad pad_of(const std::string& keys) {
    omx_pad pads{};
    for (char k : keys) {
        const int b = k == 'U'   ? BTN_UP
                      : k == 'D' ? BTN_DOWN
                      : k == 'L' ? BTN_LEFT
                      : k == 'R' ? BTN_RIGHT
                      : k == 'A' ? BTN_A
                      : k == 'S' ? BTN_START
                      : k == 'B' ? BTN_B
                                 : BTN_SELECT;
        pads.held[b] = pads.pressed[b] = true;
    }
    return pads;
}

struct outcome {
    int sel, row, players, chosen;
    std::vector<int> sfx;
};

// Runs the frames from (sel, row) with one player set, and reports where the
// launcher ended, the last chosen index (-1 for none) and every effect.
outcome run(int sel, int row, const std::vector<std::string>& frames, int games = 3,
            bool online_row = false) {
    omx_launcher l;
    omx_launcher_init(&l);
    l.sel = sel;
    l.row = row;
    omx_set_players(1);
    g_sfx.clear();
    int32_t chosen = -1;
    for (const std::string& f : frames) {
        const omx_pad pads[2] = {pad_of(f), pad_of("LRUDAS")};  // player 2 is never read
        omx_launcher_update(&l, pads, 2, games, &chosen, 1.0f / 60.0f, online_row);
    }
    return {l.sel, l.row, omx_players(), chosen, g_sfx};
}

TEST(LauncherUpdate, Rules) {
    struct rule {
        const char* what;
        int sel, row;
        std::vector<std::string> frames;
        outcome want;
    } const cases[] = {
        {"left from the first wraps to the third", 0, 0, {"L"}, {2, 0, 1, -1, {660}}},
        {"right from the third wraps to the first", 2, 0, {"R"}, {0, 0, 1, -1, {660}}},
        {"left and right together stay, sounding twice", 1, 0, {"LR"}, {1, 0, 1, -1, {660, 660}}},
        {"A starts the highlighted game", 1, 0, {"A"}, {1, 0, 1, 1, {880}}},
        {"start starts it too", 2, 0, {"S"}, {2, 0, 1, 2, {880}}},
        {"a move and A in one frame start the new choice", 0, 0, {"RA"}, {1, 0, 1, 1, {660, 880}}},
        {"up moves the focus to the players line", 0, 0, {"U"}, {0, 1, 1, -1, {560}}},
        {"up and down together toggle once", 0, 0, {"UD"}, {0, 1, 1, -1, {560}}},
        {"down from the players line comes back", 0, 1, {"D"}, {0, 0, 1, -1, {560}}},
        {"left on the players line toggles the count", 0, 1, {"L"}, {0, 1, 2, -1, {720}}},
        {"left and right there toggle once", 0, 1, {"LR"}, {0, 1, 2, -1, {720}}},
        {"and again back to one", 0, 1, {"R", "L"}, {0, 1, 1, -1, {720, 720}}},
        {"A on the players line only hands the focus back", 2, 1, {"A"}, {2, 0, 1, -1, {660}}},
        {"so the second A starts", 2, 1, {"A", "A"}, {2, 0, 1, 2, {660, 880}}},
        {"start on the players line starts nothing", 0, 1, {"S"}, {0, 0, 1, -1, {660}}},
        {"count and focus change in one frame", 0, 1, {"RA"}, {0, 0, 2, -1, {720, 660}}},
        {"down then A: A acts on the players line", 0, 0, {"DA"}, {0, 0, 1, -1, {560, 660}}},
        {"up from the players line then A starts", 1, 1, {"UA"}, {1, 0, 1, 1, {560, 880}}},
        {"up from the players line then right moves", 1, 1, {"UR"}, {2, 0, 1, -1, {560, 660}}},
        {"B and select belong to the shell", 0, 0, {"B", "E"}, {0, 0, 1, -1, {}}},
    };
    for (const rule& r : cases) {
        const outcome got = run(r.sel, r.row, r.frames);
        EXPECT_EQ(got.sel, r.want.sel) << r.what;
        EXPECT_EQ(got.row, r.want.row) << r.what;
        EXPECT_EQ(got.players, r.want.players) << r.what;
        EXPECT_EQ(got.chosen, r.want.chosen) << r.what;
        EXPECT_EQ(got.sfx, r.want.sfx) << r.what;
    }
}

// A window's ONLINE row lies under the players line; the cards and the
// players line act as without it.
TEST(LauncherUpdate, TheOnlineRow) {
    struct rule {
        const char* what;
        int row;
        std::vector<std::string> frames;
        int want_row, want_chosen;
    } const cases[] = {
        {"down from the cards reaches the players line", 0, {"D"}, 1, -1},
        {"down from the players line reaches ONLINE", 1, {"D"}, 2, -1},
        {"up from ONLINE goes back to the players line", 2, {"U"}, 1, -1},
        {"down from ONLINE wraps to the cards", 2, {"D"}, 0, -1},
        {"up from the players line goes to the cards", 1, {"U"}, 0, -1},
        {"A on ONLINE chooses it", 2, {"A"}, 2, OMX_LAUNCHER_ONLINE},
        {"left and right there do nothing", 2, {"L", "R"}, 2, -1},
    };
    for (const rule& r : cases) {
        const outcome got = run(1, r.row, r.frames, 3, true);
        EXPECT_EQ(got.row, r.want_row) << r.what;
        EXPECT_EQ(got.chosen, r.want_chosen) << r.what;
        EXPECT_EQ(got.sel, 1) << r.what;
        EXPECT_EQ(got.players, 1) << r.what;
    }
    // Without the row, down twice is back on the cards, as it always was.
    EXPECT_EQ(run(0, 0, {"D", "D"}).row, 0);
}

// The highlight wraps at the number of games the launcher is given.
TEST(LauncherUpdate, SelectionWrapsAtTheGameCount) {
    struct rule {
        int games, sel;
        const char* frames;
        int want_sel;
    } const cases[] = {
        {1, 0, "L", 0}, {1, 0, "R", 0}, {2, 0, "L", 1}, {2, 1, "R", 0},
        {4, 0, "L", 3}, {4, 3, "R", 0}, {4, 2, "R", 3},
    };
    for (const rule& r : cases) {
        const outcome got = run(r.sel, 0, {r.frames}, r.games);
        EXPECT_EQ(got.sel, r.want_sel) << r.games << " games, " << r.frames << " from " << r.sel;
        EXPECT_EQ(got.sfx, std::vector<int>{660}) << r.games << " games";
    }
    // Four games: right walks 0 1 2 3 0, and A starts the fourth.
    const outcome walk = run(0, 0, {"R", "R", "R", "A", "R"}, 4);
    EXPECT_EQ(walk.chosen, 3);
    EXPECT_EQ(walk.sel, 0);
    // No games: nothing moves and nothing sounds.
    const outcome none = run(0, 0, {"L", "R"}, 0);
    EXPECT_EQ(none.sel, 0);
    EXPECT_TRUE(none.sfx.empty());
}

TEST(LauncherUpdate, OnlyNewPressesCount) {
    omx_launcher l;
    omx_launcher_init(&l);
    g_sfx.clear();
    omx_pad pads[2] = {};
    for (bool& h : pads[0].held) h = true;  // everything held, nothing newly pressed
    int32_t chosen = -1;
    omx_launcher_update(&l, pads, 2, 3, &chosen, 0.5f);
    EXPECT_EQ(l.sel, 0);
    EXPECT_EQ(l.row, 0);
    EXPECT_EQ(chosen, -1);
    EXPECT_TRUE(g_sfx.empty());
}

TEST(LauncherUpdate, TimeAccumulatesAndInitResets) {
    omx_launcher l;
    omx_launcher_init(&l);
    const omx_pad pads[2] = {pad_of("RU"), {}};
    omx_launcher_update(&l, pads, 2, 3, nullptr, 0.25f);  // no chosen pointer: nothing to write
    omx_launcher_update(&l, pads, 2, 3, nullptr, 0.5f);
    EXPECT_EQ(l.t, 0.75f);
    EXPECT_EQ(l.sel, 1);
    EXPECT_EQ(l.row, 0);

    const omx_pad start[2] = {pad_of("A"), {}};
    omx_launcher_update(&l, start, 2, 3, nullptr, 0.0f);  // starting without a pointer is safe

    omx_launcher_init(&l);
    EXPECT_EQ(l.sel, 0);
    EXPECT_EQ(l.row, 0);
    EXPECT_EQ(l.t, 0.0f);
}

}  // namespace
