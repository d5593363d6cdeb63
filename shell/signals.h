// The signals that end a run: SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
// end it as a quit does, so that its files are finished.
#pragma once

// Installs the handlers; before SDL starts, so that SDL leaves them alone.
void omx_signals_install();
// The first signal caught, 0 while there is none.
int omx_signal_caught();
