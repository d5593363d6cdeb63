// Recorded sessions: the text format that keeps a session's start options and
// the input of every step, its writer and its reader. With the step fixed at
// 1/60 s that is all a session is, so a recording replays bit for bit. Plain
// C++ and stdio, no SDL: the reader is fuzzed on its own.
//
//   ombrix-recording 1        format and its version
//   program 1.0.0             the version that wrote it
//   seed 20261                start options, one per line
//   players 1
//   demo 0
//   game drop                 a game's id, or - for the launcher
//   level 1
//   scanlines 1
//   online host               a side of an online session wrote it (or join, or
//                             watch: a spectator from the start); optional, and
//                             the sides' files differ only here
//   0-59 - -                  steps 0 to 59: nothing held by either player
//   60-63 right+a -           player 1 holds right and A, player 2 nothing
//   60 check 1f2e3d4c5b6a7988 the checksum of the state before step 60, once a
//                             second; a replay compares its own with it
//   64 escape                 before step 64: Escape (also f3, f11, quit, focus,
//                             rewind: step 64 steps one state back)
//   end 64                    the session ran 64 steps
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/game.h"

constexpr int REC_FORMAT = 1;
// A line longer than this is not one this program wrote or a person typed.
constexpr int REC_MAX_LINE = 4096;
// Nor is a file larger than this: some 70,000 hours of play. It also keeps
// the line count far inside its int.
constexpr int64_t REC_MAX_BYTES = int64_t{64} << 20;
// A run of identical steps is written as one line of at most this many steps,
// so a crash loses at most about a second of the session.
constexpr int REC_MAX_RUN = 60;

// The window events that change the session, applied before a step's input.
enum omx_rec_ev : int8_t {
    REC_ESCAPE,
    REC_F3,
    REC_F11,
    REC_QUIT,    // the window's close button, or a signal that ends the run
    REC_FOCUS,   // the window lost the keyboard: the overlay opens
    REC_REWIND,  // the step is a rewound one
    REC_EVENT_COUNT,
};

// The start options that decide a session.
struct omx_rec_start {
    uint32_t seed;  // never 0
    int players;    // 1 or 2
    bool demo;
    int game;  // index into the game list, -1 for the launcher
    int level;
    bool scanlines;
};

// Held buttons of one player, bit b for button b.
using omx_rec_buttons = uint16_t;
omx_rec_buttons omx_rec_pack(const bool held[BTN_COUNT]);
void omx_rec_unpack(omx_rec_buttons bits, bool held[BTN_COUNT]);

// The writer. The header is flushed as the file opens and lines are written
// as the session goes; a run is held back only until it ends. Any failure
// prints "[ombrix] FAILED to write PATH: reason" once and stops the writing;
// the session goes on.
struct omx_recorder {
    FILE* f;
    const char* path;
    bool failed;
    int32_t steps;  // steps recorded so far
    bool run_open;  // a run of identical steps not yet written
    int32_t run_from;
    omx_rec_buttons run_held[2];
};

// Makes `path` a new file with the header in it: a link or a file at the
// name is replaced, never written through, and the name appears only with
// the header, so a crash at any moment leaves a file that replays or none.
// False (with the message) when the file cannot be made.
bool omx_rec_open(omx_recorder* r, const char* path, const char* version,
                  const omx_rec_start& start, const omx_game* const* games, int game_count);
// As omx_rec_open, onto a stream already open (named `path` in messages);
// the recorder closes it.
void omx_rec_begin(omx_recorder* r, FILE* f, const char* path, const char* version,
                   const omx_rec_start& start, const omx_game* const* games, int game_count);
// The input of step `step`, which must be the step after the last one.
void omx_rec_step(omx_recorder* r, int32_t step, const omx_rec_buttons held[2]);
// An event applied before step `step`.
void omx_rec_event(omx_recorder* r, int32_t step, omx_rec_ev e);
// The checksum of the state before step `step`, the step after the last one.
void omx_rec_check(omx_recorder* r, int32_t step, uint64_t sum);
// The "online ROLE" line, before the first step.
void omx_rec_role(omx_recorder* r, const char* role);
// Hands what is written so far to the system.
void omx_rec_flush(omx_recorder* r);
// Writes the last run and the end line, syncs a file to the disk and closes
// it. False when any part of the recording failed.
bool omx_rec_close(omx_recorder* r);

// One line of a recording as read: a run of steps, or an event.
struct omx_rec_entry {
    int32_t from;
    int32_t to;    // == from for an event
    int8_t event;  // -1 for a run
    omx_rec_buttons held[2];
};

// A checksum line as read.
struct omx_rec_check_entry {
    int32_t step;
    uint64_t sum;
};

// A recording read whole. `entries` are in step order; `cursor` walks them as
// the replay goes, so a step costs no search and no allocation.
struct omx_replay {
    omx_rec_start start;
    char program[32];  // the version that wrote it
    int program_line;
    int32_t length;  // steps the session ran
    std::vector<omx_rec_entry> entries;
    size_t cursor;
    std::vector<omx_rec_check_entry> checks;  // in step order
    size_t check_cursor;
    bool rewinds;  // a rewind event is in it
    bool online;   // a side of an online session wrote it
};

// What the reader takes at most. A test or a fuzzer lowers them to reach
// their answers with small files; the line is never above REC_MAX_LINE.
struct omx_rec_limits {
    int line;       // bytes of one line, its newline not counted
    int64_t bytes;  // bytes of the file, a byte order mark not counted
};
constexpr omx_rec_limits REC_LIMITS = {REC_MAX_LINE, REC_MAX_BYTES};

enum omx_rec_status {
    REC_OK,
    REC_TRUNCATED,  // the last line had no newline; read up to the line before
    REC_BAD,        // not a recording this program can replay
};

// Reads a recording from `f`. Whatever is wrong is described in `message`
// as "FILE:LINE: what is wrong" (`name` is FILE).
omx_rec_status omx_rec_read(FILE* f, const char* name, const omx_game* const* games, int game_count,
                            omx_replay* out, char* message, int message_size,
                            omx_rec_limits limits = REC_LIMITS);
// Opens and reads `path`, as above; only a regular file is read.
omx_rec_status omx_rec_load(const char* path, const omx_game* const* games, int game_count,
                            omx_replay* out, char* message, int message_size,
                            omx_rec_limits limits = REC_LIMITS);

// The next event due before step `step`, or -1 when there is none. Steps are
// asked in order, each step's events before its input.
int omx_replay_event(omx_replay* p, int32_t step);
// The recorded checksum of the state before step `step`, when there is one.
// Steps are asked in order.
bool omx_replay_check(omx_replay* p, int32_t step, uint64_t* sum);
// The buttons held in step `step`; nothing outside the recorded runs.
void omx_replay_held(omx_replay* p, int32_t step, omx_rec_buttons held[2]);
