// The signals that end a run: SIGINT, SIGTERM, SIGHUP (the terminal closed),
// SIGQUIT and SIGPIPE (a reader of the output went away) are only noted
// here; the frame loop then ends the run as the window's close button does,
// so the recording gets its end line and a clip its trailer, and the exit
// code is 128 + the signal, as shells report a run cut short. A second
// signal of the same kind, but for SIGPIPE, ends the program at once, for a
// run that cannot finish. After SIGPIPE writes to the closed pipe fail
// quietly; the files are finished all the same.
#include <signal.h>

#include <initializer_list>

#include "shell/signals.h"

namespace {

volatile sig_atomic_t g_caught = 0;

}  // namespace

void omx_signals_install() {
    // A browser sends no signals.
#ifndef __EMSCRIPTEN__
    auto note = [](int sig) {
        if (g_caught == 0) g_caught = sig;
    };
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction sa = {};
        sa.sa_handler = note;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART | (sig == SIGPIPE ? 0 : SA_RESETHAND);
        sigaction(sig, &sa, nullptr);
    }
#endif
}

int omx_signal_caught() {
    return g_caught;
}
