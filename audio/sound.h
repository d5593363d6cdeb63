// Sound: the audio device, eight square-wave effect voices, the two-channel
// music sequencer and the offline self-test. The tunes belong to the screens
// that play them. Every call that plays sound quietly does nothing while no
// device is open.
#pragma once

#include <cstddef>
#include <cstdint>

bool omx_audio_init();  // false when no device opened: the run goes on silently
void omx_audio_shutdown();

void omx_sfx(int hz, int ms, int volume);

// A sound effect as the games name them in their tuning: pitch in Hz,
// length in ms, volume.
struct omx_effect {
    int hz, ms, volume;
};
inline void omx_sfx(const omx_effect& e) {
    omx_sfx(e.hz, e.ms, e.volume);
}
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
    const uint8_t* lead = nullptr;
    int32_t lead_n = 0;
    const uint8_t* bass = nullptr;
    int32_t bass_n = 0;
    int32_t step_ms = 0;  // 0 or less means 200
    uint8_t duty = 0;     // lead pulse width in percent; 0 means 50
    const uint8_t* lead2 = nullptr;
    int32_t lead2_n = 0;
    const uint8_t* bass2 = nullptr;
    int32_t bass2_n = 0;
};

// The number of (note, length) pairs in a note list.
template <size_t N>
constexpr int32_t omx_pairs(const uint8_t (&)[N]) {
    return static_cast<int32_t>(N / 2);
}

// A tune of four whole note lists, each counted from its own size.
template <size_t A, size_t B, size_t C, size_t D>
constexpr omx_tune omx_tune_of(const uint8_t (&lead)[A], const uint8_t (&bass)[B],
                               const uint8_t (&lead2)[C], const uint8_t (&bass2)[D],
                               int32_t step_ms, uint8_t duty = 50) {
    return {.lead = lead,
            .lead_n = omx_pairs(lead),
            .bass = bass,
            .bass_n = omx_pairs(bass),
            .step_ms = step_ms,
            .duty = duty,
            .lead2 = lead2,
            .lead2_n = omx_pairs(lead2),
            .bass2 = bass2,
            .bass2_n = omx_pairs(bass2)};
}

void omx_music_play(const omx_tune* tune);  // null stops the music
void omx_music_intensity(int intense);
void omx_music_stop();

// Steps run again after a rollback make no sound: while quiet, effects are
// dropped and the music calls only change what is asked to play. Quiet
// nests, each `true` ended by one `false`; ending the outermost makes the
// mixer follow what was asked.
void omx_audio_quiet(bool on);
bool omx_audio_is_quiet();
// What the music is asked to play, with or without a device: the tune (null
// for none) and the intense variant's wish.
const omx_tune* omx_music_tune();
int omx_music_intense();
// Puts the music where a restored state says it is: the tune restarts only
// when another one (or none) plays now, so a rewind within one tune leaves
// it running.
void omx_music_follow(const omx_tune* tune, int intense);

// Renders one second of `tune` offline and writes a summary. Returns 0 when
// the music is audible, 1 otherwise.
int omx_audio_selftest(const omx_tune* tune, char* buf, int size);
