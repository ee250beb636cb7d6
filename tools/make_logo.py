#!/usr/bin/env python3
"""Draws the station logo (900x900, 8-bit RGBA PNG) with ImageMagick's convert.

usage: tools/make_logo.py src/assets/radio-velmora-logo.png
"""
import math
import subprocess
import sys

SIZE = 900
MAST = (450, 330)  # centre of the mast's head; the waves are drawn round it


WAVE_WIDTH = 30


def wave(radius, side):
    """One arc of +-45 degrees to the left (side -1) or right (side 1) of the mast, with round ends.

    The ends are drawn as discs: convert fails on a round line cap of a stroked polyline."""
    points = []
    for step in range(41):
        angle = math.radians(-45 + 90 * step / 40)
        points.append((MAST[0] + side * radius * math.cos(angle), MAST[1] + radius * math.sin(angle)))
    line = "polyline " + " ".join(f"{x:.1f},{y:.1f}" for x, y in points)
    caps = [f"circle {x:.1f},{y:.1f} {x + WAVE_WIDTH / 2:.1f},{y:.1f}" for x, y in (points[0], points[-1])]
    return [line, "push graphic-context", "stroke none", "fill white", *caps, "pop graphic-context"]


def emblem():
    waves = [part for ring in range(3) for side in (-1, 1) for part in wave(95 + 70 * ring, side)]
    x, y = MAST
    return "\n".join([
        "push graphic-context",
        "fill none", "stroke white", f"stroke-width {WAVE_WIDTH}", "stroke-linejoin round",
        *waves,
        "pop graphic-context",
        "push graphic-context",
        "fill white", "stroke none",
        f"circle {x},{y} {x + 42},{y}",
        f"path 'M {x - 14},{y + 38} L {x + 14},{y + 38} L {x + 50},{y + 255} "
        f"Q {x + 52},{y + 268} {x + 39},{y + 268} L {x - 39},{y + 268} "
        f"Q {x - 52},{y + 268} {x - 50},{y + 255} Z'",
        "pop graphic-context",
    ])


def main(out):
    last = SIZE - 1
    subprocess.run([
        "convert",
        # Crimson lit from the upper left, on a rounded square.
        "-size", f"{SIZE}x{SIZE}",
        "-define", "gradient:center=320,260", "-define", "gradient:radii=820,820",
        "radial-gradient:#e0405a-#3a040e",
        "(", "-size", f"{SIZE}x{SIZE}", "xc:none", "-fill", "white",
        "-draw", f"roundrectangle 0,0 {last},{last} 200,200", ")",
        "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-compose", "Over",
        "-draw", emblem(),
        "-font", "DejaVu-Sans-Bold", "-gravity", "north",
        "-fill", "rgba(255,255,255,0.8)", "-pointsize", "60", "-kerning", "22",
        "-annotate", "+0+636", "RADIO",
        "-fill", "white", "-pointsize", "124", "-kerning", "4",
        "-annotate", "+0+700", "VELMORA",
        "-depth", "8", "-define", "png:color-type=6", "-strip", out,
    ], check=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    main(sys.argv[1])
