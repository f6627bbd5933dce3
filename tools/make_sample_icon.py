#!/usr/bin/env python3
"""Writes the small icon of a sample project: a filled disc with a light ring, on a transparent
background, as 32 and 16 pixel images (32-bit BGRA bitmaps with their 1-bit AND masks), the
layout the resource compiler expects of an .ico file.

    tools/make_sample_icon.py samples/Alpha/Alpha/res/Alpha.ico --colour 2f6fb5

The output depends on the arguments only, so the committed icons can be made again byte for
byte. Standard library only.
"""

import argparse
import struct
import sys

SIZES = (32, 16)


def image(size, colour):
    """One icon image: BITMAPINFOHEADER (height doubled), bottom-up BGRA rows, AND mask."""
    red, green, blue = colour
    centre = (size - 1) / 2
    outer = size / 2 - 0.5
    ring = outer * 0.62
    pixels = bytearray()
    mask = bytearray()
    row_bytes = ((size + 31) // 32) * 4
    for y in reversed(range(size)):
        mask_row = bytearray(row_bytes)
        for x in range(size):
            distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if distance > outer:
                pixels += bytes((0, 0, 0, 0))
                mask_row[x // 8] |= 0x80 >> (x % 8)
            elif abs(distance - ring) < 1.0:
                pixels += bytes((255, 255, 255, 255))
            else:
                pixels += bytes((blue, green, red, 255))
        mask += mask_row
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0,
                         0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def icon(colour):
    images = [image(size, colour) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--colour", default="2f6fb5", help="the disc's colour, RRGGBB")
    args = parser.parse_args()
    try:
        colour = tuple(int(args.colour[i:i + 2], 16) for i in (0, 2, 4))
    except ValueError:
        sys.exit("--colour takes six hexadecimal digits, RRGGBB")
    with open(args.output, "wb") as out:
        out.write(icon(colour))


if __name__ == "__main__":
    main()
