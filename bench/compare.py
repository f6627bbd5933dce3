#!/usr/bin/env python3
"""Renames fresh copies of one tree with quorvel and with the tools people use instead.

Every tool does the same job as closely as it can: replace the old text case-insensitively in
the listed extensions only (hidden folders left alone) and give files and folders whose names
hold it new names. The tools run in one session, alternating, several times; each run gets its
own fresh copy, made and flushed outside the timing. Each writer's result is compared with
quorvel's, and quorvel's with an independent expectation computed here, so that a fast wrong
answer does not count. By default every tool is pinned to one processor, so that single-threaded
and multi-threaded tools are timed alike and the figures do not depend on the core count.

Usage: compare.py --quorvel PATH [--size 20k] [--runs 5] [--cpu N|none] [--tools a,b]
                  [--no-results | --figures-only]
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys

from common import (LISTED, NEW, OLD, ROOT_NAME, bench_dir, differences, fresh_copy, machine,
                    manifest, median, record_figures, remove_copy, timed, tree, tree_text,
                    update_results)

# Extensions match in any letter case, as quorvel's do.
FIND_LISTED = "find %s -name '.*' -prune -o -type f \\( %s \\) -print0" % (
    ROOT_NAME, " -o ".join("-iname '*.%s'" % e for e in LISTED))
# The rename loop people write: deepest entries first, names holding the old text exactly.
RENAME_LOOP = ("find ./%s -depth -name '*%s*' -not -path '*/.*' -print0 | "
               "while IFS= read -r -d '' p; do b=${p##*/}; "
               "mv -n -- \"$p\" \"${p%%/*}/${b//%s/%s}\"; done") % (ROOT_NAME, OLD, OLD, NEW)
# Trailing path component after the last slash: ${p%/*} keeps the folder.
RENAME_LOOP = RENAME_LOOP.replace("${p%%/*}", "${p%/*}")
RG_GLOBS = [arg for e in LISTED for arg in ("--iglob", "*.%s" % e)]
FD_PATTERN = r"\.(%s)$" % "|".join(LISTED)

NOFLUSH_SHIM = """
#define _GNU_SOURCE
#include <fcntl.h>
int fsync(int fd) { (void)fd; return 0; }
int fdatasync(int fd) { (void)fd; return 0; }
int syncfs(int fd) { (void)fd; return 0; }
int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags)
{ (void)fd, (void)offset, (void)count, (void)flags; return 0; }
"""


def noflush_shim():
    """A preload library that turns the flushes into no-ops: measures what durability costs."""
    path = os.path.join(bench_dir(), "noflush.so")
    src = path[:-3] + ".c"
    current = open(src).read() if os.path.exists(src) else None
    if current != NOFLUSH_SHIM or not os.path.exists(path):
        with open(src, "w") as f:
            f.write(NOFLUSH_SHIM)
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", path, src], check=True)
    return path


def replace_floor():
    """The least an atomic rewrite of the files holding the old text costs (replace_floor.cpp)."""
    path = os.path.join(bench_dir(), "replace_floor")
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "replace_floor.cpp")
    if not os.path.exists(path) or os.path.getmtime(path) < os.path.getmtime(src):
        subprocess.run(["c++", "-O2", "-std=c++17", "-pthread", "-o", path, src], check=True)
    return path


def floor_list(holding):
    """The files holding the old text, one a line, for replace_floor (written outside the
    timing)."""
    path = os.path.join(bench_dir(), "floor-list.txt")
    with open(path, "w") as f:
        f.write("".join(p + "\n" for p in sorted(holding)))
    return path


def bash(script):
    return ["bash", "-c", "set -o pipefail; " + script]


TOOLS = {
    # name: (argv, what it writes: "all", "all-but-hidden", "unchanged" (must leave the tree as
    # it was) or "none", notes)
    "quorvel": (lambda q: [q, "--yes", "--old", OLD, ROOT_NAME, NEW], "all",
                "the whole job"),
    "quorvel-noflush": (lambda q: ["env", "LD_PRELOAD=" + noflush_shim(), q, "--yes", "--old",
                                   OLD, ROOT_NAME, NEW], "all",
                        "quorvel with its flushes (fsync, syncfs) made no-ops by a preload shim: the same work "
                        "without waiting for the disk (measurement only)"),
    "quorvel-dry": (lambda q: [q, "--yes", "--dry-run", "--old", OLD, ROOT_NAME, NEW],
                    "unchanged",
                    "quorvel --dry-run: the same reading (every listed file checked, the files "
                    "holding the old text read again and replaced in memory), nothing written: "
                    "quorvel's reading side, to set beside rg"),
    "quorvel-nocheck": (lambda q: [q, "--yes", "--no-check", "--old", OLD, ROOT_NAME, NEW], "all",
                        "quorvel --no-check: the whole job without the check of the project's "
                        "file references before and after the run"),
    "quorvel-dry-nocheck": (lambda q: [q, "--yes", "--dry-run", "--no-check", "--old", OLD,
                                       ROOT_NAME, NEW], "unchanged",
                            "quorvel --dry-run --no-check: the dry run without the check"),
    "rg": (lambda q: ["rg", "-j1", "-l", "-i", "--no-ignore"] + RG_GLOBS + [OLD, ROOT_NAME],
           "none", "rg -j1 -l -i over the listed files: lists the files holding the old text, "
                   "reads each listed file once and stops at its first match; writes nothing"),
    "replace-floor": (lambda q: [replace_floor(), FLOOR_LIST[0], OLD, NEW], "holding",
                      "a minimal C++ program that only rewrites the files holding the old text "
                      "(listed outside the timing): reads each, replaces the old text, writes a "
                      "new file beside it and renames it over the file, letting go of the replaced "
                      "file on a second thread as quorvel does; no search of the other files, no "
                      "flush, no renamed names: the least any atomic rewrite costs"),
    "cat": (lambda q: bash(FIND_LISTED + " | xargs -0 cat > /dev/null"), "none",
            "find + cat of every listed file: reads each listed file whole; writes nothing"),
    "find-sed": (lambda q: bash(FIND_LISTED + " | xargs -0 sed -i 's/%s/%s/gI'; " % (OLD, NEW)
                                + RENAME_LOOP), "all",
                 "find + sed -i over every listed file, then the rename loop (find -depth + "
                 "mv -n): sed rewrites every listed file, also those without the old text "
                 "(new inode and time), and replaces in one pass where quorvel searches again"),
    "rpl": (lambda q: bash("rpl -R -i -q %s %s %s %s; " % (
        " ".join("-x'*.%s' -x'*.%s'" % (e, e.upper()) for e in LISTED), OLD, NEW, ROOT_NAME)
        + RENAME_LOOP),
        "all-but-hidden",
        "rpl -R -i -x'*.EXT'..., then the rename loop: rpl cannot rename and does not skip "
        "hidden folders (it also edits .vs/), so hidden folders are left out of its check"),
    "sd-fd": (lambda q: bash("fdfind -0 -t f -i --no-ignore '%s' %s | xargs -0 sd -f i %s %s; "
                             % (FD_PATTERN, ROOT_NAME, OLD, NEW) + RENAME_LOOP), "all",
              "fd (listed extensions, any case) + sd -f i, then the rename loop: sd "
              "cannot rename and replaces in one pass where quorvel searches again"),
}


FLOOR_LIST = [None]  # set once the files holding the old text are known


def new_name(name, is_folder):
    """The name quorvel gives (the new text lacks the old one, and no replacement forms it)."""
    if is_folder:
        return re.sub(re.escape(OLD), NEW, name, flags=re.IGNORECASE)
    return re.sub(re.escape(OLD), NEW, name, flags=re.IGNORECASE) if OLD in name else name


def expected_result(source):
    """What the rename must leave, computed independently of every tool, and the files of the
    listed extensions that hold the old text (rg's answer)."""
    import hashlib

    result = {}
    holding = set()
    old_bytes = re.compile(re.escape(OLD.encode()), re.IGNORECASE)

    def walk(folder, rel_old, rel_new, hidden):
        for entry in sorted(os.scandir(folder), key=lambda e: e.name):
            skip = hidden or entry.name.startswith(".")
            name = entry.name if skip else new_name(entry.name, entry.is_dir())
            ro, rn = os.path.join(rel_old, entry.name), os.path.join(rel_new, name)
            if entry.is_dir():
                result[rn] = "dir"
                walk(entry.path, ro, rn, skip)
                continue
            data = open(entry.path, "rb").read()
            ext = entry.name.rsplit(".", 1)[1].lower() if "." in entry.name else None
            if not skip and ext in LISTED and old_bytes.search(data):
                holding.add(ro)
                data = old_bytes.sub(NEW.encode(), data)
            result[rn] = hashlib.blake2b(data, digest_size=16).hexdigest()

    top = new_name(os.path.basename(source), True)
    result[top] = "dir"
    walk(source, os.path.basename(source), top, False)
    return result, holding


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--quorvel", required=True)
    p.add_argument("--size", default="20k")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--cpu", default="1", help="processor to pin every tool to, or 'none'")
    p.add_argument("--tools", default=",".join(TOOLS))
    p.add_argument("--no-results", action="store_true", help="do not update RESULTS.md")
    p.add_argument("--figures-only", action="store_true",
                   help="record the figures for plot.py, leave RESULTS.md's tables as they are")
    a = p.parse_args()
    quorvel = os.path.abspath(a.quorvel)
    cpu = None if a.cpu == "none" else int(a.cpu)
    tools = a.tools.split(",")
    source, stats = tree(a.size)

    print("expected result ...", flush=True)
    expected, holding = expected_result(source)
    FLOOR_LIST[0] = floor_list(holding)

    times = {t: [] for t in tools}
    cpus = {t: [] for t in tools}
    verdict = {t: "same" for t in tools}
    quorvel_rss = 0
    reference = None  # quorvel's result, compared with every other writer
    untouched = None  # the tree as generated
    for run in range(a.runs):
        order = tools[run % len(tools):] + tools[:run % len(tools)]
        for tool in order:
            argv_of, writes, _ = TOOLS[tool]
            root = fresh_copy(source, tool)
            parent = os.path.dirname(root)
            t = timed(argv_of(quorvel), cwd=parent, cpu=cpu)
            times[tool].append(t.wall)
            cpus[tool].append(t.cpu)
            if tool == "quorvel":
                quorvel_rss = max(quorvel_rss, t.max_rss_kib)
            problem = None
            if t.status not in (0, 1) or (tool.startswith("quorvel") and t.status != 0):
                problem = "exit status %d" % t.status
            elif writes == "none" and tool == "rg":
                listed = set(t.output.decode().split("\n")) - {""}
                if listed != holding:
                    problem = "listed %d files, %d hold the old text" % (len(listed), len(holding))
            elif writes == "holding":
                # Only the contents of the files that held the old text change.
                got = manifest(parent)
                wrong = [p for p in holding
                         if got.get(p) != hashlib.blake2b(
                             re.sub(re.escape(OLD.encode()), NEW.encode(),
                                    open(os.path.join(source, "..", p), "rb").read(),
                                    flags=re.IGNORECASE), digest_size=16).hexdigest()]
                if wrong:
                    problem = "%d files not rewritten as expected: %s" % (len(wrong), wrong[0])
            elif writes == "unchanged":
                if untouched is None:
                    untouched = {os.path.join(ROOT_NAME, k): v
                                 for k, v in manifest(source).items()}
                    untouched[ROOT_NAME] = "dir"
                count, lines = differences(untouched, manifest(parent))
                if count:
                    problem = "%d entries differ: %s" % (count, "; ".join(lines))
            elif writes != "none":
                got = manifest(parent, skip_hidden=(writes == "all-but-hidden"))
                if tool.startswith("quorvel"):
                    count, lines = differences(expected, got)
                    if reference is None and count == 0:
                        reference = got
                else:
                    want = reference or expected
                    if writes == "all-but-hidden":
                        want = {k: v for k, v in want.items()
                                if not any(c.startswith(".") for c in k.split(os.sep))}
                    count, lines = differences(want, got)
                if count:
                    problem = "%d entries differ: %s" % (count, "; ".join(lines))
            if problem:
                verdict[tool] = "DIFFERS (%s)" % problem
            print("run %d %-16s %7.3f s wall %7.3f s cpu  %s" % (
                run + 1, tool, t.wall, t.cpu, problem or "ok"), flush=True)
            remove_copy(root)

    q = median(times["quorvel"]) if "quorvel" in times else None
    lines = [
        "%s; %d runs, medians; %s." % (
            tree_text(a.size, stats), a.runs,
            "every tool pinned to processor %d" % cpu if cpu is not None else "not pinned"),
        "",
        "| tool | wall (s) | CPU (s) | wall / quorvel | quorvel / tool | result |",
        "|---|---:|---:|---:|---:|---|",
    ]
    for tool in tools:
        w, c = median(times[tool]), median(cpus[tool])
        ratio = "%.2f" % (w / q) if q else "-"
        inverse = "%.2f" % (q / w) if q else "-"
        lines.append("| %s | %.3f | %.3f | %s | %s | %s |" % (tool, w, c, ratio, inverse,
                                                          verdict[tool]))
    lines.append("")
    targets = [("rg", "at most 1.3 times rg -j1 -l -i", lambda q, t: q / t <= 1.3, "%.2f x rg"),
               ("find-sed", "at least 5 times faster than find/sed", lambda q, t: t / q >= 5,
                "%.1f x faster"),
               ("rpl", "at least 2 times faster than rpl", lambda q, t: t / q >= 2, "%.1f x faster"),
               ("sd-fd", "at least 2 times faster than sd", lambda q, t: t / q >= 2,
                "%.1f x faster")]
    subjects = [n for n in ("quorvel", "quorvel-noflush", "quorvel-dry", "replace-floor")
                if n in times]
    if subjects:
        lines.append("| target | " + " | ".join(subjects) + " |")
        lines.append("|---|" + "---|" * len(subjects))
        for peer, label, met, shown in targets:
            if peer not in times:
                continue
            t = median(times[peer])
            cells = []
            for n in subjects:
                if n in ("quorvel-dry", "replace-floor") and peer != "rg":
                    cells.append("-")  # a part of the job only: set beside rg alone
                    continue
                w = median(times[n])
                value = w / t if peer == "rg" else t / w
                cells.append((shown % value) + (" (met)" if met(w, t) else " (not met)"))
            lines.append("| %s | %s |" % (label, " | ".join(cells)))
        lines.append("")
    # The check of the references costs at most 0.3 times the run it checks.
    pairs = [(w, wo) for w, wo in (("quorvel", "quorvel-nocheck"),
                                   ("quorvel-dry", "quorvel-dry-nocheck"))
             if w in times and wo in times]
    if pairs:
        lines.append("| target | " + " | ".join(w for w, _ in pairs) + " |")
        lines.append("|---|" + "---|" * len(pairs))
        cells = []
        for w, wo in pairs:
            value = median(times[w]) / median(times[wo])
            cells.append("%.2f x %s%s" % (value, wo, " (met)" if value <= 1.3 else " (not met)"))
        lines.append("| with the reference check at most 1.3 times without | %s |"
                     % " | ".join(cells))
        lines.append("")
    lines.append("quorvel's peak memory (max RSS): %.1f MiB." % (quorvel_rss / 1024))
    lines.append("")
    lines.append("Machine: %s." % machine())
    lines.append("")
    for tool in tools:
        lines.append("- %s: %s." % (tool, TOOLS[tool][2]))
    text = "\n".join(lines)
    print()
    print(text)
    if not a.no_results:
        record_figures("compare-%s" % a.size, {
            "tree": tree_text(a.size, stats), "runs": a.runs, "cpu": cpu, "machine": machine(),
            "tools": {tool: {"wall": median(times[tool]), "cpu": median(cpus[tool]),
                             "result": verdict[tool]} for tool in tools}})
        if not a.figures_only:
            update_results("compare-%s" % a.size, text)
    if any(v != "same" for v in verdict.values()):
        sys.exit(1)


if __name__ == "__main__":
    main()
