#!/usr/bin/env python3
"""quorvel on all cores: --jobs 1 and the default against rg with all threads and with one, and
sd over fd, none of them pinned; then the same two quorvel runs on two processors.

Beside them the floor of a durable rename on all threads: replace-floor (replace_floor.cpp) on
one thread per processor rewriting only the files that hold the old text (listed outside the
timing), once without a flush and once made durable by one syncfs after its renames.

Fresh copies as in compare.py (made and flushed outside the timing), tools alternating, medians.
quorvel's result is checked against the expectation compare.py computes, rg's list against the
files that hold the old text, sd's result against quorvel's, replace-floor's against the tree
as generated with only the files that held the old text rewritten. Tools that are not installed are
left out, with a note.

Usage: cores.py --quorvel PATH [--size 20k] [--runs 5] [--two-cores 0,1]
"""

import argparse
import hashlib
import os
import re
import shutil
import sys

import compare
from common import (NEW, OLD, ROOT_NAME, differences, fresh_copy, machine, manifest, median,
                    remove_copy, timed, tree, tree_text, update_results)


def tools(quorvel):
    """name: (argv, what it writes ("all", "unchanged", "rg", "contents" or "holding"), notes,
    needed command). replace-floor's argv takes its list of files once it is known."""
    q = [quorvel, "--yes", "--old", OLD]
    threads = str(os.cpu_count())
    return {
        "quorvel --jobs 1": (q + ["--jobs", "1", ROOT_NAME, NEW], "all",
                             "the whole job on one thread, as before", None),
        "quorvel": (q + [ROOT_NAME, NEW], "all",
                    "the whole job, content steps on one thread per processor (the default)",
                    None),
        "quorvel-dry": (q + ["--dry-run", ROOT_NAME, NEW], "unchanged",
                        "quorvel --dry-run, default jobs: its reading side", None),
        "rg": (["rg", "-l", "-i", "--no-ignore"] + compare.RG_GLOBS + [OLD, ROOT_NAME], "rg",
               "rg -l -i over the listed files on all threads: reads only", "rg"),
        "rg -j1": (["rg", "-j1", "-l", "-i", "--no-ignore"] + compare.RG_GLOBS + [OLD, ROOT_NAME],
                   "rg", "the same on one thread", "rg"),
        "sd-fd": (compare.bash("fdfind -0 -t f -i --no-ignore '%s' %s | xargs -0 sd -f i %s %s"
                               % (compare.FD_PATTERN, ROOT_NAME, OLD, NEW)), "contents",
                  "fd + sd -f i on all threads: contents only, no names, no flush", "sd"),
        "replace-floor": (lambda files: [compare.replace_floor(), "--threads", threads, files,
                                         OLD, NEW], "holding",
                          "replace_floor.cpp on %s threads (the list of the files holding the "
                          "old text split among them in order): reads each listed file, "
                          "replaces the old text, writes a new file beside it and renames it "
                          "over the file; no search of the other files, no flush, no renamed "
                          "names" % threads, None),
        "replace-floor --durable": (
            lambda files: [compare.replace_floor(), "--threads", threads, "--durable", files,
                           OLD, NEW], "holding",
            "the same, then one syncfs of the tree's file system after all the renames: the "
            "least that puts every new content on disk (quorvel's order, content before name, "
            "needs a flush before each group of renames as well)", None),
    }


def floor_expected(source, untouched, holding):
    """What replace-floor must leave: the tree as generated with only the files that held the
    old text rewritten (nothing else changed, no temporary left behind)."""
    old = re.compile(re.escape(OLD.encode()), re.IGNORECASE)
    want = dict(untouched)
    for p in holding:
        with open(os.path.join(os.path.dirname(source), p), "rb") as f:
            want[p] = hashlib.blake2b(old.sub(NEW.encode(), f.read()), digest_size=16).hexdigest()
    return want


