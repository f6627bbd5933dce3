"""Shared pieces of the benchmark scripts: trees, copies, timed runs and result manifests."""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, HERE)

import generate_tree  # noqa: E402

OLD = generate_tree.OLD
NEW = "Vega"
LISTED = generate_tree.LISTED
ROOT_NAME = OLD + "Suite"
SIZES = {"1k": 1000, "20k": 20000, "100k": 100000}


def bench_dir():
    return os.environ.get("QUORVEL_BENCH_DIR", os.path.join(REPO, "build", "bench"))


def tree(size, seed=1):
    """The cached tree of a size (generated on first use); returns its solution folder."""
    folder = os.path.join(bench_dir(), "trees",
                          "%s-s%d-v%d" % (size, seed, generate_tree.GENERATOR_VERSION))
    root = os.path.join(folder, ROOT_NAME)
    done = os.path.join(folder, "complete")
    if not os.path.exists(done):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        print("generating the %s tree in %s ..." % (size, folder), flush=True)
        out = subprocess.run([sys.executable, os.path.join(HERE, "generate_tree.py"),
                              "--files", str(SIZES[size]), "--seed", str(seed), root],
                             check=True, capture_output=True, text=True).stdout
        with open(done, "w") as f:
            f.write(out)
    with open(done) as f:
        stats = dict(zip(*[iter(f.read().split())] * 2))
    return root, {k: int(v) for k, v in stats.items()}


def fresh_copy(source, name):
    """A copy of the tree in its own parent folder under work/; returns the copied root."""
    parent = os.path.join(bench_dir(), "work", name)
    shutil.rmtree(parent, ignore_errors=True)
    os.makedirs(parent)
    subprocess.run(["cp", "-a", source, parent], check=True)
    os.sync()  # write-back of the copy must not land inside the timing
    return os.path.join(parent, os.path.basename(source))


def journal_home():
    """Where the benchmark's runs keep their journals: under build/bench/, never the user's own
    state folder; set for every program the benchmark starts."""
    return os.path.join(bench_dir(), "state")


def remove_copy(root):
    shutil.rmtree(os.path.dirname(root), ignore_errors=True)
    # The journal of a run on the copy goes with it.
    shutil.rmtree(journal_home(), ignore_errors=True)


class Timing:
    def __init__(self, wall, cpu, max_rss_kib, status, output):
        self.wall = wall
        self.cpu = cpu
        self.max_rss_kib = max_rss_kib
        self.status = status
        self.output = output


def timed(argv, cwd=None, cpu=None):
    """Runs a command, pinned to one processor when `cpu` is given; wall and CPU time, the peak
    RSS of its largest process and what it printed (kept in a file, outside the timing)."""
    os.environ["XDG_STATE_HOME"] = journal_home()
    if cpu is not None:
        argv = ["taskset", "-c", str(cpu)] + argv
    # GNU time measures the peak RSS: a child of this (large) process would inherit its
    # high-water mark across exec.
    rss_file = os.path.join(bench_dir(), "max-rss.txt")
    argv = ["/usr/bin/time", "-f", "%M", "-o", rss_file] + argv
    with open(os.path.join(bench_dir(), "stdout.txt"), "w+b") as out, \
            open(os.path.join(bench_dir(), "stderr.txt"), "w+b") as err:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdout=out, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        out.seek(0)
        output = out.read()
        err.seek(0)
        errors = err.read()
    code = os.waitstatus_to_exitcode(status)
    proc.returncode = code
    if code != 0:
        sys.stderr.write(errors.decode(errors="replace")[-2000:])
    with open(rss_file) as f:
        max_rss_kib = int(f.read().split()[-1])
    return Timing(wall, usage.ru_utime + usage.ru_stime, max_rss_kib, code, output)


def manifest(parent, skip_hidden=False):
    """Every entry below a folder: relative path -> 'dir' or the content's hash."""
    result = {}
    for dirpath, dirnames, filenames in os.walk(parent):
        if skip_hidden:
            dirnames[:] = [d for d in dirnames if not d.startswith(".")]
            filenames = [f for f in filenames if not f.startswith(".")]
        rel = os.path.relpath(dirpath, parent)
        for d in dirnames:
            result[os.path.normpath(os.path.join(rel, d))] = "dir"
        for f in filenames:
            h = hashlib.blake2b(digest_size=16)
            with open(os.path.join(dirpath, f), "rb") as fh:
                while True:
                    chunk = fh.read(1 << 20)
                    if not chunk:
                        break
                    h.update(chunk)
            result[os.path.normpath(os.path.join(rel, f))] = h.hexdigest()
    return result


def differences(expected, actual, limit=5):
    """Human-readable differences between two manifests (at most `limit`), and their count."""
    lines = []
    keys = sorted(set(expected) | set(actual))
    count = 0
    for k in keys:
        if expected.get(k) != actual.get(k):
            count += 1
            if len(lines) < limit:
                what = ("missing" if k not in actual else
                        "unexpected" if k not in expected else "content differs")
                lines.append("%s: %s" % (k, what))
    return count, lines


def tree_text(size, stats):
    """The tree as the results name it: "Tree: 20k (... files, ... listed, ...)"."""
    return "Tree: %s (%d files, %d listed, %d holding the old text, %.0f MB)" % (
        size, stats["files"], stats["listed"], stats["with-old"], stats["bytes"] / 1e6)


def machine():
    """A short description of this machine for the results."""
    model = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])
    fs = subprocess.run(["df", "-hT", bench_dir()], capture_output=True, text=True).stdout
    fs = fs.splitlines()[-1].split() if fs else ["?", "?"]
    return "%d cores (nproc), %s, %.0f GiB memory, %s file system on %s" % (
        os.cpu_count(), model, mem_kib / 1024 / 1024, fs[1], fs[0])


def update_results(section, text, path=os.path.join(HERE, "RESULTS.md")):
    """Replaces the marked section of the results file (or appends it) with `text`."""
    begin = "<!-- %s:begin -->" % section
    end = "<!-- %s:end -->" % section
    block = "%s\n%s\n%s" % (begin, text.strip(), end)
    body = open(path).read() if os.path.exists(path) else ""
    if begin in body and end in body:
        head, rest = body.split(begin, 1)
        body = head + block + rest.split(end, 1)[1]
    else:
        body = body.rstrip() + "\n\n" + block + "\n"
    with open(path, "w") as f:
        f.write(body)


def record_figures(section, figures, path=os.path.join(HERE, "figures.json")):
    """Keeps a run's figures under `section` in figures.json beside RESULTS.md, for plot.py to
    draw (the other sections stay as the scripts last wrote them)."""
    data = {}
    if os.path.exists(path):
        with open(path) as f:
            data = json.load(f)
    data[section] = figures
    with open(path, "w") as f:
        json.dump(data, f, indent=1, sort_keys=True)
        f.write("\n")


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2
