// The voices, the mixer and the sequencer, run offline: the tests make the
// mutex themselves and call the mixer on their own buffers, as the self-test
// does, so no device is needed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "audio/sound_internal.h"
#include "games/capsule/capsule.h"
#include "games/drop/drop_internal.h"
#include "games/runner/runner_internal.h"
#include "launcher/launcher.h"

using namespace omx_sound;

namespace {

// A clean sound module with a mutex and, unless told otherwise, sound
// switched on as if a device were open.
class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        g_lock = SDL_CreateMutex();
        ASSERT_NE(g_lock, nullptr);
        g_enabled = 1;
        std::memset(g_voice, 0, sizeof g_voice);
        g_mus[0] = omx_channel{};
        g_mus[1] = omx_channel{};
        g_have_tune = false;
        g_step_samples = 0;
        omx_set_sfx_volume(85);
        omx_set_music_volume(45);
        omx_set_music_enabled(true);
    }
    void TearDown() override {
        if (g_lock) SDL_DestroyMutex(g_lock);
        g_lock = nullptr;
        g_enabled = 0;
    }
    // Runs the mixer as the callback does: volume and tune read once.
    std::vector<int16_t> mix(int n) {
        std::vector<int16_t> out(static_cast<size_t>(n));
        mix_samples(out.data(), n, g_have_tune, static_cast<float>(omx_music_volume()) / 100.0f);
        return out;
    }
};

// A steady square voice at full attack, +1 for `amp` > 0 or -1 otherwise.
omx_voice steady(float amp) {
    omx_voice v{};
    v.total = 100000;
    v.left = 50000;
    v.duty = 0.5f;
    v.phase = amp >= 0.0f ? 0.0f : 0.75f;
    v.amp = amp >= 0.0f ? amp : -amp;
    return v;
}

TEST_F(Sound, SelftestGivesTheReferenceFiguresAndPasses) {
    char buf[160];
    EXPECT_EQ(omx_audio_selftest(&LAUNCHER_TUNE, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "samples=48000 non-zero=47940 peak=2422 rms=1233.1");

    // The summary is cut at the buffer like any bounded write.
    char small[10];
    omx_audio_selftest(&LAUNCHER_TUNE, small, sizeof small);
    EXPECT_STREQ(small, "samples=4");
}

TEST_F(Sound, SelftestFailsWhenTheMusicIsSilent) {
    char buf[160];
    omx_set_music_volume(0);
    EXPECT_EQ(omx_audio_selftest(&LAUNCHER_TUNE, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "samples=48000 non-zero=0 peak=0 rms=0.0");
}

TEST_F(Sound, LauncherTuneIsSilentExactlyWhereExpected) {
    omx_music_play(&LAUNCHER_TUNE);
    const std::vector<int16_t> s = mix(48000);
    // The zero attack at the start and at the note boundary of both channels.
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[23999], 0);
    EXPECT_EQ(s[24000], 0);
    EXPECT_NE(s[1], 0);
    EXPECT_NE(s[24001], 0);
    int zeros = 0, near_39200 = 0;
    for (int i = 0; i < 48000; ++i) {
        if (s[i] != 0) continue;
        ++zeros;
        if (i > 38000 && i < 40500) ++near_39200;
    }
    EXPECT_EQ(zeros, 60);
    EXPECT_EQ(near_39200, 57);
}

TEST_F(Sound, NinthToneTakesOverVoiceZero) {
    for (int i = 0; i < 8; ++i) omx_sfx(100 * (i + 1), 100, 100);
    mix(1000);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_voice[i].left, 4800 - 1000) << i;

    omx_sfx(2400, 50, 100);
    EXPECT_EQ(g_voice[0].left, 2400);
    EXPECT_EQ(g_voice[0].total, 2400);
    EXPECT_EQ(g_voice[0].phase, 0.0f);
    EXPECT_EQ(g_voice[0].inc, 2400.0f / 48000.0f);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(g_voice[i].left, 3800) << i;
        EXPECT_EQ(g_voice[i].inc, static_cast<float>(100 * (i + 1)) / 48000.0f) << i;
    }

    // A voice that has run out is free again before voice 0 is cut off.
    g_voice[5].left = 0;
    omx_sfx(300, 10, 100);
    EXPECT_EQ(g_voice[5].total, 480);
    EXPECT_EQ(g_voice[0].total, 2400);
}

