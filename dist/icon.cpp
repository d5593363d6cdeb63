// The program's icon: the launcher's highlighted falling-blocks container,
// laid out on a 16-unit grid so that every installed size (16 to 256) is a
// whole multiple of it and stays as sharp as the canvas itself. The PNG sizes
// are drawn through the canvas; the scalable SVG is written from the same
// rectangles. Run by docs/make-icons.sh and by the test that keeps the
// committed icons in step with this table.
//   ombrix_icon SIZE out.pam   an RGBA picture of SIZE x SIZE pixels
//   ombrix_icon svg out.svg    the scalable icon
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/canvas.h"

namespace {

constexpr int GRID = 16;
constexpr int MAX_SIZE = 256;

struct icon_rect {
    int x, y, w, h;
    uint32_t colour;
};

// Back to front. The colours are the launcher's: the lit container's gold
// frame and fill, the well, and the blocks of its miniature with the falling T.
constexpr icon_rect ICON[] = {
    {1, 0, 14, 16, 0xffecc448},                              // gold frame, its corners left clear
    {0, 1, 16, 14, 0xffecc448}, {1, 1, 14, 14, 0xff252e42},  // container fill
    {3, 2, 10, 12, 0xff3a465e},                              // well frame
    {4, 3, 8, 10, 0xff0b0e16},                               // well
    {9, 5, 1, 1, 0xffc06ce0},  // the falling T, about to complete a row
    {8, 6, 3, 1, 0xffc06ce0},   {4, 11, 2, 2, 0xffecc448},  // the stack, a piece at a time
    {6, 12, 4, 1, 0xff4ac8e8},  {6, 11, 2, 1, 0xff5cc96e},  {7, 10, 2, 1, 0xff5cc96e},
    {10, 12, 2, 1, 0xffe23e32}, {11, 10, 1, 2, 0xffe23e32},
};

uint32_t g_pixels[MAX_SIZE * MAX_SIZE];

bool write_pam(const char* path, int size) {
    omx_canvas c = {size, size, g_pixels};
    omx_clear(&c, 0x00000000);  // transparent where nothing is drawn
    const int s = size / GRID;
    for (const icon_rect& r : ICON) omx_rect(&c, r.x * s, r.y * s, r.w * s, r.h * s, r.colour);

    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 size, size);
    for (int i = 0; i < size * size; ++i) {
        const uint32_t p = g_pixels[i];
        const unsigned char rgba[4] = {
            static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
            static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)};
        std::fwrite(rgba, 1, 4, f);
    }
    return std::fclose(f) == 0;
}

bool write_svg(const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                 "viewBox=\"0 0 %d %d\" shape-rendering=\"crispEdges\">\n",
                 GRID * 16, GRID * 16, GRID, GRID);
    for (const icon_rect& r : ICON)
        std::fprintf(f, "  <rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#%06x\"/>\n",
                     r.x, r.y, r.w, r.h, static_cast<unsigned>(r.colour & 0xffffffu));
    std::fputs("</svg>\n", f);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: ombrix_icon SIZE out.pam | ombrix_icon svg out.svg\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "svg") == 0) {
        if (write_svg(argv[2])) return 0;
    } else {
        const int size = std::atoi(argv[1]);
        if (size < GRID || size > MAX_SIZE || size % GRID != 0) {
            std::fprintf(stderr, "ombrix_icon: SIZE must be a multiple of %d up to %d\n", GRID,
                         MAX_SIZE);
            return 2;
        }
        if (write_pam(argv[2], size)) return 0;
    }
    std::fprintf(stderr, "ombrix_icon: cannot write %s\n", argv[2]);
    return 1;
}
