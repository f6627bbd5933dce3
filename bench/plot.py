#!/usr/bin/env python3
"""Draws the benchmark's main figures as pictures beside RESULTS.md, from the figures the runs
recorded in figures.json (scaling.py, compare.py): scaling.png, the time of quorvel and each
peer against the tree's size, and compare-20k.png, the 20k comparison as bars. RESULTS.md shows
them in its pictures section.

Usage: plot.py [--figures bench/figures.json] [--out bench/]
"""

import argparse
import json
import os

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt  # noqa: E402

from common import HERE, update_results  # noqa: E402

# One colour per tool, the same in both pictures; quorvel's own lines stand out.
STYLES = {
    "quorvel": ("#1f5fbf", "o", "-", 2.6),
    "quorvel-noflush": ("#6fa0e8", "o", "--", 1.6),
    "quorvel-dry": ("#9cc0f0", None, None, None),
    "quorvel-nocheck": ("#3f7fd8", None, None, None),
    "quorvel-dry-nocheck": ("#b8d2f5", None, None, None),
    "replace-floor": ("#7a7a7a", None, None, None),
    "rg": ("#2a9d55", "s", ":", 1.6),
    "cat": ("#a0a0a0", None, None, None),
    "find-sed": ("#d1495b", "^", "-", 1.6),
    "rpl": ("#e8893a", "v", "-", 1.6),
    "sd-fd": ("#8e5ac8", "D", "-", 1.6),
}


def style(tool):
    return STYLES.get(tool, ("#444444", "x", "-", 1.4))


def plot_scaling(figures, path):
    trees = figures["trees"]
    tools = sorted(trees[0]["wall"], key=lambda t: list(STYLES).index(t) if t in STYLES else 99)
    fig, ax = plt.subplots(figsize=(7.5, 4.8), dpi=110)
    files = [t["files"] for t in trees]
    for tool in tools:
        colour, marker, line, width = style(tool)
        ax.plot(files, [t["wall"][tool] for t in trees], marker=marker or "o", linestyle=line or "-",
                linewidth=width or 1.4, color=colour, label=tool)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xticks(files)
    ax.set_xticklabels(["%s\n%d files, %.0f MB" % (t["size"], t["files"], t["bytes"] / 1e6)
                        for t in trees])
    ax.minorticks_off()
    ax.set_ylabel("wall time (s, log scale)")
    ax.set_title("Renaming the generated tree: time against its size\n"
                 "(median of %d run%s, %s)" % (figures["runs"], "" if figures["runs"] == 1 else "s",
                                               pinned(figures)), fontsize=10)
    ax.grid(True, which="major", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def plot_compare(size, figures, path):
    tools = sorted(figures["tools"], key=lambda t: figures["tools"][t]["wall"])
    walls = [figures["tools"][t]["wall"] for t in tools]
    fig, ax = plt.subplots(figsize=(7.5, 0.42 * len(tools) + 1.4), dpi=110)
    bars = ax.barh(tools, walls, color=[style(t)[0] for t in tools])
    for bar, wall, tool in zip(bars, walls, tools):
        note = "" if figures["tools"][tool]["result"] == "same" else "  (result differs)"
        ax.text(bar.get_width(), bar.get_y() + bar.get_height() / 2, " %.2f s%s" % (wall, note),
                va="center", fontsize=8)
    ax.invert_yaxis()  # the fastest on top
    ax.set_xlabel("wall time (s)")
    ax.set_xlim(0, max(walls) * 1.18)
    detail = figures["tree"].split(" (", 1)[-1].rstrip(")")
    ax.set_title("The %s tree: every tool on the same job\n%s\n(median of %d run%s, %s)" % (
        size, detail, figures["runs"], "" if figures["runs"] == 1 else "s", pinned(figures)),
        fontsize=9)
    ax.grid(True, axis="x", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def pinned(figures):
    return "not pinned" if figures.get("cpu") is None else "pinned to one processor"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--figures", default=os.path.join(HERE, "figures.json"))
    p.add_argument("--out", default=HERE)
    p.add_argument("--no-results", action="store_true", help="do not update RESULTS.md")
    a = p.parse_args()
    with open(a.figures) as f:
        data = json.load(f)
    shown = []
    if "scaling" in data:
        plot_scaling(data["scaling"], os.path.join(a.out, "scaling.png"))
        shown.append("![quorvel and its peers: time against the tree's size](scaling.png)")
    for section in sorted(s for s in data if s.startswith("compare-")):
        name = section + ".png"
        plot_compare(section[len("compare-"):], data[section], os.path.join(a.out, name))
        shown.append("![%s](%s)" % (data[section]["tree"], name))
    for line in shown:
        print("drew", line.split("(")[-1].rstrip(")"))
    if shown and not a.no_results:
        machines = sorted({data[s]["machine"] for s in data})
        runs = []
        if "scaling" in data:
            runs.append("the scaling from %d run(s) on the %s trees" % (
                data["scaling"]["runs"], ", ".join(t["size"] for t in data["scaling"]["trees"])))
        runs += ["the %s comparison from %d run(s)" % (s[len("compare-"):], data[s]["runs"])
                 for s in sorted(data) if s.startswith("compare-")]
        update_results("pictures", "\n\n".join(shown) + "\n\nDrawn by `bench/plot.py` from "
                       "bench/figures.json, which scaling.py and compare.py write as they run "
                       "(%s; a run with --figures-only records its figures and leaves the tables "
                       "below as they are); machine: %s." % ("; ".join(runs), "; ".join(machines)))


if __name__ == "__main__":
    main()
