// The capsule screen and its launcher picture: scenes held to golden
// fingerprints (a changed one means the picture changed; the failing test
// writes it out to look at), the relations between pictures that the rules
// fix, and the debug line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/look.h"
#include "tests/capsule_fixture.h"
#include "tests/gfx_fixture.h"

using namespace capsule;
using namespace capsule_test;

namespace {

struct screen {
    std::vector<uint32_t> px = std::vector<uint32_t>(320 * 240);
    omx_canvas cv{320, 240, px.data()};
    explicit screen(const state& g) { draw(g, &cv); }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * 320 + x]; }
};

// Writes a picture that missed its fingerprint where it can be looked at.
std::string keep_picture(const omx_canvas& cv, const std::string& name) {
    const std::string path = ::testing::TempDir() + "capsule_" + name + ".ppm";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return "(not written)";
    std::fprintf(f, "P6\n%d %d\n255\n", cv.w, cv.h);
    for (int i = 0; i < cv.w * cv.h; ++i) {
        const uint32_t v = cv.pixels[i];
        const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16),
                                      static_cast<unsigned char>(v >> 8),
                                      static_cast<unsigned char>(v)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
    return path;
}

// A game in play with nothing in the bottles; each scene adds what it shows.
state empty_game(bool two) {
    state g{};
    g.two = two;
    for (auto& p : g.p) {
        p.level = 1;
        p.next[0] = 0;
        p.next[1] = 2;
        p.col[0] = 0;
        p.col[1] = 2;
        p.x = 3;
    }
    return g;
}

// The bottle's interior and frames, one player: x 124 to 195, y 52 to 187.
bool in_bottle(int x, int y) {
    return x >= 124 && x <= 195 && y >= 52 && y <= 187;
}

}  // namespace

TEST(CapsuleScreen, ScenesMatchTheirGoldenPictures) {
    // One cell of colour code `flash` being cleared, `left` seconds to go.
    const auto clearing = [](int flash, float left) {
        return [=](state& g) {
            g.p[0].phase = CLEARING;
            g.p[0].flash[10][4] = flash;
            g.p[0].clear_t = left;
        };
    };
    const struct {
        const char* name;
        std::function<void(state&)> set;
        uint64_t hash;
    } scenes[] = {
        {"one_player_start",
         [](state& g) {
             const settings_guard keep;
             omx_set_seed(3);
             omx_set_players(1);
             init(g);
         },
         0x55af3365f0aa7ec8u},
        {"virus_resting",
         [](state& g) {
             g.p[0].phase = FULL;
             g.p[0].cells[5][2] = VIRUS;
         },
         0xb103a8c27b0dd474u},
        {"virus_on_the_wave_crest",
         [](state& g) {
             g.p[0].phase = FULL;
             g.p[0].cells[5][2] = VIRUS;
             g.p[0].anim_t = 1.218f;
         },
         0xecc53848dee72904u},
        {"cells_squashed_after_a_lock",
         [](state& g) {
             g.p[0].cells[5][2] = VIRUS + 1;
             g.p[0].cells[15][0] = HALF + 2;
             g.p[0].lock_t = LOCK_SQUASH;
         },
         0xd4e82d1d1d5a8458u},
        {"clear_starts_full_and_dim", clearing(1, CLEAR_TIME), 0x3b8ed9fd2716da63u},
        {"clear_shrinking_bright", clearing(1, 0.32f), 0x1ec7ce08463fcaafu},
        {"clear_ends_as_a_dot", clearing(3, 0.01f), 0xa1d918fe8d392403u},
        {"chain_notice_white",
         [](state& g) {
             g.p[0].chain_t = CHAIN_NOTICE;
             g.p[0].chain_shown = 3;
         },
         0x5f639c052c410b68u},
        {"chain_notice_gold",
         [](state& g) {
             g.p[0].chain_t = 0.9f;
             g.p[0].chain_shown = 12;
         },
         0x5aaf89c85f95e40bu},
        {"two_players_second_full",
         [](state& g) {
             g.two = true;
             g.p[1].phase = FULL;
         },
         0xf8070864d8dd6992u},
        {"two_players_first_cleared",
         [](state& g) {
             g.two = true;
             g.p[0].phase = LEVEL_CLEAR;
             g.p[1].score = 1234;
             g.p[1].viruses = 5;
         },
         0xb37c48b404edd946u},
    };
    for (auto& k : scenes) {
        state g = empty_game(false);
        k.set(g);
        const screen s(g);
        const uint64_t got = pixels_hash(s.cv);
        EXPECT_EQ(got, k.hash) << k.name << ": 0x" << std::hex << got << ", picture at "
                               << (got == k.hash ? "" : keep_picture(s.cv, k.name));
    }
}

