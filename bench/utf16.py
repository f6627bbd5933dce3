#!/usr/bin/env python3
"""quorvel on UTF-16 files against the same text in single bytes.

The tree of compare.py (20k by default), and the same tree with every listed file outside the
hidden folders turned into UTF-16 LE with its signature, as Visual Studio saves resource
scripts: the same names, the same lines, the same occurrences of the old text, twice the bytes.
quorvel runs on fresh copies of both, alternating, several times (medians), pinned to one
processor: the whole job, the same without the flush (the preload shim of compare.py) and the
dry run (the reading side). Each UTF-16 result is checked against an expectation computed here:
every listed file decoded, the old text replaced ignoring case, encoded again.

The target: UTF-16 files take at most twice the time of the same text in single bytes.

Usage: utf16.py --quorvel PATH [--size 20k] [--runs 5] [--cpu N|none]
"""

import argparse
import hashlib
import os
import re
import shutil
import sys

from common import (LISTED, NEW, OLD, ROOT_NAME, bench_dir, differences, fresh_copy, machine,
                    manifest, median, remove_copy, timed, tree, update_results)
from compare import expected_result, new_name, noflush_shim


def listed(name):
    return "." in name and name.rsplit(".", 1)[1].lower() in LISTED


def utf16_tree(source):
    """The tree with its listed files (outside hidden folders) in UTF-16 LE; cached beside it."""
    folder = os.path.dirname(source) + "-utf16"
    root = os.path.join(folder, ROOT_NAME)
    done = os.path.join(folder, "complete")
    if os.path.exists(done):
        return root
    shutil.rmtree(folder, ignore_errors=True)
    print("making the UTF-16 tree in %s ..." % folder, flush=True)
    shutil.copytree(source, root, symlinks=True)
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith(".")]
        for name in filenames:
            if listed(name):
                path = os.path.join(dirpath, name)
                with open(path, "rb") as f:
                    text = f.read().decode("latin-1")
                with open(path, "wb") as f:
                    f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    open(done, "w").close()
    return root


def expected_utf16(source):
    """What the rename must leave of the UTF-16 tree: names as in the single-byte tree, every
    listed file's text replaced ignoring case in its code units."""
    result = {}
    old = re.compile(re.escape(OLD), re.IGNORECASE)

    def walk(folder, rel_new, hidden):
        for entry in sorted(os.scandir(folder), key=lambda e: e.name):
            skip = hidden or entry.name.startswith(".")
            name = entry.name if skip else new_name(entry.name, entry.is_dir())
            rn = os.path.join(rel_new, name)
            if entry.is_dir():
                result[rn] = "dir"
                walk(entry.path, rn, skip)
                continue
            with open(entry.path, "rb") as f:
                data = f.read()
            if not skip and listed(entry.name) and data.startswith(b"\xff\xfe"):
                text = data[2:].decode("utf-16-le")
                if old.search(text):
                    data = b"\xff\xfe" + old.sub(NEW, text).encode("utf-16-le")
            result[rn] = hashlib.blake2b(data, digest_size=16).hexdigest()

    top = new_name(os.path.basename(source), True)
    result[top] = "dir"
    walk(source, top, False)
    return result


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--quorvel", required=True)
    p.add_argument("--size", default="20k")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--cpu", default="1", help="processor to pin every run to, or 'none'")
    p.add_argument("--no-results", action="store_true", help="do not update RESULTS.md")
    a = p.parse_args()
    quorvel = os.path.abspath(a.quorvel)
    cpu = None if a.cpu == "none" else int(a.cpu)
    single, stats = tree(a.size)
    wide = utf16_tree(single)
    print("expected results ...", flush=True)
    expected = {"single bytes": expected_result(single)[0], "UTF-16": expected_utf16(wide)}
    sources = {"single bytes": single, "UTF-16": wide}
    wide_bytes = sum(os.path.getsize(os.path.join(d, f))
                     for d, _, files in os.walk(wide) for f in files)

    kinds = {
        "quorvel": lambda: [quorvel, "--yes", "--old", OLD, ROOT_NAME, NEW],
        "quorvel-noflush": lambda: ["env", "LD_PRELOAD=" + noflush_shim(), quorvel, "--yes",
                                    "--old", OLD, ROOT_NAME, NEW],
        "quorvel-dry": lambda: [quorvel, "--yes", "--dry-run", "--old", OLD, ROOT_NAME, NEW],
    }
    times = {(k, f): [] for k in kinds for f in sources}
    cpus = {(k, f): [] for k in kinds for f in sources}
    failed = []
    for run in range(a.runs):
        for kind, argv in kinds.items():
            forms = list(sources) if run % 2 == 0 else list(reversed(list(sources)))
            for form in forms:
                root = fresh_copy(sources[form], "utf16-" + kind)
                parent = os.path.dirname(root)
                t = timed(argv(), cwd=parent, cpu=cpu)
                times[(kind, form)].append(t.wall)
                cpus[(kind, form)].append(t.cpu)
                problem = None
                if t.status != 0:
                    problem = "exit status %d" % t.status
                elif kind != "quorvel-dry":
                    count, lines = differences(expected[form], manifest(parent))
                    if count:
                        problem = "%d entries differ: %s" % (count, "; ".join(lines))
                if problem:
                    failed.append("%s on %s: %s" % (kind, form, problem))
                print("run %d %-16s %-12s %7.3f s wall %7.3f s cpu  %s" % (
                    run + 1, kind, form, t.wall, t.cpu, problem or "ok"), flush=True)
                remove_copy(root)

    lines = [
        "Tree: %s (%d files, %d listed, %d holding the old text); single bytes %.0f MB, with the "
        "listed files as UTF-16 LE %.0f MB; %d runs, medians; %s." % (
            a.size, stats["files"], stats["listed"], stats["with-old"], stats["bytes"] / 1e6,
            wide_bytes / 1e6, a.runs,
            "pinned to processor %d" % cpu if cpu is not None else "not pinned"),
        "",
        "| tool | single bytes: wall (s) | CPU (s) | UTF-16: wall (s) | CPU (s) | UTF-16 / single "
        "bytes (wall) | at most 2 |",
        "|---|---:|---:|---:|---:|---:|---|",
    ]
    for kind in kinds:
        s_w, s_c = median(times[(kind, "single bytes")]), median(cpus[(kind, "single bytes")])
        u_w, u_c = median(times[(kind, "UTF-16")]), median(cpus[(kind, "UTF-16")])
        lines.append("| %s | %.3f | %.3f | %.3f | %.3f | %.2f | %s |" % (
            kind, s_w, s_c, u_w, u_c, u_w / s_w, "met" if u_w <= 2 * s_w else "not met"))
    lines.append("")
    lines.append("Results: %s." % ("; ".join(failed) if failed else
                                   "every real run left exactly the expected tree"))
    lines.append("")
    lines.append("Machine: %s." % machine())
    text = "\n".join(lines)
    print()
    print(text)
    if not a.no_results:
        update_results("utf16-%s" % a.size, text)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
