// New-press detection and the START mask, on plain records.
#include <gtest/gtest.h>

#include "shell/app.h"

// Hand-filled records for two players go through omx_new_presses, which marks a button pressed
// when it is held now but was not in the call before. That memory is the caller's prev array, so
// the same array has to follow the frames in order. The last test covers omx_game_copy on its own,
// with no prev.
TEST(Pads, PressedOnlyOnTheFirstHeldFrame) {
    bool prev[2 * BTN_COUNT] = {};
    bool pressed[3];
    for (int f = 0; f < 3; ++f) {
        // Zeroed anew each frame, so a pressed flag seen below was set by this frame's call.
        omx_pad pads[2] = {};
        pads[0].held[BTN_RIGHT] = true;
        omx_new_presses(pads, prev);
        EXPECT_TRUE(pads[0].held[BTN_RIGHT]);
        pressed[f] = pads[0].pressed[BTN_RIGHT];
        EXPECT_FALSE(pads[1].pressed[BTN_RIGHT]);
    }
    EXPECT_TRUE(pressed[0]);
    EXPECT_FALSE(pressed[1]);
    EXPECT_FALSE(pressed[2]);

    // Released for a frame, then held again: a new press.
    omx_pad up[2] = {};
    omx_new_presses(up, prev);
    omx_pad again[2] = {};
    again[0].held[BTN_RIGHT] = true;
    omx_new_presses(again, prev);
    EXPECT_TRUE(again[0].pressed[BTN_RIGHT]);
}

TEST(Pads, PlayersAreTrackedApart) {
    bool prev[2 * BTN_COUNT] = {};
    omx_pad first[2] = {};
    first[0].held[BTN_A] = true;
    omx_new_presses(first, prev);
    omx_pad second[2] = {};
    second[0].held[BTN_A] = true;
    // Player 2's A is new while player 1's is carried over; one shared slot per button would hide
    // this press.
    second[1].held[BTN_A] = true;
    omx_new_presses(second, prev);
    EXPECT_FALSE(second[0].pressed[BTN_A]);
    EXPECT_TRUE(second[1].pressed[BTN_A]);
}

TEST(Pads, GamesNeverSeeStart) {
    omx_pad in[2] = {};
    // Everything starts true, so a false in the copy can only come from the mask.
    for (auto& p : in)
        for (int b = 0; b < BTN_COUNT; ++b) p.held[b] = p.pressed[b] = true;
    omx_pad out[2];
    omx_game_copy(in, out);
    for (int p = 0; p < 2; ++p) {
        for (int b = 0; b < BTN_COUNT; ++b) {
            EXPECT_EQ(out[p].held[b], b != BTN_START) << p << " " << b;
            EXPECT_EQ(out[p].pressed[b], b != BTN_START) << p << " " << b;
        }
        EXPECT_TRUE(in[p].held[BTN_START]);  // the launcher's records keep it
    }
}