def floor_text(a, stats, table, times, cpus, rss, verdict, goal, loads):
    """The floor of a durable rename on all threads against rg on all threads, or None when
    either is missing."""
    names = ["rg", "replace-floor", "replace-floor --durable", "quorvel"]
    if any(n not in table for n in names[:3]):
        return None
    lines = [
        "%s; %d runs each, alternating with the other tools of cores.py on fresh copies, "
        "nothing pinned." % (tree_text(a.size, stats), a.runs),
        "",
        "| tool | wall (s), median | wall (s), least to most | CPU (s) | peak RSS (MiB) | result |",
        "|---|---:|---:|---:|---:|---|",
    ]
    for name in names:
        w = times[(name, None)]
        lines.append("| %s | %.3f | %.3f to %.3f | %.3f | %.1f | %s |" % (
            name, median(w), min(w), max(w), median(cpus[(name, None)]),
            rss[(name, None)] / 1024, verdict[(name, None)]))
    lines.append("")
    rg = median(times[("rg", None)])
    durable = median(times[("replace-floor --durable", None)])
    bare = median(times[("replace-floor", None)])
    lines.append("replace-floor --durable / rg -l -i (all threads): %.2f, against a goal of at most "
                 "%.1f (%.3f s): the floor alone %s it." % (
                     durable / rg, goal, goal * rg, "fits within" if durable <= goal * rg
                     else "exceeds"))
    least = min(times[("replace-floor --durable", None)])
    lines.append("Its fastest run / rg: %.2f. replace-floor without the flush / rg: %.2f; durable "
                 "minus not durable: %+.3f s (medians)." % (least / rg, bare / rg, durable - bare))
    lines.append("")
    lines.append("Load average (1, 5, 15 min) before the runs: %s; after: %s." % (
        ", ".join("%.2f" % x for x in loads[0]), ", ".join("%.2f" % x for x in loads[1])))
    lines.append("")
    lines.append("Machine: %s." % machine())
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--quorvel", required=True)
    p.add_argument("--size", default="20k")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--two-cores", default="0,1", help="the processors of the two-core runs")
    p.add_argument("--no-results", action="store_true", help="do not update RESULTS.md")
    a = p.parse_args()
    quorvel = os.path.abspath(a.quorvel)
    table = tools(quorvel)
    missing = [n for n, t in table.items() if t[3] and not shutil.which(t[3])]
    for name in missing:
        print("%s left out: %s is not installed" % (name, table[name][3]))
        del table[name]
    source, stats = tree(a.size)
    print("expected result ...", flush=True)
    expected, holding = compare.expected_result(source)
    untouched = {os.path.join(ROOT_NAME, k): v for k, v in manifest(source).items()}
    untouched[ROOT_NAME] = "dir"
    floor_list = compare.floor_list(holding)
    floor_want = floor_expected(source, untouched, holding)
    for name, (argv, writes, notes, needed) in list(table.items()):
        if writes == "holding":
            table[name] = (argv(floor_list), writes, notes, needed)

    # (name, cpu): every tool unpinned, then quorvel on two processors.
    runs = [(n, None) for n in table] + [(n, a.two_cores) for n in ("quorvel --jobs 1", "quorvel")]
    times = {r: [] for r in runs}
    cpus = {r: [] for r in runs}
    rss = {r: 0 for r in runs}
    verdict = {r: "same" for r in runs}
    load_before = os.getloadavg()
    for run in range(a.runs):
        order = runs[run % len(runs):] + runs[:run % len(runs)]
        for name, cpu in order:
            argv, writes, _, _ = table[name]
            root = fresh_copy(source, "cores")
            parent = os.path.dirname(root)
            t = timed(argv, cwd=parent, cpu=cpu)
            times[(name, cpu)].append(t.wall)
            cpus[(name, cpu)].append(t.cpu)
            rss[(name, cpu)] = max(rss[(name, cpu)], t.max_rss_kib)
            problem = None
            if t.status != 0 and not (writes == "contents" and t.status == 1):
                problem = "exit status %d" % t.status
            elif writes == "rg":
                listed = set(t.output.decode().split("\n")) - {""}
                if listed != holding:
                    problem = "listed %d files, %d hold the old text" % (len(listed), len(holding))
            elif writes == "unchanged":
                count, lines = differences(untouched, manifest(parent))
                problem = "%d entries differ: %s" % (count, "; ".join(lines)) if count else None
            elif writes == "all":
                count, lines = differences(expected, manifest(parent))
                problem = "%d entries differ: %s" % (count, "; ".join(lines)) if count else None
            elif writes == "holding":
                count, lines = differences(floor_want, manifest(parent))
                problem = "%d entries differ: %s" % (count, "; ".join(lines)) if count else None
            if problem:
                verdict[(name, cpu)] = "DIFFERS (%s)" % problem
            print("run %d %-18s %-6s %7.3f s wall %7.3f s cpu  %s" % (
                run + 1, name, cpu or "all", t.wall, t.cpu, problem or "ok"), flush=True)
            remove_copy(root)
    load_after = os.getloadavg()

    def m(name, cpu=None):
        return median(times[(name, cpu)]) if (name, cpu) in times else None

    lines = [
        "%s; %d runs, medians; not pinned unless the processors are named." % (
            tree_text(a.size, stats), a.runs),
        "",
        "| tool | processors | wall (s) | CPU (s) | peak RSS (MiB) | result |",
        "|---|---|---:|---:|---:|---|",
    ]
    for name, cpu in runs:
        lines.append("| %s | %s | %.3f | %.3f | %.1f | %s |" % (
            name, cpu or "all", m(name, cpu), median(cpus[(name, cpu)]),
            rss[(name, cpu)] / 1024, verdict[(name, cpu)]))
    lines.append("")
    goal = 2.0 if a.size == "20k" else 1.5
    if m("rg") is not None:
        ratio = m("quorvel") / m("rg")
        lines.append("quorvel (durable, all cores) / rg -l -i (all threads): %.2f (goal: at most "
                     "%.1f, %s)." % (ratio, goal, "met" if ratio <= goal else "not met"))
    two, one = m("quorvel", a.two_cores), m("quorvel --jobs 1", a.two_cores)
    lines.append("On processors %s: default %.3f s, --jobs 1 %.3f s (goal: no slower, %s)." % (
        a.two_cores, two, one, "met" if two <= one * 1.05 else "not met"))
    for name in missing:
        lines.append("%s left out: %s is not installed." % (name, tools(quorvel)[name][3]))
    lines.append("")
    lines.append("Machine: %s." % machine())
    lines.append("")
    for name in table:
        lines.append("- %s: %s." % (name, table[name][2]))
    text = "\n".join(lines)
    print()
    print(text)
    floor = floor_text(a, stats, table, times, cpus, rss, verdict, goal,
                       (load_before, load_after))
    if floor:
        print()
        print(floor)
    if not a.no_results:
        update_results("cores-%s" % a.size, text)
        if floor:
            update_results("floor-%s" % a.size, floor)
    if any(v != "same" for v in verdict.values()):
        sys.exit(1)


if __name__ == "__main__":
    main()