TEST_F(Sound, ToneAmplitudeTakesTheEffectVolumeAtTheStart) {
    omx_sfx(440, 100, 50);
    EXPECT_EQ(g_voice[0].amp, 0.425f);
    EXPECT_EQ(g_voice[0].duty, 0.5f);
    omx_set_sfx_volume(10);
    EXPECT_EQ(g_voice[0].amp, 0.425f);
    omx_sfx(440, 100, 100);
    EXPECT_EQ(g_voice[1].amp, 0.1f);
}

TEST_F(Sound, TonesWithoutFrequencyOrDurationAreIgnored) {
    const int cases[][2] = {{0, 100}, {-440, 100}, {440, 0}, {440, -5}};
    for (const auto& c : cases) omx_sfx(c[0], c[1], 100);
    for (const omx_voice& v : g_voice) EXPECT_EQ(v.left, 0);
}

TEST_F(Sound, OneMillisecondToneFadesInAndOutAtOnce) {
    omx_set_sfx_volume(100);
    omx_sfx(1000, 1, 100);
    const std::vector<int16_t> s = mix(60);
    EXPECT_EQ(s[0], 0);
    // 10/64 attack times 38/256 fade-out at full amplitude.
    EXPECT_EQ(s[10], 208);
    for (int i = 1; i < 48; ++i) {
        EXPECT_NE(s[i], 0) << i;
        EXPECT_LT(s[i] < 0 ? -s[i] : s[i], 9000 * 4 / 100) << i;  // never near full attack
    }
    for (int i = 48; i < 60; ++i) EXPECT_EQ(s[i], 0) << i;
    EXPECT_EQ(g_voice[0].left, 0);
}

TEST_F(Sound, SumIsClippedOnceAfterAllVoices) {
    struct Case {
        std::vector<float> amps;  // signed: the voice's wave value times amp
        int16_t want;
    };
    const Case cases[] = {
        {{1.0f}, 9000},     // the multiply path
        {{1.0001f}, 9000},  // the clip path, same value
        {{-1.0001f}, -9000},
        {{-1.0f}, -9000},
        {{0.5f}, 4500},
        {{0.6f, 0.6f}, 9000},         // over 1 only as a sum
        {{0.6f, 0.6f, -0.5f}, 6300},  // no clip before the sum is complete
        {{-0.3f}, -2700},
    };
    for (const Case& c : cases) {
        std::memset(g_voice, 0, sizeof g_voice);
        for (size_t i = 0; i < c.amps.size(); ++i) g_voice[i] = steady(c.amps[i]);
        // Five samples: four are clipped side by side, the fifth alone.
        for (int16_t s : mix(5)) {
            EXPECT_EQ(s, c.want) << c.amps.size() << " voices, first " << c.amps[0];
        }
    }
}

TEST_F(Sound, CallbackFillsSilenceAndOnlyWholeSamples) {
    g_voice[0] = steady(0.5f);
    Uint8 buf[5];

    std::memset(buf, 0xAB, sizeof buf);
    audio_cb(nullptr, buf, 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0xAB);
    EXPECT_EQ(g_voice[0].left, 50000);  // nothing was mixed

    std::memset(buf, 0xAB, sizeof buf);
    audio_cb(nullptr, buf, 5);
    const int16_t first = static_cast<int16_t>(buf[0] | buf[1] << 8);
    EXPECT_EQ(first, 4500);  // little-endian
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(g_voice[0].left, 49998);

    // Without the mutex the callback gives silence and touches nothing.
    SDL_DestroyMutex(g_lock);
    g_lock = nullptr;
    std::memset(buf, 0xAB, sizeof buf);
    audio_cb(nullptr, buf, 4);
    EXPECT_EQ(buf[0] | buf[1] | buf[2] | buf[3], 0);
    EXPECT_EQ(g_voice[0].left, 49998);
}

