// Placeholder until the sequencer lands.
#include "audio/sound.h"

const omx_tune TUNE_MENU{};
const omx_tune TUNE_DROP{};
const omx_tune TUNE_CAPSULE{};
const omx_tune TUNE_RUNNER{};
void omx_music_play(const omx_tune*) {}
void omx_music_intensity(int) {}
void omx_music_stop() {}
