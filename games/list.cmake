# The games, in launcher order: the one list the build, the tests, the
# benchmarks, the program's table and the package check read. A game <id> is
# the folder games/<id>, building the library omx_<id>, whose <id>.h declares
# the descriptor GAME_<ID> (upper case).
set(OMBRIX_GAMES drop capsule runner)
