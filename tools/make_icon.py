#!/usr/bin/env python3
"""Draws Quorvel's icon: two green arrows, each bent along half a circle, chasing each other
clockwise around a ring, on a transparent background.

Writes an .ico with three images, 128, 48 and 24 pixels square, in that order, each a 32-bit
BGRA bitmap (40-byte header, height doubled, bottom-up colour rows, then a 1-bit AND mask).
With --preview it also writes a PNG that shows the three images at their own size and enlarged,
over a light and a dark background, so that the picture can be looked at.

Standard library only. Shapes are analytic; edges are smoothed by supersampling.
"""

import argparse
import math
import struct
import sys
import zlib

SIZES = (128, 48, 24)

FILL_LIGHT = (132, 222, 104)
FILL_DARK = (34, 150, 62)
EDGE = (14, 86, 36)


class Style:
    """The picture's proportions at one size, in units of the image's side, centred on
    (0.5, 0.5). Small images get a tighter ring, longer heads, no tail notch and wider gaps so
    that they still read as arrows. Angles grow clockwise on screen, as image rows grow downwards."""

    def __init__(self, size):
        small = size < 32
        self.ring_radius = 0.275 if small else 0.305  # middle of the band
        self.band_half_width = 0.085
        self.head_half_width = 0.205 if small else 0.18
        self.head_length = 0.24 if small else 0.2  # along the ring, at the ring's radius
        self.tail_notch = 0.0 if small else 0.05  # swallow-tail cut at each arrow's back end
        self.gap = 0.45 if small else 0.26  # radians between one tip and the other's tail
        self.first_tail = math.radians(200)  # the upper arrow starts at the left, runs over the top
        self.edge = {128: 0.018, 48: 0.028}.get(size, 0.03)  # width of the dark outline
        self.samples = {128: 4, 48: 6}.get(size, 8)  # per pixel and axis


def arrow_distance(phi, t, st):
    """Signed distance (positive inside) to one arrow whose tail sits at angle 0 of the ring.

    phi is the clockwise angle from the tail, 0 to 2*pi; t the offset from the ring's middle
    radius, outwards positive. The arrow is a band followed by a head, in coordinates unrolled
    along the ring: s is the arc length at the middle radius.
    """
    span = math.pi - st.gap
    s = phi * st.ring_radius
    tip = span * st.ring_radius
    head_back = tip - st.head_length
    at = abs(t)

    # Band: from the (notched) tail to a little way into the head, so that no seam shows.
    notch_edge = (s - st.tail_notch * (1 - at / st.band_half_width)) / math.hypot(
        1, st.tail_notch / st.band_half_width)
    band = min(notch_edge, head_back + 0.4 * st.head_length - s, st.band_half_width - at)

    # Head: a triangle whose point lies on the ring's middle.
    slant = (st.head_half_width * (tip - s) / st.head_length - at) * st.head_length / math.hypot(
        st.head_length, st.head_half_width)
    head = min(s - head_back, slant)
    return max(band, head)


def shade(t, dx, dy, r, st):
    """Fill colour at offset t across the band: a rounded tube lit from the upper left."""
    u = max(-1.0, min(1.0, t / st.band_half_width))
    # The tube's surface normal tilts outwards on the outer half and inwards on the inner half.
    nx, ny = dx / r * u, dy / r * u
    nz = math.sqrt(max(0.0, 1 - u * u))
    light = (-0.45 * nx - 0.55 * ny + 0.70 * nz) / math.sqrt(0.45**2 + 0.55**2 + 0.70**2)
    k = max(0.0, min(1.0, 0.35 + 0.65 * light))
    return tuple(d + (l - d) * k for d, l in zip(FILL_DARK, FILL_LIGHT))


def sample(x, y, style):
    """Colour of one point, or None where the background shows."""
    dx, dy = x - 0.5, y - 0.5
    r = math.hypot(dx, dy)
    if r < 1e-9:
        return None
    t = r - style.ring_radius
    if abs(t) > style.head_half_width:
        return None
    theta = math.atan2(dy, dx)
    best = -1.0
    for tail in (style.first_tail, style.first_tail + math.pi):
        phi = (theta - tail) % (2 * math.pi)
        best = max(best, arrow_distance(phi, t, style))
    if best < 0:
        return None
    if best < style.edge:
        return EDGE
    return shade(t, dx, dy, r, style)


def render(size):
    """The picture at one size: rows top-down of (r, g, b, a) tuples, straight alpha."""
    style = Style(size)
    n = style.samples
    offsets = [(i + 0.5) / n for i in range(n)]
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0]
            covered = 0
            for oy in offsets:
                for ox in offsets:
                    colour = sample((px + ox) / size, (py + oy) / size, style)
                    if colour is not None:
                        covered += 1
                        for c in range(3):
                            total[c] += colour[c]
            if covered == 0:
                row.append((0, 0, 0, 0))
            else:
                alpha = round(255 * covered / (n * n))
                rgb = tuple(round(v / covered) for v in total)
                row.append(rgb + (alpha,) if alpha else (0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_image(rows):
    """One image as stored in an icon: header, bottom-up BGRA rows, then the AND mask."""
    size = len(rows)
    mask_stride = (size + 31) // 32 * 4
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask),
                         0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def ico_file(images):
    """An .ico holding the given (size, image bytes) pairs in order."""
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return bytes(out)


def png_file(pixels):
    """An RGBA PNG from rows of (r, g, b, a) tuples."""
    height, width = len(pixels), len(pixels[0])
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for p in row:
            raw += bytes(p)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def preview(pictures):
    """Every picture at its own size and enlarged, over a light checkerboard and over dark grey."""
    margin = 8
    panels = []
    for rows in pictures:
        size = len(rows)
        panels.append((rows, 1))
        if size < 128:
            panels.append((rows, 96 // size))
    width = margin + sum(len(rows) * scale + margin for rows, scale in panels)
    band = 128 + 2 * margin
    canvas = []
    for y in range(2 * band):
        dark = y >= band
        canvas.append([(48, 48, 52) if dark else
                       ((255, 255, 255) if (x // 8 + y // 8) % 2 else (214, 214, 214))
                       for x in range(width)])
    for top in (margin, band + margin):
        left = margin
        for rows, scale in panels:
            for y in range(len(rows) * scale):
                for x in range(len(rows) * scale):
                    r, g, b, a = rows[y // scale][x // scale]
                    under = canvas[top + y][left + x]
                    canvas[top + y][left + x] = tuple(
                        round((c * a + u * (255 - a)) / 255) for c, u in zip((r, g, b), under))
            left += len(rows) * scale + margin
    return [[p + (255,) for p in row] for row in canvas]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("icon", nargs="?", help="the .ico file to write")
    parser.add_argument("--preview", metavar="PNG", help="also write a PNG preview")
    args = parser.parse_args()
    if not args.icon and not args.preview:
        parser.error("nothing to write: give an .ico file, --preview PNG, or both")

    pictures = [render(size) for size in SIZES]
    if args.icon:
        ico = ico_file([(len(rows), icon_image(rows)) for rows in pictures])
        with open(args.icon, "wb") as out:
            out.write(ico)
    if args.preview:
        with open(args.preview, "wb") as out:
            out.write(png_file(preview(pictures)))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except OSError as error:
        print(f"make_icon: {error}", file=sys.stderr)
        sys.exit(1)
