// The hotkeys as SDL delivers them: Escape, F11 and F3, key repeats included;
// and the device the prompts name.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/events.h"
#include "shell/input.h"
#include "shell/overlay.h"
#include "shell/present.h"

namespace {

// Pushes made-up SDL events into the queue, lets omx_handle_events take them, and checks what
// changed in the app, the overlay, the display settings, the pads and the prompts. A stand-alone
// test checks where the picture is placed in a window. Each fixture test starts with a zeroed app
// in the launcher and an empty queue. Scanlines, fullscreen, the player count and the prompt
// device live outside the app, so tests that depend on them set them first. The counter here shows
// how often leaving the fake game shut it down.
int g_shutdowns = 0;
void fake_shutdown() {
    ++g_shutdowns;
}
// Members not named here are zero, callbacks included. The game sits at index 0 of the list, which
// is what an active value of 0 selects.
const omx_game FAKE = {.id = "fake", .title = "FAKE", .max_players = 2, .shutdown = fake_shutdown};
const omx_game* const GAMES[] = {&FAKE};

class Events : public testing::Test {
protected:
    omx_app app;
    static void SetUpTestSuite() {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        std::memset(&app, 0, sizeof app);
        app.games = GAMES;
        app.game_count = 1;
        // Has to follow the memset: zero would mean that the first game is running, while -1 is
        // the launcher.
        app.active = -1;
        g_shutdowns = 0;
        // The queue belongs to SDL, not to the fixture, so events left by start-up or an earlier
        // test would otherwise be handled in this one.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Only the keycode is filled in; the scancode stays 0. The hotkeys must therefore be
    // recognised by keycode, unlike the pad keys in the later tests, which carry a scancode.
    static void key(SDL_Keycode sym, bool repeat = false) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
};

}  // namespace

TEST_F(Events, EscapeLeavesAGameThenQuitsTheLauncher) {
    app.active = 0;
    // Values other than zero, so that the launcher's reset on leaving the game can be seen.
    app.launcher.sel = 2;
    app.launcher.t = 5.0f;
    key(SDLK_ESCAPE);
    omx_handle_events(&app);
    EXPECT_EQ(app.active, -1);
    EXPECT_EQ(g_shutdowns, 1);
    EXPECT_EQ(app.launcher.sel, 0);
    EXPECT_EQ(app.launcher.t, 0.0f);
    EXPECT_FALSE(app.quit);

    key(SDLK_ESCAPE);
    omx_handle_events(&app);
    EXPECT_TRUE(app.quit);
    // Still 1: no game was active at the second Escape, so there was nothing to shut down.
    EXPECT_EQ(g_shutdowns, 1);
}

TEST_F(Events, HotkeysActAgainOnEveryRepeat) {
    omx_set_scanlines(true);
    key(SDLK_F3);
    key(SDLK_F3, true);
    key(SDLK_F3, true);
    omx_handle_events(&app);
    EXPECT_FALSE(omx_scanlines());

    omx_set_fullscreen(false);
    // Two toggles go from off to on and back to off; if the repeat were ignored, fullscreen would
    // stay on. The single repeat afterwards turns it on.
    key(SDLK_F11);
    key(SDLK_F11, true);
    omx_handle_events(&app);
    EXPECT_FALSE(omx_fullscreen());
    key(SDLK_F11, true);
    omx_handle_events(&app);
    EXPECT_TRUE(omx_fullscreen());
    omx_set_fullscreen(false);
}

TEST_F(Events, WindowCloseQuits) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    key(SDLK_a);  // other keys are the pads' business
    omx_handle_events(&app);
    EXPECT_TRUE(app.quit);
    EXPECT_EQ(app.active, -1);
}

TEST_F(Events, FocusLossOpensTheOverlayOnce) {
    // Runs once in the launcher and once in a game. The overlay has to be closed again at the end
    // of the first round, or the second would fail at its start.
    for (int active : {-1, 0}) {
        app.active = active;
        ASSERT_FALSE(omx_overlay_is_open(&app));
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        SDL_PushEvent(&e);
        omx_handle_events(&app);
        EXPECT_FALSE(omx_overlay_is_open(&app)) << active;

        // SDL_PushEvent copies the event, so the same variable can be changed and pushed again.
        e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
        omx_handle_events(&app);
        EXPECT_TRUE(omx_overlay_is_open(&app)) << active;
        EXPECT_EQ(app.active, active);
        // Down to the second item, then lose focus again: the open menu is
        // left as it is, not reopened on RESUME.
        omx_pad pads[2] = {};
        pads[0].held[BTN_DOWN] = pads[0].pressed[BTN_DOWN] = true;
        omx_overlay_step(&app, pads);
        SDL_PushEvent(&e);
        omx_handle_events(&app);
        EXPECT_EQ(omx_overlay_sel(&app), 1) << active;

        // B closes it, as always.
        pads[0] = {};
        // DOWN was cleared by the line before, so the overlay sees B alone.
        pads[0].held[BTN_B] = pads[0].pressed[BTN_B] = true;
        omx_overlay_step(&app, pads);
        EXPECT_FALSE(omx_overlay_is_open(&app)) << active;
    }
}

