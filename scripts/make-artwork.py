#!/usr/bin/env python3
"""Draws Tarvel's own artwork: the application icon and the maker's logo.

    python3 scripts/make-artwork.py [OUTPUT_DIR]     (default: app/res)

Writes tarvel.ico (48, 32, 24 and 16 pixel images, 256 colours each) and logo.bmp (180 x 60,
24 bits per pixel). Pure standard library and no randomness, so every run writes the same bytes;
the files it writes are committed, and the build uses those.
"""

import math
import os
import struct
import sys

# --- Drawing -------------------------------------------------------------------------------------

NAVY = (22, 48, 96)
BLUE = (40, 110, 200)
SKY = (150, 200, 245)
WHITE = (255, 255, 255)
AMBER = (250, 175, 30)
GREEN = (60, 190, 110)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def inside_rounded_square(u, v, radius):
    """u, v in [0, 1): inside a square with rounded corners of the given radius."""
    cx = min(max(u, radius), 1 - radius)
    cy = min(max(v, radius), 1 - radius)
    return (u - cx) ** 2 + (v - cy) ** 2 <= radius ** 2


def icon_colour(u, v):
    """The icon at point (u, v) of the unit square, or None where it is transparent.

    A blue tile; two bus lines (the repeater's two channels) run across it and meet an amber
    repeater block in the middle, whose two green lamps show the link.
    """
    if not inside_rounded_square(u, v, 0.18):
        return None
    colour = mix(BLUE, NAVY, v)
    for line_v in (0.32, 0.68):
        if abs(v - line_v) < 0.055 and 0.08 < u < 0.92:
            colour = WHITE
    if 0.34 < u < 0.66 and 0.2 < v < 0.8:
        colour = AMBER
        if 0.38 < u < 0.62 and 0.26 < v < 0.74:
            colour = mix(AMBER, (255, 220, 120), 0.5)
        for lamp_v in (0.36, 0.64):
            if (u - 0.5) ** 2 + (v - lamp_v) ** 2 < 0.06 ** 2:
                colour = GREEN
    return colour


def render(width, height, shade, samples=4):
    """Supersampled picture: rows top to bottom of (r, g, b) or None (transparent)."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            hits = []
            for sy in range(samples):
                for sx in range(samples):
                    u = (x + (sx + 0.5) / samples) / width
                    v = (y + (sy + 0.5) / samples) / height
                    hits.append(shade(u, v))
            opaque = [c for c in hits if c is not None]
            if len(opaque) * 2 < len(hits):
                row.append(None)
            else:
                row.append(tuple(sum(c[i] for c in opaque) // len(opaque) for i in range(3)))
        rows.append(row)
    return rows


# A 5 x 7 pixel font for the letters of the logo.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "S": [".XXXX", "X....", "X....", ".XXX.", "....X", "....X", "XXXX."],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "V": ["X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
}


def logo_colour_at(x, y, width, height):
    """The logo: the icon's tile on the left, the maker's name and a bus signal on the right."""
    background = mix((250, 252, 255), SKY, y / height)
    # The tile, 44 x 44 pixels, centred vertically.
    tile = 42
    tx, ty = 6, (height - tile) // 2
    if tx <= x < tx + tile and ty <= y < ty + tile:
        colour = icon_colour((x - tx + 0.5) / tile, (y - ty + 0.5) / tile)
        if colour is not None:
            return colour
    # The name in letters of 3 x 3 pixel dots.
    scale, step, left, top = 3, 17, 56, 10
    for index, letter in enumerate("KESTOVA"):
        gx = (x - left - index * step) // scale
        gy = (y - top) // scale
        if 0 <= gx < 5 and 0 <= gy < 7 and x >= left + index * step:
            if GLYPHS[letter][gy][gx] == "X":
                return NAVY
    # A CAN frame's bits as a square wave under the name.
    base, high = 48, 40
    if 56 <= x < 173:
        bits = [1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0]
        bit = bits[((x - 56) // 7) % len(bits)]
        level = high if bit else base
        edge = (x - 56) % 7 == 0 and bits[((x - 56) // 7 - 1) % len(bits)] != bit
        if y == level or (edge and high <= y <= base):
            return BLUE
    return background


# --- Files ---------------------------------------------------------------------------------------


def palette_256():
    """A fixed palette: a 6 x 7 x 6 colour cube (252 colours) and four greys."""
    colours = []
    for r in range(6):
        for g in range(7):
            for b in range(6):
                colours.append((r * 255 // 5, g * 255 // 6, b * 255 // 5))
    colours += [(64, 64, 64), (128, 128, 128), (192, 192, 192), (224, 224, 224)]
    assert len(colours) == 256
    return colours


def nearest(palette, colour, cache):
    if colour not in cache:
        cache[colour] = min(
            range(len(palette)),
            key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)),
        )
    return cache[colour]


def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def icon_image(size, palette, cache):
    """One icon image: BITMAPINFOHEADER, palette, 8-bit colour rows, 1-bit mask rows (bottom up)."""
    rows = render(size, size, icon_colour)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    pixels = b""
    mask = b""
    for row in reversed(rows):
        pixels += padded(bytes(0 if c is None else nearest(palette, c, cache) for c in row))
        bits = 0
        line = bytearray()
        for x, c in enumerate(row):
            bits = (bits << 1) | (1 if c is None else 0)
            if x % 8 == 7:
                line.append(bits)
                bits = 0
        if size % 8:
            line.append(bits << (8 - size % 8))
        mask += padded(bytes(line))
    return header + colours + pixels + mask


def write_icon(path):
    palette = palette_256()
    cache = {}
    sizes = [48, 32, 24, 16]
    images = [icon_image(size, palette, cache) for size in sizes]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        data += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8, len(image), offset)
        offset += len(image)
    data += b"".join(images)
    with open(path, "wb") as out:
        out.write(data)


def write_logo(path, width=180, height=60):
    pixels = b""
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = logo_colour_at(x, y, width, height)
            row += bytes((b, g, r))
        pixels += padded(bytes(row))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as out:
        out.write(header + info + pixels)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "app", "res")
    os.makedirs(out_dir, exist_ok=True)
    write_icon(os.path.join(out_dir, "tarvel.ico"))
    write_logo(os.path.join(out_dir, "logo.bmp"))


if __name__ == "__main__":
    main()
