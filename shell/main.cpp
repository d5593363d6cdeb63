#include "games/capsule/capsule.h"
#include "games/drop/drop.h"
#include "games/runner/runner.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static const omx_game* const games[] = {&GAME_DROP, &GAME_CAPSULE, &GAME_RUNNER};
    return omx_main(games, 3, argc, argv);
}
