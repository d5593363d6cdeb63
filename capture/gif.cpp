// Animated GIF clips through giflib. Each frame is cut down to the rectangle
// that differs from what a viewer already shows, the unchanged pixels in it
// made transparent, so a frame where little moves costs little. Colours are
// exact while a frame needs at most 256 (the common case: the canvas has more
// only where it blends); a frame that needs more goes through giflib's
// median-cut quantizer. A quantized pixel is remembered as the canvas colour
// it stands for, marked approximate: a still picture is not quantized again
// and again, and the first frame that can carry it in an exact table writes
// it exactly.
#include <gif_lib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "capture/capture.h"

namespace {

constexpr uint32_t RGB = 0x00ffffffu;
constexpr uint32_t APPROX = 1u << 24;  // in `seen`: the pixel is shown quantized

int write_out(GifFileType* gif, const GifByteType* buf, int len) {
    omx_gif* g = static_cast<omx_gif*>(gif->UserData);
    const size_t n = std::fwrite(buf, 1, static_cast<size_t>(len), g->out.f);
    if (n != static_cast<size_t>(len)) omx_file_fail(&g->out, errno);
    return static_cast<int>(n);
}

// Colours of one frame, looked up by open addressing. 1024 slots hold the
// at most 257 colours a frame is counted to with room to spare.
struct colour_set {
    static constexpr int SLOTS = 1024;
    uint32_t key[SLOTS];   // colour | 1 << 24, 0 for a free slot
    int16_t value[SLOTS];  // its index, -1 until it has one
    int count = 0;

    colour_set() { std::memset(key, 0, sizeof key); }
    static int slot_of(uint32_t rgb) { return static_cast<int>((rgb * 2654435761u) >> 22); }
    // The slot holding `rgb`, or the free one where it belongs.
    int find(uint32_t rgb) const {
        int s = slot_of(rgb);
        while (key[s] != 0 && key[s] != (rgb | 1u << 24)) s = (s + 1) & (SLOTS - 1);
        return s;
    }
};

int table_size(int entries) {
    int n = 2;
    while (n < entries) n *= 2;
    return n;
}

bool put_control(omx_gif* g, int delay, int transparent) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay < 1 ? 1 : delay > 65535 ? 65535 : delay;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    return EGifPutExtension(g->gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
}

// Writes the rectangle's rows of indices, each pixel and row repeated
// `scale` times; `at(x, y)` gives a pixel's index.
template <typename F>
bool put_rows(omx_gif* g, int x0, int y0, int rw, int rh, F at) {
    const int s = g->scale;
    for (int y = y0; y < y0 + rh; ++y) {
        uint8_t* out = g->index;
        for (int x = x0; x < x0 + rw; ++x) {
            const uint8_t v = at(x, y);
            for (int k = 0; k < s; ++k) *out++ = v;
        }
        for (int k = 0; k < s; ++k)
            if (EGifPutLine(g->gif, g->index, rw * s) != GIF_OK) return false;
    }
    return true;
}

bool put_image(omx_gif* g, int x0, int y0, int rw, int rh, ColorMapObject* map) {
    const int s = g->scale;
    return EGifPutImageDesc(g->gif, x0 * s, y0 * s, rw * s, rh * s, false, map) == GIF_OK;
}

void release(omx_gif* g) {
    std::free(g->seen);
    std::free(g->index);
    std::free(g->planes);
    g->seen = nullptr;
    g->index = nullptr;
    g->planes = nullptr;
}

// More than 256 colours: the whole rectangle through the quantizer, without
// transparency (every index is a colour).
bool put_quantized(omx_gif* g, const uint32_t* pixels, int x0, int y0, int rw, int rh, int delay) {
    const size_t n = static_cast<size_t>(rw) * rh;
    uint8_t* r = g->planes;
    uint8_t* gr = r + n;
    uint8_t* b = gr + n;
    uint8_t* idx = b + n;
    for (int y = 0; y < rh; ++y) {
        for (int x = 0; x < rw; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y0 + y) * g->w + x0 + x];
            const size_t i = static_cast<size_t>(y) * rw + x;
            r[i] = static_cast<uint8_t>(p >> 16);
            gr[i] = static_cast<uint8_t>(p >> 8);
            b[i] = static_cast<uint8_t>(p);
        }
    }
    GifColorType colours[256] = {};
    int size = 256;
    if (GifQuantizeBuffer(static_cast<unsigned>(rw), static_cast<unsigned>(rh), &size, r, gr, b,
                          idx, colours) != GIF_OK)
        return false;
    ColorMapObject map{256, 8, false, colours};
    if (!put_control(g, delay, -1) || !put_image(g, x0, y0, rw, rh, &map)) return false;
    return put_rows(g, x0, y0, rw, rh,
                    [&](int x, int y) { return idx[static_cast<size_t>(y - y0) * rw + x - x0]; });
}

}  // namespace

