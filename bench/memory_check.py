#!/usr/bin/env python3
"""quorvel's peak memory stays flat: a 1 GB listed file with very long lines, and a tree of
100,000 small files. Each case is generated into build/bench/memory/ and deleted afterwards.

Usage: memory_check.py --quorvel PATH [--limit-mib 16] [--gib 1] [--jobs 16] [--jobs-limit-mib 32]
"""

import argparse
import os
import shutil
import sys

from common import NEW, OLD, bench_dir, timed, update_results

PIECE = 511


def big_file(path, gib):
    """Lines of 4 MiB of text without a line end, the old text every 997 bytes. Returns the
    size the rewrite must leave: each occurrence that lies inside one piece loses one byte
    (Orion -> Vega); one that crosses a piece's limit stays."""
    chunk_lines = 4 * 1024 * 1024
    spacing = 997
    filler = b"0123456789abcdef" * (spacing // 16 + 1)
    line = bytearray()
    changes_per_line = 0
    while len(line) + spacing <= chunk_lines:
        offset = len(line)
        line += OLD.encode()
        if offset // PIECE == (offset + len(OLD) - 1) // PIECE:
            changes_per_line += 1
        line += filler[: spacing - len(OLD)]
    line += b"\n"
    lines = (gib * 1024 * 1024 * 1024) // len(line)
    with open(path, "wb") as f:
        for _ in range(lines):
            f.write(line)
    size = lines * len(line)
    return size, size - lines * changes_per_line * (len(OLD) - len(NEW))


def small_files(root, folders, per_folder):
    line = ("int Value%d = Compute(%d); // small file\n" * 4).encode()
    for d in range(folders):
        folder = os.path.join(root, "Module%03d" % d)
        os.makedirs(folder)
        for i in range(per_folder):
            text = line % ((i,) * 8)
            if i % 10 == 0:
                text += b"namespace " + OLD.encode() + b" {}\n"
            with open(os.path.join(folder, "unit%04d.cpp" % i), "wb") as f:
                f.write(text)


def run(quorvel, folder, cpu, jobs):
    t = timed([quorvel, "--yes", "--jobs", str(jobs), "--old", OLD, folder, NEW], cpu=cpu)
    if t.status != 0:
        sys.exit("quorvel failed on %s" % folder)
    return t


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--quorvel", required=True)
    p.add_argument("--limit-mib", type=float, default=16)
    p.add_argument("--jobs", type=int, default=16, help="the workers of the runs on all cores")
    p.add_argument("--jobs-limit-mib", type=float, default=32)
    p.add_argument("--gib", type=int, default=1)
    p.add_argument("--cpu", default="1")
    p.add_argument("--no-results", action="store_true")
    a = p.parse_args()
    quorvel = os.path.abspath(a.quorvel)
    cpu = None if a.cpu == "none" else int(a.cpu)
    base = os.path.join(bench_dir(), "memory")
    shutil.rmtree(base, ignore_errors=True)
    rows = []
    ok = True

    # The folder's name holds no old text, so the file is the only change.
    folder = os.path.join(base, "big")
    os.makedirs(folder)
    print("writing a %d GiB file ..." % a.gib, flush=True)
    # One job pinned to one processor, then a.jobs workers on all cores (a higher limit: a few
    # buffers per worker).
    modes = ((1, cpu, a.limit_mib), (a.jobs, None, a.jobs_limit_mib))
    for jobs, pinned, limit in modes:
        size, expected = big_file(os.path.join(folder, "Table.txt"), a.gib)
        t = run(quorvel, folder, pinned, jobs)
        after = os.path.getsize(os.path.join(folder, "Table.txt"))
        right = after == expected
        ok &= right and t.max_rss_kib / 1024 < limit
        rows.append(("one %.1f GB .txt file, lines of 4 MiB, the old text every 997 bytes"
                     % (size / 1e9), jobs, limit, t,
                     "size as expected" if right else "WRONG SIZE %d, expected %d"
                     % (after, expected)))
    shutil.rmtree(folder)

    for label, folders, per_folder in (("100,000 small files in 100 folders", 100, 1000),
                                       ("100,000 small files in one folder", 1, 100000)):
        folder = os.path.join(base, "small")
        for jobs, pinned, limit in modes:
            print("writing %s ..." % label, flush=True)
            small_files(folder, folders, per_folder)
            t = run(quorvel, folder, pinned, jobs)
            ok &= t.max_rss_kib / 1024 < limit
            rows.append((label + ", a tenth holding the old text", jobs, limit, t, ""))
            shutil.rmtree(folder)

    lines = ["| case | jobs | wall (s) | peak RSS (MiB) | under the limit | check |",
             "|---|---:|---:|---:|---|---|"]
    for label, jobs, limit, t, note in rows:
        lines.append("| %s | %d%s | %.2f | %.1f | %s | %s |" % (
            label, jobs, " (pinned)" if jobs == 1 and cpu is not None else "", t.wall,
            t.max_rss_kib / 1024,
            ("yes (%g MiB)" if t.max_rss_kib / 1024 < limit else "NO (%g MiB)") % limit, note))
    text = "\n".join(lines)
    print(text)
    if not a.no_results:
        update_results("memory", text)
    if not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
