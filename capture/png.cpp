// PNG screenshots through libpng's simplified writer: the canvas becomes
// 8-bit RGB rows, exactly its pixels, without scaling or scanlines.
#include <png.h>

#include <vector>

#include "capture/capture.h"

bool omx_write_png(const omx_canvas* c, const char* path) {
    if (!c || c->w <= 0 || c->h <= 0) return false;
    std::vector<png_byte> rgb(static_cast<size_t>(c->w) * c->h * 3);
    const size_t n = static_cast<size_t>(c->w) * c->h;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = c->pixels[i];
        rgb[3 * i] = static_cast<png_byte>(p >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(p >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(p);
    }
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(c->w);
    image.height = static_cast<png_uint_32>(c->h);
    image.format = PNG_FORMAT_RGB;
    // F12 writes on the frame loop: zlib's fast setting is a quarter of the
    // default's time for files about a third larger (a few kB).
    image.flags = PNG_IMAGE_FLAG_FAST;
    // libpng reports a failed write (a full disk) through its return value;
    // what is still buffered shows up when the file is flushed and closed.
    bool ok = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    if (std::fflush(f) != 0 || std::ferror(f)) ok = false;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}
