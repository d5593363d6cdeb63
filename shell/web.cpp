// The browser side of the shell: the canvas follows the size of its parent
// element on the page, and the page can tell how many frames were shown.
// Everything else, keys, gamepads, sound and fullscreen, reaches the program
// through SDL as on the desktop.
#include "shell/web.h"

#include <emscripten.h>

namespace {

// The canvas's parent element, or the browser window when there is none.
EM_JS(int, stage_width, (), {
    var c = Module['canvas'];
    return c && c.parentElement ? c.parentElement.clientWidth : window.innerWidth;
});
EM_JS(int, stage_height, (), {
    var c = Module['canvas'];
    return c && c.parentElement ? c.parentElement.clientHeight : window.innerHeight;
});

EM_JS(void, note_shown, (int frame), {
    if (!Module['firstFrameMs']) Module['firstFrameMs'] = performance.now();
    Module['frame'] = frame;
});

EM_JS(int, have_document, (), { return typeof document != 'undefined'; });

}  // namespace

void omx_web_fit(SDL_Window* win) {
    if (!win || (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN)) return;
    // Reading two numbers per frame costs less than watching for resizes,
    // and also catches layout changes that fire no resize event.
    const int w = stage_width(), h = stage_height();
    int cw = 0, ch = 0;
    SDL_GetWindowSize(win, &cw, &ch);
    if (w > 0 && h > 0 && (w != cw || h != ch)) SDL_SetWindowSize(win, w, h);
}

void omx_web_shown(int frame) {
    note_shown(frame);
}

bool omx_web_has_page() {
    return have_document() != 0;
}
