// The check of a state record that comes from outside (a peer's), before the
// game runs from it: every index, count, kind and float the rules, the
// autopilot and the screen read must be in the range they rely on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "games/capsule/capsule_internal.h"

namespace capsule {

namespace {

// Far above any level a run reaches, and low enough that the virus count a
// level asks for (PER_LEVEL * level) and the next level stay in an int.
constexpr int32_t LEVEL_MAX = 1 << 20;
// The animation clock never resets, but as a float it stops growing by a
// step's time well below 2^20 seconds.
constexpr float ANIM_MAX = 1048576.0f;
// The fall clock is reset at each row's fall and then gains at most a
// held drop's step, so a second above the slowest fall is far past it.
constexpr float FALL_T_MAX = FALL_FIRST + 1.0f;
// Timers count down by a step and stop at or below 0; a second below is far
// past anything a step leaves.
constexpr float TIMER_MIN = -1.0f;

// Counts the filled cells and the viruses among them.
bool cells_ok(const player& p, int* filled, int* viruses) {
    *filled = *viruses = 0;
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            if (!omx_within(p.cells[r][c], 0, VIRUS + COLOURS_N - 1)) return false;
            if (!omx_within(p.flash[r][c], 0, COLOURS_N)) return false;
            *filled += p.cells[r][c] != 0;
            *viruses += p.cells[r][c] >= VIRUS;
        }
    return true;
}

// The falling capsule, its colours and the preview's, which the next capsule
// takes; the preview is unset (-1) as a pair only.
bool capsule_ok(const player& p) {
    if (!omx_within(p.col[0], 0, COLOURS_N - 1) || !omx_within(p.col[1], 0, COLOURS_N - 1))
        return false;
    const bool unset = p.next[0] == -1 && p.next[1] == -1;
    if (!unset &&
        (!omx_within(p.next[0], 0, COLOURS_N - 1) || !omx_within(p.next[1], 0, COLOURS_N - 1)))
        return false;
    if (!omx_within(p.rot, 0, TURNS - 1)) return false;
    // Both halves inside the bottle, as every move that fits leaves them.
    if (!omx_within(p.x, 0, W - 1) || !omx_within(p.y, 0, H - 1)) return false;
    int h[2][2];
    halves(p.rot, p.x, p.y, h);
    for (auto& cell : h)
        if (!omx_within(cell[0], 0, W - 1) || !omx_within(cell[1], 0, H - 1)) return false;
    return true;
}

bool player_ok(const player& p) {
    int filled = 0, in_bottle = 0;
    if (!cells_ok(p, &filled, &in_bottle) || !capsule_ok(p)) return false;
    if (!omx_within(p.phase, PLAYING, LEVEL_CLEAR)) return false;
    if (!omx_within(p.level, 1, LEVEL_MAX) || p.score < 0) return false;
    // A level's viruses, those left and those cleared, are never more than it
    // placed, so the count cleared stays in range however play goes on.
    if (!omx_within(p.viruses, 0, VIRUSES_MAX) ||
        !omx_within(p.cleared, 0, VIRUSES_MAX - in_bottle))
        return false;
    if (!omx_within(p.chain_shown, 0, p.cleared)) return false;
    // A clear whose time has run out has already left its phase, so its
    // timer never counts down past a step below 0.
    if (p.phase == CLEARING && !(p.clear_t > 0)) return false;
    // Each clear of a cascade takes at least RUN cells and none come in, so
    // the chain and what is left to clear bound every later doubling of the
    // points per cell.
    if (!omx_within(p.chain, 0, H * W / RUN) || RUN * p.chain + filled > H * W) return false;
    return omx_within(p.fall_t, 0.0f, FALL_T_MAX) && omx_within(p.fall_int, FALL_MIN, FALL_FIRST) &&
           omx_within(p.clear_t, TIMER_MIN, CLEAR_TIME) &&
           omx_within(p.chain_t, TIMER_MIN, CHAIN_NOTICE) &&
           omx_within(p.shake_t, TIMER_MIN, SHAKE_TIME) &&
           omx_within(p.lock_t, TIMER_MIN, LOCK_SQUASH) && omx_within(p.anim_t, 0.0f, ANIM_MAX);
}

}  // namespace

bool valid_state(const void* data, size_t size) {
    if (!data || size != sizeof(state)) return false;
    // The bool's byte is read as a byte first: any other value than 0 or 1
    // would be undefined behaviour to read as a bool.
    uint8_t two = 0;
    std::memcpy(&two, static_cast<const uint8_t*>(data) + offsetof(state, two), 1);
    if (two > 1) return false;
    state s;
    std::memcpy(&s, data, sizeof s);
    return player_ok(s.p[0]) && player_ok(s.p[1]);
}

}  // namespace capsule
