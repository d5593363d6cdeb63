// The window surface is written only where the canvas changed: after any
// sequence of pictures it must hold exactly what writing the last one whole
// would give.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/settings.h"
#include "shell/app.h"
#include "shell/present.h"

namespace {

class Present : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_setenv("OMBRIX_PRESENT", "surface", 1);
        SDL_setenv("SDL_RENDER_DRIVER", "software", 1);  // scanlines rounded down
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(omx_open_video()) << SDL_GetError();
        ASSERT_TRUE(omx_present_direct());
    }
    static void TearDownTestSuite() {
        omx_close_video();
        SDL_Quit();
        SDL_setenv("OMBRIX_PRESENT", "", 1);
        SDL_setenv("SDL_RENDER_DRIVER", "", 1);
        omx_set_scanlines(true);
    }
    std::vector<uint32_t> px = std::vector<uint32_t>(OMX_CANVAS_W * OMX_CANVAS_H);
    omx_canvas canvas = {OMX_CANVAS_W, OMX_CANVAS_H, px.data()};

    void fill_rows(int y0, int y1, uint32_t seed) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < OMX_CANVAS_W; ++x)
                px[y * OMX_CANVAS_W + x] = 0xFF000000u | ((seed * 2654435761u) ^ (y * 977u + x));
    }
    // The window's pixels against the canvas written whole at its placement,
    // borders black.
    size_t wrong_pixels() const {
        SDL_Surface* s = SDL_GetWindowSurface(omx_window());
        const omx_placement p = omx_place(s->w, s->h);
        std::vector<uint32_t> want(static_cast<size_t>(s->w) * s->h, 0);
        const bool swap = s->format->format == SDL_PIXELFORMAT_BGR888 ||
                          s->format->format == SDL_PIXELFORMAT_ABGR8888;
        const omx_rows_look look = {p.scanlines && omx_scanlines(), true, swap};
        omx_window_rows(&canvas, p.scale, look, want.data() + p.y * s->w + p.x, s->w * 4);
        size_t wrong = 0;
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const char*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch);
            for (int x = 0; x < s->w; ++x)
                wrong += (row[x] & 0xFFFFFFu) != (want[y * s->w + x] & 0xFFFFFFu);
        }
        return wrong;
    }
};

TEST_F(Present, ChangedRowsReachTheWindowAndNothingElseIsLost) {
    omx_set_scanlines(true);
    fill_rows(0, OMX_CANVAS_H, 1);
    omx_present(&canvas);
    EXPECT_EQ(wrong_pixels(), 0u);
    struct step {
        int y0, y1;      // rows changed before the next picture
        bool scanlines;  // the look of that picture
        bool damaged;    // an expose or resize came before it
    } steps[] = {
        {0, 0, true, false},                            // nothing changed
        {0, 1, true, false},                            // the first row alone
        {OMX_CANVAS_H - 1, OMX_CANVAS_H, true, false},  // the last row alone
        {10, 40, true, false},                          // one band
        {100, 100, false, false},                       // the look alone
        {5, 7, false, true},                            // after an expose
        {0, OMX_CANVAS_H, true, false},                 // every row
    };
    uint32_t seed = 2;
    for (const step& c : steps) {
        fill_rows(c.y0, c.y1, seed++);
        omx_set_scanlines(c.scanlines);
        if (c.damaged) omx_present_damaged();
        omx_present(&canvas);
        EXPECT_EQ(wrong_pixels(), 0u) << "rows " << c.y0 << ".." << c.y1;
    }
    // Every other row changed: the most bands a picture can have.
    for (int y = 0; y < OMX_CANVAS_H; y += 2) fill_rows(y, y + 1, seed++);
    omx_present(&canvas);
    EXPECT_EQ(wrong_pixels(), 0u);
}

}  // namespace
