// The runner's tune: a calm loop and the busier variant the game asks for
// when time runs short or an enemy is close ahead. The game starts it
// itself, on every start.
#include "audio/sound.h"
#include "games/runner/runner_internal.h"

namespace {

// Each list is (note, steps) pairs: note is a MIDI number, 69 = A 440 Hz, and
// 0 is a rest.
// clang-format off
constexpr uint8_t RUN_LEAD[] = {
    72,2, 76,2, 79,2, 0,2, 0,2, 77,2, 76,2, 74,2,
    0,2, 0,2, 72,2, 76,2, 81,2, 0,2, 0,2, 79,2,
    76,2, 72,2, 0,2, 0,2,
};
constexpr uint8_t RUN_BASS[] = {
    48,2, 48,2, 45,2, 45,2, 53,2, 53,2, 43,2, 43,2,
    48,2, 48,2, 45,2, 45,2, 53,2, 53,2, 43,2, 43,2,
    48,2, 48,2, 43,2, 43,2,
};
constexpr uint8_t RUN_LEAD2[] = {
    72,1, 76,1, 79,1, 84,1, 79,1, 76,1, 72,1, 76,1,
    77,1, 81,1, 84,1, 81,1, 77,1, 74,1, 69,1, 74,1,
    72,1, 76,1, 81,1, 76,1, 72,1, 69,1, 76,1, 69,1,
    79,1, 76,1, 72,1, 67,1, 76,1, 72,1, 67,1, 64,1,
    72,1, 76,1, 79,1, 84,1, 79,1, 76,1, 72,1, 0,2,
};
constexpr uint8_t RUN_BASS2[] = {
    48,1, 55,1, 48,1, 55,1, 45,1, 52,1, 45,1, 52,1,
    53,1, 60,1, 53,1, 60,1, 43,1, 50,1, 43,1, 50,1,
    48,1, 55,1, 48,1, 55,1, 45,1, 52,1, 45,1, 52,1,
    53,1, 60,1, 53,1, 60,1, 43,1, 50,1, 43,1, 50,1,
    48,1, 55,1, 48,1, 55,1, 45,1, 52,1, 45,1, 52,1,
};
// clang-format on

}  // namespace

namespace runner {

const omx_tune TUNE = omx_tune_of(RUN_LEAD, RUN_BASS, RUN_LEAD2, RUN_BASS2, 225);

}  // namespace runner