TEST_F(Sound, VolumesAreClamped) {
    const int cases[][2] = {{150, 100}, {-5, 0}, {0, 0}, {100, 100}, {55, 55}};
    for (const auto& c : cases) {
        omx_set_music_volume(c[0]);
        EXPECT_EQ(omx_music_volume(), c[1]) << c[0];
        omx_set_sfx_volume(c[0]);
        EXPECT_EQ(omx_sfx_volume(), c[1]) << c[0];
    }
    omx_set_music_enabled(false);
    EXPECT_FALSE(omx_music_enabled());
}

TEST_F(Sound, NothingHappensAfterShutdown) {
    omx_audio_shutdown();
    EXPECT_EQ(g_lock, nullptr);
    EXPECT_EQ(g_enabled, 0);
    omx_sfx(440, 100, 100);
    const int hz[] = {440, 0};
    const int ms[] = {1, 1};
    omx_jingle(hz, ms, 2);
    for (const omx_voice& v : g_voice) EXPECT_EQ(v.left, 0);

    // The music functions store nothing without the mutex.
    g_mus[0].pos = 7;
    g_mus[0].want = 0;
    g_mus[0].count[1] = 3;
    omx_music_play(&drop::TUNE);
    omx_music_intensity(1);
    omx_music_stop();
    EXPECT_FALSE(g_have_tune);
    EXPECT_EQ(g_mus[0].pos, 7);
    EXPECT_EQ(g_mus[0].want, 0);
    EXPECT_EQ(g_mus[0].notes[0], nullptr);
}

TEST_F(Sound, SfxNeedsAnOpenDeviceEvenWithTheMutex) {
    // The self-test's state: a mutex but no device.
    g_enabled = 0;
    omx_sfx(440, 100, 100);
    EXPECT_EQ(g_voice[0].left, 0);
    omx_music_play(&LAUNCHER_TUNE);
    EXPECT_TRUE(g_have_tune);
}

TEST_F(Sound, JingleStartsQuieterTonesAndRests) {
    const int hz[] = {660, 0, 880};
    const int ms[] = {2, 3, 4};
    const Uint32 t0 = SDL_GetTicks();
    omx_jingle(hz, ms, 3);
    EXPECT_GE(SDL_GetTicks() - t0, 9u);
    EXPECT_EQ(g_voice[0].total, 96);
    EXPECT_EQ(g_voice[0].amp, 0.85f * 0.4f);
    EXPECT_EQ(g_voice[1].total, 192);  // the rest started nothing
    EXPECT_EQ(g_voice[2].left, 0);
}

// Lengths too long for the sample counters are cut to what they hold, and a
// negative wait in a sequence does not wait, instead of overflowing.
TEST_F(Sound, ExtremeLengthsAreCappedNotOverflowed) {
    omx_sfx(440, INT32_MAX, 100);
    EXPECT_EQ(g_voice[0].total, INT32_MAX);

    const uint8_t lead[] = {69, 255};
    const omx_tune slow{lead, 1, lead, 1, INT32_MAX, 50, nullptr, 0, nullptr, 0};
    omx_music_play(&slow);
    EXPECT_EQ(g_step_samples, INT32_MAX);
    mix(1);
    EXPECT_EQ(g_mus[0].total, INT32_MAX);

    const int hz[] = {440};
    const int ms[] = {-1000};
    const Uint32 t0 = SDL_GetTicks();
    omx_jingle(hz, ms, 1);
    EXPECT_LT(SDL_GetTicks() - t0, 500u);
    EXPECT_EQ(g_voice[1].left, 0);  // and starts no tone
}

// ---- the sequencer ----

