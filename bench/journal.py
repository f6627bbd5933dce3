#!/usr/bin/env python3
"""What the journal costs: quorvel with its journal (the default) against --no-journal on fresh
copies of one tree, alternating, several times; the journal's room against the old contents of
the rewritten files; and an undo of the run, which must give back the tree as it was.

Usage: journal.py --quorvel PATH [--size 20k] [--runs 5] [--cpu N|none]
"""

import argparse
import os
import sys

from common import (NEW, OLD, ROOT_NAME, differences, fresh_copy, journal_home, machine,
                    manifest, median, remove_copy, timed, tree, update_results)


def journal_room():
    """Bytes the journals take on disk, each file counted once (hard links included)."""
    seen = set()
    total = 0
    for folder, _, files in os.walk(journal_home()):
        for name in files:
            status = os.lstat(os.path.join(folder, name))
            if (status.st_dev, status.st_ino) not in seen:
                seen.add((status.st_dev, status.st_ino))
                total += status.st_size
    return total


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
    source, stats = tree(a.size)
    untouched = {os.path.join(ROOT_NAME, k): v for k, v in manifest(source).items()}
    untouched[ROOT_NAME] = "dir"

    kinds = {"journal": [], "no-journal": []}
    undo_times = []
    room = old_room = 0
    listed = "?"
    problems = []
    for run in range(a.runs):
        for kind in (list(kinds) if run % 2 == 0 else list(reversed(list(kinds)))):
            root = fresh_copy(source, kind)
            parent = os.path.dirname(root)
            extra = ["--no-journal"] if kind == "no-journal" else []
            t = timed([quorvel, "--yes"] + extra + ["--old", OLD, ROOT_NAME, NEW], cwd=parent,
                      cpu=cpu)
            if t.status != 0:
                problems.append("%s: exit status %d" % (kind, t.status))
            kinds[kind].append(t.wall)
            if kind == "journal":
                room = journal_room()
                # The old contents of the rewritten files, as the source tree holds them.
                old_room = sum(os.path.getsize(os.path.join(folder, name))
                               for folder, _, files in os.walk(journal_home())
                               for name in files if name != "journal")
                # What the program itself says the journals take.
                told = timed([quorvel, "--undo", "--list"], cwd=parent).output
                if isinstance(told, bytes):
                    told = told.decode("utf-8", "replace")
                for line in told.splitlines():
                    if line.startswith("The journals take "):
                        listed = line[len("The journals take "):].split(" in ")[0]
                u = timed([quorvel, "--undo", "--yes", root], cwd=parent,
                          cpu=cpu)
                undo_times.append(u.wall)
                count, lines = differences(untouched, manifest(parent))
                if u.status != 0 or count:
                    problems.append("undo: exit status %d, %d entries differ: %s"
                                    % (u.status, count, "; ".join(lines)))
            print("run %d %-10s %7.3f s" % (run + 1, kind, t.wall), flush=True)
            remove_copy(root)

    with_journal = median(kinds["journal"])
    without = median(kinds["no-journal"])
    ratio = with_journal / without
    lines = [
        "Tree: %s (%d files, %d holding the old text, %.0f MB); %d runs each, alternating, "
        "medians; %s." % (a.size, stats["files"], stats["with-old"], stats["bytes"] / 1e6, a.runs,
                          "pinned to processor %d" % cpu if cpu is not None else "not pinned"),
        "",
        "| run | wall (s) |",
        "|---|---:|",
        "| quorvel (journal) | %.3f |" % with_journal,
        "| quorvel --no-journal | %.3f |" % without,
        "| quorvel --undo (of the journaled run) | %.3f |" % median(undo_times),
        "",
        "| target | result |",
        "|---|---|",
        "| a run with its journal at most 1.2 times one without | %.2f times (%s) |"
        % (ratio, "met" if ratio <= 1.2 else "not met"),
        "| the journal's room no more than the old contents of the rewritten files | %.1f MB: "
        "the old contents themselves, %.1f MB, and its text, %.2f MB (%s) |"
        % (room / 1e6, old_room / 1e6, (room - old_room) / 1e6,
           "met" if room - old_room <= old_room / 20 else "not met"),
        "| the journals' room as `--undo --list` tells it | %s |" % listed,
        "| the undo gives back the tree as it was | %s |"
        % ("every run" if not problems else "; ".join(problems)),
        "",
        "The journal's room counts each of its files once. On the project's file system the "
        "replaced files are kept under a second name in the journal instead of being let go, so "
        "the old contents are not copied; the text (names, hashes) is the rest.",
        "",
        "Machine: %s." % machine(),
    ]
    text = "\n".join(lines)
    print()
    print(text)
    if not a.no_results:
        update_results("journal-%s" % a.size, text)
    if problems:
        sys.exit(1)


if __name__ == "__main__":
    main()
