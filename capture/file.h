// Files that appear whole or not at all, for pictures, clips, frames and
// recordings. Plain POSIX, no encoder, no SDL: the recording writer links it
// without the encoders.
#pragma once

#include <cstddef>
#include <cstdio>

// A file written whole or not at all, never through a link at its name.
// Where the file system allows it the bytes go to an unnamed file in the
// folder of `path` (O_TMPFILE), which is linked in as `path` only when
// committed, so a kill before then leaves nothing at all; elsewhere they go
// to a hidden temporary file beside it (created O_CREAT | O_EXCL |
// O_NOFOLLOW), renamed over `path` at the commit. Either way a link at the
// name is replaced, its target untouched, and a failure anywhere leaves
// whatever was at `path` as it was. A device or a pipe at `path` is written
// directly.
constexpr size_t OMX_FILE_TMP = 4096 + 32;
struct omx_file {
    FILE* f;  // the file being written; nullptr once committed or abandoned
    // A copy: the caller's string need not outlive the open, though the
    // commit may come much later (a clip's, on its own thread).
    char path[OMX_FILE_TMP];
    char tmp[OMX_FILE_TMP];  // the hidden temporary name, "" when there is none
    bool unnamed;            // the bytes go to an unnamed file, held by `anchor`
    int anchor;              // an O_PATH descriptor of the unnamed file
    bool named;              // the bytes already go to `path` (a device, or published)
    int err;                 // the first failure, an errno value; 0 while all is well
};

// False (with `err`) when the file cannot be made.
bool omx_file_open(omx_file* o, const char* path);
// Notes a failure the writer saw (an errno value; 0 for "input/output error").
void omx_file_fail(omx_file* o, int err);
// Gives the file its name now, with what is written so far, and goes on
// writing to it under that name: for a file that must stay readable while
// it grows (a recording). A kill before this leaves nothing behind. False
// (and nothing at `path` touched) when anything failed so far. The stream
// stays `f`: the caller goes on with omx_file_commit (which then flushes,
// syncs and closes) or takes `f` over and closes it itself.
bool omx_file_publish(omx_file* o);
// Flushes, with `sync` also to the disk, closes and gives the file the name
// `path`. False when anything failed, from the first write to the link or
// rename; nothing is then left of the new file.
bool omx_file_commit(omx_file* o, bool sync);
// Closes and forgets the file; `path` is not touched (unless published).
void omx_file_abort(omx_file* o);
// The first failure as text, for "FAILED to write PATH: reason".
const char* omx_file_why(const omx_file* o);
