// Saving and restoring the whole program state. Each piece is read through
// its owner's accessors, so the modules keep their state to themselves; the
// game's record is copied whole through its descriptor.
#include "shell/snapshot.h"

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "core/hash.h"
#include "launcher/launcher.h"
#include "shell/input.h"
#include "shell/overlay.h"
#include "shell/present.h"
#include "shell/ready.h"
#include "shell/shell.h"

namespace {

// A tune shared by several games gets the lowest matching index, which does no harm, since tune_of
// maps that index back to the same pointer. An index also compares equal between two runs, where a
// tune's address need not.
int32_t tune_id(const omx_app* app, const omx_tune* t) {
    if (!t) return -1;
    if (t == &LAUNCHER_TUNE) return 0;
    for (int i = 0; i < app->game_count; ++i)
        if (app->games[i]->tune == t) return 1 + i;
    return -2;
}

// The inverse of tune_id. Ids outside 0 to game_count, with -1 and -2 among them, give null, so no
// id reads past the games array.
const omx_tune* tune_of(const omx_app* app, int32_t id) {
    if (id == 0) return &LAUNCHER_TUNE;
    if (id >= 1 && id <= app->game_count) return app->games[id - 1]->tune;
    return nullptr;
}

// The running game's live record, or an empty one on the launcher, for an index out of range, for
// a game without a state function and for a record too large for the snapshot. Saving and
// restoring both skip their copy at size 0.
omx_state_ref game_state(const omx_app* app, int active) {
    if (active < 0 || active >= app->game_count || !app->games[active]->state) return {nullptr, 0};
    const omx_state_ref r = app->games[active]->state();
    return r.size <= OMX_SNAP_GAME_MAX ? r : omx_state_ref{nullptr, 0};
}

struct field {
    const char* name;
    size_t offset;
    size_t size;
};

#define OMX_FIELD(f) \
    { #f, offsetof(omx_snap_shell, f), sizeof(omx_snap_shell::f) }
// Maps a byte offset to a field's name for omx_snap_first_difference. A field added to
// omx_snap_shell needs its entry here too: without one, a difference in it falls through the
// search and is reported as game.size.
constexpr field SHELL_FIELDS[] = {
    OMX_FIELD(frame),        OMX_FIELD(active),       OMX_FIELD(launcher_sel),
    OMX_FIELD(launcher_row), OMX_FIELD(launcher_t),   OMX_FIELD(rng),
    OMX_FIELD(seed),         OMX_FIELD(start_level),  OMX_FIELD(players),
    OMX_FIELD(sfx_volume),   OMX_FIELD(music_volume), OMX_FIELD(overlay_sel),
    OMX_FIELD(tune),         OMX_FIELD(tune_intense), OMX_FIELD(demo),
    OMX_FIELD(scanlines),    OMX_FIELD(music_on),     OMX_FIELD(fullscreen),
    OMX_FIELD(overlay_open), OMX_FIELD(prev),         OMX_FIELD(overlay_controls),
    OMX_FIELD(ready),        OMX_FIELD(ready_count),
};
#undef OMX_FIELD

}  // namespace

// Bytes of s->game past the new game_size keep what an earlier save left there; the checksum and
// the comparison stop before them.
void omx_snap_save(const omx_app* app, omx_snapshot* s) {
    omx_snap_shell& h = s->shell;
    h.frame = app->frame;
    h.active = app->active;
    h.launcher_sel = app->launcher.sel;
    h.launcher_row = app->launcher.row;
    h.launcher_t = app->launcher.t;
    h.rng = omx_rand_state();
    h.seed = omx_seed_value();
    h.start_level = omx_start_level();
    h.players = omx_players();
    h.sfx_volume = omx_sfx_volume();
    h.music_volume = omx_music_volume();
    h.overlay_sel = omx_overlay_sel(app);
    h.tune = tune_id(app, omx_music_tune());
    h.tune_intense = omx_music_intense();
    h.demo = omx_demo();
    h.scanlines = omx_scanlines();
    h.music_on = omx_music_enabled();
    h.fullscreen = omx_fullscreen();
    h.overlay_open = omx_overlay_is_open(app);
    static_assert(sizeof(bool) == 1 && sizeof h.prev == sizeof app->prev);
    std::memcpy(h.prev, app->prev, sizeof h.prev);
    h.overlay_controls = omx_overlay_controls(app);
    h.ready = app->ready;
    h.ready_count = app->ready_count;
    const omx_state_ref g = game_state(app, app->active);
    s->game_size = static_cast<uint32_t>(g.size);
    if (g.size > 0) std::memcpy(s->game, g.data, g.size);
    omx_taps_pack(s->taps.keys, s->taps.buttons);
}

// The scene index goes back first, because the game record further down is looked up through
// app->active.
void omx_snap_restore(omx_app* app, const omx_snapshot* s) {
    const omx_snap_shell& h = s->shell;
    app->frame = h.frame;
    app->active = h.active;
    app->launcher.sel = h.launcher_sel;
    app->launcher.row = h.launcher_row;
    app->launcher.t = h.launcher_t;
    app->ready = h.ready;
    app->ready_count = h.ready_count;
    omx_srand(h.rng);
    omx_set_seed(h.seed);
    omx_set_start_level(h.start_level);
    omx_set_players(h.players);
    omx_set_sfx_volume(h.sfx_volume);
    omx_set_music_volume(h.music_volume);
    omx_set_demo(h.demo != 0);
    omx_set_scanlines(h.scanlines != 0);
    omx_set_music_enabled(h.music_on != 0);
    // Called only on a change, since a rewind restores a state at each rewound step and the window
    // should not be switched each time.
    if ((h.fullscreen != 0) != omx_fullscreen()) omx_set_fullscreen(h.fullscreen != 0);
    omx_overlay_restore(app, h.overlay_open != 0, h.overlay_sel, h.overlay_controls != 0);
    // Any byte, as a bool; read from a local copy, which no store to app->prev
    // can alias, so that the loop is a few vector instructions.
    uint8_t prev[sizeof h.prev];
    std::memcpy(prev, h.prev, sizeof prev);
    for (size_t i = 0; i < sizeof prev; ++i) app->prev[i] = prev[i] != 0;
    const omx_state_ref g = game_state(app, app->active);
    // A record of another size is not copied, and the game then keeps the record it has.
    if (g.size > 0 && g.size == s->game_size) std::memcpy(g.data, s->game, g.size);
    // A rewound step packs the present taps into the snapshot before restoring it, so old key
    // presses do not come back here.
    omx_taps_unpack(s->taps.keys, s->taps.buttons);
    // A tune no scene owns (-2) cannot be named again; it plays on.
    if (h.tune != -2) omx_music_follow(tune_of(app, h.tune), h.tune_intense);
}

bool omx_snap_valid(const omx_app* app, const omx_snapshot* s, size_t size) {
    // The size is tested first because game_size lies inside the head, and so that the subtraction
    // cannot wrap. With a head of 88 bytes, a size of 188 needs a game_size of 100.
    if (size < OMX_SNAP_HEAD || s->game_size != size - OMX_SNAP_HEAD) return false;
    const omx_snap_shell& h = s->shell;
    const omx_launcher launcher{h.launcher_sel, h.launcher_row, h.launcher_t};
    if (h.frame < 0 || h.frame > OMX_SNAP_FRAME_MAX ||
        !omx_launcher_valid(&launcher, app->game_count) || !omx_ready_valid(h.ready, h.ready_count))
        return false;
    if (h.active == -1) return s->game_size == 0;
    if (h.active < 0 || h.active >= app->game_count) return false;
    const omx_game* g = app->games[h.active];
    // The sizes are compared before valid_state runs, so the game's check gets a record of exactly
    // its own length.
    return g->state && g->valid_state && g->state().size == s->game_size &&
           g->valid_state(s->game, s->game_size);
}

uint64_t omx_snap_checksum(const omx_snapshot* s) {
    return omx_hash64(s, omx_snap_size(s));
}

void omx_snap_first_difference(const omx_app* app, const omx_snapshot* a, const omx_snapshot* b,
                               char* out, size_t n) {
    // The larger size is safe as the bound: if the sizes differ, the game_size bytes differ as
    // well, and the loop stops there before it reaches either record.
    const size_t size = omx_snap_size(a) > omx_snap_size(b) ? omx_snap_size(a) : omx_snap_size(b);
    const unsigned char* x = omx_snap_bytes(a);
    const unsigned char* y = omx_snap_bytes(b);
    size_t i = 0;
    while (i < size && x[i] == y[i]) ++i;
    if (i == size) {
        std::snprintf(out, n, "none");
        return;
    }
    if (i < sizeof(omx_snap_shell)) {
        for (const field& f : SHELL_FIELDS) {
            if (i >= f.offset && i < f.offset + f.size) {
                std::snprintf(out, n, "shell.%s", f.name);
                return;
            }
        }
    }
    // Past the shell's 84 bytes and before byte 88 lies only game_size.
    if (i < OMX_SNAP_HEAD) {
        std::snprintf(out, n, "game.size");
        return;
    }
    // The heads are equal by now, so a's scene and size are also b's.
    const int active = a->shell.active;
    const char* id = active >= 0 && active < app->game_count ? app->games[active]->id : "game";
    // Counted from the start of the game record: a difference at byte 100 of the snapshot is
    // reported as byte 12.
    std::snprintf(out, n, "%s byte %zu of %u", id, i - OMX_SNAP_HEAD, a->game_size);
}
