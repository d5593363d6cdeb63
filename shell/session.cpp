// Recording and replaying a session through the frame loop: the start
// options and the input of every step go to the --record file as the session
// goes; a --replay file replaces the command line's start options and the
// live input. The format itself is recording.cpp's; this file only feeds it
// and reads it at the fixed points of the step.
#include "shell/session.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "shell/clock.h"
#include "shell/snapshot.h"
#include "shell/version.h"

namespace {

omx_recorder g_rec;
bool g_recorder_open = false;
omx_replay g_replay;
bool g_replaying = false;
uint64_t g_last_flush = 0;  // SDL ticks
bool g_parted = false;      // the replay's state left the recording's
omx_snapshot g_check;       // the state whose checksum is taken

}  // namespace

bool omx_replaying() {
    return g_replaying;
}

int omx_session_load(omx_app* app) {
    if (!app->replay_path) return 0;
    char message[320];
    const omx_rec_status s = omx_rec_load(app->replay_path, app->games, app->game_count, &g_replay,
                                          message, sizeof message);
    if (s == REC_BAD) {
        std::fprintf(stderr, "ombrix: %s\n", message);
        return 2;
    }
    if (s == REC_TRUNCATED) std::fprintf(stderr, "ombrix: %s\n", message);
    if (std::strcmp(g_replay.program, OMBRIX_VERSION) != 0) {
        std::fprintf(stderr,
                     "ombrix: %s:%d: recorded by version %s, this is %s; it may play "
                     "differently\n",
                     app->replay_path, g_replay.program_line, g_replay.program, OMBRIX_VERSION);
    }
    const omx_rec_start& st = g_replay.start;
    omx_set_seed(st.seed);
    omx_set_players(st.players);
    omx_set_demo(st.demo);
    omx_set_start_level(st.level);
    omx_set_scanlines(st.scanlines);
    // Drawn as the side that played it saw it: its player on player 1's keys.
    omx_set_first_half_for_all(g_replay.online);
    app->start_game = st.game;
    app->script_count = 0;  // the recording is the input
    g_replaying = true;
    return 0;
}

bool omx_session_begin(const omx_app* app) {
    // An online session opens its recording once the host's options are in.
    if (!app->record_path || app->online) return true;
    const omx_rec_start start = {omx_seed_value(), omx_players(),     omx_demo(),
                                 app->start_game,  omx_start_level(), omx_scanlines()};
    g_recorder_open =
        omx_rec_open(&g_rec, app->record_path, OMBRIX_VERSION, start, app->games, app->game_count);
    g_last_flush = SDL_GetTicks64();
    return g_recorder_open;
}

bool omx_session_begin_online(const omx_app* app, const char* role) {
    if (!app->record_path) return true;
    const omx_rec_start start = {omx_seed_value(), omx_players(),     omx_demo(),
                                 app->active,      omx_start_level(), omx_scanlines()};
    g_recorder_open =
        omx_rec_open(&g_rec, app->record_path, OMBRIX_VERSION, start, app->games, app->game_count);
    if (g_recorder_open) omx_rec_role(&g_rec, role);
    g_last_flush = SDL_GetTicks64();
    return g_recorder_open;
}

bool omx_session_recording() {
    return g_recorder_open;
}

void omx_session_record_confirmed(int32_t step, const uint16_t held[2]) {
    if (g_recorder_open) omx_rec_step(&g_rec, step, held);
}

void omx_session_record_check(int32_t step, uint64_t sum) {
    if (g_recorder_open) omx_rec_check(&g_rec, step, sum);
}

bool omx_session_next_event(const omx_app* app, omx_rec_ev* e) {
    const int next = g_replaying ? omx_replay_event(&g_replay, app->frame) : -1;
    if (next < 0) return false;
    *e = static_cast<omx_rec_ev>(next);
    return true;
}

bool omx_session_replay_over(const omx_app* app) {
    // Without a frame limit a replay ends where its recording does.
    return g_replaying && app->frames < 0 && app->frame >= g_replay.length;
}

void omx_session_before_step() {
    if (g_recorder_open) {
        const uint64_t now = SDL_GetTicks64();
        if (now - g_last_flush >= 1000) {
            omx_rec_flush(&g_rec);
            g_last_flush = now;
        }
    }
}

bool omx_session_replay_pads(const omx_app* app, omx_pad pads[2]) {
    if (!g_replaying) return false;
    std::memset(pads, 0, 2 * sizeof(omx_pad));
    omx_rec_buttons held[2];
    omx_replay_held(&g_replay, app->frame, held);
    omx_rec_unpack(held[0], pads[0].held);
    omx_rec_unpack(held[1], pads[1].held);
    return true;
}

void omx_session_after_step(omx_app* app) {
    if (!g_recorder_open && (!g_replaying || g_parted)) return;
    if (app->frame >= INT32_MAX - 1 || (app->frame + 1) % STEP_HZ != 0) return;
    const int32_t next = app->frame + 1;
    omx_snap_save(app, &g_check);
    const uint64_t sum = omx_snap_checksum(&g_check);
    if (g_recorder_open) omx_rec_check(&g_rec, next, sum);
    uint64_t recorded = 0;
    if (g_replaying && !g_parted && omx_replay_check(&g_replay, next, &recorded) &&
        recorded != sum) {
        std::fprintf(stderr, "ombrix: %s: the replay parts from the recording at step %d\n",
                     app->replay_path, next);
        g_parted = true;
        app->run_failed = true;
    }
}

bool omx_session_replay_rewinds() {
    return g_replaying && g_replay.rewinds;
}

void omx_session_record_pads(const omx_app* app, const omx_pad pads[2]) {
    if (!g_recorder_open) return;
    const omx_rec_buttons held[2] = {omx_rec_pack(pads[0].held), omx_rec_pack(pads[1].held)};
    omx_rec_step(&g_rec, app->frame, held);
}

void omx_session_record_event(const omx_app* app, omx_rec_ev e) {
    // Online, the shared game is its confirmed input alone: this window's
    // focus, keys and size are its own and would part a replay from it.
    if (g_recorder_open && !app->online) omx_rec_event(&g_rec, app->frame, e);
}

bool omx_session_end() {
    if (!g_recorder_open) return true;
    g_recorder_open = false;
    return omx_rec_close(&g_rec);
}
