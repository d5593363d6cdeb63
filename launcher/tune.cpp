// The launcher's tune, which the shell plays on the launcher and the audio
// self-test renders. Its busier variant is never asked for on the launcher.
#include "audio/sound.h"
#include "launcher/launcher.h"

namespace {

// Each list is (note, steps) pairs: note is a MIDI number, 69 = A 440 Hz, and
// 0 is a rest.
// clang-format off
constexpr uint8_t MENU_LEAD[] = {
    64,2, 67,1, 69,1, 67,2, 64,2, 0,2, 62,2, 64,1,
    67,1, 64,2, 60,2, 0,2, 69,2, 72,1, 71,1, 69,2,
    67,2, 0,2, 64,2, 62,1, 64,1, 60,4, 0,2,
};
constexpr uint8_t MENU_BASS[] = {
    48,2, 48,2, 45,2, 45,2, 53,2, 53,2, 43,2, 43,2,
    48,2, 48,2, 45,2, 45,2, 53,2, 53,2, 43,2, 43,2,
    48,2, 48,2, 45,2, 45,2,
};
constexpr uint8_t MENU_LEAD2[] = {
    76,1, 74,1, 72,1, 74,1, 76,2, 79,2, 76,2, 74,1,
    72,1, 71,1, 72,1, 74,2, 76,2, 74,2, 72,1, 71,1,
    69,1, 71,1, 72,2, 76,2, 72,2, 71,1, 69,1, 67,1,
    69,1, 71,2, 72,2, 67,2, 0,2,
};
constexpr uint8_t MENU_BASS2[] = {
    48,1, 52,1, 55,1, 52,1, 45,1, 48,1, 52,1, 48,1,
    53,1, 57,1, 60,1, 57,1, 43,1, 47,1, 50,1, 47,1,
    48,1, 52,1, 55,1, 52,1, 45,1, 48,1, 52,1, 48,1,
    53,1, 57,1, 60,1, 57,1, 43,1, 47,1, 50,1, 47,1,
    48,1, 52,1, 55,1, 52,1, 45,1, 48,1, 52,1, 48,1,
};
// clang-format on

}  // namespace

const omx_tune LAUNCHER_TUNE = omx_tune_of(MENU_LEAD, MENU_BASS, MENU_LEAD2, MENU_BASS2, 250);
