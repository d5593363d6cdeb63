// The shared look of every screen: the canvas size, the colours the
// launcher, the games and the overlay have in common, and the small drawing
// helpers their boxes and bevelled cells repeat. Drawing still knows nothing
// of games: these are names for colours and shapes, not for screens.
#pragma once

#include <cstdint>

#include "gfx/canvas.h"

constexpr int OMX_CANVAS_W = 320;
constexpr int OMX_CANVAS_H = 240;

// clang-format off
constexpr uint32_t OMX_WHITE = 0xfff2f6ff;   // headings and figures
constexpr uint32_t OMX_GOLD = 0xffecc448;    // highlights and titles
constexpr uint32_t OMX_DIM = 0xff6c778c;     // captions and help
constexpr uint32_t OMX_FAINT = 0xff4a5468;   // the quietest text
constexpr uint32_t OMX_STEEL = 0xff8a94a8;   // outlines and help keys
constexpr uint32_t OMX_RED = 0xffe23e32;
constexpr uint32_t OMX_GREEN = 0xff5cc96e;
constexpr uint32_t OMX_BLUE = 0xff4a9ee2;
constexpr uint32_t OMX_INK = 0xff10141c;     // eyes, banner fills
constexpr uint32_t OMX_PIT = 0xff0b0e16;     // the inside of wells and bottles
// clang-format on

// Each channel raised a third of the way to white, and halved: the light and
// dark edges of a bevelled cell.
uint32_t omx_lighter(uint32_t colour);
uint32_t omx_darker(uint32_t colour);

// A filled box with a one-pixel outline, the shape of every banner.
void omx_box(omx_canvas* c, int x, int y, int w, int h, uint32_t fill, uint32_t edge);

// A bevelled cell: the pixels of omx_rect with `fill`, then omx_hline and
// omx_vline with `light` along the top and the left, then with `dark` along
// the bottom and the right, so both shared corners end dark. An empty size
// draws nothing.
void omx_bevel(omx_canvas* c, int x, int y, int w, int h, uint32_t fill, uint32_t light,
               uint32_t dark);
