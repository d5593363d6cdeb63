// A window another client destroyed (a forced close, a window manager that
// kills it): Xlib's default answer to the errors that follow is to end the
// program at once with exit 1, so the run never writes its recording's end
// line. Watched, those errors only mark the window gone, and the frame loop
// ends the run as the close button does.
#pragma once

#include <SDL.h>

void omx_watch_x_errors();               // before SDL starts its video
void omx_watch_window(SDL_Window* win);  // once the window exists
bool omx_window_gone();
