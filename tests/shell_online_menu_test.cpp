// The ONLINE menu's screens and the ready screen, headless: presses fed in,
// the state read back, and the screens drawn into a canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/look.h"
#include "shell/app.h"
#include "shell/online_menu.h"
#include "shell/ready.h"

namespace {

// One frame's presses: U D L R A B, E erase, a newline Return, any other
// character typed.
omx_menu_input in(const std::string& keys) {
    omx_menu_input i{};
    for (char k : keys) {
        if (k == 'U')
            i.up = true;
        else if (k == 'D')
            i.down = true;
        else if (k == 'L')
            i.left = true;
        else if (k == 'R')
            i.right = true;
        else if (k == 'A')
            i.a = true;
        else if (k == 'B')
            i.b = true;
        else if (k == 'E')
            i.erase = true;
        else if (k == '\n')
            i.enter = true;
        else
            i.typed = k;
    }
    return i;
}

omx_menu_action feed(omx_online_menu* m, const std::vector<std::string>& frames, int heard) {
    omx_menu_action last = omx_menu_action::none;
    for (const std::string& f : frames) last = omx_online_menu_act(m, in(f), heard);
    return last;
}

TEST(OnlineMenu, TheMainScreenChoosesAndGoesBack) {
    struct rule {
        const char* what;
        std::vector<std::string> frames;
        int heard;
        omx_menu_action want;
        omx_menu_screen screen;
    } const cases[] = {
        {"A hosts", {"A"}, 0, omx_menu_action::host, omx_menu_screen::main},
        {"B goes back to the launcher", {"B"}, 2, omx_menu_action::leave, omx_menu_screen::main},
        {"down and A opens the entry",
         {"D", "A"},
         0,
         omx_menu_action::none,
         omx_menu_screen::entry},
        {"up wraps past the games heard",
         {"U", "A"},
         2,
         omx_menu_action::join_lan,
         omx_menu_screen::main},
        {"with nothing heard down wraps to HOST",
         {"D", "D", "A"},
         0,
         omx_menu_action::host,
         omx_menu_screen::main},
        {"B on the entry is back on the main screen",
         {"D", "A", "B"},
         0,
         omx_menu_action::none,
         omx_menu_screen::main},
    };
    for (const rule& r : cases) {
        omx_online_menu m;
        omx_online_menu_init(&m, false);
        EXPECT_EQ(feed(&m, r.frames, r.heard), r.want) << r.what;
        EXPECT_EQ(m.screen, r.screen) << r.what;
    }
    omx_online_menu m;
    omx_online_menu_init(&m, false);
    EXPECT_EQ(feed(&m, {"D", "D", "D", "A"}, 3), omx_menu_action::join_lan);
    EXPECT_EQ(m.chosen_lan, 1);
    // A game heard no more does not leave the highlight beyond the list.
    EXPECT_EQ(feed(&m, {"A"}, 1), omx_menu_action::join_lan);
    EXPECT_EQ(m.chosen_lan, 0);
}

TEST(OnlineMenu, ACodeIsTypedOrPickedWithTheDpad) {
    omx_online_menu m;
    omx_online_menu_init(&m, true);
    feed(&m, {"D", "A"}, 0);
    ASSERT_EQ(m.screen, omx_menu_screen::entry);
    // Typed: letters upper-cased, look-alikes refused, the dash kept.
    feed(&m, {"7", "k", "q", "-", "O", "1", "3"}, 0);
    EXPECT_STREQ(m.text, "7KQ-3");
    feed(&m, {"E"}, 0);
    EXPECT_STREQ(m.text, "7KQ-");
    // Picked: the first letter is 2; left from it wraps to OK.
    feed(&m, {"A", "R", "A"}, 0);
    EXPECT_STREQ(m.text, "7KQ-23");
    feed(&m, {"L", "L", "L"}, 0);  // 1, then OK, then DEL
    feed(&m, {"A"}, 0);
    EXPECT_STREQ(m.text, "7KQ-2");
    EXPECT_EQ(feed(&m, {"R", "A"}, 0), omx_menu_action::join_typed);
    // Return joins what is typed, wherever the d-pad's place is.
    m.pick = 0;
    EXPECT_EQ(feed(&m, {"\n"}, 0), omx_menu_action::join_typed);
    EXPECT_STREQ(m.text, "7KQ-2");
    // An empty entry joins nothing.
    omx_online_menu_init(&m, false);
    feed(&m, {"D", "A", "L", "A"}, 0);
    EXPECT_STREQ(m.text, "");
    EXPECT_EQ(m.screen, omx_menu_screen::entry);
    // An address takes digits, dots and the colon only.
    feed(&m, {"1", "2", "7", ".", "x", "0", ":", "9"}, 0);
    EXPECT_STREQ(m.text, "127.0:9");
}

// The stick presses once per push to a side, however it wavers near the edge.
TEST(OnlineMenu, TheStickPressesOncePerPush) {
    struct step {
        int value, press;
    };
    const step moves[] = {{0, 0},      {12000, 0}, {17000, 1},   {30000, 0},   {12000, 0},
                          {17000, 0},  {7000, 0},  {16000, 1},   {-20000, -1}, {-9000, 0},
                          {-32768, 0}, {0, 0},     {-16000, -1}, {32767, 1}};
    int8_t zone = 0;
    for (const step& m : moves) EXPECT_EQ(omx_menu_stick(&zone, m.value), m.press) << m.value;
}

TEST(OnlineMenu, AFailureShowsUntilAPressAndEveryScreenDraws) {
    omx_online_menu m;
    omx_online_menu_init(&m, false);
    omx_online_menu_fail(&m, "nobody joined within 60 s: host again");
    EXPECT_EQ(m.screen, omx_menu_screen::failed);
    EXPECT_EQ(feed(&m, {"A"}, 0), omx_menu_action::none);
    EXPECT_EQ(m.screen, omx_menu_screen::main);

    static uint32_t px[OMX_CANVAS_W * OMX_CANVAS_H];
    omx_canvas c = {OMX_CANVAS_W, OMX_CANVAS_H, px};
    omx_lan_game heard{};
    std::strcpy(heard.name, "kitchen");
    std::strcpy(heard.game, "drop");
    heard.players = 1;
    // Each screen paints the whole canvas: nothing of the last one is left.
    const auto painted = [&] {
        for (uint32_t p : px)
            if (p == 0xdeadbeef) return false;
        return true;
    };
    const auto fresh = [&] {
        for (uint32_t& p : px) p = 0xdeadbeef;
    };
    for (int screen = 0; screen < 3; ++screen) {
        m.screen = static_cast<omx_menu_screen>(screen);
        fresh();
        omx_online_menu_draw(&m, &c, &heard, 1, true);
        EXPECT_TRUE(painted()) << screen;
    }
    fresh();
    omx_online_draw_hosting(&c, "7KQ-3XW-9PA", "192.168.1.20:7777", false);
    EXPECT_TRUE(painted());
    fresh();
    omx_online_draw_progress(&c, "7KQ-3XW-9PA", "CONNECTING THROUGH THE RELAY", false);
    EXPECT_TRUE(painted());
}

// Both press A (either first, once is enough), then 3 s of count, then the
// screen is gone.
TEST(ReadyScreen, BothPressAThenTheCountRunsOut) {
    static omx_app app;
    app.ready = OMX_READY_SESSION | OMX_READY_SHOWS;
    omx_pad none[2] = {}, p1[2] = {}, p2[2] = {};
    p1[0].pressed[BTN_A] = true;
    p2[1].pressed[BTN_A] = true;
    omx_ready_step(&app, none, nullptr);
    omx_ready_step(&app, p2, nullptr);
    omx_ready_step(&app, p2, nullptr);  // again changes nothing
    EXPECT_EQ(app.ready, OMX_READY_SESSION | OMX_READY_SHOWS | OMX_READY_P2);
    EXPECT_EQ(app.ready_count, 0);
    omx_ready_step(&app, p1, nullptr);
    EXPECT_EQ(app.ready_count, OMX_READY_COUNT);
    int steps = 0;
    while (omx_ready_shows(&app) && steps < 1000) {
        omx_ready_step(&app, p1, nullptr);  // presses while it counts change nothing
        ++steps;
    }
    EXPECT_EQ(steps, OMX_READY_COUNT);
    EXPECT_EQ(app.ready_count, 0);
    EXPECT_EQ(app.ready, OMX_READY_SESSION);  // the rematch is still to come

    struct bytes {
        uint8_t ready, count;
        bool valid;
    } const cases[] = {
        {0, 0, true},    {0x90, 0, true},  {0x93, 180, true}, {0x93, 181, false}, {0x91, 10, false},
        {0x13, 0, true}, {0x13, 5, false}, {0, 5, false},     {0x80, 0, false},   {0x94, 0, false},
    };
    for (const bytes& b : cases)
        EXPECT_EQ(omx_ready_valid(b.ready, b.count), b.valid)
            << int{b.ready} << " " << int{b.count};
}

// A game's end in a session with the screens: both A presses, in any
// order and steps apart, start it again; a game that goes on clears them.
bool g_over = false;
int g_inits = 0;

TEST(Rematch, BothPressAAtAGamesEnd) {
    static omx_game game;
    game.id = "fake";
    game.init = [] {
        ++g_inits;
        g_over = false;
    };
    game.over = [] { return g_over; };
    static const omx_game* const table[] = {&game};
    static omx_app app;
    app.games = table;
    app.game_count = 1;
    app.active = 0;
    app.ready = OMX_READY_SESSION;
    omx_pad none[2] = {}, p1[2] = {}, p2[2] = {};
    p1[0].pressed[BTN_A] = true;
    p2[1].pressed[BTN_A] = true;
    omx_rematch_step(&app, p1);  // not over: nothing counts
    EXPECT_EQ(app.ready, OMX_READY_SESSION);
    EXPECT_FALSE(omx_rematch_holds(&app, none));  // a game that goes on steps
    g_over = true;
    EXPECT_TRUE(omx_rematch_offered(&app));
    // At its end the game waits, but for a press of A, which it may act on.
    EXPECT_TRUE(omx_rematch_holds(&app, none));
    EXPECT_FALSE(omx_rematch_holds(&app, p1));
    EXPECT_FALSE(omx_rematch_holds(&app, p2));
    omx_rematch_step(&app, p2);
    omx_rematch_step(&app, none);
    EXPECT_EQ(app.ready, OMX_READY_SESSION | OMX_READY_P2);
    omx_rematch_step(&app, p1);
    EXPECT_EQ(g_inits, 1);
    EXPECT_EQ(app.ready, OMX_READY_SESSION);
    // Offline (no session byte) nothing is offered or counted.
    g_over = true;
    app.ready = 0;
    EXPECT_FALSE(omx_rematch_offered(&app));
    EXPECT_FALSE(omx_rematch_holds(&app, none));
    omx_rematch_step(&app, p1);
    EXPECT_EQ(app.ready, 0);
}

}  // namespace
