#!/usr/bin/env python3
"""Draws the application icons and the tray icon: a broadcast glyph (a dot with two waves on each
side), white on a rounded violet square for the application, alpha-only for the tray.

usage: tools/icons/make_icons.py native/icons

Only the standard library: shapes are signed distance fields, so their edges are anti-aliased
without a drawing library, and the PNG, ICO and ICNS files are written by hand.
"""
import math
import os
import struct
import sys
import zlib

# The glyph in a unit square (0..1 both ways, y down).
DOT = (0.5, 0.5)
DOT_RADIUS = 0.085
WAVES = (0.2, 0.34)  # arc radii round the dot
WAVE_WIDTH = 0.075
WAVE_HALF_ANGLE = math.radians(45)


def clamp(value, low=0.0, high=1.0):
    return max(low, min(high, value))


def arc_distance(x, y, radius, side):
    """Distance to a round-capped arc of +-45 degrees round DOT, right (side 1) or left (-1)."""
    dx, dy = (x - DOT[0]) * side, y - DOT[1]
    if abs(math.atan2(dy, dx)) <= WAVE_HALF_ANGLE:
        return abs(math.hypot(dx, dy) - radius) - WAVE_WIDTH / 2
    ends = [(radius * math.cos(a), radius * math.sin(a)) for a in (-WAVE_HALF_ANGLE, WAVE_HALF_ANGLE)]
    return min(math.hypot(dx - ex, dy - ey) for ex, ey in ends) - WAVE_WIDTH / 2


def glyph_distance(x, y):
    d = math.hypot(x - DOT[0], y - DOT[1]) - DOT_RADIUS
    for radius in WAVES:
        for side in (-1, 1):
            d = min(d, arc_distance(x, y, radius, side))
    return d


def rounded_square_distance(x, y, inset=0.04, corner=0.2):
    half = 0.5 - inset
    qx = abs(x - 0.5) - (half - corner)
    qy = abs(y - 0.5) - (half - corner)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - corner


def coverage(distance, size):
    """Share of a pixel inside a shape, from the distance (in units of the square) at its centre."""
    return clamp(0.5 - distance * size)


def app_pixel(x, y, size):
    background = coverage(rounded_square_distance(x, y), size)
    glyph = coverage(glyph_distance(x, y), size)
    top, bottom = (0x6a, 0x2c, 0xd8), (0xb0, 0x2a, 0x8a)  # violet to plum, top to bottom
    base = [round(t + (b - t) * y) for t, b in zip(top, bottom)]
    rgb = [round(c + (255 - c) * glyph) for c in base]
    return (*rgb, round(255 * background))


def tray_pixel(x, y, size):
    return (0, 0, 0, round(255 * coverage(glyph_distance(x, y), size)))


def render(size, pixel):
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            row.extend(pixel((i + 0.5) / size, (j + 0.5) / size, size))
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(rows, extra_chunks=()):
    height, width = len(rows), len(rows[0]) // 4
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    image = zlib.compress(b"".join(b"\0" + row for row in rows), 9)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + b"".join(extra_chunks)
            + chunk(b"IDAT", image) + chunk(b"IEND", b""))


def srgb_exif(width, height):
    """Big-endian TIFF with an Exif IFD: ColorSpace sRGB and the pixel dimensions."""
    ifd0_entries, exif_offset = 1, 8 + 2 + 12 + 4
    ifd0 = struct.pack(">H", ifd0_entries) + struct.pack(">HHII", 0x8769, 4, 1, exif_offset) + struct.pack(">I", 0)
    entries = [
        struct.pack(">HHIHH", 0xA001, 3, 1, 1, 0),  # ColorSpace: SHORT 1 (sRGB)
        struct.pack(">HHII", 0xA002, 4, 1, width),  # PixelXDimension: LONG
        struct.pack(">HHII", 0xA003, 4, 1, height),  # PixelYDimension: LONG
    ]
    exif_ifd = struct.pack(">H", len(entries)) + b"".join(entries) + struct.pack(">I", 0)
    return b"MM\0*" + struct.pack(">I", 8) + ifd0 + exif_ifd


def tray_png(size=36):
    srgb = chunk(b"sRGB", b"\0")  # perceptual intent
    # sRGB white point and primaries, times 100000: white, red, green, blue (x then y).
    chrm = chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000))
    exif = chunk(b"eXIf", srgb_exif(size, size))
    return png(render(size, tray_pixel), (srgb, chrm, exif))


def ico(sizes):
    """An ICO whose entries are PNG images (a width or height of 256 is written as 0)."""
    images = [png(render(size, app_pixel)) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def icns(entries):
    """An ICNS of PNG entries, given as (type, size) pairs."""
    body = b""
    for kind, size in entries:
        image = png(render(size, app_pixel))
        body += kind + struct.pack(">I", 8 + len(image)) + image
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main(folder):
    outputs = {
        "32x32.png": png(render(32, app_pixel)),
        "128x128.png": png(render(128, app_pixel)),
        "128x128@2x.png": png(render(256, app_pixel)),
        "icon.ico": ico([16, 24, 32, 48, 64, 256]),
        "icon.icns": icns([(b"icp4", 16), (b"icp5", 32), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)]),
        "tray.png": tray_png(),
    }
    for name, data in outputs.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
