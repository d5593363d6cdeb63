#include "net/delay.h"

#include <algorithm>

#include "net/session.h"

namespace {

constexpr int STEP_US = 16667;
// Steps of one way that prediction hides: well inside NET_MAX_PREDICT, as
// lost packets and jitter take the rest.
constexpr int HIDDEN = 3;

}  // namespace

int omx_delay_for_rtt(int rtt_ms) {
    if (rtt_ms < 0) return NET_DEFAULT_DELAY;
    const int one_way = (rtt_ms * 1000 / 2 + STEP_US - 1) / STEP_US;
    return std::clamp(one_way - HIDDEN, NET_AUTO_MIN_DELAY, NET_MAX_DELAY);
}

int omx_delay_next(int delay, int rtt_ms, uint32_t stalls, uint32_t steps) {
    const int base = omx_delay_for_rtt(rtt_ms);
    const double rate = steps > 0 ? stalls * 60.0 / steps : 0.0;
    int next = delay;
    if (rate > NET_AUTO_STALLS_UP)
        next = delay + 1;
    else if (rate < NET_AUTO_STALLS_DOWN && delay > base)
        next = delay - 1;
    else if (rate >= NET_AUTO_STALLS_DOWN && base > delay)
        next = delay + 1;  // the path got longer and it shows
    return std::clamp(next, NET_AUTO_MIN_DELAY, NET_MAX_DELAY);
}
