// The runner's screen as golden hashes of whole canvases in the scenes that
// matter (a changed picture changes its hash), the player's visibility that
// the rules decide, the debug line, and the launcher picture.
#include <string>

#include "gfx/look.h"
#include "runner_fixture.h"
#include "tests/gfx_fixture.h"

using namespace runner_test;

namespace {

// One canvas shared by the tests here, row by row, so pixel (x, y) is g_buf[y * 320 + x]. Nothing
// clears it between paints: what count reads is what the last paint left.
uint32_t g_buf[320 * 240];
omx_canvas g_c = {320, 240, g_buf};

void paint(const state& run) {
    draw(run, &g_c);
}

// Both corners are inclusive: 48 to 60 is 13 columns. The coordinates index g_buf unchecked, so
// callers must stay within 0..319 and 0..239.
int count(int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += g_buf[y * 320 + x] == colour;
    return n;
}

// Whole pixels are compared, so these must equal the colours the player is drawn in.
constexpr uint32_t SKIN = 0xfff2c8a0, HAIR = 0xff4a2c18;

// The drop from the start lands in frame 9, so after 12 frames the player stands at y = 192. The
// course's own enemies stay in this picture.
void standing(state& run) {
    start(run, 1);
    driver{run}.frames(12);
}
// The camera is set by hand and no frame follows, so update cannot move it. Column 26 begins at 16
// * 26 = 416, which is 116 on the screen.
void at_the_first_pipe(state& run) {
    start(run, 1);
    no_enemies(run);
    run.cam = 300.0f;
}
// The pole's column 137 begins at x = 2192, so it appears at 272. The map ends at 2240, which
// makes 1920 the camera's rightmost place.
void at_the_pole(state& run) {
    start(run, 1);
    no_enemies(run);
    run.cam = 1920.0f;
}
void block_half_way_up(state& run) {
    start(run, 1);
    no_enemies(run);
    run.cam = 100.0f;
    run.tile[9 * COLS + 20] = TILE_USED;
    // The count has to go with the entry, because slots past nbump are not live.
    run.nbump = 1;
    run.bump[0] = {20, 9, 0.09f};
}
// The edits come after start, which would reset them. Lives and scores differ between the two
// players, so bars that read the wrong player's slot change the hash.
void second_player_big(state& run) {
    start(run, 1, 2);
    driver{run}.frames(12);
    run.score[1] = 1234;
    run.coins = 7;
    run.lives[0] = 2;
    run.turn = 1;
    make_big(run);
    run.time_left = 99.9f;
}
void things_that_move(state& run) {
    start(run, 1);
    run.cam = 20.0f;
    // Cutting the count to two drops the course's remaining enemies from the picture.
    run.nen = 2;
    run.en[0] = walker(180.0f, 193.5f);
    run.en[1] = walker(230.0f, 193.5f);
    run.en[1].alive = false;
    run.en[1].squash_t = 0.1f;
    spawn_brick_particles(run, 12, 7);  // in the open sky
    run.pw = {.x = 300.0f,
              .y = 180.0f,
              .vx = 0.0f,
              .vy = 0.0f,
              .rise_t = 0.0f,
              .active = true,
              .rising = false};
}
void boss_flashing(state& run) {
    start(run, 3);
    no_enemies(run);
    run.cam = 1800.0f;
    run.boss.hp = 2;
    run.boss.flash_t = 0.05f;  // trunc(30 * 0.05) = 1, odd: white
}
void course_clear(state& run) {
    start(run, 1);
    run.cleared_t = 1.0f;
}
void final_course_clear(state& run) {
    start(run, 8);
    run.cleared_t = 1.0f;
}
// Winning leaves level one past the last index along with won, so this picture must be drawn
// without a current course.
void all_clear(state& run) {
    start(run, 8);
    run.won = true;
    run.level = 8;
    run.score[0] = 4200;
}
// Builds the pause after a last death. The number of players and player 2's lives decide which of
// the three endings shows.
void out(state& run, int players, int other_lives) {
    start(run, 1, players);
    run.dead = true;
    run.lives[0] = 0;
    run.lives[1] = other_lives;
}
// start gives player 2 three lives even in a one-player game, so this scene also pins that they
// don't count there.
void game_over(state& run) {
    out(run, 1, 3);
}
void both_out(state& run) {
    out(run, 2, 0);
}
void first_out_second_to_come(state& run) {
    out(run, 2, 1);
}

}  // namespace

