#!/usr/bin/env python3
"""quorvel's time against the number of files and the total bytes: the 1k, 20k and 100k trees,
fresh copies, median of several runs; also without the flush (the preload shim of compare.py),
with rg -j1 -l -i as the reading floor beside it, and the peers of compare.py doing the whole
job (their results are checked there, on the 20k tree). The time per file and per MB should
stay level from 20k to 100k (1k is dominated by start-up).

Usage: scaling.py --quorvel PATH [--runs 3] [--sizes 1k,20k,100k] [--peers find-sed,rpl,sd-fd]
                  [--no-results | --figures-only]
"""

import argparse
import os
import sys

from common import (NEW, OLD, ROOT_NAME, fresh_copy, machine, median, record_figures,
                    remove_copy, timed, tree, update_results)
from compare import RG_GLOBS, TOOLS, noflush_shim


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--quorvel", required=True)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--sizes", default="1k,20k,100k")
    p.add_argument("--cpu", default="1")
    p.add_argument("--peers", default="find-sed,rpl,sd-fd",
                   help="tools of compare.py timed on every tree too ('' for none)")
    p.add_argument("--no-results", action="store_true")
    p.add_argument("--figures-only", action="store_true",
                   help="record the figures for plot.py, leave RESULTS.md's tables as they are")
    a = p.parse_args()
    peers = [t for t in a.peers.split(",") if t]
    quorvel = os.path.abspath(a.quorvel)
    cpu = None if a.cpu == "none" else int(a.cpu)
    rows = []
    for size in a.sizes.split(","):
        source, stats = tree(size)
        walls, noflush_walls, rg_walls = [], [], []
        peer_walls = {peer: [] for peer in peers}
        for run in range(a.runs):
            root = fresh_copy(source, "scaling")
            parent = os.path.dirname(root)
            t = timed([quorvel, "--yes", "--old", OLD, ROOT_NAME, NEW], cwd=parent, cpu=cpu)
            if t.status != 0:
                sys.exit("quorvel failed on the %s tree" % size)
            walls.append(t.wall)
            remove_copy(root)
            root = fresh_copy(source, "scaling")
            n = timed(["env", "LD_PRELOAD=" + noflush_shim(), quorvel, "--yes", "--old", OLD,
                       ROOT_NAME, NEW], cwd=os.path.dirname(root), cpu=cpu)
            noflush_walls.append(n.wall)
            remove_copy(root)
            root = fresh_copy(source, "scaling")
            r = timed(["rg", "-j1", "-l", "-i", "--no-ignore"] + RG_GLOBS + [OLD, ROOT_NAME],
                      cwd=os.path.dirname(root), cpu=cpu)
            rg_walls.append(r.wall)
            remove_copy(root)
            for peer in peers:
                root = fresh_copy(source, "scaling")
                w = timed(TOOLS[peer][0](quorvel), cwd=os.path.dirname(root), cpu=cpu)
                if w.status not in (0, 1):
                    sys.exit("%s failed on the %s tree (exit status %d)" % (peer, size, w.status))
                peer_walls[peer].append(w.wall)
                remove_copy(root)
            print("%s run %d: quorvel %.3f s, without the flush %.3f s, rg %.3f s%s"
                  % (size, run + 1, t.wall, n.wall, r.wall,
                     "".join(", %s %.3f s" % (peer, peer_walls[peer][-1]) for peer in peers)),
                  flush=True)
        rows.append((size, stats, median(walls), median(noflush_walls), median(rg_walls),
                     {peer: median(peer_walls[peer]) for peer in peers}))

    lines = ["| tree | files | MB | quorvel (s) | µs per file | ms per MB | without the flush (s) "
             "| µs per file | ms per MB | rg -j1 (s) | µs per file |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for size, stats, w, n, r, _ in rows:
        mb = stats["bytes"] / 1e6
        files = stats["files"]
        lines.append("| %s | %d | %.0f | %.3f | %.1f | %.2f | %.3f | %.1f | %.2f | %.3f | %.1f |" % (
            size, files, mb, w, w / files * 1e6, w / mb * 1e3, n, n / files * 1e6, n / mb * 1e3,
            r, r / files * 1e6))
    if peers:
        lines += ["", "The peers on the same trees, pinned alike (s):", "",
                  "| tree | quorvel | " + " | ".join(peers) + " |",
                  "|---|---:|" + "---:|" * len(peers)]
        for size, _, w, _, _, timed_peers in rows:
            lines.append("| %s | %.3f | %s |" % (
                size, w, " | ".join("%.3f" % timed_peers[peer] for peer in peers)))
    text = "\n".join(lines)
    print(text)
    if not a.no_results:
        record_figures("scaling", {
            "runs": a.runs, "cpu": cpu, "machine": machine(),
            "trees": [{"size": size, "files": stats["files"], "bytes": stats["bytes"],
                       "wall": dict({"quorvel": w, "quorvel-noflush": n, "rg": r}, **timed_peers)}
                      for size, stats, w, n, r, timed_peers in rows]})
        if not a.figures_only:
            update_results("scaling", text)


if __name__ == "__main__":
    main()