// The shake moves everything of the bottle, the capsule with it, and nothing
// else.
TEST(CapsuleScreen, ShakeMovesTheWholeBottleAndNothingElse) {
    const struct {
        float shake_t;
        int dx;
    } cases[] = {{0.0174533f, 1}, {0.0523599f, -1}, {SHAKE_TIME, 0}};
    state still = empty_game(false);
    still.p[0].cells[9][1] = VIRUS + 2;
    still.p[0].cells[15][7] = HALF;
    const screen at_rest(still);
    for (auto& k : cases) {
        state g = still;
        g.p[0].shake_t = k.shake_t;
        const screen s(g);
        int differ = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                // The bottle's own pixels come from dx to the left; the rest
                // of the screen stays, and so does what the shake uncovers.
                const bool moved = in_bottle(x - k.dx, y);
                const uint32_t want = moved             ? at_rest.at(x - k.dx, y)
                                      : in_bottle(x, y) ? s.at(x, y)
                                                        : at_rest.at(x, y);
                differ += s.at(x, y) != want;
            }
        EXPECT_EQ(differ, 0) << k.shake_t;
    }
}

// One bottle's banner never reaches the other side of the screen.
TEST(CapsuleScreen, EachBottleHasItsOwnBanner) {
    for (int side = 0; side < 2; ++side) {
        for (int phase : {FULL, LEVEL_CLEAR}) {
            state both = empty_game(true);
            state one = both;
            one.p[side].phase = phase;
            const screen a(both), b(one);
            int same_half = 0, own_half = 0;
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) {
                    const bool own = (x >= 160) == (side == 1);
                    (own ? own_half : same_half) += a.at(x, y) != b.at(x, y);
                }
            EXPECT_EQ(same_half, 0) << side << " " << phase;
            EXPECT_GT(own_half, 0) << side << " " << phase;
        }
    }
}

// Each bottle's restart line names its own player's key on the keyboard
// (X, N) and reads alike on both sides otherwise. The lines are centred on
// x 84 and 236, rows 207 to 213.
TEST(CapsuleScreen, RestartLinesNameEachPlayersKey) {
    state g = empty_game(true);
    g.p[0].phase = g.p[1].phase = FULL;
    const auto alike = [](const screen& sc) {
        for (int y = 207; y < 214; ++y)
            for (int dx = -36; dx <= 36; ++dx)
                if (sc.at(84 + dx, y) != sc.at(236 + dx, y)) return false;
        return true;
    };
    for (omx_device d : {OMX_DEVICE_NONE, OMX_DEVICE_PAD, OMX_DEVICE_KEYS}) {
        omx_set_prompt_device(d);
        EXPECT_EQ(alike(screen(g)), d != OMX_DEVICE_KEYS) << d;
    }
    omx_set_prompt_device(OMX_DEVICE_NONE);
}

// A clearing cell fades toward the bottle's own colour: fully faded it is
// the bottle, unfaded its own colour.
TEST(CapsuleScreen, AFadedCellMixesTowardTheBottle) {
    canvas_fixture at_zero(OMX_WHITE), at_full(OMX_WHITE);
    draw_cell_at(&at_zero.c, 0, 0, OMX_RED, 0, 1.0f);
    draw_cell_at(&at_full.c, 0, 0, OMX_RED, 255, 1.0f);
    EXPECT_EQ(at_zero.at(3, 3), OMX_PIT);
    EXPECT_EQ(at_full.at(3, 3), OMX_RED);
    EXPECT_EQ(at_zero.at(7, 7), OMX_WHITE);  // the gap to the next slot
}

TEST(CapsuleDebug, OneAndTwoPlayerLinesCutToTheBuffer) {
    state g = empty_game(false);
    g.p[0].score = 1400, g.p[0].viruses = 3, g.p[0].cleared = 5, g.p[0].phase = 1, g.p[0].level = 2;
    g.p[1].score = 700, g.p[1].viruses = 9;
    char buf[256];
    debug(g, buf, sizeof buf);
    EXPECT_STREQ(buf, "sc=1400 lv=2 viruses=3 cleared=5 state=1");
    g.two = true;
    debug(g, buf, sizeof buf);
    EXPECT_STREQ(buf, "P1 sc=1400 viruses=3 | P2 sc=700 viruses=9");
    std::memset(buf, 'x', sizeof buf);
    debug(g, buf, 8);
    EXPECT_STREQ(buf, "P1 sc=1");
}

namespace {

// The launcher's container: 92 by 110 at (114, 46), of its own colour.
constexpr int MINI_X = 114, MINI_Y = 46, MINI_W = 92, MINI_H = 110;
constexpr uint32_t CONTAINER = 0xff161b26u;

}  // namespace

TEST(CapsuleMiniature, MatchesItsGoldenPicturesAndStaysInItsContainer) {
    const struct {
        float t;
        uint64_t hash;
    } cases[] = {
        {0.0f, 0xc9e960cf43baf595u}, {2.0f, 0x8a2e5e173336ae3du}, {37.25f, 0xe7934cdb0519f271u}};
    for (auto& k : cases) {
        const miniature_fixture<GAME_CAPSULE> s(MINI_X, MINI_Y, k.t, CONTAINER);
        const uint64_t got = pixels_hash(s.c);
        EXPECT_EQ(got, k.hash) << k.t << ": 0x" << std::hex << got << ", picture at "
                               << (got == k.hash ? "" : keep_picture(s.c, "miniature"));
        int outside = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool in =
                    x >= MINI_X && x < MINI_X + MINI_W && y >= MINI_Y && y < MINI_Y + MINI_H;
                outside += !in && s.at(x, y) != CONTAINER;
            }
        EXPECT_EQ(outside, 0) << k.t;
    }
}
