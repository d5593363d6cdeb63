// The real device: SDL's disk output driver runs the real callback on SDL's
// audio thread and writes what it returns to a file, which is then held
// against the offline rendering of the same music and effect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include "audio/sound_internal.h"
#include "games/capsule/capsule_internal.h"
#include "games/drop/drop_internal.h"
#include "games/runner/runner_internal.h"
#include "launcher/launcher.h"
#include "tests/harness.h"

using namespace omx_sound;

namespace {

class Device : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(g_voice, 0, sizeof g_voice);
        g_mus[0] = omx_channel{};
        g_mus[1] = omx_channel{};
        g_have_tune = false;
        omx_set_sfx_volume(85);
        omx_set_music_volume(45);
        omx_set_music_enabled(true);
    }
    void TearDown() override {
        omx_audio_shutdown();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Opens the device on the disk driver, writing to `file`, sleeping
    // `delay_ms` per buffer instead of a buffer's real duration.
    static void open_disk(const std::string& file, int delay_ms) {
        SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
        SDL_setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        SDL_setenv("SDL_DISKAUDIODELAY", std::to_string(delay_ms).c_str(), 1);
        omx_audio_init();
    }
    // Waits, up to 30 s, until `done` holds under the lock.
    template <typename F>
    static bool wait_for(F done) {
        for (int i = 0; i < 6000; ++i) {
            SDL_LockMutex(g_lock);
            const bool ok = done();
            SDL_UnlockMutex(g_lock);
            if (ok) return true;
            SDL_Delay(5);
        }
        return false;
    }
};

// What the mixer makes of `n` samples from a fresh start, offline.
std::vector<int16_t> offline(int n, void (*start)()) {
    std::memset(g_voice, 0, sizeof g_voice);
    g_mus[0] = omx_channel{};
    g_mus[1] = omx_channel{};
    g_have_tune = false;
    g_lock = SDL_CreateMutex();
    g_enabled = 1;
    start();
    std::vector<int16_t> out(static_cast<size_t>(n));
    SDL_LockMutex(g_lock);
    mix_samples(out.data(), n, g_have_tune, static_cast<float>(omx_music_volume()) / 100.0f);
    SDL_UnlockMutex(g_lock);
    SDL_DestroyMutex(g_lock);
    g_lock = nullptr;
    g_enabled = 0;
    return out;
}

void play_menu() {
    omx_music_play(&LAUNCHER_TUNE);
}
void line_clear_tone() {
    omx_sfx(880, 70, 45);
}

TEST_F(Device, DiskStreamIsTheLauncherTuneThenTheEffect) {
    const std::string dir = omx_test::temp_dir();
    const std::string file = dir + "/stream.raw";
    open_disk(file, 2);
    ASSERT_EQ(g_enabled, 1) << SDL_GetError();
    ASSERT_NE(g_dev, 0u);

    omx_music_play(&LAUNCHER_TUNE);
    // The lead's fourth pair starts at sample 48,000.
    ASSERT_TRUE(wait_for([] { return g_mus[0].pos >= 4; }));
    omx_music_stop();
    omx_sfx(880, 70, 45);
    ASSERT_TRUE(wait_for([] { return g_voice[0].left <= 0; }));
    SDL_Delay(20);
    omx_audio_shutdown();  // closes the file

    const std::string raw = omx_test::slurp(file);
    std::remove(file.c_str());
    rmdir(dir.c_str());
    ASSERT_EQ(raw.size() % 2, 0u);
    std::vector<int16_t> s(raw.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                    static_cast<uint8_t>(raw[2 * i + 1]) << 8);
    }

    // Silence until the buffer in which the tune starts with its zero sample.
    size_t first = 0;
    while (first < s.size() && s[first] == 0) ++first;
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, s.size());
    const size_t start = first - 1;
    EXPECT_EQ(start % 1024, 0u) << "the tune starts at a buffer boundary";

    const std::vector<int16_t> music = offline(480000, play_menu);
    size_t same = 0;
    while (start + same < s.size() && same < music.size() && s[start + same] == music[same]) {
        ++same;
    }
    ASSERT_GE(same, 48000u) << "the first second differs from the offline rendering";
    int nonzero = 0, peak = 0;
    for (size_t i = 0; i < 48000; ++i) {
        const int a = std::abs(s[start + i]);
        nonzero += a != 0;
        peak = std::max(peak, a);
    }
    EXPECT_EQ(nonzero, 47940);
    EXPECT_EQ(peak, 2422);

    // After the stop: silence, then the effect from a buffer boundary.
    size_t e = start + same;
    while (e < s.size() && s[e] == 0) ++e;
    ASSERT_LT(e, s.size()) << "no effect in the stream";
    --e;
    EXPECT_EQ((e - start) % 1024, 0u);
    const std::vector<int16_t> tone = offline(3360 + 2048, line_clear_tone);
    ASSERT_LE(e + tone.size(), s.size());
    for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(s[e + i], tone[i]) << "effect sample " << i;
    for (size_t i = e + tone.size(); i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

// Meant for ThreadSanitizer: the main thread starts tones and tunes and turns
// the settings while the callback runs flat out on the audio thread.
TEST_F(Device, MainThreadPlaysWhileTheCallbackRuns) {
    open_disk("/dev/null", 0);
    ASSERT_EQ(g_enabled, 1) << SDL_GetError();

    const omx_tune* tunes[] = {&LAUNCHER_TUNE, &drop::TUNE, &capsule::TUNE, &runner::TUNE, nullptr};
    const int hz[] = {523, 0, 659};
    const int ms[] = {1, 1, 1};
    for (int i = 0; i < 2000; ++i) {
        omx_sfx(200 + i % 700, 1 + i % 40, i % 101);
        omx_set_sfx_volume(i % 120);
        omx_set_music_volume(100 - i % 110);
        omx_set_music_enabled(i % 7 != 0);
        omx_music_intensity(i & 1);
        if (i % 50 == 0) omx_music_play(tunes[(i / 50) % 5]);
        if (i % 333 == 0) omx_music_stop();
        if (i % 400 == 0) omx_jingle(hz, ms, 3);
        EXPECT_LE(omx_sfx_volume() + omx_music_volume(), 200);
        if (i % 100 == 0) SDL_Delay(1);
    }

    // The callback really ran alongside: a fresh tune gets its first note.
    omx_set_music_enabled(true);
    omx_music_play(&LAUNCHER_TUNE);
    EXPECT_TRUE(wait_for([] { return g_mus[0].total > 0; }));
}

}  // namespace
