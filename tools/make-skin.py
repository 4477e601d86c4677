#!/usr/bin/env python3
"""Draws the window skin's pictures into resources/skin/.

Run it after changing a shape or a colour here; skin.ini names the files and gives the
margins that cut the frame pictures in nine, so keep the two in step. The caption band's
height, the borders and the button size are also the frame's layout, whose one place is
skin/SkinDescription.h (clientInsets, buttonSize): skin.ini leaves them to it. The frame pictures
and the buttons come at 1x and, for sharp screens, at 2x and 3x (NAME@2x.png, NAME@3x.png):
the same shapes drawn on a finer grid. The mask is 1x only: the outline is in the
window's logical pixels.
"""

import os
import struct
import sys
import zlib

# Frame pictures: the caption band on top, thin borders around the client area.
FRAME_W, FRAME_H = 96, 72
CAPTION_H = 55
BORDER = 4
TOP_RADIUS, BOTTOM_RADIUS = 10, 3

BUTTON = 21
GLYPHS = ["Close", "Minimize", "Maximize", "Restore", "RollUp", "RollDown", "SystemMenu"]
STATES = ["normal", "hot", "pressed"]

ACTIVE = {
    "outline": (10, 30, 70),
    "gloss": [(120, 172, 232), (62, 116, 186)],
    "band": [(44, 94, 168), (26, 68, 140)],
    "rim": (14, 40, 88),
    "border": (38, 82, 152),
    "inside": (236, 236, 236),
}
INACTIVE = {
    "outline": (112, 124, 144),
    "gloss": [(232, 237, 244), (208, 216, 228)],
    "band": [(196, 206, 220), (176, 188, 206)],
    "rim": (140, 152, 172),
    "border": (176, 186, 202),
    "inside": (236, 236, 236),
}


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def inside_outline(x, y, scale=1):
    """The window's outline: rounded top corners, slightly rounded bottom ones; x, y are pixels of
    the picture drawn at `scale`."""
    def corner(cx, cy, r):
        return (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r

    w, h = FRAME_W * scale, FRAME_H * scale
    if x < 0 or y < 0 or x >= w or y >= h:
        return False
    r = TOP_RADIUS * scale
    if y < r and x < r:
        return corner(r, r, r)
    if y < r and x >= w - r:
        return corner(w - r, r, r)
    r = BOTTOM_RADIUS * scale
    if y >= h - r and x < r:
        return corner(r, h - r, r)
    if y >= h - r and x >= w - r:
        return corner(w - r, h - r, r)
    return True


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def frame_pixel(x, y, c, scale=1):
    if not inside_outline(x, y, scale):
        return (0, 0, 0, 0)
    # The outline is one logical pixel thick: `scale` picture pixels.
    edge = any(not inside_outline(x + dx * k, y + dy * k, scale)
               for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)) for k in range(1, scale + 1))
    if edge:
        return c["outline"] + (255,)
    row = y // scale  # the logical row, for the bands
    t = (y + 0.5) / scale - 0.5  # the logical position, for the gradients
    if row < CAPTION_H:
        if row >= CAPTION_H - 2:
            return c["rim"] + (255,)
        half = (CAPTION_H - 2) // 2
        if row < half:
            return mix(*c["gloss"], max(0.0, min(1.0, t / (half - 1)))) + (255,)
        return mix(*c["band"], max(0.0, min(1.0, (t - half) / (CAPTION_H - 3 - half)))) + (255,)
    border = BORDER * scale
    if x < border or x >= FRAME_W * scale - border or y >= FRAME_H * scale - border:
        return c["border"] + (255,)
    return c["inside"] + (255,)


def frame(c, scale=1):
    return [[frame_pixel(x, y, c, scale) for x in range(FRAME_W * scale)] for y in range(FRAME_H * scale)]


def mask():
    black, white = (0, 0, 0, 255), (255, 255, 255, 255)
    return [[black if inside_outline(x, y) else white for x in range(FRAME_W)] for y in range(FRAME_H)]