TEST_F(Sound, FirstSampleOfATuneStartsBothNotesSilently) {
    omx_music_play(&LAUNCHER_TUNE);
    EXPECT_EQ(g_step_samples, 12000);
    EXPECT_EQ(g_mus[0].left, 0);
    EXPECT_EQ(g_mus[1].left, 0);
    EXPECT_EQ(mix(1)[0], 0);
    for (const omx_channel& c : g_mus) {
        EXPECT_TRUE(c.gate);
        EXPECT_EQ(c.total, 24000);
        EXPECT_EQ(c.left, 23999);
        EXPECT_EQ(c.pos, 1);
    }
    EXPECT_EQ(g_mus[0].amp, 0.26f);
    EXPECT_EQ(g_mus[0].duty, 0.5f);
    EXPECT_EQ(g_mus[1].amp, 0.34f);
}

TEST_F(Sound, NotePitchIsEqualTemperedFromA440) {
    const struct {
        uint8_t note;
        float inc;
    } cases[] = {{69, 440.0f / 48000.0f}, {81, 880.0f / 48000.0f}, {57, 220.0f / 48000.0f}};
    for (const auto& c : cases) {
        const uint8_t list[] = {c.note, 1};
        omx_channel ch{};
        ch.notes[0] = list;
        ch.count[0] = 1;
        mus_advance(ch);
        EXPECT_EQ(ch.inc, c.inc) << static_cast<int>(c.note);
    }
}

TEST_F(Sound, NotesAndRestsLastTheirStepsToTheSample) {
    omx_music_play(&drop::TUNE);
    mix(1);
    EXPECT_EQ(g_mus[1].total, 23040);  // 45/2 at 240 ms a step
    EXPECT_EQ(g_mus[0].total, 46080);  // 69/4
    mix(23039);
    EXPECT_EQ(g_mus[1].left, 0);
    EXPECT_EQ(g_mus[1].pos, 1);
    mix(1);  // the next note starts on the sample after the last one
    EXPECT_EQ(g_mus[1].pos, 2);
    EXPECT_EQ(g_mus[1].left, 23039);

    mix(46080 - 23041);
    EXPECT_EQ(g_mus[0].left, 0);
    const float inc = g_mus[0].inc;
    const float phase = g_mus[0].phase;
    mix(23040);
    EXPECT_FALSE(g_mus[0].gate);  // 0/2: a rest keeps pitch and phase
    EXPECT_EQ(g_mus[0].inc, inc);
    EXPECT_EQ(g_mus[0].phase, phase);
    EXPECT_EQ(g_mus[0].left, 0);
    EXPECT_EQ(g_mus[0].total, 23040);
}

TEST_F(Sound, IntensitySwitchesEachChannelAtItsOwnNoteBoundary) {
    omx_music_play(&drop::TUNE);
    mix(1000);
    omx_music_intensity(1);
    EXPECT_EQ(g_mus[0].cur, 0);
    EXPECT_EQ(g_mus[0].want, 1);

    mix(23040 - 1000);  // bass boundary; the lead is mid-note
    omx_music_intensity(1);
    mix(1);
    EXPECT_EQ(g_mus[1].cur, 1);
    EXPECT_EQ(g_mus[1].pos, 1);
    EXPECT_EQ(g_mus[1].total, 11520);  // DROP_BASS2 starts at 45/1
    EXPECT_EQ(g_mus[0].cur, 0);
    EXPECT_EQ(g_mus[0].pos, 1);

    mix(46080 - 23041);
    omx_music_intensity(1);
    mix(1);
    EXPECT_EQ(g_mus[0].cur, 1);
    EXPECT_EQ(g_mus[0].pos, 1);
    EXPECT_EQ(g_mus[0].total, 11520);  // DROP_LEAD2 starts at 69/1

    // Asking again every frame changes nothing once switched.
    for (int i = 0; i < 3; ++i) {
        omx_music_intensity(1);
        mix(11520);
    }
    EXPECT_EQ(g_mus[0].pos, 4);
    EXPECT_EQ(g_mus[0].cur, 1);

    // Back to normal restarts the normal lists at their first pair.
    omx_music_intensity(0);
    mix(11520);
    for (const omx_channel& c : g_mus) {
        EXPECT_EQ(c.cur, 0);
        EXPECT_EQ(c.pos, 1);
    }
    EXPECT_EQ(g_mus[0].total, 46080);
    EXPECT_EQ(g_mus[1].total, 23040);
}