bool omx_gif_open(omx_gif* g, const char* path, int w, int h, int scale, omx_why* why) {
    std::memset(g, 0, sizeof *g);
    omx_why ignored;
    if (!why) why = &ignored;
    if (w <= 0 || h <= 0 || scale < 1 || scale > OMX_GIF_MAX_SCALE || w * scale > 65535 ||
        h * scale > 65535) {
        std::snprintf(why->text, sizeof why->text, "a %dx%d clip at scale %d cannot be made", w, h,
                      scale);
        return false;
    }
    const size_t n = static_cast<size_t>(w) * h;
    g->seen = static_cast<uint32_t*>(std::calloc(n, sizeof(uint32_t)));
    g->index = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * scale));
    g->planes = static_cast<uint8_t*>(std::malloc(4 * n));
    if (!g->seen || !g->index || !g->planes || !omx_file_open(&g->out, path)) {
        std::snprintf(why->text, sizeof why->text, "%s",
                      g->out.path[0] != '\0' ? omx_file_why(&g->out) : std::strerror(ENOMEM));
        release(g);
        return false;
    }
    g->w = w;
    g->h = h;
    g->scale = scale;
    g->first = true;
    int err = 0;
    g->gif = EGifOpen(g, write_out, &err);
    g->ok = g->gif != nullptr;
    if (!g->ok) return true;  // reported by the frames and the close
    EGifSetGifVersion(g->gif, true);
    // Loop for ever: the application block every viewer reads for it.
    static const GifByteType LOOP[3] = {1, 0, 0};
    g->ok = EGifPutScreenDesc(g->gif, w * scale, h * scale, 8, 0, nullptr) == GIF_OK &&
            EGifPutExtensionLeader(g->gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
            EGifPutExtensionBlock(g->gif, 11, "NETSCAPE2.0") == GIF_OK &&
            EGifPutExtensionBlock(g->gif, 3, LOOP) == GIF_OK &&
            EGifPutExtensionTrailer(g->gif) == GIF_OK;
    return true;
}

namespace {

// What one frame writes: the rectangle around its pixels and their colours.
struct plan {
    int x0, y0, x1, y1;
    bool transparent;  // some pixels in the rectangle stay as they are
    colour_set set;
};

// Whether pixel i is written: its canvas colour is not the one it stands
// for, or (when repairing) it is shown only approximately.
bool writes(const omx_gif* g, const uint32_t* pixels, size_t i, bool repair) {
    if (g->first) return true;
    const uint32_t seen = g->seen[i];
    return (pixels[i] & RGB) != (seen & RGB) || (repair && (seen & APPROX));
}

// Finds the rectangle and counts its colours, up to one too many; false when
// they do not fit one table (the transparent index counts).
bool plan_frame(const omx_gif* g, const uint32_t* pixels, bool repair, plan* p) {
    const int w = g->w, h = g->h;
    p->x0 = w;
    p->y0 = h;
    p->x1 = p->y1 = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!writes(g, pixels, static_cast<size_t>(y) * w + x, repair)) continue;
            if (x < p->x0) p->x0 = x;
            if (x > p->x1) p->x1 = x;
            if (y < p->y0) p->y0 = y;
            p->y1 = y;
        }
    }
    if (p->x1 < 0) p->x0 = p->y0 = p->x1 = p->y1 = 0;  // nothing moved: one transparent pixel
    p->transparent = false;
    p->set.count = 0;
    std::memset(p->set.key, 0, sizeof p->set.key);
    for (int y = p->y0; y <= p->y1; ++y) {
        for (int x = p->x0; x <= p->x1; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (!writes(g, pixels, i, repair)) {
                p->transparent = true;
                continue;
            }
            const uint32_t rgb = pixels[i] & RGB;
            const int s = p->set.find(rgb);
            if (p->set.key[s] != 0) continue;
            if (++p->set.count > 256) return false;
            p->set.key[s] = rgb | 1u << 24;
            p->set.value[s] = -1;
        }
    }
    return p->set.count + (p->transparent ? 1 : 0) <= 256;
}

