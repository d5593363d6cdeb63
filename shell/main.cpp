// The program: the shell with the built-in games, in launcher order. The
// table comes from games/list.cmake.
#include "games.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    return omx_main(OMBRIX_GAME_TABLE, OMBRIX_GAME_COUNT, argc, argv);
}
