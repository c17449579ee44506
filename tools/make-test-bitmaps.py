#!/usr/bin/env python3
"""Makes the two test bitmaps of the check size setup's test print:
resources/testsig.bmp (a handwritten-looking "Test Signature", 300 x 80) and
resources/TestLogo.bmp (a round "TEST LOGO" emblem, 120 x 120), as 24-bit
uncompressed Windows BMP files. Standard library only; the output is the same
on every run.

Usage: tools/make-test-bitmaps.py [output directory]   (default: resources/)
"""
import math
import os
import struct
import sys

WHITE = (255, 255, 255)


def write_bmp(path, width, height, pixel, pixels_per_metre=11811):
    """pixel(x, y) gives (r, g, b) with y counted from the top."""
    row_size = (width * 3 + 3) // 4 * 4
    image_size = row_size * height
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + image_size, 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, image_size,
                       pixels_per_metre, pixels_per_metre, 0, 0)
    rows = []
    for y in range(height - 1, -1, -1):  # BMP rows run from the bottom up
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        rows.append(bytes(row))
    with open(path, "wb") as f:
        f.write(header + info + b"".join(rows))


# ---- the signature ------------------------------------------------------

# A cursive stroke alphabet: x to the right, y up; baseline 0, x-height 1,
# ascender 2, descender -1. Each glyph: advance, strokes. The first stroke of a
# lower-case glyph joins the previous glyph's last stroke, as in handwriting.
GLYPHS = {
    "T": (1.45, [[(0.0, 1.75), (0.35, 2.05), (0.9, 1.98), (1.5, 2.2)],
                 [(0.85, 2.0), (0.72, 1.1), (0.58, 0.15), (0.32, -0.02), (0.1, 0.3)]]),
    "S": (1.2, [[(0.05, 0.35), (0.3, 0.0), (0.72, 0.1), (0.8, 0.6), (0.3, 1.25),
                 (0.35, 1.9), (0.75, 2.12), (0.95, 2.0)]]),
    "e": (0.8, [[(0.0, 0.3), (0.45, 0.55), (0.6, 0.85), (0.38, 1.0), (0.12, 0.72),
                 (0.14, 0.2), (0.45, 0.0), (0.8, 0.25)]]),
    "s": (0.75, [[(0.0, 0.2), (0.35, 1.0), (0.56, 0.45), (0.5, 0.1), (0.25, 0.0),
                  (0.1, 0.15), (0.42, 0.06), (0.75, 0.25)]]),
    "t": (0.75, [[(0.0, 0.2), (0.3, 0.8), (0.42, 1.8), (0.34, 0.8), (0.3, 0.2),
                  (0.45, 0.0), (0.75, 0.3)],
                 [(0.05, 1.2), (0.75, 1.27)]]),
    "i": (0.8, [[(0.0, 0.2), (0.3, 1.0), (0.25, 0.3), (0.35, 0.0), (0.6, 0.3)],
                [(0.33, 1.42), (0.37, 1.5)]]),
    "g": (0.85, [[(0.0, 0.3), (0.55, 0.9), (0.3, 1.0), (0.05, 0.7), (0.1, 0.2),
                  (0.4, 0.15), (0.6, 0.95), (0.6, -0.5), (0.4, -1.0), (0.1, -0.8),
                  (0.3, -0.3), (0.85, 0.2)]]),
    "n": (0.9, [[(0.0, 0.2), (0.15, 0.95), (0.15, 0.0), (0.25, 0.7), (0.45, 1.0),
                 (0.6, 0.8), (0.6, 0.2), (0.7, 0.0), (0.9, 0.25)]]),
    "a": (0.85, [[(0.0, 0.3), (0.55, 0.9), (0.3, 1.0), (0.05, 0.7), (0.1, 0.2),
                  (0.35, 0.05), (0.55, 0.6), (0.6, 1.0), (0.55, 0.3), (0.65, 0.0),
                  (0.85, 0.25)]]),
    "u": (0.85, [[(0.0, 0.2), (0.1, 1.0), (0.1, 0.3), (0.3, 0.0), (0.5, 0.4),
                  (0.55, 1.0), (0.55, 0.3), (0.65, 0.0), (0.85, 0.25)]]),
    "r": (0.7, [[(0.0, 0.2), (0.2, 1.0), (0.28, 0.85), (0.5, 0.95), (0.45, 0.5),
                 (0.45, 0.0), (0.7, 0.25)]]),
    " ": (0.45, []),
}


