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

std::atomic<bool> g_gone{false};

#ifdef OMX_WATCH_X11
using x_error_handler = int (*)(Display*, XErrorEvent*);
x_error_handler g_previous = nullptr;
bool g_watching = false;
std::atomic<Window> g_xid{0};

// An error about the window, or any error once it is gone (its drawables and
// input go with it), is the window's end; any other goes where it went
// before, to Xlib's own handler.
int on_x_error(Display* d, XErrorEvent* e) {
    const Window xid = g_xid.load();
    if ((xid != 0 && e->resourceid == xid) || g_gone.load()) {
        g_gone.store(true);
        return 0;
    }
    return g_previous ? g_previous(d, e) : 0;
}
#endif

}  // namespace

void omx_watch_x_errors() {
#ifdef OMX_WATCH_X11
    if (g_watching) return;
    // Kept loaded for the rest of the run, as SDL keeps it.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return;
    using set_handler = x_error_handler (*)(x_error_handler);
    const auto set = reinterpret_cast<set_handler>(dlsym(x11, "XSetErrorHandler"));
    if (!set) return;
    g_previous = set(on_x_error);
    g_watching = true;
#endif
}

void omx_watch_window([[maybe_unused]] SDL_Window* win) {
#ifdef OMX_WATCH_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_watching || !win || !SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    g_xid.store(info.info.x11.window);
#endif
}

bool omx_window_gone() {
    return g_gone.load();
}
