// Placeholder until the synthesizer lands: every call is silent.
#include "audio/sound.h"

void omx_audio_init() {}
void omx_audio_shutdown() {}
void omx_sfx(int, int, int) {}
void omx_jingle(const int*, const int*, int) {}
void omx_set_sfx_volume(int) {}
int omx_sfx_volume() {
    return 85;
}
void omx_set_music_volume(int) {}
int omx_music_volume() {
    return 45;
}
void omx_set_music_enabled(bool) {}
bool omx_music_enabled() {
    return true;
}