TEST(RunnerScreen, GoldenScenes) {
    const struct {
        const char* what;
        void (*setup)(state&);
        const char* hash;
    } scenes[] = {
        {"standing at the start", standing, "66ab4488eb5151fc"},
        {"the pipe at column 26", at_the_first_pipe, "5933e33109d305b3"},
        {"the pole and its cloth", at_the_pole, "2fdfa4924d8e0f3a"},
        {"a used block bumped half way up", block_half_way_up, "80a90f2d08b6af6b"},
        {"the bars in player 2's turn, big", second_player_big, "4d1e3c49d71e805a"},
        {"enemies, a squashed one, fragments, the shroom", things_that_move, "74ac092987669ea4"},
        {"the boss blinking after a hit", boss_flashing, "7890d70f63f3e37a"},
        {"course clear", course_clear, "f912e1ba0e82b8f7"},
        {"final course clear", final_course_clear, "bcd70537d4ec878d"},
        {"all courses clear", all_clear, "436e1614e5ab61b6"},
        {"game over", game_over, "0ab6f4291302b7ce"},
        {"both players out", both_out, "20bb55ec403b813b"},
        {"player 1 out, player 2 still to play", first_out_second_to_come, "4da438b3ac9ba867"},
    };
    // The state is new for each scene but the canvas is not, so the hashes are independent of the
    // table's order only while draw covers the whole canvas.
    for (const auto& c : scenes) {
        state run{};
        c.setup(run);
        paint(run);
        EXPECT_EQ(hash_of(g_c), c.hash) << c.what;
    }
}

TEST(RunnerScreen, PlayerHiddenWhileDeadBlinkingOrSunkIntoAPipe) {
    state run{};
    start(run, 1);
    no_enemies(run);
    driver d{run};
    d.frames(12);
    paint(run);
    // Red has to be found here first, or the zero counts below would prove nothing.
    EXPECT_GT(count(48, 192, 60, 207, OMX_RED), 0);
    run.invuln = 1.5f;  // static_cast<int>(14 * 1.5) = 21, odd: hidden
    paint(run);
    EXPECT_EQ(count(48, 192, 60, 207, OMX_RED), 0);
    run.invuln = 1.45f;  // 20, even: shown
    paint(run);
    EXPECT_GT(count(48, 192, 60, 207, OMX_RED), 0);
    run.invuln = 0.0f;
    run.dead = true;
    paint(run);
    EXPECT_EQ(count(48, 192, 60, 207, OMX_RED), 0);

    // Going down the pipe at column 26: the mouth is drawn over the player.
    start(run, 1);
    no_enemies(run);
    d.frames(12);
    stand(run, 16.0f * 26.0f + 2.0f, 11);
    // These frames let the rules notice the pipe under the player; DOWN starts a ride only from
    // there.
    d.frames(3);
    d.frame({BTN_DOWN});
    // With the press that is 25 frames, still on the way down; the debug test below finds the
    // player coming up after 34.
    d.frames(24, {BTN_DOWN});
    ASSERT_EQ(run.pipe_dir, 1);
    paint(run);
    const int px = static_cast<int>(run.pl.x - run.cam);
    // Rows 176 to 207 are tile rows 11 and 12, the pipe itself. The columns take one pixel more on
    // either side of the 12-pixel-wide player.
    EXPECT_EQ(count(px - 1, 176, px + 12, 207, OMX_RED) + count(px - 1, 176, px + 12, 207, SKIN),
              0);
    EXPECT_GT(count(px - 1, 160, px + 12, 175, HAIR), 0);  // the top of the head shows
}

