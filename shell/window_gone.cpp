// Watches for the window's destruction through Xlib's error handler, the one
// place Xlib reports it: SDL passes no event for a window destroyed from
// outside. The handler goes in before SDL's video starts, because SDL puts
// back the handler it found when its video ends, and the errors of the last
// requests on the dead window arrive only then, as the display closes. Xlib
// is the one SDL loads, so the program links nothing more; without it, or
// in a browser, nothing is watched.
#include "shell/window_gone.h"

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11) && !defined(__EMSCRIPTEN__)
#include <SDL_syswm.h>
#include <dlfcn.h>
#define OMX_WATCH_X11 1
#endif

namespace {

#ifdef OMX_WATCH_X11
using x_error_handler = int (*)(Display*, XErrorEvent*);
#endif

// What Xlib's error handler reaches: it is a plain function that Xlib calls
// with no pointer of ours, so this is one per process, as the display
// connection is. The flag and the window are read on whatever thread Xlib
// reports from.
struct x_watch {
    std::atomic<bool> gone{false};
#ifdef OMX_WATCH_X11
    x_error_handler previous = nullptr;  // the handler before ours
    bool watching = false;
    std::atomic<Window> xid{0};
#endif
};
x_watch g_watch;

#ifdef OMX_WATCH_X11
// An error about the window, or any error once it is gone (its drawables and
// input go with it), is the window's end; any other goes where it went
// before, to Xlib's own handler.
int on_x_error(Display* d, XErrorEvent* e) {
    const Window xid = g_watch.xid.load();
    if ((xid != 0 && e->resourceid == xid) || g_watch.gone.load()) {
        g_watch.gone.store(true);
        return 0;
    }
    return g_watch.previous ? g_watch.previous(d, e) : 0;
}
#endif

}  // namespace

void omx_watch_x_errors() {
#ifdef OMX_WATCH_X11
    if (g_watch.watching) return;
    // Kept loaded for the rest of the run, as SDL keeps it.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return;
    using set_handler = x_error_handler (*)(x_error_handler);
    const auto set = reinterpret_cast<set_handler>(dlsym(x11, "XSetErrorHandler"));
    if (!set) return;
    g_watch.previous = set(on_x_error);
    g_watch.watching = true;
#endif
}

void omx_watch_window([[maybe_unused]] SDL_Window* win) {
#ifdef OMX_WATCH_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_watch.watching || !win || !SDL_GetWindowWMInfo(win, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return;
    g_watch.xid.store(info.info.x11.window);
#endif
}

bool omx_window_gone() {
    return g_watch.gone.load();
}
