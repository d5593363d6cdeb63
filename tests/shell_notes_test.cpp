// The window's notes: drawn over a copy of the picture only while one is
// due, in the bottom left corner's last nine rows, and never into the
// picture itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/look.h"
#include "shell/notes.h"

namespace {

struct picture {
    std::vector<uint32_t> px = std::vector<uint32_t>(OMX_CANVAS_W * OMX_CANVAS_H, 0xFF203040u);
    omx_canvas canvas{OMX_CANVAS_W, OMX_CANVAS_H, px.data()};
};

// The pixels of `shown` that differ from `p`, and the box they lie in.
struct changes {
    int count = 0, left = OMX_CANVAS_W, right = -1, top = OMX_CANVAS_H;
    std::string colours;  // one char per colour seen: 'r' red, 'g' green, 'y' gold
};

changes diff(const picture& p, const omx_canvas* shown) {
    changes c;
    for (int y = 0; y < OMX_CANVAS_H; ++y)
        for (int x = 0; x < OMX_CANVAS_W; ++x) {
            const uint32_t v = shown->pixels[y * OMX_CANVAS_W + x];
            if (v == p.px[y * OMX_CANVAS_W + x]) continue;
            ++c.count;
            c.left = std::min(c.left, x);
            c.right = std::max(c.right, x);
            c.top = std::min(c.top, y);
            const char k = v == OMX_RED ? 'r' : v == OMX_GREEN ? 'g' : v == OMX_GOLD ? 'y' : 0;
            if (k && c.colours.find(k) == std::string::npos) c.colours += k;
        }
    return c;
}

}  // namespace

TEST(Notes, ShowOverACopyOnlyWhileDueInTheLastRowsOfTheLeftCorner) {
    picture p;
    const std::vector<uint32_t> before = p.px;
    std::vector<omx_notes> record(1);  // large: on the heap
    omx_notes* n = record.data();
    omx_notes_init(n);
    uint64_t t = 1000000;  // any clock: the notes keep none of their own
    EXPECT_EQ(omx_notes_over(n, &p.canvas, t), &p.canvas);  // nothing due: the picture itself

    omx_notes_capture(n, true, "/home/a/Pictures/ombrix/ombrix-20270104-080600.png", t);
    const struct {
        const char* what;
        uint64_t at;
        const char* colours;  // "" for the picture itself
    } saved[] = {
        {"at once", 0, "g"},
        {"just before it ends", OMX_NOTE_MS - 1, "g"},
        {"once it ends", OMX_NOTE_MS, ""},
    };
    for (const auto& c : saved) {
        const omx_canvas* shown = omx_notes_over(n, &p.canvas, t + c.at);
        EXPECT_EQ(p.px, before) << c.what;  // the picture is never drawn on
        if (*c.colours == 0) {
            EXPECT_EQ(shown, &p.canvas) << c.what;
            continue;
        }
        ASSERT_NE(shown, &p.canvas) << c.what;
        const changes d = diff(p, shown);
        EXPECT_EQ(d.colours, c.colours) << c.what;
        EXPECT_EQ(d.left, 0) << c.what;
        EXPECT_GE(d.top, OMX_CANVAS_H - 9) << c.what;
        // "SAVED " and the name without its folder, on its ink.
        EXPECT_EQ(d.right + 1, omx_text_w("SAVED OMBRIX-20270104-080600.PNG", 1) + 3) << c.what;
    }

    // On the launcher they take the first nine rows instead, the ones it
    // keeps free.
    omx_notes_place(n, true);
    omx_notes_capture(n, true, "a.png", t);
    const omx_canvas* shown = omx_notes_over(n, &p.canvas, t);
    for (int y = 9; y < OMX_CANVAS_H; ++y)
        for (int x = 0; x < OMX_CANVAS_W; ++x)
            ASSERT_EQ(shown->pixels[y * OMX_CANVAS_W + x], p.px[y * OMX_CANVAS_W + x]) << y;
    EXPECT_EQ(diff(p, shown).colours, "g");
    omx_notes_place(n, false);

    // While a clip records, its mark stays; a failed capture's note is red,
    // after it.
    t += 10 * OMX_NOTE_MS;
    omx_notes_recording(n, true);
    changes d = diff(p, omx_notes_over(n, &p.canvas, t));
    EXPECT_EQ(d.colours, "r");
    const int rec_right = d.right;
    omx_notes_capture(n, false, nullptr, t);
    d = diff(p, omx_notes_over(n, &p.canvas, t + 1));
    EXPECT_EQ(d.colours, "r");
    EXPECT_GT(d.right, rec_right + 6 * 10);  // "CAPTURE FAILED" after REC
    omx_notes_recording(n, false);
    EXPECT_EQ(omx_notes_over(n, &p.canvas, t + OMX_NOTE_MS), &p.canvas);

    // The rewind mark outlasts the last step that went back by a little.
    t += 10 * OMX_NOTE_MS;
    omx_notes_rewound(n);
    EXPECT_EQ(diff(p, omx_notes_over(n, &p.canvas, t)).colours, "y");
    EXPECT_NE(omx_notes_over(n, &p.canvas, t + OMX_REWIND_MARK_MS - 1), &p.canvas);
    EXPECT_EQ(omx_notes_over(n, &p.canvas, t + OMX_REWIND_MARK_MS), &p.canvas);
    EXPECT_EQ(p.px, before);
}
