// Recording and replaying a session at the fixed points of the step: the
// step asks it for a replay's events and buttons and hands it what to
// record; after a step it keeps or compares the state's checksum, and a
// replay that parts from its recording fails the run.
#pragma once

#include <cstdint>

#include "record/recording.h"
#include "shell/app.h"
#include "shell/snapshot.h"

// The record the loop owns: the recording being written and the replay
// being played. A run without one (app->session null, as tests put runs
// together) records and replays nothing.
struct omx_replay_session {
    omx_recorder rec;
    bool recording = false;
    omx_replay replay;
    bool replaying = false;
    uint64_t last_flush = 0;  // SDL ticks
    bool parted = false;      // the replay's state left the recording's
    omx_snapshot check;       // the state whose checksum is taken
};

// A replay is read whole before anything runs: returns 0, or the exit code
// of a file it rejects.
int omx_session_load(omx_app* app);
// Opens the recording, once start-up is done; false when it cannot be.
bool omx_session_begin(const omx_app* app);
bool omx_replaying(const omx_app* app);
// An online session's recording, opened at its first step with the side's
// role line; its steps and checksums are written as they are confirmed.
bool omx_session_begin_online(const omx_app* app, const char* role);
bool omx_session_recording(const omx_app* app);
void omx_session_record_confirmed(omx_app* app, int32_t step, const uint16_t held[2]);
void omx_session_record_check(omx_app* app, int32_t step, uint64_t sum);
// The replay's next event due at this step; false when there is none.
bool omx_session_next_event(const omx_app* app, omx_rec_ev* e);
// A replay without a frame limit is over where its recording ends.
bool omx_session_replay_over(const omx_app* app);
// Before each step: the recording's flush once a second.
void omx_session_before_step(omx_app* app);
// After a step: once a second the recording keeps the state's checksum and
// a replay compares its own with it, naming the first step that parts.
void omx_session_after_step(omx_app* app);
bool omx_session_replay_rewinds(const omx_app* app);  // the replay has a rewind in it
// The replayed held buttons of this step; false when not replaying.
bool omx_session_replay_pads(const omx_app* app, omx_pad pads[2]);
// Records this step's held buttons, and an event.
void omx_session_record_pads(const omx_app* app, const omx_pad pads[2]);
void omx_session_record_event(const omx_app* app, omx_rec_ev e);
// The end line; false when the recording failed anywhere.
bool omx_session_end(omx_app* app);
