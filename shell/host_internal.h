// The shell's SDL side, shared by its files and its tests: the window, the
// controller slots, the overlay and the reports. Internal to the shell.
#pragma once

#include <SDL.h>

#include "gfx/look.h"
#include "shell/app.h"
#include "shell/recording.h"

// The window, the canvas and the controller slots, named in a namespace of
// their own so that their short names stay inside the shell.
namespace omx_host {
extern SDL_Window* g_win;
extern uint32_t g_buf[OMX_CANVAS_W * OMX_CANVAS_H];
extern omx_canvas g_canvas;
// Controllers: slot 0 feeds player 1, slot 1 player 2.
extern SDL_GameController* g_pad[2];
// The last step's held flags, player 1 then player 2.
extern bool g_prev[2 * BTN_COUNT];
}  // namespace omx_host
using omx_host::g_buf;
using omx_host::g_canvas;
using omx_host::g_pad;
using omx_host::g_prev;
using omx_host::g_win;

void omx_open_controllers();
void omx_controller_removed();
void omx_close_controllers();

// Where the canvas goes in an output of w x h pixels: the largest whole
// scale that fits (at least 1), centred; scanlines only from scale 2 on.
struct omx_placement {
    int x, y, scale;
    bool scanlines;
};
omx_placement omx_place(int w, int h);

// The scene switch. Entering by the launcher's choice sets the window title
// to the game's; entering at start-up (--game) leaves it. Every exit calls
// the game's shutdown once and leaves no game running; Escape and QUIT TO
// MENU also reset the launcher, and QUIT TO MENU alone sets the title
// "Ombrix" and restarts the launcher tune. Out-of-range entries and exits
// with no game running do nothing.
enum omx_entry { ENTER_CHOSEN, ENTER_AT_START };
enum omx_exit { LEAVE_BY_ESCAPE, LEAVE_TO_MENU, LEAVE_AT_END };
void omx_enter_game(omx_app* app, int index, omx_entry how);
void omx_leave_game(omx_app* app, omx_exit how);

// Drains SDL's events: quit, Escape, F11, F3, F12, F9, focus loss (which
// opens the overlay) and controller hot-plug.
void omx_handle_events(omx_app* app);

// Acts on one event that changes the session, and records it.
void omx_apply_event(omx_app* app, omx_rec_ev e);

// One step after the events: input, then exactly one of the overlay, the
// launcher or the game (or a rewound step), then the debug line.
void omx_run_step(omx_app* app);
// What follows every step in every loop: the recording's checksums, the
// rewind history and the synctest.
void omx_after_step(omx_app* app);

// Recording and replaying. A replay is read whole before anything runs:
// omx_session_load returns 0, or the exit code of a file it rejects.
int omx_session_load(omx_app* app);
void omx_session_begin(omx_app* app);  // opens the recording, once start-up is done
bool omx_replaying();
// Before each step: a replay's events due now, the replay's end, and the
// recording's flush once a second.
void omx_session_before_step(omx_app* app);
// After a step: once a second the recording keeps the state's checksum and
// a replay compares its own with it, naming the first step that parts.
void omx_session_after_step(omx_app* app);
bool omx_session_replay_rewinds();  // the replay has a rewind in it
// The replayed held buttons of this step; false when not replaying.
bool omx_session_replay_pads(const omx_app* app, omx_pad pads[2]);
// Records this step's held buttons.
void omx_session_record_pads(const omx_app* app, const omx_pad pads[2]);
void omx_session_record_event(const omx_app* app, omx_rec_ev e);
void omx_session_end(omx_app* app);  // the end line; a failed recording fails the run

// The program's window: the largest whole scale of the canvas that fits 80%
// of the display, resizable, never smaller than the canvas.
SDL_Window* omx_create_window();

// The window, its renderer (accelerated with vertical sync, else software)
// and the canvas texture; false, with a message, when one cannot be made.
bool omx_open_video();
void omx_close_video();

// One displayed frame of a windowed run: drains the events once, runs the
// steps that are due, presents the canvas once. False once the run ends. The
// caller paces the calls (the desktop loop sleeps until the next step).
bool omx_window_frame(omx_app* app);
// Its second half: `steps` steps, then one present.
bool omx_steps_and_present(omx_app* app, int steps);

// Remembers a key or controller button going down, so that a tap that is
// over before the next step still holds its button for that step.
void omx_note_press(const SDL_Event& e);

// Keyboard and controllers into fresh records (script and new presses are
// added by the caller).
void omx_read_devices(omx_pad pads[2]);
// The latched taps as bits (scancode k is bit k % 64 of keys[k / 64]), for
// snapshots.
void omx_taps_pack(uint64_t keys[8], uint32_t buttons[2]);
void omx_taps_unpack(const uint64_t keys[8], const uint32_t buttons[2]);

// Captures in the window: F12 writes a PNG of the canvas, F9 starts and
// stops a GIF clip (at most 60 s), encoded off the frame loop. Files go to
// the pictures folder (see omx_capture_dir), named by the local time.
void omx_window_shot();
void omx_window_clip_key();
void omx_window_clip_frame();  // after each displayed frame
void omx_window_clip_end();    // at shutdown: a running clip is finished

// The folder window captures go to: $XDG_PICTURES_DIR/ombrix when that
// folder exists, else ~/Pictures/ombrix when ~/Pictures exists (the ombrix
// folder is made if it can be), else the current folder. False when the name
// does not fit.
bool omx_capture_dir(char* out, size_t n);
// "DIR/ombrix-YYYYMMDD-HHMMSS.EXT" for the local time `now`, with -2, -3 ...
// before the extension when that name is taken. False when it does not fit.
bool omx_capture_name(char* out, size_t n, const char* dir, const char* ext, long long now);

// The options overlay.
bool omx_overlay_is_open();
void omx_overlay_open();
int omx_overlay_sel();
void omx_overlay_step(omx_app* app, const omx_pad pads[2]);
// Puts the overlay back as a snapshot had it; the frozen screen is drawn
// again from the restored scene.
void omx_overlay_restore(bool open, int sel);

// Harness output of one frame (screenshots and the clip's frames), the end
// of a headless run's clip, and the start-up reports.
void omx_debug_line(const omx_app* app);
void omx_screenshots(omx_app* app);
void omx_clip_end(omx_app* app);
void omx_present_report(SDL_Window* win, SDL_Renderer* ren);
int omx_selfcheck_report(const omx_game* const* games, int game_count);
int omx_audio_report();
