// The input delay that follows the path (--input-delay auto): chosen from
// the round trip when a session starts, and moved a step at a time between
// games by the stalls the last one had. Each side's delay is its own: it
// decides only how far ahead its own buttons are placed, so the two sides
// need not agree.
#pragma once

#include <cstdint>

constexpr int NET_AUTO_MIN_DELAY = 2;  // the fixed default's: a short path feels as it did
// Stalls a second above which the next game waits a step longer, and under
// which a delay above the round trip's gives one back.
constexpr double NET_AUTO_STALLS_UP = 1.0;
constexpr double NET_AUTO_STALLS_DOWN = 0.2;

// The delay for a round trip of `rtt_ms` (none measured: -1): the steps of
// one way, less the few that prediction covers without a stall even with
// some loss.
int omx_delay_for_rtt(int rtt_ms);
// The next game's delay, from this game's `delay`, the round trip now, and
// its `stalls` over `steps` steps.
int omx_delay_next(int delay, int rtt_ms, uint32_t stalls, uint32_t steps);
