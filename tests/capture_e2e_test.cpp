// The real binary's pictures and clips against its own PPM screenshots of the
// same run: a PNG is the PPM's pixels, every GIF frame is the PPM of its
// frame (in whole blocks when scaled), the delays add up to the clip's time,
// and a capture that cannot be made is answered without losing the rest of
// the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "tests/capture_fixture.h"
#include "tests/harness.h"

namespace {

using omx_test::run_ombrix;

// A scratch folder that lives as long as the object. The destructor deletes the whole tree, so it
// also goes when an ASSERT returns early from the test. `file` only joins names and creates
// nothing, so a name with an absent subfolder in it gives a path that cannot be opened.
struct temp_folder {
    std::string path = omx_test::temp_dir();
    ~temp_folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// The name the binary gives a --shot-dir picture, with the frame padded to five digits: frame 150
// as "ppm" is dir/frame-00150.ppm. Both sides must agree on this pattern, or the pictures are not
// found.
std::string frame_file(const std::string& dir, int frame, const char* ext) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.%s", frame, ext);
    return dir + name;
}

// Enlarges a 320x240 picture by repeating each pixel s times both ways. With s = 2, output pixel
// (5, 3) takes source pixel (2, 1), which is px[322]. `px` must hold the full 320 * 240 pixels,
// and s = 1 gives back an equal copy.
std::vector<uint32_t> blocks(const std::vector<uint32_t>& px, int s) {
    std::vector<uint32_t> out(static_cast<size_t>(320 * s) * 240 * s);
    for (int y = 0; y < 240 * s; ++y)
        for (int x = 0; x < 320 * s; ++x)
            out[static_cast<size_t>(y) * 320 * s + x] =
                px[static_cast<size_t>(y / s) * 320 + x / s];
    return out;
}

// Checks a clip of frames from, from + every, ... up to `to` against the
// run's PPMs of those frames (scaled by s), and its delays against 1/60 s
// a step in hundredths that keep the clip's length; `bound` is the largest
// channel error allowed (0: exact).
void expect_clip(const std::string& gif, const std::string& ppms, int from, int to, int every,
                 int s, int bound, const std::string& what) {
    const auto clip = omx_test::read_gif(gif);
    // An ASSERT here leaves only this helper; the calling test carries on after it.
    ASSERT_TRUE(clip.ok) << what;
    EXPECT_TRUE(clip.loops) << what;
    // Both ends count when the interval lands on them: 0 to 199 by 2 gives 100 frames, 31 to 90 by
    // 3 gives 20, the last being frame 88.
    const int count = (to - from) / every + 1;
    ASSERT_EQ(static_cast<int>(clip.frames.size()), count) << what;
    for (int i = 0; i < count; ++i) {
        const int f = from + i * every;
        // The last picture lasts until the step after `to`, not for a full interval. For 0 to 10
        // by 3 the last frame is 9 and it ends at 11, not 12.
        const int next = i + 1 < count ? f + every : to + 1;
        // Each delay is the difference of two rounded times, so rounding never piles up. At every
        // = 2 the times 0, 3, 7, 10 give delays 3, 4, 3; a flat 3 would make a 60-step clip 90
        // hundredths long instead of 100.
        EXPECT_EQ(clip.delays[i], omx_gif_centis(next - from) - omx_gif_centis(f - from))
            << what << " frame " << f;
        const auto ppm = omx_test::read_ppm(frame_file(ppms, f, "ppm"));
        // `blocks` indexes the picture without a size check, so an unread PPM has to stop here.
        ASSERT_FALSE(ppm.px.empty()) << what << " frame " << f;
        const auto want = blocks(ppm.px, s);
        // The bounded branch still refuses a picture of the wrong size, because max_channel_error
        // answers 256 for one.
        if (bound == 0)
            EXPECT_TRUE(clip.frames[i].px == want) << what << " frame " << f;
        else
            EXPECT_LE(omx_test::max_channel_error(clip.frames[i].px, want), bound)
                << what << " frame " << f;
    }
    EXPECT_EQ(clip.total(), omx_gif_centis(to + 1 - from)) << what;
}

TEST(CaptureRun, PngAndEveryGifFrameAreTheCanvasOfTheirFrame) {
    const struct {
        const char* name;
        std::vector<std::string> args;
    } runs[] = {
        {"launcher", {"--seed", "1", "--script", "60-70:right,120:down"}},
        {"drop", {"--game", "drop", "--players", "2", "--demo", "--seed", "5"}},
        {"capsule", {"--game", "capsule", "--players", "2", "--demo", "--seed", "7"}},
        {"runner", {"--game", "runner", "--demo", "--seed", "13"}},
    };
    for (const auto& run : runs) {
        // A new folder for each run, so frames left by one game cannot stand in for another's.
        temp_folder dir;
        auto args = run.args;
        const std::string gif = dir.file("c.gif"), png = dir.file("s.png");
        // One run makes all the captures, so they show the same canvases. --shot-every 2 supplies
        // a PPM for each frame of the clip, and for frame 150, which the PNG is compared with.
        args.insert(args.end(), {"--frames", "200", "--gif", gif, "--shot", png, "--shot-at", "150",
                                 "--shot-dir", dir.path, "--shot-every", "2"});
        const auto r = run_ombrix(args);
        EXPECT_EQ(r.code, 0) << run.name << r.err;
        EXPECT_NE(r.err.find("[ombrix] wrote " + gif + ": frames 0 to 199, 100 in the clip\n"),
                  std::string::npos)
            << r.err;
        const auto p = omx_test::read_png(png);
        EXPECT_TRUE(p.px == omx_test::read_ppm(frame_file(dir.path, 150, "ppm")).px) << run.name;
        expect_clip(gif, dir.path, 0, 199, 2, 1, 0, run.name);
    }
}

TEST(CaptureRun, PngFramesOfShotDirMatchThePpmFrames) {
    temp_folder ppm, png;
    // 61 frames are numbered 0 to 60, so the picture at frame 60 is still taken.
    const std::vector<std::string> args = {"--game",   "drop", "--demo",       "--seed", "3",
                                           "--frames", "61",   "--shot-every", "30"};
    auto a = args, b = args;
    a.insert(a.end(), {"--shot-dir", ppm.path});
    b.insert(b.end(), {"--shot-dir", png.path, "--shot-format", "png"});
    ASSERT_EQ(run_ombrix(a).code, 0);
    ASSERT_EQ(run_ombrix(b).code, 0);
    for (int f : {0, 30, 60}) {
        const auto want = omx_test::read_ppm(frame_file(ppm.path, f, "ppm"));
        // Without this, two unreadable files would compare as equal empty pictures.
        ASSERT_FALSE(want.px.empty());
        EXPECT_TRUE(omx_test::read_png(frame_file(png.path, f, "png")).px == want.px) << f;
    }
}

TEST(CaptureRun, ARangeEveryThirdFrameScaledTwiceIsWholeBlocks) {
    temp_folder dir;
    const std::string gif = dir.file("c.gif");
    // The clip's frames 31, 34, ... 88 are not multiples of 3, so PPMs are written for every
    // frame. The 60 steps make 20 pictures of 5 hundredths each.
    const auto r =
        run_ombrix({"--game", "runner",       "--demo", "--seed",      "13", "--frames",
                    "120",    "--gif",        gif,      "--gif-from",  "31", "--gif-to",
                    "90",     "--gif-every",  "3",      "--gif-scale", "2",  "--shot-dir",
                    dir.path, "--shot-every", "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    expect_clip(gif, dir.path, 31, 90, 3, 2, 0, "runner x2");
}

TEST(CaptureRun, TheOptionsOverlayOverAGameStaysWithinTheQuantizationBound) {
    temp_folder dir;
    const std::string gif = dir.file("c.gif");
    const auto r = run_ombrix({"--game", "runner", "--players", "2", "--demo", "--seed", "7",
                               "--frames", "160", "--script", "40:start,60:down,80:down,100:b",
                               "--gif", gif, "--shot-dir", dir.path, "--shot-every", "2"});
    EXPECT_EQ(r.code, 0) << r.err;
    // 64 is the same largest channel error the encoder test allows for a picture of more than 256
    // colours.
    expect_clip(gif, dir.path, 0, 159, 2, 1, 64, "overlay");
}

TEST(CaptureRun, CapturesThatCannotBeMadeAreAnsweredAndTheRunGoesOn) {
    temp_folder dir;
    const std::string gif = dir.file("c.gif"), missing = dir.file("missing/c.gif");
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--gif", missing},
         "[ombrix] FAILED to write " + missing + ": No such file or directory\n"},
        {{"--gif", "/dev/full"}, "[ombrix] FAILED to write /dev/full: No space left on device\n"},
        {{"--gif", gif, "--gif-from", "8", "--gif-to", "3"},
         "[ombrix] FAILED to write " + gif + ": --gif-from 8 is after --gif-to 3\n"},
        {{"--gif", gif, "--gif-from", "50"},
         "[ombrix] FAILED to write " + gif + ": the run ended before frame 50\n"},
        {{"--shot-dir", dir.file("missing"), "--shot-every", "20", "--shot-format", "png"},
         "[ombrix] FAILED to write " + dir.file("missing/frame-00000.png") +
             ": No such file or directory\n"},
        {{"--shot", dir.file("missing/s.png")},
         "[ombrix] FAILED to write " + dir.file("missing/s.png") +
             " at frame 0: No such file or directory\n"},
    };
    // A screenshot of frame 11 besides, by whichever option the case leaves free.
    const std::string kept = dir.file("kept.ppm");
    for (const auto& c : cases) {
        // The case that already uses --shot gets its control picture from --shot-dir instead.
        const bool single = c.args[0] == "--shot";
        // Frame 11 is the last of the 12, so its picture exists only if the run outlived the
        // failed capture.
        std::vector<std::string> args = {"--game",   "drop", "--demo",  "--seed", "3",
                                         "--frames", "12",   "--debug", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (single)
            args.insert(args.end(), {"--shot-dir", dir.path, "--shot-every", "11"});
        else
            args.insert(args.end(), {"--shot", kept, "--shot-at", "11"});
        const auto r = run_ombrix(args);
        EXPECT_EQ(r.code, 1) << c.line;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        // Three debug lines are the full count for this run; a run cut short would print fewer.
        EXPECT_EQ(omx_test::debug_lines(r.err).size(), 3u) << c.line;
        const std::string picture = single ? frame_file(dir.path, 11, "ppm") : kept;
        EXPECT_FALSE(omx_test::read_ppm(picture).px.empty()) << c.line;
        // The cases share one folder and mostly one file name, so a picture left here would let
        // the next case pass without making its own.
        std::remove(picture.c_str());
    }
}

}  // namespace
