// The run's record, its options apart from its state, and the pieces of the
// shell that need no SDL: the command line, the script, the pad derivation,
// the screenshot paths and checks, the screenshot writer and the scanlines'
// picture. Internal to the shell and its
// tests; games never include it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game.h"
#include "gfx/look.h"
#include "launcher/launcher.h"
#include "shell/window_capture.h"

constexpr int MAX_SCRIPT = 1024;

// One scripted button hold over the frames from..to, inclusive.
struct omx_script_entry {
    int32_t from;
    int32_t to;
    int32_t button;  // 0 to 7
    int32_t player;  // 1 is player 2; any other value is player 1
};

// What one step ran with: its number (-1 when none ran), both players' held
// buttons (ten bits each, player 1 first) and the session events applied
// before it, in order. The step fills it for the drivers above it (the
// synctest); a re-run takes it back.
constexpr int OMX_STEP_EVENTS = 8;  // events before one step; more are not kept
struct omx_step_input {
    int32_t step;
    uint16_t held[2];
    int8_t events[OMX_STEP_EVENTS];
    int32_t event_count;
};

struct omx_rewind;
struct omx_replay_session;

// What the command line asks for, fixed once it has been read (and the
// start-up has settled the mode). Two fields change during a run: the
// overlay's R sets `cpu`, and a session that returns to the launcher clears
// `host`, `join` and `watch`.
struct omx_options {
    const omx_game* const* games;
    int game_count;
    bool headless;
    const char* shot_path;
    const char* shot_dir;
    int shot_every;
    int shot_at;
    bool shot_png;                // --shot-format png: the frame files are PNG
    const char* shot_format_bad;  // a --shot-format that named neither, or nullptr
    // A headless clip of frames gif_from..gif_to (inclusive), every
    // gif_every-th, scaled by gif_scale; gif_to is INT32_MAX until given.
    const char* gif_path;
    int gif_from;
    int gif_to;
    int gif_every;
    int gif_scale;
    int frames;  // -1 when not given
    int debug_every;
    bool audio_selftest;
    bool present_info;
    int start_game;
    omx_script_entry script[MAX_SCRIPT];
    int script_count;
    bool script_error;
    const char* record_path;  // --record
    const char* replay_path;  // --replay
    bool no_limit;            // --headless: headless, with no frame limit
    int synctest;             // --synctest N: steps rolled back after each step, 0 for none
    const char* host;         // --host [ADDR:]PORT
    const char* join;         // --join HOST:PORT
    const char* watch;        // --watch HOST:PORT
    const char* code;         // --code WORD, or "new" for the host to make one up
    const char* broker;       // --broker HOST[:PORT]: meet by a room's code
    const char* stun;         // --stun HOST[:PORT]: finds this side's address behind its NAT
    const char* turn;         // --turn HOST[:PORT]: relays when no direct path exists
    const char* turn_user;    // --turn-user NAME (the password only from the environment)
    int input_delay;          // --input-delay N: steps before a local input takes effect
    bool input_delay_auto;    // --input-delay auto: picked from the round trip
    bool input_delay_given;   // a number or auto was given: the session's kind does not decide
    int cpu;              // --cpu: OMX_CPU_EASY to OMX_CPU_HARD plays player 2, OMX_CPU_OFF none
    const char* cpu_bad;  // a --cpu that named no level, or nullptr
};

// Whether a menu is open and its highlighted item. The overlay of a run
// keeps one, saved with the program's state; an online session keeps its own
// outside the shared game, so that it is this side's alone.
struct omx_overlay_menu {
    bool open;
    int sel;        // 0 to 6
    bool controls;  // the controls screen shows in place of the items
};
// The options overlay of a run: its menu and the scene frozen under it.
struct omx_overlay {
    omx_overlay_menu menu;
    // The frozen scene, drawn and darkened once per opening: it cannot
    // change while the overlay is open, so later steps copy it instead of
    // drawing it again. It is drawn again when the scene itself changes (a
    // game left under the overlay shows the launcher).
    bool under_valid;
    int under_active;
    uint32_t under[OMX_CANVAS_W * OMX_CANVAS_H];
};

// The run: the options, and the state of the run beside them. The parts the
// loop owns that a test may leave out (the rewind history, the recording and
// replay) are reached through pointers.
struct omx_app : omx_options {
    int active;  // running game, or -1 on the launcher
    omx_launcher launcher;
    bool quit;
    bool gif_checked;  // the options were checked, on the first frame
    bool gif_open;
    int gif_last;  // the last frame the open clip has seen
    bool write_failed;
    bool shot_taken;  // the --shot frame came, whether or not the write worked
    int frame;
    bool run_failed;  // a check of the run failed (synctest, a replay's checksums)
    bool online;      // a session with a peer runs: Escape ends it, focus loss is ignored
    bool unseen;      // the window is minimised or hidden and no clip runs: nothing is drawn
    // The last step's held flags, player 1 then player 2: the next step's
    // new presses are taken against them, so a snapshot holds them.
    bool prev[2 * BTN_COUNT];
    omx_step_input pending;       // the input of the step under way, as it gathers
    omx_overlay overlay;          // the options overlay of the run
    omx_window_clip clip;         // F9's clip of the window
    omx_rewind* rewind;           // the loop's rewind history, or null when it keeps none
    omx_replay_session* session;  // the loop's recording and replay, or null for none
    uint8_t ready;            // online: the ready screen and the rematch (shell/ready.h); 0 offline
    uint8_t ready_count;      // the steps left of its 3-2-1
    bool online_offered;      // the launcher shows its ONLINE row: a window, offline, no record or
                              // replay
    bool to_online;           // the ONLINE row was chosen: the loop opens the online menu
    bool closing;             // the window was closed or a signal came: the program ends
    char online_code[24];     // a host's room code as shown, "" for none
    char online_address[64];  // the address a host's player joins by
};

