// Harness output of the steps (debug lines, screenshots and the clip's
// frames), the end of a headless run's clip, the start-up reports, and the
// one record of a failed write.
#pragma once

#include <cstddef>

#include "shell/app.h"

void omx_debug_line(const omx_app* app);
// The step's debug line with its newline, when one is due; false otherwise.
constexpr size_t OMX_DEBUG_LINE = 280;
bool omx_debug_text(const omx_app* app, char* out, size_t n);
void omx_screenshots(omx_app* app);
void omx_clip_end(omx_app* app);
int omx_selfcheck_report(const omx_game* const* games, int game_count);
int omx_audio_report();

// A file the run promised was not written: the run goes on, and exits with 1.
void omx_write_failed(omx_app* app);
