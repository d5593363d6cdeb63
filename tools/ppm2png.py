#!/usr/bin/env python3
"""Converts a binary PPM screenshot of ombrix to PNG, scaled up by a whole
number with square pixels, so the pictures in docs/ are the program's own."""
import struct
import sys
import zlib


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # The header is four tokens and exactly one blank; the pixels that follow
    # may start with bytes that look like blanks.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    magic, w, h, maxval = fields
    if magic != b"P6" or maxval != b"255":
        raise SystemExit(f"{path}: not an 8-bit binary PPM")
    w, h = int(w), int(h)
    rgb = data[pos + 1:pos + 1 + 3 * w * h]
    if len(rgb) != 3 * w * h:
        raise SystemExit(f"{path}: cut short")
    return w, h, rgb


def write_png(path, w, h, rgb, scale):
    rows = []
    for y in range(h):
        row = rgb[3 * w * y:3 * w * (y + 1)]
        wide = b"".join(row[3 * x:3 * x + 3] * scale for x in range(w))
        rows.extend([b"\0" + wide] * scale)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", w * scale, h * scale, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        raise SystemExit("usage: ppm2png.py in.ppm out.png [scale]")
    w, h, rgb = read_ppm(sys.argv[1])
    write_png(sys.argv[2], w, h, rgb, int(sys.argv[3]) if len(sys.argv) == 4 else 2)