def catmull_rom(points, steps=10):
    """A smooth curve through the points (the pen's path)."""
    if len(points) < 3:
        out = []
        for (x0, y0), (x1, y1) in zip(points, points[1:]):
            out += [(x0 + (x1 - x0) * t / steps, y0 + (y1 - y0) * t / steps) for t in range(steps)]
        return out + [points[-1]]
    p = [points[0]] + points + [points[-1]]
    out = []
    for i in range(1, len(p) - 2):
        p0, p1, p2, p3 = p[i - 1], p[i], p[i + 1], p[i + 2]
        for s in range(steps):
            t = s / steps
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * (2 * p1[k] + (-p0[k] + p2[k]) * t
                                    + (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2
                                    + (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t3) for k in (0, 1)))
    return out + [points[-1]]


def signature_strokes(text):
    strokes = []
    x = 0.0
    joined = False
    for ch in text:
        advance, glyph = GLYPHS[ch]
        for n, stroke in enumerate(glyph):
            pts = [(x + px, py) for px, py in stroke]
            if n == 0 and joined and ch.islower():
                strokes[-1] += pts  # joined to the letter before
            else:
                strokes.append(pts)
        joined = ch != " " and bool(glyph)
        if ch.isupper():
            joined = False
        x += advance
    # A flourish under the name.
    strokes.append([(0.4, -0.45), (4.0, -0.62), (8.0, -0.5), (11.2, -0.2)])
    return strokes, x


def make_signature(path, width=300, height=80):
    ink = (20, 32, 120)
    strokes, length = signature_strokes("Test Signature")
    unit = 21.0
    slant = 0.28
    left = (width - (length + 2.2 * slant) * unit) / 2
    base = 54.0

    def place(px, py, i):
        # slant, scale, and a slight unsteadiness of the hand
        wobble = 0.05 * math.sin(i * 0.37) + 0.03 * math.sin(i * 1.3)
        return (left + (px + py * slant) * unit, base - (py + wobble) * unit)

    cover = [[0.0] * width for _ in range(height)]
    i = 0
    for stroke in strokes:
        path_pts = []
        for px, py in catmull_rom(stroke):
            path_pts.append(place(px, py, i))
            i += 1
        for (x0, y0), (x1, y1) in zip(path_pts, path_pts[1:]):
            dx, dy = x1 - x0, y1 - y0
            seg = dx * dx + dy * dy
            # a broad nib: down strokes are heavier than up strokes
            radius = 1.05 + (0.7 * max(0.0, dy) / math.sqrt(seg) if seg else 0.0)
            for yy in range(max(0, int(min(y0, y1) - 3)), min(height, int(max(y0, y1) + 4))):
                for xx in range(max(0, int(min(x0, x1) - 3)), min(width, int(max(x0, x1) + 4))):
                    cx, cy = xx + 0.5, yy + 0.5
                    t = 0.0 if seg == 0 else max(0.0, min(1.0, ((cx - x0) * dx + (cy - y0) * dy) / seg))
                    d = math.hypot(cx - (x0 + t * dx), cy - (y0 + t * dy))
                    c = max(0.0, min(1.0, radius + 0.5 - d))
                    if c > cover[yy][xx]:
                        cover[yy][xx] = c

    def pixel(x, y):
        c = cover[y][x]
        return tuple(round(w * (1 - c) + k * c) for w, k in zip(WHITE, ink))

    write_bmp(path, width, height, pixel)


# ---- the logo -----------------------------------------------------------

FONT_5X7 = {
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
}


def text_mask(text, top, size, scale=3, gap=3):
    width = len(text) * 5 * scale + (len(text) - 1) * gap
    left = (size - width) // 2
    on = set()
    for n, ch in enumerate(text):
        x0 = left + n * (5 * scale + gap)
        for row, bits in enumerate(FONT_5X7[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            on.add((x0 + col * scale + dx, top + row * scale + dy))
    return on


def make_logo(path, size=120):
    navy = (28, 48, 112)
    gold = (224, 172, 40)
    c = size / 2
    letters = text_mask("TEST", 30, size) | text_mask("LOGO", 69, size)

    def colour_at(x, y):
        r = math.hypot(x - c, y - c)
        if r > 57:
            return WHITE
        if 51 <= r <= 53.5:
            return gold
        if abs(x - c) + abs(y - c) <= 7:  # the diamond between the words
            return gold
        return navy

    def pixel(x, y):
        if (x, y) in letters:
            return WHITE
        # 4 x 4 samples smooth the round edges
        acc = [0, 0, 0]
        for sy in range(4):
            for sx in range(4):
                col = colour_at(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
                for k in range(3):
                    acc[k] += col[k]
        return tuple(round(v / 16) for v in acc)

    write_bmp(path, size, size, pixel)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    make_signature(os.path.join(out, "testsig.bmp"))
    make_logo(os.path.join(out, "TestLogo.bmp"))


if __name__ == "__main__":
    main()
