#!/usr/bin/env python3
"""Writes the dialog-initialisation data (resource type 240) of each dialog that has link controls.

The description is a JSON object: dialog id name -> list of link records, each with "control"
(an id name) and optional "url", "prefix", "tooltip" and "full_text_tooltip" (a boolean). Id names
are resolved through the #defines of the resource header. One file <dialog id name>.dlginit is
written per dialog into the output folder.

Layout of a file, little-endian, no padding anywhere: per record a 16-bit control id, the 16-bit
message 0x037C, a 32-bit data length and the data (the four tagged link settings as UTF-8, no
terminating zero); after the last record a 16-bit zero.
"""

import argparse
import json
import os
import re
import struct
import sys

LINK_INIT_MESSAGE = 0x037C


def read_ids(header_path):
    """Maps every '#define NAME number' of the header to its value."""
    ids = {}
    pattern = re.compile(r"^\s*#\s*define\s+(\w+)\s+\(?\s*(-?(?:0[xX][0-9a-fA-F]+|\d+))\s*\)?\s*(?://.*)?$")
    with open(header_path, encoding="utf-8") as header:
        for line in header:
            match = pattern.match(line)
            if match:
                ids[match.group(1)] = int(match.group(2), 0)
    return ids


def resolve(ids, name):
    if isinstance(name, int):
        return name
    if name not in ids:
        raise ValueError(f"unknown id {name!r}")
    return ids[name]


def element(tag, value):
    if "<" in value or ">" in value:
        raise ValueError(f"{tag}: angle brackets would break the tagged text: {value!r}")
    return f"<{tag}>{value}</{tag}>"


def link_data(record):
    text = (element("MFCLink_Url", record.get("url", ""))
            + element("MFCLink_UrlPrefix", record.get("prefix", ""))
            + element("MFCLink_Tooltip", record.get("tooltip", ""))
            + element("MFCLink_FullTextTooltip",
                      "TRUE" if record.get("full_text_tooltip", False) else "FALSE"))
    return text.encode("utf-8")


def dlginit_bytes(ids, records):
    out = bytearray()
    for record in records:
        control = resolve(ids, record["control"])
        if not 0 < control <= 0xFFFF:
            raise ValueError(f"control id {control} does not fit a record (1 to 65535)")
        data = link_data(record)
        out += struct.pack("<HHI", control, LINK_INIT_MESSAGE, len(data)) + data
    out += struct.pack("<H", 0)
    return bytes(out)


def write_if_changed(path, data):
    try:
        with open(path, "rb") as existing:
            if existing.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as out:
        out.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("description", help="JSON description of the link records")
    parser.add_argument("--ids", required=True, help="resource header that defines the id names")
    parser.add_argument("--out", required=True, help="folder for the .dlginit files")
    args = parser.parse_args()

    ids = read_ids(args.ids)
    with open(args.description, encoding="utf-8") as description:
        dialogs = json.load(description)
    os.makedirs(args.out, exist_ok=True)
    for dialog, records in dialogs.items():
        resolve(ids, dialog)  # the dialog must exist
        write_if_changed(os.path.join(args.out, f"{dialog}.dlginit"), dlginit_bytes(ids, records))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, ValueError, KeyError, json.JSONDecodeError) as error:
        print(f"make_dlginit: {error}", file=sys.stderr)
        sys.exit(1)
