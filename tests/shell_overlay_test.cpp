// The options overlay, stepped directly over a stand-in game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "core/settings.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/scene.h"

namespace {

int g_shutdowns = 0;
int g_draws = 0;
uint32_t g_fill = 0xFFFFFFFFu;

void fake_draw(omx_canvas* c) {
    ++g_draws;
    omx_clear(c, g_fill);
}
void fake_shutdown() {
    ++g_shutdowns;
}

const omx_game FAKE = {
    .id = "fake", .title = "FAKE", .max_players = 2, .draw = fake_draw, .shutdown = fake_shutdown};
const omx_game* const GAMES[] = {&FAKE};

class Overlay : public testing::Test {
protected:
    omx_app app;
    void SetUp() override {
        std::memset(&app, 0, sizeof app);
        app.games = GAMES;
        app.game_count = 1;
        app.active = 0;
        g_shutdowns = g_draws = 0;
        g_fill = 0xFFFFFFFFu;
        omx_set_scanlines(true);
        omx_set_music_volume(45);
        omx_set_sfx_volume(85);
        omx_overlay_open(&app);
        step();  // the frame it opens in
    }
    void step(int button = -1) {
        omx_pad pads[2] = {};
        if (button >= 0) pads[0].held[button] = pads[0].pressed[button] = true;
        omx_overlay_step(&app, pads);
    }
    uint32_t px(int x, int y) const { return g_canvas.pixels[y * 320 + x]; }
};

}  // namespace

TEST_F(Overlay, OpensOnResumeAndWrapsBothWays) {
    EXPECT_TRUE(omx_overlay_is_open(&app));
    EXPECT_EQ(omx_overlay_sel(&app), 0);
    step(BTN_UP);
    EXPECT_EQ(omx_overlay_sel(&app), 6);
    step(BTN_DOWN);
    EXPECT_EQ(omx_overlay_sel(&app), 0);
    for (int i = 0; i < 8; ++i) step(BTN_DOWN);
    EXPECT_EQ(omx_overlay_sel(&app), 1);
}

TEST_F(Overlay, DarkensTheFrozenSceneAndDrawsTheMenuOverIt) {
    EXPECT_EQ(g_draws, 1);             // drawn, never updated
    EXPECT_EQ(px(0, 0), 0xFF555555u);  // white under the overlay
    EXPECT_NE(px(160, 120), 0xFF555555u);

    // Frozen: a later step shows the same scene without drawing it again,
    // and only the menu changes (its highlight moved on); the next opening
    // draws the scene afresh.
    const std::vector<uint32_t> before(g_canvas.pixels, g_canvas.pixels + 320 * 240);
    g_fill = 0xFF4A9EE2u;
    step(BTN_DOWN);
    EXPECT_EQ(g_draws, 1);
    int changed = 0;
    for (int i = 0; i < 320 * 240; ++i) {
        if (before[i] == 0xFF555555u) {
            EXPECT_EQ(g_canvas.pixels[i], 0xFF555555u) << i;
        }
        changed += before[i] != g_canvas.pixels[i];
    }
    EXPECT_GT(changed, 0);
    step(BTN_B);
    omx_overlay_open(&app);
    step();
    EXPECT_EQ(g_draws, 2);
    EXPECT_EQ(px(0, 0), 0xFF18344Bu);
}

// In a window the whole menu, its hint too, lies inside its frame: nothing
// of it falls on the scene's own text around the box. (Headless runs keep
// the box as it always was.)
TEST_F(Overlay, EveryTextLiesInsideTheFrameInAWindow) {
    for (const omx_device device : {OMX_DEVICE_KEYS, OMX_DEVICE_PAD}) {
        omx_set_prompt_device(device);
        g_fill = 0xFFFFFFFFu;
        step(BTN_B);
        omx_overlay_open(&app);
        step();
        // The frame's blue edge: its rows and columns.
        int top = 240, bottom = -1, left = 320, right = -1;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (px(x, y) == 0xFF4A9EE2u) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_LT(top, bottom);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                if (y < top || y > bottom || x < left || x > right) {
                    ASSERT_EQ(px(x, y), 0xFF555555u) << x << "," << y;
                }
            }
        // The hint is inked inside, under the last item.
        int hint = 0;
        for (int y = 182; y < bottom; ++y)
            for (int x = left; x <= right; ++x) hint += px(x, y) == 0xFF6C778Cu;
        EXPECT_GT(hint, 100);
    }
    omx_set_prompt_device(OMX_DEVICE_NONE);
}

TEST_F(Overlay, ValuesOfEveryWidthEndInOneColumn) {
    // The right edge of MUSIC VOL's value (row 139, not highlighted), left of
    // the highlight bar's end.
    auto right_edge = [this](int volume) {
        omx_set_music_volume(volume);
        step();
        int edge = -1;
        for (int y = 139; y < 146; ++y)
            for (int x = 160; x < 262; ++x)
                if (px(x, y) != 0xFF121620u && x > edge) edge = x;
        return edge;
    };
    const int widest = right_edge(100);
    EXPECT_GT(widest, 200);
    for (int volume : {0, 5, 45}) EXPECT_EQ(right_edge(volume), widest) << volume;
}

