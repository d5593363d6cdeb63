// The capsule game's tune: a calm loop and the busier variant the game asks
// for when a bottle fills up or past level 2. The game starts it itself.
#include "audio/sound.h"
#include "games/capsule/capsule_internal.h"

namespace capsule {

namespace {

// Each list is (note, steps) pairs: note is a MIDI number, 69 = A 440 Hz, and
// 0 is a rest.
// clang-format off
constexpr uint8_t LEAD[] = {
    64,2, 67,2, 72,2, 0,2, 0,2, 71,2, 67,2, 64,2,
    0,2, 0,2, 65,2, 69,2, 74,2, 0,2, 0,2, 72,2,
    69,2, 65,2, 0,2, 0,2,
};
constexpr uint8_t BASS[] = {
    48,2, 48,2, 43,2, 43,2, 53,2, 53,2, 50,2, 50,2,
    48,2, 48,2, 43,2, 43,2, 53,2, 53,2, 50,2, 50,2,
    48,2, 48,2, 43,2, 43,2,
};
constexpr uint8_t LEAD2[] = {
    72,1, 76,1, 79,1, 76,1, 72,1, 76,1, 79,1, 76,1,
    71,1, 74,1, 79,1, 74,1, 71,1, 74,1, 79,1, 74,1,
    65,1, 69,1, 74,1, 69,1, 65,1, 69,1, 74,1, 69,1,
    72,1, 76,1, 79,1, 76,1, 72,1, 76,1, 79,1, 76,1,
    67,1, 72,1, 76,1, 72,1, 67,1, 72,1, 76,1, 72,1,
};
constexpr uint8_t BASS2[] = {
    48,1, 55,1, 48,1, 55,1, 43,1, 50,1, 43,1, 50,1,
    53,1, 60,1, 53,1, 60,1, 50,1, 57,1, 50,1, 57,1,
    48,1, 55,1, 48,1, 55,1, 43,1, 50,1, 43,1, 50,1,
    53,1, 60,1, 53,1, 60,1, 50,1, 57,1, 50,1, 57,1,
    48,1, 55,1, 48,1, 55,1, 43,1, 50,1, 43,1, 50,1,
};
// clang-format on

}  // namespace

const omx_tune TUNE = omx_tune_of(LEAD, BASS, LEAD2, BASS2, 245);

}  // namespace capsule
