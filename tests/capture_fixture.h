// Reading back what the capture module wrote, with the same libraries' own
// readers: a PNG as 0xFFRRGGBB words, and a GIF as the sequence of pictures
// a viewer shows (each frame drawn over the one before, transparent pixels
// leaving it be), with each frame's delay and the file's loop block.
#pragma once

#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace omx_test {

struct picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xFFRRGGBB
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// Empty when the file is not a PNG libpng reads.
inline picture read_png(const std::string& path) {
    picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return p;
    p.w = static_cast<int>(image.width);
    p.h = static_cast<int>(image.height);
    p.px.resize(static_cast<size_t>(p.w) * p.h);
    for (size_t i = 0; i < p.px.size(); ++i)
        p.px[i] = 0xFF000000u | static_cast<uint32_t>(rgb[3 * i]) << 16 |
                  static_cast<uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    return p;
}

struct clip {
    bool ok = false;  // giflib read the whole file
    bool loops = false;
    std::vector<picture> frames;
    std::vector<int> delays;  // hundredths of a second
    int total() const {
        int t = 0;
        for (int d : delays) t += d;
        return t;
    }
};

inline clip read_gif(const std::string& path) {
    clip c;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) return c;
    c.ok = DGifSlurp(gif) == GIF_OK;
    // The loop block comes before the first image, so giflib files it with
    // that image's extensions.
    for (int i = 0; c.ok && gif->ImageCount > 0 && i < gif->SavedImages[0].ExtensionBlockCount;
         ++i) {
        const ExtensionBlock& e = gif->SavedImages[0].ExtensionBlocks[i];
        c.loops |= e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
                   std::string(reinterpret_cast<const char*>(e.Bytes), 11) == "NETSCAPE2.0";
    }
    picture shown;
    shown.w = gif->SWidth;
    shown.h = gif->SHeight;
    shown.px.assign(static_cast<size_t>(shown.w) * shown.h, 0xFF000000u);
    for (int i = 0; c.ok && i < gif->ImageCount; ++i) {
        const SavedImage& s = gif->SavedImages[i];
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = -1;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject* map = s.ImageDesc.ColorMap ? s.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = s.ImageDesc;
        const bool inside =
            d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= shown.w && d.Top + d.Height <= shown.h;
        c.ok = inside;
        for (int y = 0; inside && map && y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int v = s.RasterBits[static_cast<size_t>(y) * d.Width + x];
                if (v == gcb.TransparentColor || v >= map->ColorCount) continue;
                const GifColorType& col = map->Colors[v];
                shown.px[static_cast<size_t>(d.Top + y) * shown.w + d.Left + x] =
                    0xFF000000u | static_cast<uint32_t>(col.Red) << 16 |
                    static_cast<uint32_t>(col.Green) << 8 | col.Blue;
            }
        }
        c.frames.push_back(shown);
        c.delays.push_back(gcb.DelayTime);
    }
    DGifCloseFile(gif, &err);
    return c;
}

// The largest difference of one colour channel between two pictures of one
// size; 256 when their sizes differ.
inline int max_channel_error(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(static_cast<int>(a[i] >> shift & 0xff) -
                                   static_cast<int>(b[i] >> shift & 0xff));
            if (d > worst) worst = d;
        }
    return worst;
}

// The mean of the largest channel difference of each pixel.
inline double mean_channel_error(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 256.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += max_channel_error({a[i]}, {b[i]});
    return sum / static_cast<double>(a.size());
}

}  // namespace omx_test
