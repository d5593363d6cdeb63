// The encoders against their own libraries' readers: a PNG holds the canvas
// bit for bit, a GIF shows every frame exactly (scaled in whole blocks) while
// a frame has at most 256 colours and within a bound when it has more, and
// the recorder's clips keep their length. Failures come back as false.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "tests/capture_fixture.h"
#include "tests/harness.h"

namespace {

using omx_test::picture;

struct temp_folder {
    std::string path = omx_test::temp_dir();
    ~temp_folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
};

// A picture of `colours` distinct colours in vertical bands, with an alpha
// byte that must not matter.
std::vector<uint32_t> bands(int w, int h, int colours) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t k = static_cast<uint32_t>((x + y / 4) % colours);
            px[static_cast<size_t>(y) * w + x] =
                static_cast<uint32_t>(x * 131 + y) << 24 | (k * 2654435761u >> 8);
        }
    return px;
}

std::vector<uint32_t> opaque(std::vector<uint32_t> px) {
    for (auto& p : px) p |= 0xFF000000u;
    return px;
}

// What a viewer of a clip scaled by `s` should show for a canvas.
std::vector<uint32_t> scaled(const std::vector<uint32_t>& px, int w, int h, int s) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * s * h * s);
    for (int y = 0; y < h * s; ++y)
        for (int x = 0; x < w * s; ++x)
            out[static_cast<size_t>(y) * w * s + x] =
                px[static_cast<size_t>(y / s) * w + x / s] | 0xFF000000u;
    return out;
}

TEST(Png, HoldsTheCanvasBitForBit) {
    temp_folder dir;
    const struct { int w, h; } sizes[] = {{320, 240}, {17, 3}};
    for (auto sz : sizes) {
        std::vector<uint32_t> px(static_cast<size_t>(sz.w) * sz.h);
        for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 2654435761u);
        omx_canvas c{sz.w, sz.h, px.data()};
        const std::string path = dir.file("a.png");
        ASSERT_TRUE(omx_write_png(&c, path.c_str()));
        const picture p = omx_test::read_png(path);
        EXPECT_EQ(p.w, sz.w);
        EXPECT_EQ(p.h, sz.h);
        EXPECT_EQ(p.px, opaque(px)) << sz.w << "x" << sz.h;
    }
}

TEST(Png, FailedWritesReturnFalse) {
    temp_folder dir;
    std::vector<uint32_t> px(320 * 240);
    omx_canvas c{320, 240, px.data()};
    for (const std::string& path : {std::string("/dev/full"), dir.file("missing/a.png"), dir.path})
        EXPECT_FALSE(omx_write_png(&c, path.c_str())) << path;
}

TEST(Gif, CentisAddUpToTheClipLength) {
    const struct {
        int64_t steps, centis;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 5}, {4, 7}, {6, 10}, {60, 100}, {6000, 10000}};
    for (auto c : cases) EXPECT_EQ(omx_gif_centis(c.steps), c.centis) << c.steps;
}

// Frames that exercise every exact path: a first frame of exactly 256
// colours, a block moving over it, a frame where nothing moved, and a change
// of 255 colours beside unchanged pixels (the transparent index is the 256th).
std::vector<std::vector<uint32_t>> exact_frames(int w, int h) {
    std::vector<std::vector<uint32_t>> frames;
    frames.push_back(bands(w, h, 256));
    for (int k = 0; k < 3; ++k) {
        auto f = frames.back();
        for (int y = 10; y < 30; ++y)
            for (int x = 20 + 9 * k; x < 40 + 9 * k; ++x)
                f[static_cast<size_t>(y) * w + x] = 0xff00ff;
        frames.push_back(f);
    }
    frames.push_back(frames.back());
    auto f = frames.back();
    for (int x = 0; x < 255; ++x) f[static_cast<size_t>(100) * w + x] = 0x010203u * x + 7;
    frames.push_back(f);
    return frames;
}

