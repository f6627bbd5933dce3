#!/usr/bin/env python3
"""The Windows command line under Wine, built with SSE2 (as shipped) and without it (plain
i686): a dry run on the tree and a real run on fresh copies of it, alternating, several times,
medians; both builds must leave the same tree. Then the search alone: a dry run over a few large
files, where the time goes to reading and searching rather than to Wine's file calls.

Usage: windows.py --quorvel PATH --without-sse2 PATH [--size 20k] [--runs 5] [--cpu N|none]
"""

import argparse
import glob
import os
import random
import shutil
import subprocess
import sys

from common import (NEW, OLD, ROOT_NAME, bench_dir, differences, fresh_copy, machine, manifest,
                    median, remove_copy, timed, tree, update_results)


def wine_prefix():
    return os.path.join(bench_dir(), "wineprefix")


def start_wine():
    """A prefix of the benchmark's own, made and its server started outside the timings; the
    server stays up between runs, so that no run pays for starting Wine's."""
    os.environ["WINEPREFIX"] = wine_prefix()
    os.environ["WINEDEBUG"] = "-all"
    os.environ["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    os.makedirs(wine_prefix(), exist_ok=True)
    subprocess.run(["wineserver", "-k"], check=False, stderr=subprocess.DEVNULL)  # one left over
    subprocess.run(["wineserver", "-w"], check=False)
    subprocess.run(["wineserver", "-p"], check=True)
    subprocess.run(["wine", "cmd", "/c", "exit"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def stop_wine():
    subprocess.run(["wineserver", "-k"], check=False)


def remove_journals():
    """The journals the real runs kept in the prefix's local application data."""
    for folder in glob.glob(os.path.join(wine_prefix(), "drive_c", "users", "*", "AppData",
                                         "Local", "Quorvel")):
        shutil.rmtree(folder, ignore_errors=True)


SEARCH_VERSION = 1


def search_tree():
    """A project of large files in which the old text is rare: 20 source files (ASCII) and 20
    resource scripts (UTF-16 LE), 5 MB each; made once, cached."""
    folder = os.path.join(bench_dir(), "trees", "search-v%d" % SEARCH_VERSION)
    root = os.path.join(folder, OLD)
    done = os.path.join(folder, "complete")
    if not os.path.exists(done):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(root)
        rng = random.Random(1)
        words = ["int", "return", "const", "value", "count", "m_window", "CString", "if", "for",
                 "while", "static", "void", "BOOL", "LRESULT", "HWND", "nullptr", "size_t"]
        for i in range(20):
            lines = []
            size = 0
            while size < 5 << 20:
                line = "    " + " ".join(rng.choice(words) for _ in range(10)) + ";\r\n"
                lines.append(line)
                size += len(line)
            lines[len(lines) // 4] = "    // %s\r\n" % OLD
            text = "".join(lines)
            with open(os.path.join(root, "Module%02d.cpp" % i), "w", newline="") as f:
                f.write(text)
            with open(os.path.join(root, "Module%02d.rc" % i), "wb") as f:
                f.write(b"\xff\xfe" + text[: len(text) // 2].encode("utf-16-le"))
        open(done, "w").close()
    return root


def load_now():
    """The one-minute load average now."""
    return "%.1f" % os.getloadavg()[0]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--quorvel", required=True, help="quorvel.com built with SSE2")
    p.add_argument("--without-sse2", required=True, help="quorvel.com built without it")
    p.add_argument("--size", default="20k")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--cpu", default="1", help="processor to pin every run to, or 'none'")
    p.add_argument("--no-results", action="store_true", help="do not update RESULTS.md")
    a = p.parse_args()
    builds = {"SSE2": os.path.abspath(a.quorvel), "no SSE2": os.path.abspath(a.without_sse2)}
    cpu = None if a.cpu == "none" else int(a.cpu)
    source, stats = tree(a.size)
    parent = os.path.dirname(source)
    run_args = ["--yes", "--old", OLD, ROOT_NAME, NEW]

    load_start = load_now()
    start_wine()
    for com in builds.values():
        # Each program's first start under a prefix is slower (its DLLs found and mapped).
        subprocess.run(["wine", com, "--version"], check=True, stdout=subprocess.DEVNULL)
    times = {(build, kind): [] for build in builds for kind in ("dry", "run")}
    results = {}
    problems = []
    try:
        for run in range(a.runs):
            order = list(builds) if run % 2 == 0 else list(reversed(list(builds)))
            for build in order:
                com = builds[build]
                t = timed(["wine", com, "--dry-run"] + run_args, cwd=parent, cpu=cpu)
                if t.status != 0:
                    problems.append("%s dry run: exit status %d" % (build, t.status))
                times[(build, "dry")].append(t)
                root = fresh_copy(source, "windows")
                t = timed(["wine", com] + run_args, cwd=os.path.dirname(root), cpu=cpu)
                if t.status != 0:
                    problems.append("%s run: exit status %d" % (build, t.status))
                times[(build, "run")].append(t)
                after = manifest(os.path.dirname(root))
                if build in results:
                    count, lines = differences(results[build], after)
                    if count:
                        problems.append("%s: %d entries differ between runs: %s"
                                        % (build, count, "; ".join(lines)))
                results[build] = after
                remove_copy(root)
                remove_journals()
                os.sync()  # nor the write-back of its removal inside the next
                print("run %d %-8s dry %7.3f s, run %7.3f s"
                      % (run + 1, build, times[(build, "dry")][-1].wall,
                         times[(build, "run")][-1].wall), flush=True)
        search = search_tree()
        for run in range(a.runs):
            order = list(builds) if run % 2 == 0 else list(reversed(list(builds)))
            for build in order:
                t = timed(["wine", builds[build], "--yes", "--dry-run", "--no-check", "--jobs", "1",
                           OLD, NEW], cwd=os.path.dirname(search), cpu=cpu)
                if t.status != 0:
                    problems.append("%s search: exit status %d" % (build, t.status))
                times.setdefault((build, "search"), []).append(t)
    finally:
        stop_wine()
    count, lines = differences(results["no SSE2"], results["SSE2"])
    if count:
        problems.append("the builds' trees differ in %d entries: %s" % (count, "; ".join(lines)))

    def wall(build, kind):
        return median([t.wall for t in times[(build, kind)]])

    def cpu_time(build, kind):
        return median([t.cpu for t in times[(build, kind)]])

    rows = []
    for kind, what in (("dry", "quorvel.com --dry-run"), ("run", "quorvel.com (a copy)"),
                       ("search", "the search alone (large files)")):
        before, after = wall("no SSE2", kind), wall("SSE2", kind)
        rows.append("| %s | %.3f | %.3f | %.3f | %.3f | %.2f |"
                    % (what, before, cpu_time("no SSE2", kind), after, cpu_time("SSE2", kind),
                       before / after))
    text = "\n".join([
        "Tree: %s (%d files, %d holding the old text, %.0f MB); %d runs of each build, "
        "alternating, medians; %s; Wine's server kept running between runs."
        % (a.size, stats["files"], stats["with-old"], stats["bytes"] / 1e6, a.runs,
           "pinned to processor %d" % cpu if cpu is not None else "not pinned"),
        "",
        "| run | without SSE2: wall (s) | CPU (s) | with SSE2: wall (s) | CPU (s) "
        "| without / with |",
        "|---|---:|---:|---:|---:|---:|",
    ] + rows + [
        "",
        "Both builds leave the same tree: %s." % ("yes" if not problems else "; ".join(problems)),
        "",
        "- quorvel.com --dry-run: `wine quorvel.com --yes --dry-run --old %s %s %s` on the tree "
        "itself: every listed file read and searched, nothing written." % (OLD, ROOT_NAME, NEW),
        "- quorvel.com (a copy): the same without --dry-run on a fresh copy of the tree (made "
        "outside the timing), with its reference check and its journal.",
        "- the search alone: `wine quorvel.com --yes --dry-run --no-check --jobs 1 %s %s` on "
        "a project of 40 large files (20 sources, 20 UTF-16 resource scripts, 5 MB each; the old "
        "text once in each), so that reading and searching take the time." % (OLD, NEW),
        "- CPU is that of the program's own processes (not Wine's server).",
        "",
        "Machine: %s; load average %s at the start, %s at the end (other work on the "
        "machine stretches Wine's runs most)." % (machine(), load_start, load_now()),
    ])
    print()
    print(text)
    if not a.no_results:
        update_results("windows-%s" % a.size, text)
    if problems:
        sys.exit(1)


if __name__ == "__main__":
    main()