TEST_F(Overlay, VolumesStepByFiveAndClamp) {
    for (int i = 0; i < 4; ++i) step(BTN_DOWN);  // MUSIC VOL
    step(BTN_RIGHT);
    EXPECT_EQ(omx_music_volume(), 50);
    step(BTN_LEFT);
    step(BTN_LEFT);
    EXPECT_EQ(omx_music_volume(), 40);
    step(BTN_A);  // A does nothing here
    EXPECT_EQ(omx_music_volume(), 40);
    EXPECT_TRUE(omx_overlay_is_open(&app));

    step(BTN_DOWN);  // SOUND VOL
    for (int i = 0; i < 5; ++i) step(BTN_RIGHT);
    EXPECT_EQ(omx_sfx_volume(), 100);
    // Both pressed: RIGHT wins.
    omx_pad pads[2] = {};
    pads[0].pressed[BTN_LEFT] = pads[0].pressed[BTN_RIGHT] = true;
    omx_overlay_step(&app, pads);
    EXPECT_EQ(omx_sfx_volume(), 100);
}

TEST_F(Overlay, TogglesShowTheirNewValueInTheSameFrame) {
    step(BTN_DOWN);  // SCANLINES
    step(BTN_A);
    EXPECT_FALSE(omx_scanlines());
    // "OFF" in the highlight colour ends at column 253 on row 91.
    bool white = false;
    for (int y = 91; y < 98; ++y) white |= px(253, y) == 0xFFF2F6FFu;
    EXPECT_TRUE(white);
    step(BTN_A);
    EXPECT_TRUE(omx_scanlines());
    step(BTN_DOWN);  // FULLSCREEN: no window here, only the flag moves
    step(BTN_A);
    EXPECT_TRUE(omx_fullscreen());
    step(BTN_A);
    EXPECT_FALSE(omx_fullscreen());
}

TEST_F(Overlay, BClosesAndTheClosingFrameStillShowsIt) {
    step(BTN_B);
    EXPECT_FALSE(omx_overlay_is_open(&app));
    EXPECT_EQ(px(52, 53), 0xFF4A9EE2u);
    EXPECT_EQ(app.active, 0);
    EXPECT_EQ(g_shutdowns, 0);
}

TEST_F(Overlay, QuitToMenuLeavesTheGameOnce) {
    step(BTN_UP);  // QUIT TO MENU
    step(BTN_A);
    EXPECT_FALSE(omx_overlay_is_open(&app));
    EXPECT_EQ(app.active, -1);
    EXPECT_EQ(g_shutdowns, 1);
    EXPECT_EQ(app.launcher.sel, 0);
    EXPECT_EQ(app.launcher.t, 0.0f);
    // The closing frame shows the launcher underneath, not the game left.
    EXPECT_NE(px(0, 0), 0xFF555555u);

    // On the launcher it only closes the overlay.
    omx_overlay_open(&app);
    step(BTN_UP);
    step(BTN_A);
    EXPECT_FALSE(omx_overlay_is_open(&app));
    EXPECT_EQ(g_shutdowns, 1);
}

// L shows the controls screen, which takes the presses until A, B or L
// leaves it for the menu as it was; the menu opens without it.
TEST_F(Overlay, TheControlsScreenTakesThePressesUntilLeft) {
    step(BTN_DOWN);
    for (int leave : {BTN_A, BTN_B, BTN_L}) {
        step(BTN_L);
        ASSERT_TRUE(omx_overlay_controls(&app));
        for (int b : {BTN_DOWN, BTN_UP, BTN_RIGHT, BTN_R}) step(b);
        EXPECT_EQ(omx_overlay_sel(&app), 1);
        EXPECT_TRUE(omx_scanlines());
        step(leave);
        EXPECT_FALSE(omx_overlay_controls(&app)) << leave;
        EXPECT_TRUE(omx_overlay_is_open(&app)) << leave;
        EXPECT_EQ(omx_overlay_sel(&app), 1);
    }
    EXPECT_EQ(app.cpu, OMX_CPU_OFF);
    step(BTN_L);
    step(BTN_B);
    step(BTN_B);
    omx_overlay_open(&app);
    EXPECT_FALSE(omx_overlay_controls(&app));
}

// R steps through the computer's levels and back to none; a level makes two
// players. Online the game is each side's own person's.
TEST_F(Overlay, RPicksTheComputersLevel) {
    omx_set_players(1);
    for (int want : {OMX_CPU_EASY, OMX_CPU_NORMAL, OMX_CPU_HARD, OMX_CPU_OFF, OMX_CPU_EASY}) {
        step(BTN_R);
        EXPECT_EQ(app.cpu, want);
    }
    EXPECT_EQ(omx_players(), 2);
    app.online = true;
    step(BTN_R);
    EXPECT_EQ(app.cpu, OMX_CPU_EASY);
    app.online = false;
    app.cpu = OMX_CPU_OFF;
    omx_set_players(1);
}

// The window's row naming L and R, and the hint inside the box, grow the box
// only where a player plays: headless the box ends where it always did.
TEST_F(Overlay, TheWindowsRowShowsOnlyWhereAPlayerPlays) {
    for (omx_device d : {OMX_DEVICE_NONE, OMX_DEVICE_KEYS, OMX_DEVICE_PAD}) {
        omx_set_prompt_device(d);
        step();
        const bool row = d != OMX_DEVICE_NONE;
        EXPECT_EQ(px(60, 190), row ? 0xFF121620u : 0xFF555555u) << d;
        EXPECT_EQ(px(52, 186), OMX_BLUE) << d;
        EXPECT_EQ(px(52, 218), row ? OMX_BLUE : 0xFF555555u) << d;
    }
    omx_set_prompt_device(OMX_DEVICE_NONE);
}
