// The falling-blocks game's tune: a calm loop and the busier variant the
// game asks for once a player is past level 2. The game starts it itself, on
// every start.
#include "audio/sound.h"
#include "games/drop/drop_internal.h"

namespace drop {

namespace {

// Each list is (note, steps) pairs: note is a MIDI number, 69 = A 440 Hz, and
// 0 is a rest.
// clang-format off
constexpr uint8_t LEAD[] = {
    69,4, 0,2, 72,2, 71,4, 0,2, 69,2, 67,4, 0,2,
    64,2, 67,4, 0,2, 69,2, 69,4, 0,2, 64,2, 62,4,
    0,2, 60,2,
};
constexpr uint8_t BASS[] = {
    45,2, 45,2, 45,2, 45,2, 48,2, 48,2, 48,2, 48,2,
    47,2, 47,2, 47,2, 47,2, 43,2, 43,2, 43,2, 43,2,
    45,2, 45,2, 45,2, 45,2,
};
constexpr uint8_t LEAD2[] = {
    69,1, 72,1, 76,1, 72,1, 69,1, 72,1, 76,1, 72,1,
    71,1, 74,1, 77,1, 74,1, 71,1, 74,1, 77,1, 74,1,
    67,1, 71,1, 74,1, 71,1, 67,1, 71,1, 74,1, 71,1,
    69,1, 72,1, 76,1, 72,1, 69,1, 72,1, 76,1, 72,1,
    64,1, 67,1, 71,1, 67,1, 64,1, 67,1, 71,1, 67,1,
};
constexpr uint8_t BASS2[] = {
    45,1, 45,1, 52,1, 45,1, 45,1, 45,1, 52,1, 45,1,
    48,1, 48,1, 55,1, 48,1, 48,1, 48,1, 55,1, 48,1,
    47,1, 47,1, 53,1, 47,1, 47,1, 47,1, 53,1, 47,1,
    43,1, 43,1, 50,1, 43,1, 43,1, 43,1, 50,1, 43,1,
    45,1, 45,1, 52,1, 45,1, 45,1, 45,1, 52,1, 45,1,
};
// clang-format on

}  // namespace

const omx_tune TUNE = omx_tune_of(LEAD, BASS, LEAD2, BASS2, 240);

}  // namespace drop