TEST_F(Sound, ChannelWithoutIntenseListKeepsItsNormalOne) {
    const uint8_t lead[] = {60, 1, 62, 1};
    const uint8_t bass[] = {36, 1};
    const uint8_t bass2[] = {48, 1};
    const omx_tune tune{lead, 2, bass, 1, 10, 25, nullptr, 0, bass2, 1};
    omx_music_play(&tune);
    EXPECT_EQ(g_mus[0].duty, 0.25f);
    omx_music_intensity(1);
    EXPECT_EQ(g_mus[0].want, 0);
    EXPECT_EQ(g_mus[1].want, 1);
    mix(480 * 3);
    EXPECT_EQ(g_mus[0].cur, 0);
    EXPECT_EQ(g_mus[0].pos, 1);  // third note: back at the first pair, next is 62
    EXPECT_EQ(g_mus[1].cur, 1);
}

TEST_F(Sound, TuneDefaultsAndEmptyLists) {
    // Step 0 means 200 ms, duty 0 means a square wave; an empty bass list
    // stays silent and asks again after every sample.
    const uint8_t lead[] = {69, 0};
    const omx_tune tune{lead, 1, nullptr, 0, 0, 0, nullptr, 0, nullptr, 0};
    omx_music_play(&tune);
    EXPECT_EQ(g_step_samples, 9600);
    EXPECT_EQ(g_mus[0].duty, 0.5f);
    mix(10);
    EXPECT_EQ(g_mus[0].total, 9600);  // length 0 counts as 1
    EXPECT_FALSE(g_mus[1].gate);
    EXPECT_EQ(g_mus[1].left, 0);

    const omx_tune none{lead, 0, lead, 1, 100, 50, nullptr, 0, nullptr, 0};
    const omx_tune* stops[] = {nullptr, &none};
    for (const omx_tune* t : stops) {
        omx_music_play(&LAUNCHER_TUNE);
        omx_music_play(t);
        EXPECT_FALSE(g_have_tune);
        EXPECT_EQ(g_mus[0].notes[0], nullptr);
        for (int16_t s : mix(100)) EXPECT_EQ(s, 0);
    }
}

TEST_F(Sound, DisabledMusicFreezesAndResumesMidNote) {
    omx_music_play(&LAUNCHER_TUNE);
    const std::vector<int16_t> straight = mix(3000);

    omx_music_play(&LAUNCHER_TUNE);
    std::vector<int16_t> split = mix(1000);
    omx_set_music_enabled(false);
    const omx_channel lead = g_mus[0];
    for (int16_t s : mix(500)) EXPECT_EQ(s, 0);
    EXPECT_EQ(g_mus[0].left, lead.left);
    EXPECT_EQ(g_mus[0].phase, lead.phase);
    EXPECT_EQ(g_mus[0].pos, lead.pos);
    omx_set_music_enabled(true);
    const std::vector<int16_t> rest = mix(2000);
    split.insert(split.end(), rest.begin(), rest.end());
    EXPECT_EQ(split, straight);
}

TEST_F(Sound, StopAndReplayStartFromNothing) {
    omx_music_play(&runner::TUNE);
    const std::vector<int16_t> first = mix(5000);
    omx_music_stop();
    EXPECT_FALSE(g_have_tune);
    EXPECT_EQ(g_mus[1].total, 0);
    for (int16_t s : mix(100)) EXPECT_EQ(s, 0);
    omx_music_play(&runner::TUNE);
    EXPECT_EQ(mix(5000), first);
}

}  // namespace