TEST(RunnerDebug, LineOnTheFirstCourseOnAPipeAndOnABossCourse) {
    state run{};
    start(run, 1);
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
    // The pair is the ride's direction, 1 down and -1 up, then a pipe's index, -1 for none. Here
    // the player stands on pipe 0 without riding.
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
    // Without this a shorter line would wrap the unsigned subtraction below, and substr would
    // throw.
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
    // The size includes the terminator: 1 leaves an empty string, base + 1 stops just before "
    // blocked=", base + 5 keeps " blo", and the last size loses the final four characters.
    for (int size : {1, 20, static_cast<int>(base) + 1, static_cast<int>(base) + 5,
                     static_cast<int>(whole.size()) - 3}) {
        char buf[256];
        // The filler makes a missing terminator show up as trailing x's.
        std::memset(buf, 'x', sizeof buf);
        debug(run, buf, size);
        EXPECT_EQ(std::string(buf), whole.substr(0, static_cast<size_t>(size) - 1)) << size;
    }
}

// The three hashes differ, so a picture that stopped moving would fail.
TEST(RunnerMiniature, GoldenPictures) {
    // The question block bobs, the coin turns and the runner strides with t.
    const struct {
        float t;
        const char* hash;
    } pictures[] = {
        {0.0f, "3099cb3c1219c345"}, {0.125f, "b71c0cd0f54b5585"}, {0.4f, "5e97d18a6c141085"}};
    for (const auto& c : pictures) {
        const miniature_fixture<GAME_RUNNER> pic(212, 46, c.t, 0xff161b26u);
        EXPECT_EQ(hash_of(pic.c), c.hash) << "t " << c.t;
    }
}

// The controls show on the course a game starts on, for its first seconds,
// and only once a player has used a device; the two devices' words differ.
TEST(RunnerScreen, ControlsShowAtTheStartOnceADeviceIsInUse) {
    const struct {
        omx_device device;
        int start_level;
        int frames;
        bool shown;
    } cases[] = {
        {OMX_DEVICE_NONE, 1, 12, false}, {OMX_DEVICE_KEYS, 1, 12, true},
        {OMX_DEVICE_PAD, 1, 12, true},   {OMX_DEVICE_KEYS, 1, 250, false},
        {OMX_DEVICE_KEYS, 3, 12, true},
    };
    uint32_t keys_row[200] = {}, pad_row[200] = {};
    for (const auto& c : cases) {
        omx_set_prompt_device(c.device);
        state run{};
        start(run, c.start_level);
        driver{run}.frames(c.frames);
        paint(run);
        // Row 30 must be blue across all 200 columns from 60 to 259, so stray blue elsewhere in
        // the scene does not pass for the panel.
        EXPECT_EQ(count(60, 30, 259, 30, OMX_BLUE) == 200, c.shown)
            << c.device << " level " << c.start_level << " after " << c.frames;
        // With no device this picks pad_row too, but that case is not shown and so copies nothing.
        uint32_t* row = c.device == OMX_DEVICE_KEYS ? keys_row : pad_row;
        if (c.shown && c.frames == 12 && c.start_level == 1)
            for (int x = 0; x < 200; ++x) row[x] = g_buf[34 * 320 + 60 + x];
    }
    // The device is kept outside the game's state, so start does not reset it; left set, it would
    // put the controls into other tests' pictures.
    omx_set_prompt_device(OMX_DEVICE_NONE);
    // The explicit length compares all 800 bytes, zero bytes included.
    EXPECT_NE(std::string(reinterpret_cast<char*>(keys_row), sizeof keys_row),
              std::string(reinterpret_cast<char*>(pad_row), sizeof pad_row));

    // Player 2's turn names player 2's keys; a later course reached in play
    // shows none.
    omx_set_prompt_device(OMX_DEVICE_KEYS);
    state run{};
    start(run, 1, 2);
    run.turn = 1;
    paint(run);
    EXPECT_EQ(count(60, 30, 259, 30, OMX_BLUE), 200);
    EXPECT_NE(std::string(reinterpret_cast<char*>(g_buf + 34 * 320 + 60), sizeof keys_row),
              std::string(reinterpret_cast<char*>(keys_row), sizeof keys_row));
    start(run, 1);
    // Level counts from 0, so this is the second course while the game's start setting is still
    // the first.
    run.level = 1;
    paint(run);
    EXPECT_LT(count(60, 30, 259, 30, OMX_BLUE), 200);
    omx_set_prompt_device(OMX_DEVICE_NONE);
}
