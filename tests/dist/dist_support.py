"""What the tests of installing and packaging share: their arguments, running programs, the
options that --help names, and the commit the checkout is at."""

import argparse
import os
import re
import subprocess
import sys
import unittest

# Filled by main() from the command line that ctest gives.
CONFIG = argparse.Namespace()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--source", required=True, help="the checkout")
    parser.add_argument("--version", required=True, help="the version the build says it has")
    parser.add_argument("--wine-run", help="the build's Wine runner (Windows builds)")
    parser.add_argument("--windres", help="the resource compiler (Windows builds)")
    args, rest = parser.parse_known_args()
    CONFIG.__dict__.update(vars(args))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


def run(args, check=True, timeout=300, **kwargs):
    """Runs a program to its end; with check, a failure is a test failure that shows its output."""
    result = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError(
            f"{' '.join(map(str, args))} ended with {result.returncode}\n"
            f"stdout:\n{result.stdout}\nstderr:\n{result.stderr}")
    return result


def help_options(help_text):
    """Every option name in the Options section of --help: "-y, --yes" gives -y and --yes."""
    names = []
    section = help_text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    for line in section.splitlines():
        match = re.match(r"  (-[^\s,]*(?:, -\S+)?)", line)
        if match:
            names += [name.split(" ")[0] for name in match.group(1).split(", ")]
    if not names:
        raise AssertionError("--help names no option:\n" + help_text)
    return names


def checkout_commit(source):
    """The first 12 digits of the commit the checkout is at, as the build looks it up, or None."""
    try:
        top = subprocess.run(["git", "-C", source, "rev-parse", "--show-toplevel"],
                             capture_output=True, text=True)
        if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(source):
            return None
        head = subprocess.run(["git", "-C", source, "rev-parse", "HEAD"], capture_output=True,
                              text=True)
        return head.stdout.strip()[:12] if head.returncode == 0 else None
    except FileNotFoundError:
        return None


def check_version_text(test, text, commit):
    """--version: the version, then the commit when the build knew it."""
    lines = text.replace("\r\n", "\n").splitlines()
    test.assertEqual(lines[0], f"quorvel {CONFIG.version}", text)
    if commit:
        test.assertEqual(len(lines), 2, text)
        test.assertRegex(lines[1], rf"^commit {commit}( \([^)]*\))?$")
    else:
        test.assertEqual(len(lines), 1, text)


def files_below(root):
    """The files (and links) below a folder, as paths relative to it."""
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found