// K and J are player 1's A and B for one player, player 2's down and left
// alone for two; every other key keeps its one player.
TEST_F(Events, KAndJFollowThePlayerCount) {
    Uint8* keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    ASSERT_NE(keys, nullptr);
    const struct {
        SDL_Scancode key;
        int players;
        int player, button;  // the one button it holds
    } cases[] = {
        {SDL_SCANCODE_K, 1, 0, BTN_A},    {SDL_SCANCODE_J, 1, 0, BTN_B},
        {SDL_SCANCODE_K, 2, 1, BTN_DOWN}, {SDL_SCANCODE_J, 2, 1, BTN_LEFT},
        {SDL_SCANCODE_X, 2, 0, BTN_A},    {SDL_SCANCODE_Z, 2, 0, BTN_B},
        {SDL_SCANCODE_I, 1, 1, BTN_UP},   {SDL_SCANCODE_N, 2, 1, BTN_A},
    };
    for (const auto& c : cases) {
        omx_set_players(c.players);
        keys[c.key] = 1;
        omx_pad pads[2];
        omx_read_devices(pads);
        keys[c.key] = 0;
        for (int p = 0; p < 2; ++p)
            for (int b = 0; b < BTN_COUNT; ++b)
                EXPECT_EQ(pads[p].held[b], p == c.player && b == c.button)
                    << SDL_GetScancodeName(c.key) << " with " << c.players
                    << " player(s): " << p + 1 << "/" << b;
    }
    omx_set_players(1);
}

TEST_F(Events, TheWindowIsNeverSmallerThanTheCanvas) {
    SDL_Window* win = omx_create_window();
    ASSERT_NE(win, nullptr) << SDL_GetError();
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(win, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // SDL raises a requested size to the window's minimum, so asking for 200x100 gives 320x240.
    SDL_SetWindowSize(win, 200, 100);
    SDL_GetWindowSize(win, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    SDL_DestroyWindow(win);
}

TEST(Presentation, WholeScalesCentredAndCropped) {
    // The scale is the largest whole number at which 320x240 fits, but at least 1. For 700x500 it
    // is 2, leaving margins of (700-640)/2 = 30 and (500-480)/2 = 10. A smaller window gets a
    // negative offset that crops evenly: 200x100 gives -60 and -70. Odd differences round toward
    // zero, so a width of 1 gives -319/2 = -159. Scanlines go with scales of 2 and up in these
    // cases.
    const struct {
        int w, h, x, y, scale;
        bool scanlines;
    } cases[] = {
        {700, 500, 30, 10, 2, true},    {500, 400, 90, 80, 1, false},  {960, 720, 0, 0, 3, true},
        {1920, 1080, 320, 60, 4, true}, {3840, 2160, 480, 0, 9, true}, {320, 240, 0, 0, 1, false},
        {200, 100, -60, -70, 1, false}, {1, 1, -159, -119, 1, false},
    };
    for (auto c : cases) {
        const omx_placement p = omx_place(c.w, c.h);
        EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(p.scanlines, c.scanlines) << c.w << "x" << c.h;
    }
}

// A key pressed and released before the next step read the keyboard still
// holds its button for that one step; a repeat is not a new tap.
TEST_F(Events, ATapShorterThanAStepHoldsItsButtonForOneStep) {
    omx_set_players(1);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // Pushing an event leaves SDL's keyboard state alone, so the key already reads as up, like one
    // released before the step. A can only come from the remembered tap.
    e.key.keysym.scancode = SDL_SCANCODE_X;
    e.key.keysym.sym = SDLK_x;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    omx_handle_events(&app);

    omx_pad pads[2];
    omx_read_devices(pads);
    EXPECT_TRUE(pads[0].held[BTN_A]);
    EXPECT_FALSE(pads[1].held[BTN_A]);
    // The first read used up the tap, so the second finds nothing held.
    omx_read_devices(pads);
    EXPECT_FALSE(pads[0].held[BTN_A]);

    e.key.repeat = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    omx_handle_events(&app);
    omx_read_devices(pads);
    EXPECT_FALSE(pads[0].held[BTN_A]);
}

// The prompts follow the device a player used last, only in a live window:
// headless, scripted runs keep them as they always read.
TEST_F(Events, PromptsFollowTheDeviceUsedLastInALiveWindow) {
    const auto press = [](SDL_Scancode code) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    // The zeroed event stands for button 0, which is SDL's A.
    const auto button = [] {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_CONTROLLERBUTTONDOWN;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    // Sets the mode before draining the queue, so the event pushed just before is judged under
    // that mode. The device changes only with a window and no scripts.
    const auto after = [&](bool headless, int scripts) {
        app.headless = headless;
        app.script_count = scripts;
        omx_handle_events(&app);
        return omx_prompt_device();
    };
    // The device is kept between tests, so it is set to a known value here and put back at the
    // end.
    omx_set_prompt_device(OMX_DEVICE_NONE);
    press(SDL_SCANCODE_X);
    EXPECT_EQ(after(true, 0), OMX_DEVICE_NONE);
    press(SDL_SCANCODE_X);
    EXPECT_EQ(after(false, 1), OMX_DEVICE_NONE);
    press(SDL_SCANCODE_X);
    EXPECT_EQ(after(false, 0), OMX_DEVICE_KEYS);
    button();
    EXPECT_EQ(after(false, 0), OMX_DEVICE_PAD);
    press(SDL_SCANCODE_F1);  // bound to no button: the controller's words stay
    EXPECT_EQ(after(false, 0), OMX_DEVICE_PAD);
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(after(false, 0), OMX_DEVICE_KEYS);
    omx_set_prompt_device(OMX_DEVICE_NONE);
}
