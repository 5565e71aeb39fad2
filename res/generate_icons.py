#!/usr/bin/env python3
"""Renders updater.svg into the PNGs and the Windows icon that the build uses.

Run from any directory after changing the SVG; commit the results, the build never runs this.
Needs rsvg-convert (Debian package librsvg2-bin); the rest is Python's standard library.

updater.ico holds 16, 24 and 32 and 48 pixels at 4, 8 and 32 bits per pixel, so that every
Windows colour depth finds a fitting image, plus 256 pixels stored as PNG.
"""

import struct
import subprocess
import zlib
from collections import Counter
from pathlib import Path

HERE = Path(__file__).resolve().parent
SVG = HERE / "updater.svg"
PNG_DIR = HERE / "icons"
ICO = HERE / "updater.ico"
PNG_SIZES = (16, 24, 32, 48, 256)
BITMAP_SIZES = (16, 24, 32, 48)
BITMAP_DEPTHS = (4, 8, 32)
OPAQUE = 128  # alpha from which a pixel counts as opaque in the 1-bit mask


def render_png(size):
    path = PNG_DIR / f"updater-{size}.png"
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), str(SVG), "-o", str(path)],
                   check=True)
    return path


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
    return (left, up, up_left)[distances.index(min(distances))]


def decode_rgba_png(data):
    """Pixels of a non-interlaced 8-bit RGBA PNG, as rows of (r, g, b, a) tuples."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), "expected 8-bit RGBA, not interlaced"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, previous, rows = width * 4, bytearray(width * 4), []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, current = line[0], bytearray(line[1:])
        for x in range(stride):
            left = current[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            predictor = (0, left, up, (left + up) // 2, paeth(left, up, up_left))[kind]
            current[x] = (current[x] + predictor) & 0xFF
        rows.append([tuple(current[x:x + 4]) for x in range(0, stride, 4)])
        previous = current
    return rows


def mask_rows(rows):
    """The AND mask: 1 where the pixel is transparent, rows padded to 32 bits, bottom-up."""
    out = b""
    for row in reversed(rows):
        bits = 0
        for pixel in row:
            bits = (bits << 1) | (pixel[3] < OPAQUE)
        padded = (len(row) + 31) // 32 * 32
        out += (bits << (padded - len(row))).to_bytes(padded // 8, "big")
    return out


def palette_for(rows, colours):
    """Black first (the colour under transparent pixels), then colours picked greedily by how
    often they occur and how far they are from those already picked, so that a small accent
    colour survives next to a large gradient."""
    counts = Counter((r & 0xF8, g & 0xF8, b & 0xF8)
                     for row in rows for r, g, b, a in row if a >= OPAQUE)
    palette = [(0, 0, 0)]
    while len(palette) < colours and len(palette) <= len(counts):
        def weight(colour):
            distance = min(sum((c - p) ** 2 for c, p in zip(colour, chosen)) for chosen in palette)
            return counts[colour] ** 0.5 * distance
        palette.append(max(counts, key=weight))
    return palette + [(0, 0, 0)] * (colours - len(palette))


def nearest(palette, pixel):
    r, g, b, _ = pixel
    return min(range(1, len(palette)),
               key=lambda i: (palette[i][0] - r) ** 2 + (palette[i][1] - g) ** 2
               + (palette[i][2] - b) ** 2)


def bitmap_image(rows, depth):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, depth, 0, 0, 0, 0, 0, 0)
    if depth == 32:
        pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
        return header + pixels + mask_rows(rows)
    palette = palette_for(rows, 1 << depth)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    pixels = b""
    for row in reversed(rows):
        indices = [nearest(palette, p) if p[3] >= OPAQUE else 0 for p in row]
        bits = 0
        for index in indices:
            bits = (bits << depth) | index
        row_bits = size * depth
        padded = (row_bits + 31) // 32 * 32
        pixels += (bits << (padded - row_bits)).to_bytes(padded // 8, "big")
    return header + table + pixels + mask_rows(rows)


def write_ico(images):
    """images: (size, depth, data); a size of 256 is written as 0 in the directory."""
    directory, offset = b"", 6 + 16 * len(images)
    for size, depth, data in images:
        colours = 16 if depth == 4 else 0
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, depth,
                                 len(data), offset)
        offset += len(data)
    ICO.write_bytes(struct.pack("<HHH", 0, 1, len(images)) + directory
                    + b"".join(data for _, _, data in images))


def main():
    PNG_DIR.mkdir(exist_ok=True)
    pngs = {size: render_png(size) for size in PNG_SIZES}
    images = []
    for depth in BITMAP_DEPTHS:
        for size in BITMAP_SIZES:
            rows = decode_rgba_png(pngs[size].read_bytes())
            images.append((size, depth, bitmap_image(rows, depth)))
    images.append((256, 32, pngs[256].read_bytes()))
    write_ico(images)


if __name__ == "__main__":
    main()
