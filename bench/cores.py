#!/usr/bin/env python3
"""quorvel on all cores: --jobs 1 and the default against rg with all threads and with one, and
sd over fd, none of them pinned; then the same two quorvel runs on two processors.

Fresh copies as in compare.py (made and flushed outside the timing), tools alternating, medians.
quorvel's result is checked against the expectation compare.py computes, rg's list against the
files that hold the old text, sd's result against quorvel's. Tools that are not installed are
left out, with a note.

Usage: cores.py --quorvel PATH [--size 20k] [--runs 5] [--two-cores 0,1]
"""

import argparse
import os
import shutil
import sys

import compare
from common import (NEW, OLD, ROOT_NAME, differences, fresh_copy, machine, manifest, median,
                    remove_copy, timed, tree, update_results)


def tools(quorvel):
    """name: (argv, what it writes ("all", "unchanged" or "rg"), notes, needed command)."""
    q = [quorvel, "--yes", "--old", OLD]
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
    }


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

    # (name, cpu): every tool unpinned, then quorvel on two processors.
    runs = [(n, None) for n in table] + [(n, a.two_cores) for n in ("quorvel --jobs 1", "quorvel")]
    times = {r: [] for r in runs}
    cpus = {r: [] for r in runs}
    rss = {r: 0 for r in runs}
    verdict = {r: "same" for r in runs}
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
            if problem:
                verdict[(name, cpu)] = "DIFFERS (%s)" % problem
            print("run %d %-18s %-6s %7.3f s wall %7.3f s cpu  %s" % (
                run + 1, name, cpu or "all", t.wall, t.cpu, problem or "ok"), flush=True)
            remove_copy(root)

    def m(name, cpu=None):
        return median(times[(name, cpu)]) if (name, cpu) in times else None

    lines = [
        "Tree: %s (%d files, %d listed, %d holding the old text, %.0f MB); %d runs, medians; "
        "not pinned unless the processors are named." % (
            a.size, stats["files"], stats["listed"], stats["with-old"], stats["bytes"] / 1e6,
            a.runs),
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
    if not a.no_results:
        update_results("cores-%s" % a.size, text)
    if any(v != "same" for v in verdict.values()):
        sys.exit(1)


if __name__ == "__main__":
    main()
