// Steps run again after a rollback are quiet: their effects are dropped and
// their music calls only change what is asked to play; the end of the quiet,
// or a restored state, restarts the mixer only for another tune.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <SDL.h>

#include "audio/sound_internal.h"
#include "games/capsule/capsule.h"
#include "games/drop/drop.h"

using namespace omx_sound;

namespace {

class Quiet : public ::testing::Test {
protected:
    void SetUp() override {
        g_lock = SDL_CreateMutex();
        ASSERT_NE(g_lock, nullptr);
        g_enabled = 1;
        std::memset(g_voice, 0, sizeof g_voice);
        omx_music_play(GAME_DROP.tune);
        // Some way into the tune, so that a restart shows.
        std::vector<int16_t> out(48000);
        mix_samples(out.data(), 48000, g_have_tune, 0.45f);
        pos_ = g_mus[0].pos;
        ASSERT_GT(pos_, 0);
    }
    void TearDown() override {
        omx_audio_quiet(false);
        omx_music_stop();
        SDL_DestroyMutex(g_lock);
        g_lock = nullptr;
        g_enabled = 0;
    }
    bool voice_playing() const {
        for (const omx_voice& v : g_voice)
            if (v.left > 0) return true;
        return false;
    }
    int32_t pos_ = 0;
};

TEST_F(Quiet, EffectsAreDroppedAndTheSameTunePlaysOn) {
    omx_audio_quiet(true);
    omx_sfx(440, 100, 50);
    EXPECT_FALSE(voice_playing());
    // A game restarted in the re-run asks for its tune again, and another.
    omx_music_play(GAME_CAPSULE.tune);
    omx_music_play(GAME_DROP.tune);
    omx_music_intensity(1);
    EXPECT_EQ(g_mus[0].pos, pos_);
    omx_audio_quiet(false);
    EXPECT_EQ(g_mus[0].pos, pos_);  // the tune it plays is the one asked for
    EXPECT_EQ(g_mus[0].want, 1);
    omx_sfx(440, 100, 50);
    EXPECT_TRUE(voice_playing());
}

TEST_F(Quiet, AnotherTuneAskedForStartsAtTheEnd) {
    omx_audio_quiet(true);
    omx_music_play(GAME_CAPSULE.tune);
    EXPECT_EQ(g_mus[0].notes[0], GAME_DROP.tune->lead);
    EXPECT_EQ(omx_music_tune(), GAME_CAPSULE.tune);
    omx_audio_quiet(false);
    EXPECT_EQ(g_mus[0].notes[0], GAME_CAPSULE.tune->lead);
    EXPECT_EQ(g_mus[0].pos, 0);
}

TEST_F(Quiet, ARestoredStateRestartsOnlyAnotherTune) {
    omx_music_follow(GAME_DROP.tune, 0);
    EXPECT_EQ(g_mus[0].pos, pos_);
    omx_music_follow(nullptr, 0);
    EXPECT_FALSE(g_have_tune);
    omx_music_follow(GAME_DROP.tune, 1);
    EXPECT_TRUE(g_have_tune);
    EXPECT_EQ(g_mus[0].pos, 0);
    EXPECT_EQ(omx_music_intense(), 1);
}

}  // namespace
