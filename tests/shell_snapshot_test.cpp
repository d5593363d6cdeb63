// Snapshots in the program itself: a run is taken at many moments, put back
// and run on with the same input, and every later step must give the same
// frame, debug line and checksum as the first time; a restore that leaves a
// field out must be caught and the field named; the rewind history must give
// back each earlier state and stop at the scene's start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "games.h"
#include "games/capsule/capsule_internal.h"
#include "games/drop/drop.h"
#include "games/runner/runner_internal.h"
#include "shell/events.h"
#include "shell/input.h"
#include "shell/online.h"
#include "shell/online_state.h"
#include "shell/overlay.h"
#include "shell/replay_session.h"
#include "shell/rewind.h"
#include "shell/scene.h"
#include "shell/snapshot.h"
#include "shell/step.h"
#include "shell/synctest.h"
#include "tests/harness.h"

namespace {

const omx_game* const* const GAMES = OMBRIX_GAME_TABLE;

// What a step shows: its frame, its debug line and its state's checksum.
struct seen {
    uint64_t frame;
    std::string debug;
    uint64_t sum;
    bool operator==(const seen&) const = default;
};

// A run's record, owned by the case that started it.
struct run {
    std::unique_ptr<omx_app> app;
    operator omx_app*() const { return app.get(); }
    omx_app* operator->() const { return app.get(); }
};

// Starts a session as the command line `args` asks, on a record of its own,
// with the shared settings the command line sets back at their defaults.
run start(std::vector<std::string> args) {
    auto app = std::make_unique<omx_app>();
    app->active = -1;
    omx_set_seed(0);
    omx_set_demo(false);
    omx_set_start_level(1);
    omx_set_players(1);
    args.insert(args.begin(), "ombrix");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    omx_parse_args(app.get(), GAMES, 3, static_cast<int>(argv.size()), argv.data());
    omx_launcher_init(&app->launcher);
    omx_music_play(&LAUNCHER_TUNE);
    omx_enter_game(app.get(), app->start_game, ENTER_AT_START);
    return {std::move(app)};
}

omx_snapshot g_snap;

seen step(omx_app* app) {
    omx_run_step(app);
    seen s{omx_hash64(g_canvas.pixels, sizeof(uint32_t) * OMX_CANVAS_W * OMX_CANVAS_H), "", 0};
    if (app->active >= 0) {
        char buf[256] = "";
        app->games[app->active]->debug(buf, sizeof buf);
        s.debug = buf;
    }
    omx_snap_save(app, &g_snap);
    s.sum = omx_snap_checksum(&g_snap);
    ++app->frame;
    return s;
}

struct restore_case {
    const char* name;
    std::vector<std::string> args;
    int steps;
    // Called after every step of the first run; true when the moment is one
    // the case is there for (mid-cascade, mid-pipe ...).
    std::function<bool(omx_app*)> moment;
    std::function<void(omx_app*)> setup;  // after the start, before step 0
};

bool any_moment(omx_app*) {
    return true;
}

std::vector<restore_case> restore_cases() {
    const std::string tour =
        "20:select,30:down,40:a,50:down,60-80:right,120:b,150:right,160:a,400:start,410:down,"
        "420:a,440-470:left,480:b,700:start,710:up,720:a,730:b";
    return {
        {"launcher_overlay", {"--seed", "11", "--script", tour}, 900, any_moment, nullptr},
        {"drop_demo_1p", {"--game", "drop", "--demo", "--seed", "3"}, 2400, any_moment, nullptr},
        {"drop_demo_2p",
         {"--game", "drop", "--demo", "--players", "2", "--seed", "5"},
         2400,
         any_moment,
         nullptr},
        {"capsule_demo_2p_mid_cascade",
         {"--game", "capsule", "--demo", "--players", "2", "--seed", "9"},
         2400,
         [](omx_app*) {
             return capsule::instance().p[0].phase == capsule::CLEARING ||
                    capsule::instance().p[1].phase == capsule::CLEARING;
         },
         nullptr},
        {"runner_demo_mid_boss",
         {"--game", "runner", "--demo", "--level", "8", "--seed", "3"},
         1500,
         [](omx_app*) { return runner::instance().boss.active; },
         nullptr},
        {"runner_2p_mid_pipe",
         {"--game", "runner", "--players", "2", "--seed", "15", "--script", "30-40:down"},
         300,
         [](omx_app*) { return runner::instance().pipe_dir != 0; },
         [](omx_app*) {
             // Onto the first pipe that leads somewhere, so that down enters it.
             runner::state& r = runner::instance();
             for (int i = 0; i < r.npipe; ++i) {
                 if (r.pipe[i].dest < 0) continue;
                 r.pl.x = static_cast<float>(16 * r.pipe[i].col + 2);
                 r.pl.y = static_cast<float>(16 * r.pipe[i].top) - r.pl_h;
                 r.cam = r.pl.x - 100.0f;
                 break;
             }
         }},
        // Through the launcher into a game, with its overlay opened and
        // walked mid-game, then back to the launcher by QUIT TO MENU.
        {"script_2p_overlay_mid_game",
         {"--seed", "22", "--script",
          "5:down,10:a,15:up,20:a,60-90:left,100:a,140:a@1,200:start,215:down,230:down,"
          "240-260:right,270:b,400:start,410:up,420:a"},
         600,
         [](omx_app* app) { return omx_overlay_is_open(app) && app->active >= 0; },
         nullptr},
    };
}

void PrintTo(const restore_case& c, std::ostream* os) {
    *os << c.name;
}

class Restore : public testing::TestWithParam<restore_case> {};

// Every 23rd step is saved; from each, 40 steps are run again.
TEST_P(Restore, SameInputGivesTheSameFramesLinesAndChecksums) {
    const restore_case& c = GetParam();
    auto app = start(c.args);
    if (c.setup) c.setup(app);
    std::vector<seen> first;
    std::vector<omx_snapshot> saved;
    std::vector<int> saved_at;
    int moments = 0;
    for (int k = 0; k < c.steps; ++k) {
        first.push_back(step(app));
        if (k % 23 == 0 || c.moment(app)) {
            moments += c.moment(app) ? 1 : 0;
            saved.push_back(g_snap);
            saved_at.push_back(k);
        }
    }
    ASSERT_GT(moments, 0) << "the run never reached the moment it is for";
    for (size_t i = 0; i<saved.size(); i += saved.size()> 200 ? 7 : 1) {
        omx_snap_restore(app, &saved[i]);
        ++app->frame;
        for (int k = saved_at[i] + 1; k < c.steps && k <= saved_at[i] + 40; ++k) {
            const seen again = step(app);
            ASSERT_EQ(again.frame, first[k].frame)
                << c.name << " from " << saved_at[i] << " at " << k;
            ASSERT_EQ(again.debug, first[k].debug) << c.name << " at " << k;
            ASSERT_EQ(again.sum, first[k].sum) << c.name << " at " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, Restore, testing::ValuesIn(restore_cases()),
                         [](const testing::TestParamInfo<restore_case>& i) {
                             return std::string(i.param.name);
                         });

// A restore that leaves one piece of the state as it was is a broken
// restore: the checksums of the steps after it must part, and the first
// different field must be the piece left out.
TEST(Snapshot, ARestoreThatLeavesAFieldOutIsCaughtAndNamed) {
    const struct {
        std::vector<std::string> args;
        // Puts the piece left out back to the later state's value.
        std::function<void(omx_app*, const omx_snapshot&)> leave_out;
        const char* field;
    } cases[] = {
        {{"--game", "drop", "--demo", "--seed", "3"},
         [](omx_app*, const omx_snapshot& later) { omx_srand(later.shell.rng); },
         "shell.rng"},
        {{"--seed", "4"},
         [](omx_app* app, const omx_snapshot& later) { app->launcher.t = later.shell.launcher_t; },
         "shell.launcher_t"},
        {{"--game", "capsule", "--demo", "--seed", "5"},
         [](omx_app* app, const omx_snapshot& later) {
             const omx_state_ref g = app->games[app->active]->state();
             std::memcpy(g.data, later.game, g.size);
         },
         "capsule byte"},
    };
    for (const auto& c : cases) {
        auto app = start(c.args);
        for (int k = 0; k < 300; ++k) step(app);
        static omx_snapshot then, later, broken;
        omx_snap_save(app, &then);
        for (int k = 0; k < 200; ++k) step(app);
        omx_snap_save(app, &later);
        omx_snap_restore(app, &then);
        c.leave_out(app, later);
        omx_snap_save(app, &broken);
        EXPECT_NE(omx_snap_checksum(&broken), omx_snap_checksum(&then)) << c.field;
        char name[96];
        omx_snap_first_difference(app, &then, &broken, name, sizeof name);
        EXPECT_EQ(std::string(name).rfind(c.field, 0), 0u) << name;
        // Run on, the broken restore parts from the first run at once.
        const uint64_t first_next = step(app).sum;
        omx_snap_restore(app, &then);
        ++app->frame;
        EXPECT_NE(step(app).sum, first_next) << c.field;
    }
}

TEST(Snapshot, SizesAndTheCanonicalBytes) {
    auto app = start({"--seed", "1"});
    omx_snap_save(app, &g_snap);
    EXPECT_EQ(omx_snap_size(&g_snap), OMX_SNAP_HEAD);  // the launcher: the shell's record alone
    for (const omx_game* game : OMBRIX_GAME_TABLE) {
        const char* id = game->id;
        app = start({"--game", id, "--seed", "1"});
        omx_snap_save(app, &g_snap);
        const omx_state_ref g = app->games[app->active]->state();
        EXPECT_EQ(g_snap.game_size, g.size) << id;
        EXPECT_EQ(std::memcmp(g_snap.game, g.data, g.size), 0) << id;
        // The taps are restored but never hashed.
        const uint64_t sum = omx_snap_checksum(&g_snap);
        g_snap.taps.keys[0] = ~uint64_t{0};
        EXPECT_EQ(omx_snap_checksum(&g_snap), sum) << id;
    }
}

// A state from outside is taken only when every part of it passes: the
// program's own states of every scene do, and one bad field refuses it.
TEST(Snapshot, AStateFromOutsideIsTakenOnlyWhenEveryPartPasses) {
    std::vector<const char*> ids = {""};
    for (const omx_game* game : OMBRIX_GAME_TABLE) ids.push_back(game->id);
    for (const char* id : ids) {
        auto app = *id ? start({"--game", id, "--demo", "--seed", "2"}) : start({"--seed", "2"});
        for (int k = 0; k < 600; ++k) step(app);
        omx_snap_save(app, &g_snap);
        EXPECT_TRUE(omx_snap_valid(app, &g_snap, omx_snap_size(&g_snap))) << id;
        EXPECT_FALSE(omx_snap_valid(app, &g_snap, omx_snap_size(&g_snap) - 1)) << id;
    }
    auto app = start({"--seed", "2"});
    omx_snap_save(app, &g_snap);
    const omx_snapshot good = g_snap;
    const struct {
        const char* what;
        std::function<void(omx_snapshot&)> spoil;
    } cases[] = {
        {"a step before 0", [](omx_snapshot& s) { s.shell.frame = -1; }},
        {"no such scene", [](omx_snapshot& s) { s.shell.active = 3; }},
        {"below the launcher", [](omx_snapshot& s) { s.shell.active = -2; }},
        {"no such game chosen", [](omx_snapshot& s) { s.shell.launcher_sel = 3; }},
        {"a chosen game below 0", [](omx_snapshot& s) { s.shell.launcher_sel = -1; }},
        {"no such row", [](omx_snapshot& s) { s.shell.launcher_row = 2; }},
        {"a clock that is no number", [](omx_snapshot& s) { s.shell.launcher_t = NAN; }},
        {"a clock before 0", [](omx_snapshot& s) { s.shell.launcher_t = -1.0f; }},
        {"a clock past its bound", [](omx_snapshot& s) { s.shell.launcher_t = 1e30f; }},
    };
    for (const auto& c : cases) {
        g_snap = good;
        c.spoil(g_snap);
        EXPECT_FALSE(omx_snap_valid(app, &g_snap, omx_snap_size(&g_snap))) << c.what;
    }

    // A game's record goes through the game's own check; a game without
    // one takes no state from outside.
    static bool record_ok;
    static unsigned char record[16];
    static omx_game checked, unchecked;
    checked.state = unchecked.state = [] { return omx_state_ref{record, sizeof record}; };
    checked.valid_state = [](const void*, size_t size) { return record_ok && size == 16; };
    const omx_game* const games[] = {&checked, &unchecked};
    omx_app two{};
    two.games = games;
    two.game_count = 2;
    g_snap = good;
    g_snap.shell.active = 0;
    g_snap.game_size = sizeof record;
    for (const bool ok : {true, false}) {
        record_ok = ok;
        EXPECT_EQ(omx_snap_valid(&two, &g_snap, omx_snap_size(&g_snap)), ok);
    }
    g_snap.shell.active = 1;
    EXPECT_FALSE(omx_snap_valid(&two, &g_snap, omx_snap_size(&g_snap)));
}

// A peer's step counter is bounded far below the counter's end, and the
// online step (the session's runs and re-runs alike) stops at that end
// rather than wrap: a host's launcher state at 0x7fffffe0 once made the
// counter negative and the held-back debug lines were written before their
// array.
TEST(Snapshot, APeersStepCounterIsBoundedAndTheOnlineStepNeverWrapsIt) {
    auto app = start({"--seed", "2"});
    auto online = std::make_unique<omx_online>();
    const omx_sim sim = omx_online_sim(online.get(), app);
    static uint8_t bytes[sizeof(omx_snapshot)];
    const size_t n = sim.write(sim.ctx, bytes, sizeof bytes);
    ASSERT_EQ(n, OMX_SNAP_HEAD);
    omx_snapshot peer;
    std::memcpy(&peer, bytes, n);
    for (const auto& [frame, taken] : {std::pair{0x7fffffe0, false},
                                       {INT_MAX, false},
                                       {OMX_SNAP_FRAME_MAX + 1, false},
                                       {OMX_SNAP_FRAME_MAX, true},
                                       {0, true}}) {
        peer.shell.frame = frame;
        std::memcpy(bytes, &peer, n);
        EXPECT_EQ(sim.read(sim.ctx, bytes, n), taken) << frame;
    }

    // A state that got near the end by itself runs on to it and stays
    // there; the run is over, so the session ends.
    for (const bool replay : {false, true}) {
        SCOPED_TRACE(replay);
        app->quit = false;
        app->frame = INT_MAX - 40;
        const uint16_t held[2] = {1u << BTN_RIGHT, 1u << BTN_A};
        for (int k = 0; k < 100; ++k) {
            sim.step(sim.ctx, held, replay);
            ASSERT_GE(app->frame, INT_MAX - 40) << "step " << k;
        }
        EXPECT_EQ(app->frame, INT_MAX);
        EXPECT_TRUE(app->quit);
    }
    app->quit = false;
}

// The history gives back every earlier state of the scene, newest first,
// and then stays on the scene's first state.
TEST(Rewind, StepsBackThroughEveryStateToTheScenesStart) {
    for (int index = 0; index < OMBRIX_GAME_COUNT; ++index) {
        const char* id = OMBRIX_GAME_TABLE[index]->id;
        auto app = start({"--seed", "8", "--script", "10:a", "--demo"});
        // Right to the chosen game, then A enters it.
        for (int i = 0; i < index; ++i)
            app->script[app->script_count++] = {2 + 2 * i, 2 + 2 * i, BTN_RIGHT, 0};
        static omx_rewind history;
        ASSERT_TRUE(omx_rewind_enable(&history));
        app->rewind = &history;
        std::vector<uint64_t> sums;  // the game scene's states, frame left out
        for (int k = 0; k < 400; ++k) {
            step(app);
            omx_rewind_after_step(&history, app);
            if (app->active >= 0) {
                g_snap.shell.frame = 0;
                sums.push_back(omx_snap_checksum(&g_snap));
            }
        }
        ASSERT_EQ(app->active, index) << id;
        EXPECT_EQ(omx_rewind_usage(&history).states, static_cast<int64_t>(sums.size()) - 1) << id;
        for (size_t back = 1; back <= sums.size() + 5; ++back) {
            omx_rewind_request(&history);
            step(app);
            omx_rewind_after_step(&history, app);
            EXPECT_EQ(app->active, index) << id;
            g_snap.shell.frame = 0;
            const size_t want = back < sums.size() ? sums.size() - 1 - back : 0;
            ASSERT_EQ(omx_snap_checksum(&g_snap), sums[want]) << id << " back " << back;
        }
        // Playing on from the scene's start adds to the history again.
        step(app);
        omx_rewind_after_step(&history, app);
        EXPECT_EQ(omx_rewind_usage(&history).states, 1) << id;
        app->rewind = nullptr;
    }
}

// The delta codec on its own: each pair of states, as bytes that differ in
// the ways a step's do (one byte, runs, runs split by one to three alike
// bytes, a run past 255, the last byte), turns either state into the other,
// and alike states cost nothing.
TEST(Rewind, TheDeltaTurnsEitherStateIntoTheOther) {
    struct codec_case {
        const char* name;
        std::vector<std::pair<size_t, size_t>> changed;  // [from, to) ranges
    };
    const codec_case cases[] = {
        {"alike", {}},
        {"one byte", {{17, 18}}},
        {"the first and the last byte", {{0, 1}, {999, 1000}}},
        {"a run split by one alike byte", {{100, 110}, {111, 120}}},
        {"a run split by three alike bytes", {{100, 110}, {113, 120}}},
        {"a run past 255", {{5, 700}}},
        {"a gap past 255", {{2, 3}, {600, 601}}},
    };
    for (const codec_case& c : cases) {
        std::vector<unsigned char> a(1000), b;
        for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<unsigned char>(i * 7);
        b = a;
        for (auto [from, to] : c.changed)
            for (size_t i = from; i < to; ++i) b[i] ^= static_cast<unsigned char>(0x5a + i);
        std::vector<unsigned char> delta(a.size() + a.size() / 64 + 64);
        const size_t n = omx_rewind_encode(a.data(), b.data(), a.size(), delta.data());
        EXPECT_EQ(n == 0, c.changed.empty()) << c.name;
        std::vector<unsigned char> x = a, y = b;
        omx_rewind_apply(x.data(), delta.data(), n);
        omx_rewind_apply(y.data(), delta.data(), n);
        EXPECT_EQ(x, b) << c.name;
        EXPECT_EQ(y, a) << c.name;
    }
}

// A game whose record leaves out a counter it keeps on the side: rolled
// back, it cannot come to the same state again.
namespace leaky {
struct record {
    int32_t shown;
};
record g_rec;
int32_t g_hidden;
const omx_game GAME = {
    .id = "leaky",
    .title = "LEAKY",
    .init =
        [] {
            g_rec = {};
            g_hidden = 0;
        },
    .update = [](const omx_pad*, int, float) { g_rec.shown = ++g_hidden; },
    .state =
        [] {
            return omx_state_ref{&g_rec, sizeof g_rec};
        },
};
}  // namespace leaky

TEST(Synctest, AStateLeftOutOfTheRecordIsCaughtAtItsFirstStep) {
    static const omx_game* const games[] = {&leaky::GAME};
    auto app = start({"--seed", "1"});
    app->games = games;
    app->game_count = 1;
    app->synctest = 3;
    omx_enter_game(app, 0, ENTER_AT_START);
    static omx_synctest synctest;
    omx_synctest_begin(&synctest, app);
    testing::internal::CaptureStderr();
    for (int k = 0; k < 10 && !app->quit; ++k) {
        omx_step_input ran;
        omx_step(app, &ran);
        omx_synctest_after_step(&synctest, app, ran);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app->quit);
    EXPECT_TRUE(app->run_failed);
    EXPECT_EQ(err,
              "ombrix: synctest: step 0 differs after rolling back 1 (first different field: "
              "leaky byte 0 of 4)\n");
    omx_leave_game(app, LEAVE_AT_END);
}

TEST(Synctest, TheCommandLine) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* err;  // the start of standard error
    } cases[] = {
        {{"--synctest", "9", "--frames", "5"}, 2, "ombrix: --synctest takes 1 to 8 steps\n"},
        {{"--synctest", "0", "--frames", "5"}, 2, "ombrix: --synctest takes 1 to 8 steps\n"},
        {{"--synctest", "2"},
         2,
         "ombrix: --synctest runs headless: give --frames N or --headless\n"},
    };
    for (const auto& c : cases) {
        const auto r = omx_test::run_ombrix(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
        EXPECT_EQ(r.out, "");
    }
    const auto r = omx_test::run_ombrix({"--game", "capsule", "--seed", "2", "--frames", "120",
                                         "--synctest", "5", "--script", "1-60:left,70:a"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "synctest: 120 steps, rolled back 5 every step, 0 differences\n");
}

// A recording keeps a checksum a second; a replay that parts from it says
// where, once, plays on to the end and exits 1.
TEST(RecordingChecks, AReplayNamesTheFirstStepThatParts) {
    const std::string dir = omx_test::temp_dir();
    const std::string rec = dir + "/s.rec", bad = dir + "/bad.rec";
    const auto first = omx_test::run_ombrix({"--game", "drop", "--demo", "--seed", "6", "--frames",
                                             "300", "--debug", "50", "--record", rec});
    ASSERT_EQ(first.code, 0) << first.err;
    std::string text = omx_test::slurp(rec), tampered;
    int checks = 0;
    for (const auto& line : omx_test::lines_of(text)) {
        if (line.find(" check ") != std::string::npos) {
            ++checks;
            EXPECT_EQ(line.size(), std::to_string(60 * checks).size() + 7 + 16) << line;
            EXPECT_EQ(line.rfind(std::to_string(60 * checks) + " check ", 0), 0u) << line;
            // From the second on every checksum is wrong: one message.
            tampered +=
                checks >= 2 ? std::to_string(60 * checks) + " check 0123456789abcdef" : line;
        } else {
            tampered += line;
        }
        tampered += "\n";
    }
    EXPECT_EQ(checks, 5);
    FILE* f = std::fopen(bad.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(tampered.c_str(), f);
    std::fclose(f);

    const auto same = omx_test::run_ombrix({"--replay", rec, "--headless", "--debug", "50"});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(omx_test::debug_lines(same.err), omx_test::debug_lines(first.err));
    const auto parted = omx_test::run_ombrix({"--replay", bad, "--headless", "--debug", "50"});
    EXPECT_EQ(parted.code, 1);
    EXPECT_EQ(omx_test::debug_lines(parted.err), omx_test::debug_lines(first.err));
    const std::string message =
        "ombrix: " + bad + ": the replay parts from the recording at step 120\n";
    EXPECT_NE(parted.err.find(message), std::string::npos) << parted.err;
    EXPECT_EQ(parted.err.find("parts", parted.err.find(message) + message.size()),
              std::string::npos);
    std::remove(rec.c_str());
    std::remove(bad.c_str());
    rmdir(dir.c_str());
}

}  // namespace

namespace {

// Checksum lines and rewinds read back as written, next to the steps and
// events a version-1 file always had.
TEST(RecordingChecks, ChecksAndRewindsReadBack) {
    const std::string dir = omx_test::temp_dir();
    const std::string path = dir + "/s.rec";
    omx_recorder rec;
    ASSERT_TRUE(omx_rec_open(&rec, path.c_str(), "1.0.0", {5, 1, false, 0, 1, true}, GAMES, 3));
    const omx_rec_buttons none[2] = {0, 0};
    for (int k = 0; k < 130; ++k) {
        if (k == 60) omx_rec_check(&rec, 60, 0xfedcba9876543210ull);
        if (k == 100 || k == 101) omx_rec_event(&rec, k, REC_REWIND);
        if (k == 120) omx_rec_check(&rec, 120, 42);
        omx_rec_step(&rec, k, none);
    }
    ASSERT_TRUE(omx_rec_close(&rec));
    const std::string text = omx_test::slurp(path);
    EXPECT_NE(text.find("\n60 check fedcba9876543210\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n100 rewind\n100 - -\n101 rewind\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n120 check 000000000000002a\n"), std::string::npos) << text;

    omx_replay replay;
    char message[320];
    ASSERT_EQ(omx_rec_load(path.c_str(), GAMES, 3, &replay, message, sizeof message), REC_OK)
        << message;
    EXPECT_TRUE(replay.rewinds);
    uint64_t sum = 0;
    EXPECT_FALSE(omx_replay_check(&replay, 59, &sum));
    ASSERT_TRUE(omx_replay_check(&replay, 60, &sum));
    EXPECT_EQ(sum, 0xfedcba9876543210ull);
    ASSERT_TRUE(omx_replay_check(&replay, 120, &sum));
    EXPECT_EQ(sum, 42u);
    EXPECT_EQ(replay.length, 130);
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

}  // namespace
