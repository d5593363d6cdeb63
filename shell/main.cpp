// The program: the shell with the built-in games, in launcher order. The
// table comes from games/list.cmake.
#include <iterator>

#include "games.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    static const omx_game* const games[] = {OMBRIX_GAME_DESCRIPTORS};
    return omx_main(games, static_cast<int>(std::size(games)), argc, argv);
}
