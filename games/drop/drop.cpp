// The falling-blocks game; its entries are filled in as it is built.
#include "games/drop/drop.h"

const omx_game GAME_DROP = {
    "drop",  "STACK PIT", "FALLING BLOCKS", "CLEAR LINES BEFORE THE WELL FILLS UP",
    2,       nullptr,     nullptr,          nullptr,
    nullptr, nullptr,
};
