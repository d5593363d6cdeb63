// The smallest whole game: a square the pad moves around a field and a
// counter of the A presses. It has what every game has (a plain record, its
// check, a screen, a miniature for the launcher and a debug line), so the
// shell can snapshot, rewind, replay and play it online like the others.
#include "games/sample/sample.h"

#include <cstdio>
#include <cstring>

#include "gfx/canvas.h"
#include "gfx/look.h"

namespace {

constexpr int FIELD = 20;  // cells a side
constexpr int CELL = 8;

struct state {
    int32_t x, y;
    int32_t presses;
    int32_t steps;
};
state g_state;

void init() {
    g_state = state{FIELD / 2, FIELD / 2, 0, 0};
}

void update(const omx_pad* pads, int, float) {
    const omx_pad& p = pads[0];
    state& s = g_state;
    s.x += (p.pressed[BTN_RIGHT] && s.x < FIELD - 1) - (p.pressed[BTN_LEFT] && s.x > 0);
    s.y += (p.pressed[BTN_DOWN] && s.y < FIELD - 1) - (p.pressed[BTN_UP] && s.y > 0);
    s.presses += p.pressed[BTN_A] && s.presses < 999999;
    s.steps += s.steps < 999999999;
}

void draw(omx_canvas* c) {
    omx_rect(c, 0, 0, OMX_CANVAS_W, OMX_CANVAS_H, 0xff10141c);
    const int left = (OMX_CANVAS_W - FIELD * CELL) / 2, top = (OMX_CANVAS_H - FIELD * CELL) / 2;
    omx_frame(c, left - 1, top - 1, FIELD * CELL + 2, FIELD * CELL + 2, OMX_DIM);
    omx_rect(c, left + g_state.x * CELL, top + g_state.y * CELL, CELL, CELL, OMX_GOLD);
    char line[32];
    std::snprintf(line, sizeof line, "A PRESSED %d", static_cast<int>(g_state.presses));
    omx_text(c, left, top + FIELD * CELL + 6, line, OMX_WHITE, 1);
}

void debug(char* buf, int size) {
    std::snprintf(buf, static_cast<size_t>(size), "x=%d y=%d presses=%d", g_state.x, g_state.y,
                  g_state.presses);
}

void draw_miniature(omx_canvas* c, int x, int y, float t) {
    omx_frame(c, x + 26, y + 12, 40, 40, OMX_DIM);
    omx_rect(c, x + 28 + static_cast<int>(t * 8.0f) % 32, y + 28, 4, 4, OMX_GOLD);
}

omx_state_ref state_entry() {
    return omx_state_of(g_state);
}

bool valid_state(const void* data, size_t size) {
    if (!data || size != sizeof(state)) return false;
    state s;
    std::memcpy(&s, data, sizeof s);
    return omx_within(s.x, 0, FIELD - 1) && omx_within(s.y, 0, FIELD - 1) &&
           omx_within(s.presses, 0, 999999) && omx_within(s.steps, 0, 999999999);
}

}  // namespace

const omx_game GAME_SAMPLE = {
    .id = "sample",
    .title = "SAMPLE",
    .subtitle = "A NEW GAME",
    .hint = "MOVE THE SQUARE AROUND",
    .max_players = 1,
    .init = init,
    .update = update,
    .draw = draw,
    .debug = debug,
    .draw_miniature = draw_miniature,
    .state = state_entry,
    .valid_state = valid_state,
};
