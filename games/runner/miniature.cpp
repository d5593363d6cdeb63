// The runner's launcher picture: a strip of ground, a row of blocks with a
// bobbing question block, a spinning coin and the runner in stride.
#include <cmath>
#include <cstdint>

#include "games/runner/runner_internal.h"
#include "gfx/look.h"

namespace runner {

void draw_miniature(omx_canvas* c, int L, int top, float t) {
    omx_rect(c, L + 12, top + 54, 68, 4, 0xff5a8c3e);   // grass
    omx_rect(c, L + 12, top + 58, 68, 10, 0xff7a4a28);  // earth
    for (int k = 0; k < 3; ++k) omx_rect(c, L + 20 + 12 * k, top + 20, 11, 11, 0xffc05a30);
    const int q = static_cast<int>(2.0f * sinf(3.0f * t));
    omx_rect(c, L + 56, top + 20 + q, 11, 11, OMX_GOLD);
    omx_text(c, L + 59, top + 23 + q, "?", 0xff5a4010, 1);
    const int w = static_cast<int>(fabsf(sinf(4.0f * t)) * 5.0f) + 2;  // the coin's edge-on width
    omx_rect(c, L + 74 - w / 2, top + 30, w, 8, OMX_GOLD);
    omx_rect(c, L + 28, top + 38, 6, 4, 0xff4a2c18);  // hair
    omx_rect(c, L + 28, top + 41, 6, 5, 0xfff2c8a0);  // face
    omx_rect(c, L + 27, top + 46, 8, 5, OMX_RED);     // body
    if (static_cast<int>(8.0f * t) % 2 != 0) {        // stride
        omx_rect(c, L + 26, top + 51, 4, 3, 0xff3a4a8c);
        omx_rect(c, L + 31, top + 51, 4, 3, 0xff3a4a8c);
    } else {  // closed
        omx_rect(c, L + 28, top + 51, 3, 3, 0xff3a4a8c);
        omx_rect(c, L + 32, top + 51, 3, 3, 0xff3a4a8c);
    }
}

}  // namespace runner
