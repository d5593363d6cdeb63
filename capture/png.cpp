// PNG screenshots through libpng's simplified writer: the canvas becomes
// 8-bit RGB rows, exactly its pixels, without scaling or scanlines.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "capture/capture.h"

bool omx_write_png(const omx_canvas* c, const char* path, omx_why* why) {
    omx_why ignored;
    if (!why) why = &ignored;
    if (!c || c->w <= 0 || c->h <= 0) {
        std::snprintf(why->text, sizeof why->text, "the canvas is empty");
        return false;
    }
    std::vector<png_byte> rgb(static_cast<size_t>(c->w) * c->h * 3);
    const size_t n = static_cast<size_t>(c->w) * c->h;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = c->pixels[i];
        rgb[3 * i] = static_cast<png_byte>(p >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(p >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(p);
    }
    omx_file out;
    if (!omx_file_open(&out, path)) {
        std::snprintf(why->text, sizeof why->text, "%s", omx_file_why(&out));
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(c->w);
    image.height = static_cast<png_uint_32>(c->h);
    image.format = PNG_FORMAT_RGB;
    // F12 writes on the frame loop: zlib's fast setting is a quarter of the
    // default's time for files about a third larger (a few kB).
    image.flags = PNG_IMAGE_FLAG_FAST;
    // libpng reports a failed write (a full disk) through its return value;
    // what is still buffered shows up when the file is committed.
    errno = 0;
    const bool encoded = png_image_write_to_stdio(&image, out.f, 0, rgb.data(), 0, nullptr) != 0;
    if (!encoded) {
        if (std::ferror(out.f)) omx_file_fail(&out, errno);
        std::snprintf(why->text, sizeof why->text, "%s",
                      out.err != 0 ? omx_file_why(&out) : image.message);
        png_image_free(&image);
        omx_file_abort(&out);
        return false;
    }
    png_image_free(&image);
    if (!omx_file_commit(&out, false)) {
        std::snprintf(why->text, sizeof why->text, "%s", omx_file_why(&out));
        return false;
    }
    return true;
}
