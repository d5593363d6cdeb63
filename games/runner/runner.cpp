// The runner game; its entries are filled in as it is built.
#include "games/runner/runner.h"

const omx_game GAME_RUNNER = {
    "runner", "LEDGE LEAPER", "RUN AND JUMP", "REACH THE FLAG AT THE FAR RIGHT",
    2,        nullptr,        nullptr,        nullptr,
    nullptr,  nullptr,
};
