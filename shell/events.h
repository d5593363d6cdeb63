// Events to actions: SDL's events become the session's events (Escape, F11,
// F3, focus loss, quit) and act on the run; F12 and F9 capture the window,
// and controllers come and go.
#pragma once

#include "record/recording.h"
#include "shell/app.h"

// Drains SDL's events: quit, Escape, F11, F3, F12, F9, focus loss (which
// opens the overlay) and controller hot-plug.
void omx_handle_events(omx_app* app);

// Acts on one event that changes the session, records it and keeps it with
// the input of the step under way.
void omx_apply_event(omx_app* app, omx_rec_ev e);
// Acts on it alone, as a re-run of a step does with the events it had.
void omx_act_on_event(omx_app* app, omx_rec_ev e);

// Ends the run after the step under way: the one way `quit` is set.
void omx_quit(omx_app* app);

// With OMBRIX_LATENCY_TRACE set, prints when a present returned and the step
// counter then; key presses are printed as they are read.
void omx_trace_present(const omx_app* app);
