// The devices a run starts before its first frame and stops after its last:
// SDL, the sound, the controllers and the window, with the drivers that
// would only print their own failures passed over. It decides nothing of
// what the run plays.
#include "shell/startup.h"

#include <SDL.h>
#include <dirent.h>

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "shell/harness.h"
#include "shell/input.h"
#include "shell/present.h"
#include "shell/scene.h"
#include "shell/shell.h"
#include "shell/signals.h"
#include "shell/window_capture.h"
#include "shell/window_gone.h"

#ifdef __EMSCRIPTEN__
#include "shell/web_screen.h"
#endif

namespace {

// The video drivers that open no visible window.
bool shows_nothing(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Whether `driver` can be tried without a library's lines on the terminal:
// ALSA's library (sndio's too, which plays through it) prints its own
// errors when there is no sound card at all.
bool quiet_to_try(const char* driver) {
    if (std::strcmp(driver, "alsa") != 0 && std::strcmp(driver, "sndio") != 0) return true;
    DIR* d = opendir("/dev/snd");
    bool pcm = false;
    for (dirent* e; d && !pcm && (e = readdir(d));) pcm = std::strncmp(e->d_name, "pcmC", 4) == 0;
    if (d) closedir(d);
    return pcm;
}

// The sound device: the user's driver when named, else SDL's drivers in its
// order, passing over those that would only print their failure.
bool open_audio() {
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    if (asked && *asked) return omx_audio_init();
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* driver = SDL_GetAudioDriver(i);
        // The ones SDL never picks on its own stay unpicked.
        if (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0) continue;
        if (!quiet_to_try(driver)) continue;
        SDL_setenv("SDL_AUDIODRIVER", driver, 1);
        const bool opened = omx_audio_init();
        // Only a subsystem that started is stopped: SDL has already undone a
        // failed start, and stopping it again takes one more reference from
        // the event queue it shares with the window, which after a few such
        // drivers stops the queue and leaves the window deaf to its keys.
        if (!opened && SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_setenv("SDL_AUDIODRIVER", "", 1);
        if (opened) return true;
    }
    return false;
}

#ifndef __EMSCRIPTEN__
// Without a runtime folder the Wayland library prints an error of its own
// as SDL tries it, and it could not connect anyway unless WAYLAND_DISPLAY is
// a full path: SDL's other video drivers are tried, in SDL's order, without it.
void skip_wayland_that_cannot_connect() {
    const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if ((runtime && *runtime) || (wayland && wayland[0] == '/')) return;
    char list[512] = "";
    size_t n = 0;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        const size_t len = std::strlen(driver);
        if (std::strcmp(driver, "wayland") == 0 || n + len + 2 > sizeof list) continue;
        if (n > 0) list[n++] = ',';
        std::memcpy(list + n, driver, len + 1);
        n += len;
    }
    if (n > 0) SDL_SetHint(SDL_HINT_VIDEODRIVER, list);
}
#endif

}  // namespace

void omx_shut_down(omx_app* app) {
    omx_leave_game(app, LEAVE_AT_END);
    if (!app->headless) omx_audio_shutdown();
    omx_window_clip_end(&app->clip);
    omx_close_controllers();
    omx_close_video();
    // SDL's video would close the window that is already gone: the end of
    // the process frees it instead.
    if (!omx_window_gone()) SDL_Quit();
}

bool omx_start_devices(omx_app* app, int* code) {
    *code = 1;
    // Asked for by name, any video driver is the user's choice; found by SDL
    // on its own, one that shows nothing means there is no display.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool driver_asked = asked && *asked;
    Uint32 subsystems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;
#ifdef __EMSCRIPTEN__
    if (!app->headless && !omx_web_has_page()) {
        std::fputs("ombrix: without a page there is no window; give --frames N\n", stderr);
        return false;
    }
    // Under node there is no gamepad interface, and SDL's joystick start-up
    // fails without one; a headless run has no use for controllers.
    if (app->headless) subsystems = SDL_INIT_VIDEO;
#endif
    // The self-test renders offline: it needs no display and no device.
    if (app->audio_selftest) {
        *code = omx_audio_report();
        return false;
    }
#ifndef __EMSCRIPTEN__
    if (!app->headless && !driver_asked) skip_wayland_that_cannot_connect();
#endif
    // Before SDL starts, so that SDL leaves these signals to the program.
    omx_signals_install();
    if (!app->headless) omx_watch_x_errors();
    if (SDL_Init(subsystems) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    if (!app->headless && !driver_asked && shows_nothing(SDL_GetCurrentVideoDriver())) {
        const char* display = SDL_getenv("DISPLAY");
        if (display && *display)
            std::fprintf(stderr,
                         "ombrix: cannot open display %s; use --frames N for a headless run\n",
                         display);
        else
            std::fputs(
                "ombrix: no display found (is DISPLAY set?); use --frames N for a headless run\n",
                stderr);
        SDL_Quit();
        return false;
    }
    // The report shows the window only: no sound device is opened for it.
    if (!app->headless && !app->present_info && !open_audio())
        std::fputs("[ombrix] no audio device: running without sound\n", stderr);
    omx_open_controllers();

    if (!omx_open_video()) {
        omx_shut_down(app);
        return false;
    }
    if (app->present_info) {
        omx_present_report();
        omx_shut_down(app);
        *code = 0;
        return false;
    }
    return true;
}