bool put_exact(omx_gif* g, const uint32_t* pixels, plan* p, bool repair, int delay) {
    const int w = g->w;
    const int first_colour = p->transparent ? 1 : 0;
    colour_set& set = p->set;
    // Indices in the order the colours first appear, so the same picture
    // always gives the same file.
    GifColorType colours[256] = {};
    int next = first_colour;
    for (int y = p->y0; y <= p->y1; ++y) {
        for (int x = p->x0; x <= p->x1; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (!writes(g, pixels, i, repair)) continue;
            const uint32_t rgb = pixels[i] & RGB;
            const int s = set.find(rgb);
            if (set.value[s] >= 0) continue;
            set.value[s] = static_cast<int16_t>(next);
            colours[next] = {static_cast<GifByteType>(rgb >> 16),
                             static_cast<GifByteType>(rgb >> 8), static_cast<GifByteType>(rgb)};
            ++next;
        }
    }
    // giflib writes the table's size from BitsPerPixel, so the two agree.
    const int size = table_size(next);
    ColorMapObject map{size, GifBitSize(size), false, colours};
    const int rw = p->x1 - p->x0 + 1, rh = p->y1 - p->y0 + 1;
    if (!put_control(g, delay, p->transparent ? 0 : -1) ||
        !put_image(g, p->x0, p->y0, rw, rh, &map))
        return false;
    const bool ok = put_rows(g, p->x0, p->y0, rw, rh, [&](int x, int y) -> uint8_t {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (!writes(g, pixels, i, repair)) return 0;
        return static_cast<uint8_t>(set.value[set.find(pixels[i] & RGB)]);
    });
    for (int y = p->y0; ok && y <= p->y1; ++y) {
        for (int x = p->x0; x <= p->x1; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            if (!writes(g, pixels, i, repair)) continue;
            if (g->seen[i] & APPROX) --g->approx;
            g->seen[i] = pixels[i] & RGB;
        }
    }
    return ok;
}

}  // namespace

bool omx_gif_frame(omx_gif* g, const uint32_t* pixels, int delay) {
    if (!g->ok) return false;
    // Pixels left approximate by an earlier frame are written again
    // whenever that still fits one exact table.
    plan p;
    bool repair = g->approx > 0;
    bool fits = plan_frame(g, pixels, repair, &p);
    if (!fits && repair) {
        repair = false;
        fits = plan_frame(g, pixels, false, &p);
    }
    bool ok;
    if (fits) {
        ok = put_exact(g, pixels, &p, repair, delay);
    } else {
        const int rw = p.x1 - p.x0 + 1, rh = p.y1 - p.y0 + 1;
        ok = put_quantized(g, pixels, p.x0, p.y0, rw, rh, delay);
        for (int y = p.y0; ok && y <= p.y1; ++y) {
            for (int x = p.x0; x <= p.x1; ++x) {
                const size_t i = static_cast<size_t>(y) * g->w + x;
                if (!(g->seen[i] & APPROX)) ++g->approx;
                g->seen[i] = (pixels[i] & RGB) | APPROX;
            }
        }
    }
    g->first = false;
    ++g->frames;
    g->ok = ok;
    return ok;
}

bool omx_gif_close(omx_gif* g, omx_why* why) {
    omx_why ignored;
    if (!why) why = &ignored;
    bool ok = g->ok;
    int gif_error = 0;
    if (g->gif) {
        if (EGifCloseFile(g->gif, &gif_error) != GIF_OK) ok = false;
        g->gif = nullptr;
    }
    if (g->out.f) {
        // A clip with no frame is no picture: nothing is left at its name.
        if (ok && g->frames > 0) {
            ok = omx_file_commit(&g->out, true);
        } else {
            omx_file_abort(&g->out);
            ok = false;
        }
    }
    if (!ok) {
        const char* text = g->out.err != 0           ? omx_file_why(&g->out)
                           : g->frames == 0 && g->ok ? "the clip has no frame"
                           : gif_error != 0          ? GifErrorString(gif_error)
                                                     : "the encoder failed";
        std::snprintf(why->text, sizeof why->text, "%s", text ? text : "the encoder failed");
    }
    release(g);
    g->ok = false;
    return ok;
}
