// The program: the shell with the built-in games, in launcher order. Adding
// a game is one more descriptor here.
#include <iterator>

#include "games/capsule/capsule.h"
#include "games/drop/drop.h"
#include "games/runner/runner.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static const omx_game* const games[] = {&GAME_DROP, &GAME_CAPSULE, &GAME_RUNNER};
    return omx_main(games, static_cast<int>(std::size(games)), argc, argv);
}
