#!/usr/bin/env python3
"""Runs the quorvel program round after round with several --jobs on a generated tree.

Each round checks the tree (--check) and renames a fresh copy of it with each number of jobs,
and compares every answer with the one --jobs 1 gave: the same output, the same exit status and,
after a run, the same tree, byte for byte. A crash, a hang (no answer within --timeout seconds)
or a different answer ends the soak with a failure that says which round and which jobs.

Usage: jobs_soak.py --quorvel PROGRAM [--wine-run WINE_RUN] [--files N] [--rounds R]
                    [--jobs 2,4,8] WORK_FOLDER
With --wine-run, PROGRAM is quorvel.com and runs under Wine; paths are given to it on drive Z:.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "bench", "generate_tree.py")
OLD = "Orion"
NEW = "Vega"


def program_path(args, path):
    if not args.wine_run:
        return path
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run(args, arguments, what):
    command = ([args.wine_run] if args.wine_run else []) + [args.quorvel] + arguments
    env = dict(os.environ)
    env["XDG_STATE_HOME"] = os.path.join(args.work, "state")
    try:
        done = subprocess.run(command, capture_output=True, timeout=args.timeout, env=env)
    except subprocess.TimeoutExpired:
        sys.exit(f"jobs_soak: {what}: no answer within {args.timeout} s (a hang)")
    output = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    errors = done.stderr.decode("utf-8", "replace")
    # The program's own statuses are small; anything else is a crash.
    if done.returncode not in (0, 1):
        sys.exit(f"jobs_soak: {what}: ended with status {done.returncode}\n{output}\n{errors}")
    return done.returncode, output


def snapshot(root):
    entries = []
    for folder, folders, files in os.walk(root):
        folders.sort()
        relative = os.path.relpath(folder, root)
        entries.append(relative + "/")
        for name in sorted(files):
            with open(os.path.join(folder, name), "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            entries.append(os.path.join(relative, name) + " " + digest)
    return entries


def fresh_copy(tree, copies):
    shutil.rmtree(copies, ignore_errors=True)
    os.makedirs(copies)
    shutil.copytree(tree, os.path.join(copies, OLD), symlinks=True)
    return os.path.join(copies, OLD)


def check_and_run(args, tree, copies, jobs, what):
    check = run(args, ["--check", "--jobs", str(jobs), program_path(args, tree)], what + " --check")
    copy = fresh_copy(tree, copies)
    renamed = run(args, ["--yes", "--no-journal", "--jobs", str(jobs), program_path(args, copy),
                         NEW], what + " run")
    return check, renamed, snapshot(os.path.join(copies, NEW))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--quorvel", required=True)
    p.add_argument("--wine-run")
    p.add_argument("--files", type=int, default=3000)
    p.add_argument("--rounds", type=int, default=10)
    p.add_argument("--jobs", default="2,4,8")
    p.add_argument("--timeout", type=int, default=600)
    p.add_argument("work")
    args = p.parse_args()
    args.work = os.path.abspath(args.work)
    jobs = [int(j) for j in args.jobs.split(",")]

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    tree = os.path.join(args.work, "tree", OLD)
    subprocess.run([sys.executable, GENERATOR, "--files", str(args.files), "--old", OLD, tree],
                   check=True, stdout=subprocess.DEVNULL)
    copies = os.path.join(args.work, "copies")
    expected = check_and_run(args, tree, copies, 1, "--jobs 1")
    for number in range(1, args.rounds + 1):
        for j in jobs:
            what = f"round {number}, --jobs {j}"
            got = check_and_run(args, tree, copies, j, what)
            for part, name in enumerate(("the check", "the run", "the tree after the run")):
                if got[part] != expected[part]:
                    sys.exit(f"jobs_soak: {what}: {name} differs from --jobs 1:\n"
                             f"{got[part]}\n--jobs 1:\n{expected[part]}")
        print(f"jobs_soak: round {number} of {args.rounds}: --jobs {args.jobs} as --jobs 1",
              flush=True)
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
