#!/usr/bin/env python3
"""Puts back the spelling of custom window-class names in the dialog templates of a .res file.

The GNU resource compiler stores the class name of a CONTROL statement in capitals ("MfcLink"
becomes "MFCLINK"). Windows compares class names without regard to case, but the templates are
meant to hold the names as written. This rewrites every control class of every extended dialog
template that equals one of the given names apart from case; the length stays the same, so no
other byte moves.
"""

import argparse
import struct
import sys

RT_DIALOG = 5
DS_SETFONT = 0x40
DS_SHELLFONT = 0x48


class Reader:
    """Little-endian reads over a bytearray, with the UTF-16 'string or ordinal' fields."""

    def __init__(self, data, start, end):
        self.data, self.pos, self.end = data, start, end

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > self.end:
            raise ValueError("template ends early")
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values if len(values) > 1 else values[0]

    def string(self):
        """Skips a NUL-terminated UTF-16 text; returns (start, text)."""
        start = self.pos
        while True:
            if self.take("<H") == 0:
                return start, self.data[start:self.pos - 2].decode("utf-16-le")

    def string_or_ordinal(self):
        """Returns (start, text), or (None, None) for an ordinal or an empty field."""
        first = self.take("<H")
        if first == 0xFFFF:
            self.take("<H")
            return None, None
        if first == 0:
            return None, None
        self.pos -= 2
        return self.string()

    def align(self, base, boundary=4):
        self.pos += (-(self.pos - base)) % boundary


def restore_in_template(data, start, end, names):
    """Rewrites matching control classes of one DLGTEMPLATEEX; returns how many it changed."""
    r = Reader(data, start, end)
    version, signature = r.take("<HH")
    if version != 1 or signature != 0xFFFF:
        return 0  # a plain template: the resource compiler does not write those for DIALOGEX
    _help, _ex_style, style, count = r.take("<IIIH")
    r.take("<hhhh")
    r.string_or_ordinal()  # menu
    r.string_or_ordinal()  # window class of the dialog
    r.string()  # caption
    if style & DS_SETFONT or style & DS_SHELLFONT == DS_SHELLFONT:
        r.take("<HHBB")
        r.string()  # typeface
    changed = 0
    for _ in range(count):
        r.align(start)
        r.take("<IIIhhhhI")
        class_start, class_name = r.string_or_ordinal()
        if class_name is not None:
            wanted = names.get(class_name.upper())
            if wanted is not None and wanted != class_name:
                data[class_start:class_start + 2 * len(wanted)] = wanted.encode("utf-16-le")
                changed += 1
        r.string_or_ordinal()  # text
        extra = r.take("<H")
        r.pos += extra
    return changed


def resource_entries(data):
    """Yields (type, data start, data end) for every resource of a .res file."""
    pos = 0
    while pos + 8 <= len(data):
        data_size, header_size = struct.unpack_from("<II", data, pos)
        if header_size < 8 or pos + header_size + data_size > len(data):
            raise ValueError(f"damaged resource header at offset {pos}")
        kind = None
        first, ordinal = struct.unpack_from("<HH", data, pos + 8)
        if first == 0xFFFF:
            kind = ordinal
        body = pos + header_size
        yield kind, body, body + data_size
        pos = body + data_size
        pos += (-pos) % 4


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("input", help=".res file from the resource compiler")
    parser.add_argument("output", help=".res file to write")
    parser.add_argument("--class", dest="classes", action="append", default=[], metavar="NAME",
                        help="a class name as it is to be spelt (repeatable)")
    args = parser.parse_args()

    names = {name.upper(): name for name in args.classes}
    with open(args.input, "rb") as source:
        data = bytearray(source.read())
    for kind, start, end in resource_entries(data):
        if kind == RT_DIALOG:
            restore_in_template(data, start, end, names)
    with open(args.output, "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, ValueError, struct.error) as error:
        print(f"restore_control_classes: {error}", file=sys.stderr)
        sys.exit(1)