# Glyph shapes, as coverage tests in button coordinates (0..21).
def seg(ax, ay, bx, by, half_width):
    def test(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= half_width * half_width
    return test


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def frame_box(x0, y0, x1, y1, side, top):
    outer = box(x0, y0, x1, y1)
    inner = box(x0 + side, y0 + top, x1 - side, y1 - side)
    return lambda x, y: outer(x, y) and not inner(x, y)


def rounded_box(x0, y0, x1, y1, r):
    def test(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        dx = max(x0 + r - x, x - (x1 - r), 0)
        dy = max(y0 + r - y, y - (y1 - r), 0)
        return dx * dx + dy * dy <= r * r
    return test


def triangle(p, q, r):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    def test(x, y):
        s = [side(p, q, x, y), side(q, r, x, y), side(r, p, x, y)]
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return test


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def any_of(*tests):
    return lambda x, y: any(t(x, y) for t in tests)


def glyph_shape(name):
    if name == "Close":
        return any_of(seg(6.5, 6.5, 14.5, 14.5, 1.3), seg(14.5, 6.5, 6.5, 14.5, 1.3))
    if name == "Minimize":
        return box(6, 13, 15, 16)
    if name == "Maximize":
        return frame_box(5, 5, 16, 16, 1.5, 3)
    if name == "Restore":
        back = frame_box(8, 4, 17, 13, 1.5, 2.5)
        front = frame_box(4, 8, 13, 17, 1.5, 2.5)
        front_area = box(4, 8, 13, 17)
        return lambda x, y: front(x, y) or (back(x, y) and not front_area(x, y))
    if name == "RollUp":
        return triangle((5, 13.5), (16, 13.5), (10.5, 7.5))
    if name == "RollDown":
        return triangle((5, 8), (16, 8), (10.5, 14))
    if name == "SystemMenu":
        ring = disc(10.5, 10.5, 7)
        vee = any_of(seg(7, 7.5, 10.5, 14, 1.2), seg(14, 7.5, 10.5, 14, 1.2))
        return lambda x, y: ring(x, y) and not vee(x, y)
    raise ValueError(name)


def button_fill(name, state):
    if name == "Close":
        return {"normal": (188, 64, 52), "hot": (226, 88, 72), "pressed": (140, 38, 30)}[state]
    return {"normal": (52, 98, 170), "hot": (86, 140, 212), "pressed": (24, 56, 112)}[state]


def coverage(test, x, y, scale=1, n=4):
    """How much of picture pixel (x, y) at `scale` the shape covers; the shapes are in 1x units."""
    if scale == 1:
        hits = sum(test(x + (i + 0.5) / n, y + (j + 0.5) / n) for i in range(n) for j in range(n))
    else:
        hits = sum(test((x + (i + 0.5) / n) / scale, (y + (j + 0.5) / n) / scale)
                   for i in range(n) for j in range(n))
    return hits / (n * n)


def over(dst, src, alpha):
    """Source-over of an opaque colour at coverage alpha onto an RGBA pixel."""
    a = dst[3] / 255
    out_a = alpha + a * (1 - alpha)
    if out_a == 0:
        return (0, 0, 0, 0)
    rgb = tuple(round((src[i] * alpha + dst[i] * a * (1 - alpha)) / out_a) for i in range(3))
    return rgb + (round(out_a * 255),)


def button(name, state, scale=1):
    plate_outer = rounded_box(0.5, 0.5, 20.5, 20.5, 3)
    plate_inner = rounded_box(1.5, 1.5, 19.5, 19.5, 2)
    shape = glyph_shape(name)
    shadow = lambda x, y: shape(x - 1, y - 1)
    fill = button_fill(name, state)
    rim = tuple(c // 2 for c in fill)
    rows = []
    for y in range(BUTTON * scale):
        row = []
        for x in range(BUTTON * scale):
            p = (0, 0, 0, 0)
            p = over(p, rim, coverage(plate_outer, x, y, scale))
            p = over(p, fill, coverage(plate_inner, x, y, scale))
            p = over(p, (0, 0, 0), 0.35 * coverage(shadow, x, y, scale))
            p = over(p, (255, 255, 255), coverage(shape, x, y, scale))
            row.append(p)
        rows.append(row)
    return rows


def buttons(scale=1):
    size = BUTTON * scale
    strip = [[None] * (size * len(GLYPHS)) for _ in range(size * len(STATES))]
    for col, name in enumerate(GLYPHS):
        for row, state in enumerate(STATES):
            picture = button(name, state, scale)
            for y in range(size):
                for x in range(size):
                    strip[row * size + y][col * size + x] = picture[y][x]
    return strip


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "skin")
    write_png(os.path.join(out, "mask.png"), FRAME_W, FRAME_H, mask())
    for scale in (1, 2, 3):
        suffix = "" if scale == 1 else "@%dx" % scale
        w, h = FRAME_W * scale, FRAME_H * scale
        write_png(os.path.join(out, "frame-active%s.png" % suffix), w, h, frame(ACTIVE, scale))
        write_png(os.path.join(out, "frame-inactive%s.png" % suffix), w, h, frame(INACTIVE, scale))
        write_png(os.path.join(out, "buttons%s.png" % suffix), BUTTON * scale * len(GLYPHS),
                  BUTTON * scale * len(STATES), buttons(scale))


if __name__ == "__main__":
    main()
