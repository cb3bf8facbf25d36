#!/usr/bin/python3
"""Draws the launcher icons at 16, 48, 64, 128 and 256 pixels from the 32 x 32
program icon, keeping its 16 colours and hard pixel edges.

    /usr/bin/python3 tools/make-icons.py [assets]

64, 128 and 256 are whole-number enlargements. 48 is one and a half times:
of each pair of rows and of columns one is doubled, the one whose doubling
thickens fewer one-pixel details, so lit windows, stars and the frame stay one
pixel wide. 16 is drawn by hand below.
"""

import os
import sys

from PIL import Image

def load(path):
    img = Image.open(path)
    if img.mode != "P" or img.size != (32, 32):
        sys.exit(f"{path}: expected a 32 x 32 palette image")
    w, h = img.size
    px = img.load()
    return [[px[x, y] for x in range(w)] for y in range(h)], img.getpalette()[:48]


def save(path, rows, palette):
    img = Image.new("P", (len(rows[0]), len(rows)))
    img.putpalette(palette)
    img.putdata([v for row in rows for v in row])
    img.save(path, bits=8, optimize=False)


def transpose(rows):
    return [list(col) for col in zip(*rows)]


def enlarge(rows, factor):
    return [[v for v in row for _ in range(factor)] for row in rows for _ in range(factor)]


def thin_details(line_of_columns, i):
    """How many pixels of column i differ from both neighbours (border counts as different)."""
    col = line_of_columns[i]
    left = line_of_columns[i - 1] if i > 0 else [None] * len(col)
    right = line_of_columns[i + 1] if i + 1 < len(line_of_columns) else [None] * len(col)
    return sum(1 for a, b, c in zip(left, col, right) if b != a and b != c)


def widen_half(rows):
    """1.5 times as wide: in each pair of columns, double the one with fewer thin details."""
    cols = transpose(rows)
    out = []
    for i in range(0, len(cols), 2):
        pair = cols[i:i + 2]
        double = 0 if thin_details(cols, i) < thin_details(cols, i + 1) else 1
        for j, col in enumerate(pair):
            out.extend([col, col] if j == double else [col])
    return transpose(out)


def size48(rows):
    return transpose(widen_half(transpose(widen_half(rows))))


# Half size, redrawn by hand from the 32-pixel picture (one hex digit per pixel,
# palette index): the same towers, masts and lights, with a window on every
# other pixel so the lit grid still reads. Averaging would smear it grey.
ICON16 = [
    "9999999999999999",
    "94f4444944444f49",
    "9444444044f44449",
    "9444444044444449",
    "9444440b04444449",
    "9444440004444449",
    "944440b0b0449449",
    "9c4c6000004c0c49",
    "9ccc40b0b04000c9",
    "900040000060b0c9",
    "90b040b030400009",
    "900060000040b009",
    "903040b0b04000b9",
    "9000400000603009",
    "9030003000003009",
    "9999999999999999",
]


def size16(_rows):
    return [[int(c, 16) for c in row] for row in ICON16]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "assets")
    rows, palette = load(os.path.join(out, "zorvane-32.png"))
    icons = os.path.join(out, "icons")
    os.makedirs(icons, exist_ok=True)
    sizes = {16: size16(rows), 48: size48(rows), 64: enlarge(rows, 2), 128: enlarge(rows, 4),
             256: enlarge(rows, 8)}
    for size, pixels in sizes.items():
        assert len(pixels) == size and all(len(r) == size for r in pixels), size
        save(os.path.join(icons, f"zorvane-{size}.png"), pixels, palette)


if __name__ == "__main__":
    main()