TEST(Gif, FramesShowTheCanvasesExactlyInWholeBlocks) {
    temp_folder dir;
    const int w = 320, h = 240;
    const auto frames = exact_frames(w, h);
    for (int s = 1; s <= OMX_GIF_MAX_SCALE; ++s) {
        const std::string path = dir.file("a.gif");
        omx_gif g;
        ASSERT_TRUE(omx_gif_open(&g, path.c_str(), w, h, s));
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_TRUE(omx_gif_frame(&g, frames[i].data(), 3 + static_cast<int>(i)));
        ASSERT_TRUE(omx_gif_close(&g));
        const auto clip = omx_test::read_gif(path);
        ASSERT_TRUE(clip.ok);
        EXPECT_TRUE(clip.loops);
        ASSERT_EQ(clip.frames.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(clip.delays[i], 3 + static_cast<int>(i));
            EXPECT_EQ(clip.frames[i].w, w * s);
            EXPECT_TRUE(clip.frames[i].px == scaled(frames[i], w, h, s))
                << "scale " << s << " frame " << i;
        }
    }
}

TEST(Gif, MoreThan256ColoursAreQuantizedWithinABoundAndRepairedAfter) {
    temp_folder dir;
    const int w = 320, h = 240;
    // A picture of 150 colours, then a smooth blend of tens of thousands.
    const auto plain = bands(w, h, 150);
    std::vector<uint32_t> blend(plain.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            blend[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(x * 255 / (w - 1)) << 16 |
                                                    static_cast<uint32_t>(y * 255 / (h - 1)) << 8 |
                                                    static_cast<uint32_t>(x + y) / 4;
    const std::vector<std::vector<uint32_t>> frames = {plain, blend, blend, plain};
    const std::string path = dir.file("q.gif");
    omx_gif g;
    ASSERT_TRUE(omx_gif_open(&g, path.c_str(), w, h, 1));
    for (const auto& f : frames) omx_gif_frame(&g, f.data(), 3);
    ASSERT_TRUE(omx_gif_close(&g));
    const auto clip = omx_test::read_gif(path);
    ASSERT_TRUE(clip.ok);
    ASSERT_EQ(clip.frames.size(), 4u);
    EXPECT_EQ(clip.frames[0].px, opaque(plain));
    EXPECT_NE(clip.frames[1].px, opaque(blend));
    // giflib's median cut works on 5 bits a channel and splits its boxes by
    // count, so a blend over the whole cube keeps some large boxes: the bound
    // is loose, but a wrong index or channel would break it.
    EXPECT_LE(omx_test::max_channel_error(clip.frames[1].px, opaque(blend)), 64);
    EXPECT_LE(omx_test::mean_channel_error(clip.frames[1].px, opaque(blend)), 16.0);
    // A still quantized picture is not encoded again, and the first frame
    // without the darkening is exact once more.
    EXPECT_EQ(clip.frames[2].px, clip.frames[1].px);
    EXPECT_EQ(clip.frames[3].px, opaque(plain));
}

TEST(Gif, FailuresComeBackAsFalse) {
    temp_folder dir;
    omx_gif g;
    EXPECT_FALSE(omx_gif_open(&g, dir.file("missing/a.gif").c_str(), 320, 240, 1));
    for (int s : {0, -1, OMX_GIF_MAX_SCALE + 1, 1000000})
        EXPECT_FALSE(omx_gif_open(&g, dir.file("a.gif").c_str(), 320, 240, s)) << s;
    // A full disk: the frames or the close say so.
    const auto f = bands(320, 240, 100);
    ASSERT_TRUE(omx_gif_open(&g, "/dev/full", 320, 240, 2));
    for (int i = 0; i < 3; ++i) omx_gif_frame(&g, f.data(), 3);
    EXPECT_FALSE(omx_gif_close(&g));
}

TEST(Clip, DelaysAreTheTimesBetweenFramesAndTheLastRunsToTheEnd) {
    temp_folder dir;
    const std::string path = dir.file("c.gif");
    const auto a = bands(320, 240, 40), b = bands(320, 240, 41);
    ASSERT_TRUE(omx_clip_start(path.c_str(), 320, 240, 1));
    EXPECT_FALSE(omx_clip_start(path.c_str(), 320, 240, 1));  // one clip at a time
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(omx_clip_add((i % 2 ? a : b).data(), 3 * i, true));
    EXPECT_FALSE(omx_clip_add(a.data(), 3 * 39, true));  // not later than the last
    EXPECT_EQ(omx_clip_frames(), 40);
    ASSERT_TRUE(omx_clip_finish(200));
    const auto clip = omx_test::read_gif(path);
    ASSERT_TRUE(clip.ok);
    ASSERT_EQ(clip.frames.size(), 40u);
    for (int i = 0; i < 39; ++i) EXPECT_EQ(clip.delays[i], 3);
    EXPECT_EQ(clip.delays[39], 200 - 3 * 39);
    EXPECT_EQ(clip.frames[7].px, opaque(a));
}

TEST(Clip, FramesLeftOutWhenTheSlotsAreFullLengthenTheOneBefore) {
    temp_folder dir;
    const std::string path = dir.file("d.gif");
    ASSERT_TRUE(omx_clip_start(path.c_str(), 320, 240, 3));
    int taken = 0;
    for (int i = 0; i < 200; ++i) {
        const auto f = bands(320, 240, 2 + i % 200);
        taken += omx_clip_add(f.data(), 3 * i, false);
    }
    EXPECT_EQ(omx_clip_frames(), taken);
    ASSERT_TRUE(omx_clip_finish(600));
    const auto clip = omx_test::read_gif(path);
    ASSERT_TRUE(clip.ok);
    EXPECT_EQ(static_cast<int>(clip.frames.size()), taken);
    EXPECT_EQ(clip.total(), 600);
}

TEST(Clip, TheNameIsTheOneGivenAtTheStartEvenIfTheCallerReusesItsString) {
    temp_folder dir;
    std::string name = dir.file("g.gif");
    ASSERT_TRUE(omx_clip_start(name.c_str(), 320, 240, 1));
    // The rename comes at the end, on the encoder's thread: a name read then
    // from the caller's buffer would be whatever the buffer holds by then.
    name.replace(name.size() - 5, 5, "h.gif");
    const auto f = bands(320, 240, 10);
    omx_clip_add(f.data(), 0, true);
    ASSERT_TRUE(omx_clip_finish(5));
    EXPECT_TRUE(omx_test::read_gif(dir.file("g.gif")).ok);
    EXPECT_EQ(omx_test::slurp(dir.file("h.gif")), "");
}

TEST(Clip, AFullDiskOrAnEmptyClipFails) {
    const auto f = bands(320, 240, 10);
    ASSERT_TRUE(omx_clip_start("/dev/full", 320, 240, 1));
    for (int i = 0; i < 30; ++i) omx_clip_add(f.data(), 3 * i, true);
    EXPECT_FALSE(omx_clip_finish(100));

    temp_folder dir;
    ASSERT_TRUE(omx_clip_start(dir.file("e.gif").c_str(), 320, 240, 1));
    EXPECT_FALSE(omx_clip_finish(100));
    omx_why why;
    omx_clip_why(&why);
    EXPECT_STREQ(why.text, "the clip has no frame");
    // A clip with no frame is no file, and no temporary one is left either.
    EXPECT_EQ(omx_test::slurp(dir.file("e.gif")), "");
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir.path + "')\"").c_str()), 0);
    // And the recorder is free for the next clip.
    ASSERT_TRUE(omx_clip_start(dir.file("f.gif").c_str(), 320, 240, 1));
    omx_clip_add(f.data(), 0, true);
    EXPECT_TRUE(omx_clip_finish(5));
}

}  // namespace