// What the command line asks for once it has been read.
enum omx_action {
    ACTION_RUN,        // go on to start the program
    ACTION_HELP,       // --help or -h was read
    ACTION_LIST,       // --list-games was read
    ACTION_SELFCHECK,  // --selfcheck was read
    ACTION_VERSION,    // --version was read
};

// Fills `app` (which the caller has zero-filled) with its defaults and the
// options of argv[1..], writing the shared settings as it goes. Stops at the
// first option that acts at once and returns it; arguments after it are not
// read. An argument that is no option is skipped with a warning.
omx_action omx_parse_args(omx_options* app, const omx_game* const* games, int game_count, int argc,
                          char** argv);

// The program's own numeric options in their ranges; false, with a line
// naming the first one outside, when the run must not start (exit 2).
bool omx_check_ranges(const omx_options* app);

// Appends the pieces of one --script text to the app's table. Malformed
// pieces are skipped; overflowing the table prints a message and sets
// `script_error`.
void omx_parse_script(omx_options* app, const char* text);

// Sets held flags of the scripted buttons that cover `frame`.
void omx_apply_script(const omx_options* app, int frame, omx_pad pads[2]);

// Derives `pressed` from `held` and the previous frame's `held` flags, then
// remembers this frame's.
void omx_new_presses(omx_pad pads[2], bool prev[2 * BTN_COUNT]);

// The records a game receives: START is reserved for the overlay.
void omx_game_copy(const omx_pad in[2], omx_pad out[2]);

// The periodic screenshot path of `frame`, "<dir>/frame-%05d.<ext>" (ext is
// "ppm" or "png"), built whole: it is written into `out` only when it fits in
// `cap` bytes with its NUL (otherwise `out` holds "" when `cap` > 0). Returns
// the path's length either way, so a caller can size its buffer and never
// uses a cut path.
size_t omx_frame_path(char* out, size_t cap, const char* dir, int frame, const char* ext);

// Before the run: screenshot options that cannot be honoured, and outputs
// (--record, --gif, --shot, the frames of --shot-dir) that name one file
// with each other or with the --replay source. Prints one line on standard
// error; false when the run must not start (exit code 1).
bool omx_check_shot_options(const omx_options* app);

// After a headless run: a --shot whose frame never came prints its FAILED
// line and returns false.
bool omx_check_shot_taken(const omx_app* app);

// Where the canvas goes in an output of w x h pixels: the largest whole
// scale that fits (at least 1), centred; scanlines only from scale 2 on.
struct omx_placement {
    int x, y, scale;
    bool scanlines;
};
omx_placement omx_place(int w, int h);

// The scanlines of a window at scale 2 or more: the first output row of every
// canvas row has black at alpha SCANLINE_ALPHA blended over it.
constexpr uint32_t SCANLINE_ALPHA = 90;
constexpr uint32_t SCANLINE_KEEP = 255 - SCANLINE_ALPHA;

// A pixel under a scanline: every colour channel c becomes c * SCANLINE_KEEP
// / 255 rounded to nearest, as a GL blend rounds it (Mesa's software GL gives
// exactly this for every byte); alpha is kept.
uint32_t omx_scanline_pixel(uint32_t p);

// The canvas with its scanlines, `scale` rows per canvas row, into `out`
// (rows `pitch` bytes apart): output row y is canvas row y / scale, under a
// scanline when y % scale == 0. With `swap_rb` red and blue trade places, for
// a texture that stores its bytes in that order.
void omx_scanline_rows(const omx_canvas* c, int scale, bool swap_rb, void* out, int pitch);

// The same darkening rounded down, as SDL's software renderer fills it.
uint32_t omx_scanline_pixel_down(uint32_t p);

// How a window's pixels are written: with scanlines or not, darkened as the
// software renderer rounds (down) or as a GL does, red and blue swapped.
struct omx_rows_look {
    bool scanlines;
    bool round_down;
    bool swap_rb;
};

// The whole picture of a window at `scale`: omx_scanline_rows widened too,
// each pixel `scale` wide, darkened as `look` says.
void omx_window_rows(const omx_canvas* c, int scale, omx_rows_look look, void* out, int pitch);

// Writes a canvas as a binary PPM, whole or not at all (see omx_file); false
// when any part of it failed, with the reason in `why` when given.
struct omx_why;
bool omx_write_ppm(const omx_canvas* c, const char* path, omx_why* why = nullptr);
