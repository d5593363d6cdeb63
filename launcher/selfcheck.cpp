// Placeholder until the layout check lands.
#include "launcher/launcher.h"

int omx_launcher_selfcheck(const omx_game* const*, int) {
    return 0;
}
