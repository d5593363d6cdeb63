// The page's side of the shell, built only for WebAssembly: what the page
// is told after each frame and at the run's end. The page (web/index.html)
// does the rest: the start screen, touch controls, the address and
// downloads; the picture goes through web_screen.h.
#pragma once

struct omx_app;

// What the page was last told of the play, for telling it only changes.
struct omx_web_state {
    int active, players, demo, sel, row, overlay;
    unsigned seed;
};
struct omx_web_told {
    bool known;  // false until the first frame
    omx_web_state last;
};

// Tells the page that a frame was shown: Module.frame counts the steps run,
// Module.firstFrameMs keeps when the first frame was, from the page's start,
// and Module.onState(state) hears of every change of what is played (game,
// players, seed, demo, the launcher's highlight, the overlay).
void omx_web_shown(const omx_app* app, omx_web_told* told);

// The run is over and its last picture on the canvas: the page keeps that
// picture and the session's recording before the program shuts down.
void omx_web_ended();
