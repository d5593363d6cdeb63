// Recording and replaying a session through the frame loop: the start
// options and the input of every step go to the --record file as the session
// goes; a --replay file replaces the command line's start options and the
// live input. The format itself is recording.cpp's; this file only feeds it
// and reads it at the fixed points of the step.
#include "shell/replay_session.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "shell/clock.h"
#include "shell/snapshot.h"
#include "shell/version.h"

bool omx_replaying(const omx_app* app) {
    const omx_replay_session* t = app->session;
    if (!t) return false;
    return t->replaying;
}

int omx_session_load(omx_app* app) {
    omx_replay_session* t = app->session;
    if (!t) return 0;
    if (!app->replay_path) return 0;
    char message[320];
    const omx_rec_status s = omx_rec_load(app->replay_path, app->games, app->game_count, &t->replay,
                                          message, sizeof message);
    if (s == REC_BAD) {
        std::fprintf(stderr, "ombrix: %s\n", message);
        return 2;
    }
    if (s == REC_TRUNCATED) std::fprintf(stderr, "ombrix: %s\n", message);
    if (std::strcmp(t->replay.program, OMBRIX_VERSION) != 0) {
        std::fprintf(stderr,
                     "ombrix: %s:%d: recorded by version %s, this is %s; it may play "
                     "differently\n",
                     app->replay_path, t->replay.program_line, t->replay.program, OMBRIX_VERSION);
    }
    const omx_rec_start& st = t->replay.start;
    omx_set_seed(st.seed);
    omx_set_players(st.players);
    omx_set_demo(st.demo);
    omx_set_start_level(st.level);
    omx_set_scanlines(st.scanlines);
    // Drawn as the side that played it saw it: its player on player 1's keys.
    omx_set_first_half_for_all(t->replay.online);
    app->start_game = st.game;
    app->script_count = 0;  // the recording is the input
    t->replaying = true;
    return 0;
}

bool omx_session_begin(const omx_app* app) {
    omx_replay_session* t = app->session;
    if (!t) return true;
    // An online session opens its recording once the host's options are in.
    if (!app->record_path || app->online) return true;
    const omx_rec_start start = {omx_seed_value(), omx_players(),     omx_demo(),
                                 app->start_game,  omx_start_level(), omx_scanlines()};
    t->recording =
        omx_rec_open(&t->rec, app->record_path, OMBRIX_VERSION, start, app->games, app->game_count);
    t->last_flush = SDL_GetTicks64();
    return t->recording;
}

bool omx_session_begin_online(const omx_app* app, const char* role) {
    omx_replay_session* t = app->session;
    if (!t) return true;
    if (!app->record_path) return true;
    const omx_rec_start start = {omx_seed_value(), omx_players(),     omx_demo(),
                                 app->active,      omx_start_level(), omx_scanlines()};
    t->recording =
        omx_rec_open(&t->rec, app->record_path, OMBRIX_VERSION, start, app->games, app->game_count);
    if (t->recording) omx_rec_role(&t->rec, role);
    t->last_flush = SDL_GetTicks64();
    return t->recording;
}

bool omx_session_recording(const omx_app* app) {
    const omx_replay_session* t = app->session;
    if (!t) return false;
    return t->recording;
}

void omx_session_record_confirmed(omx_app* app, int32_t step, const uint16_t held[2]) {
    omx_replay_session* t = app->session;
    if (!t) return;
    if (t->recording) omx_rec_step(&t->rec, step, held);
}

void omx_session_record_check(omx_app* app, int32_t step, uint64_t sum) {
    omx_replay_session* t = app->session;
    if (!t) return;
    if (t->recording) omx_rec_check(&t->rec, step, sum);
}

bool omx_session_next_event(const omx_app* app, omx_rec_ev* e) {
    omx_replay_session* t = app->session;
    if (!t) return false;
    const int next = t->replaying ? omx_replay_event(&t->replay, app->frame) : -1;
    if (next < 0) return false;
    *e = static_cast<omx_rec_ev>(next);
    return true;
}

bool omx_session_replay_over(const omx_app* app) {
    omx_replay_session* t = app->session;
    if (!t) return false;
    // Without a frame limit a replay ends where its recording does.
    return t->replaying && app->frames < 0 && app->frame >= t->replay.length;
}

void omx_session_before_step(omx_app* app) {
    omx_replay_session* t = app->session;
    if (!t) return;
    if (t->recording) {
        const uint64_t now = SDL_GetTicks64();
        if (now - t->last_flush >= 1000) {
            omx_rec_flush(&t->rec);
            t->last_flush = now;
        }
    }
}

bool omx_session_replay_pads(const omx_app* app, omx_pad pads[2]) {
    omx_replay_session* t = app->session;
    if (!t) return false;
    if (!t->replaying) return false;
    std::memset(pads, 0, 2 * sizeof(omx_pad));
    omx_rec_buttons held[2];
    omx_replay_held(&t->replay, app->frame, held);
    omx_rec_unpack(held[0], pads[0].held);
    omx_rec_unpack(held[1], pads[1].held);
    return true;
}

void omx_session_after_step(omx_app* app) {
    omx_replay_session* t = app->session;
    if (!t) return;
    if (!t->recording && (!t->replaying || t->parted)) return;
    if (app->frame >= INT32_MAX - 1 || (app->frame + 1) % STEP_HZ != 0) return;
    const int32_t next = app->frame + 1;
    omx_snap_save(app, &t->check);
    const uint64_t sum = omx_snap_checksum(&t->check);
    if (t->recording) omx_rec_check(&t->rec, next, sum);
    uint64_t recorded = 0;
    if (t->replaying && !t->parted && omx_replay_check(&t->replay, next, &recorded) &&
        recorded != sum) {
        std::fprintf(stderr, "ombrix: %s: the replay parts from the recording at step %d\n",
                     app->replay_path, next);
        t->parted = true;
        app->run_failed = true;
    }
}

bool omx_session_replay_rewinds(const omx_app* app) {
    const omx_replay_session* t = app->session;
    if (!t) return false;
    return t->replaying && t->replay.rewinds;
}

void omx_session_record_pads(const omx_app* app, const omx_pad pads[2]) {
    omx_replay_session* t = app->session;
    if (!t) return;
    if (!t->recording) return;
    const omx_rec_buttons held[2] = {omx_rec_pack(pads[0].held), omx_rec_pack(pads[1].held)};
    omx_rec_step(&t->rec, app->frame, held);
}

void omx_session_record_event(const omx_app* app, omx_rec_ev e) {
    omx_replay_session* t = app->session;
    if (!t) return;
    // Online, the shared game is its confirmed input alone: this window's
    // focus, keys and size are its own and would part a replay from it.
    if (t->recording && !app->online) omx_rec_event(&t->rec, app->frame, e);
}

bool omx_session_end(omx_app* app) {
    omx_replay_session* t = app->session;
    if (!t) return true;
    if (!t->recording) return true;
    t->recording = false;
    return omx_rec_close(&t->rec);
}
