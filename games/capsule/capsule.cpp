// The capsule game; its entries are filled in as it is built.
#include "games/capsule/capsule.h"

const omx_game GAME_CAPSULE = {
    "capsule", "GERM GAUNTLET", "MATCH VIRUSES", "LINE UP FOUR OF A COLOUR TO CLEAR IT",
    2,         nullptr,         nullptr,         nullptr,
    nullptr,   nullptr,
};
