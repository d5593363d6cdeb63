// Sound: the audio device, eight square-wave effect voices, the two-channel
// music sequencer and its four tunes, and the offline self-test. Every call
// that plays sound quietly does nothing while no device is open.
#pragma once

#include <cstdint>

bool omx_audio_init();  // false when no device opened: the run goes on silently
void omx_audio_shutdown();

void omx_sfx(int hz, int ms, int volume);
void omx_jingle(const int* hz, const int* ms, int count);  // blocks the caller

void omx_set_sfx_volume(int percent);  // clamped to 0..100
int omx_sfx_volume();
void omx_set_music_volume(int percent);  // clamped to 0..100
int omx_music_volume();
void omx_set_music_enabled(bool on);
bool omx_music_enabled();

// A note list is `n` (note, length) byte pairs; note 0 is a rest, length is
// in steps and 0 counts as 1.
struct omx_tune {
    const uint8_t* lead;
    int32_t lead_n;
    const uint8_t* bass;
    int32_t bass_n;
    int32_t step_ms;  // 0 or less means 200
    uint8_t duty;     // lead pulse width in percent; 0 means 50
    const uint8_t* lead2;
    int32_t lead2_n;
    const uint8_t* bass2;
    int32_t bass2_n;
};

extern const omx_tune TUNE_MENU;
extern const omx_tune TUNE_DROP;
extern const omx_tune TUNE_CAPSULE;
extern const omx_tune TUNE_RUNNER;

void omx_music_play(const omx_tune* tune);  // null stops the music
void omx_music_intensity(int intense);
void omx_music_stop();

// Renders one second of the launcher tune offline and writes a summary.
// Returns 0 when the music is audible, 1 otherwise.
int omx_audio_selftest(char* buf, int size);
