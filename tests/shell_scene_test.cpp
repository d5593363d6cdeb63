// The scene switch over every route into and out of a game: the launcher's
// choice and --game in, Escape, QUIT TO MENU and the end of the program out.
// Each route must leave the same state behind, apart from the title and the
// tune, which the routes set as the rules say.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/sound_internal.h"
#include "launcher/launcher.h"
#include "shell/events.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/scene.h"

namespace {

constexpr uint8_t FAKE_NOTES[] = {60, 1, 0, 1};
const omx_tune FAKE_TUNE = {.lead = FAKE_NOTES, .lead_n = omx_pairs(FAKE_NOTES)};

int g_inits = 0, g_shutdowns = 0;
void fake_init() {
    ++g_inits;
    omx_music_play(&FAKE_TUNE);  // a game starts its own tune
}
void fake_shutdown() {
    ++g_shutdowns;
}
const omx_game FAKE = {
    .id = "fake", .title = "FAKE", .max_players = 2, .init = fake_init, .shutdown = fake_shutdown};
const omx_game OTHER = {.id = "other", .title = "OTHER", .max_players = 1};
const omx_game* const GAMES[] = {&OTHER, &FAKE};

// The launcher tune plays, or a game's does, or none: read from the lead
// channel the sequencer loaded.
const uint8_t* playing() {
    using namespace omx_sound;
    SDL_LockMutex(g_lock);
    const uint8_t* notes = g_have_tune ? g_mus[0].notes[0] : nullptr;
    SDL_UnlockMutex(g_lock);
    return notes;
}

class Scene : public testing::Test {
protected:
    omx_app app;
    static void SetUpTestSuite() {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(omx_open_video()) << SDL_GetError();
        // The sequencer loads tunes only once its mutex exists; no device opens.
        char report[160];
        omx_audio_selftest(&LAUNCHER_TUNE, report, sizeof report);
    }
    static void TearDownTestSuite() {
        omx_close_video();
        SDL_Quit();
    }
    void SetUp() override {
        std::memset(&app, 0, sizeof app);
        app.games = GAMES;
        app.game_count = 2;
        app.active = -1;
        g_inits = g_shutdowns = 0;
        SDL_SetWindowTitle(omx_window(), "ombrix");
        omx_music_play(&LAUNCHER_TUNE);
    }
    std::string title() const { return SDL_GetWindowTitle(omx_window()); }
    // A game entered with a launcher that has moved on, so a reset shows.
    void enter(omx_entry how) {
        omx_enter_game(&app, 1, how);
        app.launcher.sel = 1;
        app.launcher.row = 1;
        app.launcher.t = 3.0f;
    }
    void expect_launcher_reset() const {
        EXPECT_EQ(app.launcher.sel, 0);
        EXPECT_EQ(app.launcher.row, 0);
        EXPECT_EQ(app.launcher.t, 0.0f);
    }
};

}  // namespace

TEST_F(Scene, EnteringCallsInitOnceAndSetsTheTitleOnlyWhenChosen) {
    enter(ENTER_CHOSEN);
    EXPECT_EQ(app.active, 1);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(title(), "FAKE");
    EXPECT_EQ(playing(), FAKE_NOTES);

    SetUp();
    enter(ENTER_AT_START);
    EXPECT_EQ(app.active, 1);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(title(), "ombrix");

    // No game at the index (no --game, or a stale choice): nothing starts.
    SetUp();
    for (const int index : {-1, 2}) omx_enter_game(&app, index, ENTER_CHOSEN);
    EXPECT_EQ(app.active, -1);
    EXPECT_EQ(g_inits, 0);
    EXPECT_EQ(title(), "ombrix");
}

// Escape through the event queue, QUIT TO MENU through the overlay: the
// routes the program takes, not the switch alone.
TEST_F(Scene, EscapeAndQuitToMenuEndInTheSameStateButTitleAndTune) {
    enter(ENTER_CHOSEN);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    omx_handle_events(&app);
    EXPECT_EQ(app.active, -1);
    EXPECT_EQ(g_shutdowns, 1);
    EXPECT_FALSE(app.quit);
    expect_launcher_reset();
    EXPECT_EQ(title(), "FAKE");        // left as it was
    EXPECT_EQ(playing(), FAKE_NOTES);  // the game's tune plays on

    SetUp();
    enter(ENTER_CHOSEN);
    omx_overlay_open(&app);
    omx_pad pads[2] = {};
    pads[0].held[BTN_UP] = pads[0].pressed[BTN_UP] = true;  // up from RESUME: QUIT TO MENU
    omx_overlay_step(&app, pads);
    pads[0] = omx_pad{};
    pads[0].held[BTN_A] = pads[0].pressed[BTN_A] = true;
    omx_overlay_step(&app, pads);
    EXPECT_FALSE(omx_overlay_is_open(&app));
    EXPECT_EQ(app.active, -1);
    EXPECT_EQ(g_shutdowns, 1);
    expect_launcher_reset();
    EXPECT_EQ(title(), "Ombrix");
    EXPECT_EQ(playing(), LAUNCHER_TUNE.lead);

    // Leaving again, by any route, finds no game and does nothing.
    for (const omx_exit how : {LEAVE_BY_ESCAPE, LEAVE_TO_MENU, LEAVE_AT_END})
        omx_leave_game(&app, how);
    EXPECT_EQ(g_shutdowns, 1);
}

TEST_F(Scene, TheEndOfTheProgramOnlyShutsTheGameDown) {
    enter(ENTER_AT_START);
    omx_leave_game(&app, LEAVE_AT_END);
    EXPECT_EQ(app.active, -1);
    EXPECT_EQ(g_shutdowns, 1);
    EXPECT_EQ(app.launcher.sel, 1);  // nothing shows the launcher again
    EXPECT_EQ(title(), "ombrix");
    EXPECT_EQ(playing(), FAKE_NOTES);
}
