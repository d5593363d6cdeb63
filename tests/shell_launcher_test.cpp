// The real program's launcher, with the built-in games' descriptors, against
// the launcher module driven and drawn here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "games.h"
#include "launcher/launcher.h"
#include "tests/harness.h"

// The real program's launcher frame, pressed through by a script, is the
// frame drawn here after the same presses: frame k shows k + 1 updates.
TEST(ShellLauncher, TheProgramsLauncherMatchesTheLauncherDrawnHere) {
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
        omx_launcher_update(&l, pads, 2, 3, nullptr, 1.0f / 60.0f);
    }
    EXPECT_EQ(l.sel, 1);
    EXPECT_EQ(l.row, 1);
    EXPECT_EQ(omx_players(), 2);
    std::vector<uint32_t> buf(320 * 240, 0);
    omx_canvas c{320, 240, buf.data()};
    omx_launcher_draw(&l, &c, OMBRIX_GAME_TABLE, OMBRIX_GAME_COUNT);
    omx_set_players(1);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(got.at(x, y), buf[static_cast<size_t>(y) * 320 + x] | 0xff000000u)
                << x << "," << y;
}
