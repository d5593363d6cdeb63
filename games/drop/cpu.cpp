// The computer opponent: a planner of placements a little wiser than the
// demo's (it weighs the whole stack, not only its top), played at a person's
// pace. It waits a moment before it moves a new piece, presses one
// button at a time with a release between, sometimes aims a column off, and
// drops as fast as its level allows. Everything comes from the record and the
// step number, never from the game's random numbers, so it changes no draw.
#include <cstdint>
#include <limits>

#include "games/drop/drop_internal.h"

namespace drop {

namespace {

// A number that stays the same for one falling piece and changes with the
// next: what decides the piece's mistake, without a generator of its own.
uint32_t piece_mark(const player& p) {
    uint32_t filled = 0;
    for (const auto& row : p.board)
        for (int32_t cell : row) filled += cell != 0;
    uint32_t h = static_cast<uint32_t>(p.piece) * 0x9e3779b9u ^ static_cast<uint32_t>(p.next) << 8 ^
                 filled << 12 ^ static_cast<uint32_t>(p.lines) << 20;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    return h ^ h >> 16;
}

bool fits_at(const player& p, int rot, int x) {
    int cells[BOX][BOX];
    shape_of(p.piece, rot, cells);
    return fits(p.board, cells, x, p.y);
}

// A placement's worth: the piece dropped straight down from where it is and
// locked, its full rows removed, then the rows, the stack's summed column
// heights, its holes and the steps between neighbouring columns weighed.
int worth(const player& p, int rot, int x) {
    int cells[BOX][BOX];
    shape_of(p.piece, rot, cells);
    int y = p.y;
    while (fits(p.board, cells, x, y + 1)) ++y;
    int32_t board[H][W];
    int kept = H - 1;
    int lines = 0;
    int32_t placed[H][W];
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) placed[r][c] = p.board[r][c];
    for (int r = 0; r < BOX; ++r)
        for (int c = 0; c < BOX; ++c)
            if (cells[r][c] && y + r >= 0 && y + r < H) placed[y + r][x + c] = 1;
    for (int r = H - 1; r >= 0; --r) {
        bool full = true;
        for (int c = 0; c < W; ++c) full = full && placed[r][c] != 0;
        if (full) {
            ++lines;
            continue;
        }
        for (int c = 0; c < W; ++c) board[kept][c] = placed[r][c];
        --kept;
    }
    for (; kept >= 0; --kept)
        for (int c = 0; c < W; ++c) board[kept][c] = 0;
    int heights = 0, holes = 0, steps = 0, last = -1;
    for (int c = 0; c < W; ++c) {
        int top = H;
        for (int r = 0; r < H; ++r)
            if (board[r][c] != 0) {
                top = r;
                break;
            }
        for (int r = top + 1; r < H; ++r) holes += board[r][c] == 0;
        const int height = H - top;
        heights += height;
        if (last >= 0) steps += height > last ? height - last : last - height;
        last = height;
    }
    return CPU_LINE_WEIGHT * lines - CPU_HEIGHT_WEIGHT * heights - CPU_HOLE_WEIGHT * holes -
           CPU_STEP_WEIGHT * steps;
}

// The best placement the piece can still reach from where it is: a turn that
// fits here, then the columns it can slide to along its row. Ties keep the
// earliest, the lowest turn and then the leftmost column; `lo` and `hi` are
// the chosen turn's reach.
void plan(const player& p, int* rot, int* col, int* lo, int* hi) {
    int best = std::numeric_limits<int>::min();
    *rot = p.rot;
    *col = *lo = *hi = p.x;
    for (int r = 0; r < TURNS; ++r) {
        if (!fits_at(p, r, p.x)) continue;
        int from = p.x, to = p.x;
        while (fits_at(p, r, from - 1)) --from;
        while (fits_at(p, r, to + 1)) ++to;
        for (int cx = from; cx <= to; ++cx) {
            const int value = worth(p, r, cx);
            if (value > best) {
                best = value;
                *rot = r;
                *col = cx;
                *lo = from;
                *hi = to;
            }
        }
    }
}

}  // namespace

omx_pad cpu(const state& s, int who, int level, int32_t step) {
    omx_pad pad = {};
    const player& p = s.p[who];
    if (p.over || level < OMX_CPU_EASY || level > OMX_CPU_HARD) return pad;
    const cpu_level& k = CPU_LEVELS[level - OMX_CPU_EASY];
    // Seen from the piece's rows since it entered: nothing is held meanwhile,
    // so gravity alone moved it.
    const float seen = static_cast<float>(p.y - SPAWN_Y) * p.fall_int + p.fall_t;
    if (seen < k.react_s) return pad;

    int rot = 0, col = 0, lo = 0, hi = 0;
    plan(p, &rot, &col, &lo, &hi);
    const uint32_t mark = piece_mark(p);
    if (static_cast<int>(mark % 100) < k.miss) {
        col += (mark >> 8 & 1) != 0 ? 1 : -1;
        col = col < lo ? lo + 1 : col > hi ? hi - 1 : col;
        if (col < lo || col > hi) col = lo;  // a reach of one column
    }
    const uint32_t t = static_cast<uint32_t>(step);
    if (rot != p.rot || p.x != col) {
        // One press, then a release until the next: a held button would
        // count as one press and then repeat at the game's own rate.
        if (t % static_cast<uint32_t>(k.every) != 0) return pad;
        pad.held[rot != p.rot ? BTN_A : p.x < col ? BTN_RIGHT : BTN_LEFT] = true;
    } else {
        pad.held[BTN_DOWN] = static_cast<int>(t % 4) < k.down_of_4;
    }
    return pad;
}

}  // namespace drop
