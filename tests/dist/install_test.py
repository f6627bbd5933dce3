"""cmake --install of the command line, into a DESTDIR and into a plain prefix: the files land in
their places, the installed program runs, its manual page renders and names exactly the options
--help names, and each completion script loads in its shell from its usual place and completes
those options."""

import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from dist_support import (CONFIG, check_version_text, checkout_commit, files_below, help_options,
                          main, run)

EXPECTED_FILES = {
    "bin/quorvel",
    "share/man/man1/quorvel.1",
    "share/bash-completion/completions/quorvel",
    "share/zsh/site-functions/_quorvel",
    "share/fish/vendor_completions.d/quorvel.fish",
    "share/doc/quorvel/README.md",
    "share/doc/quorvel/LICENSE",
}


def install(prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir:
        env["DESTDIR"] = destdir
    run(["cmake", "--install", CONFIG.build, "--prefix", prefix], env=env)


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="quorvel-install-")
        cls.root = os.path.join(cls.temp.name, "root")
        install("/usr", destdir=cls.root)
        cls.usr = os.path.join(cls.root, "usr")
        cls.program = os.path.join(cls.usr, "bin", "quorvel")
        cls.help = run([cls.program, "--help"]).stdout
        cls.options = help_options(cls.help)
        # A folder to complete in: one folder and one file that share the start of their names.
        cls.work = os.path.join(cls.temp.name, "work")
        os.makedirs(os.path.join(cls.work, "subfolder"))
        os.makedirs(os.path.join(cls.work, "with space"))
        open(os.path.join(cls.work, "subfile.txt"), "w").close()
        cls.home = os.path.join(cls.temp.name, "home")
        os.makedirs(cls.home)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def shell_env(self, **extra):
        """A clean environment for a shell: the installed program first on PATH, a home of its own."""
        env = {
            "PATH": os.path.join(self.usr, "bin") + ":/usr/bin:/bin",
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "LC_ALL": "C.UTF-8",
            "TERM": "vt100",
        }
        env.update(extra)
        return env

    def test_files_land_in_their_places(self):
        self.assertEqual(files_below(self.usr), EXPECTED_FILES)
        self.assertTrue(os.access(self.program, os.X_OK))
        with open(os.path.join(self.usr, "share/doc/quorvel/LICENSE")) as installed, \
                open(os.path.join(CONFIG.source, "LICENSE")) as source:
            self.assertEqual(installed.read(), source.read())

    def test_a_prefix_without_destdir(self):
        prefix = os.path.join(self.temp.name, "opt", "quorvel")
        install(prefix)
        self.assertEqual(files_below(prefix), EXPECTED_FILES)
        check_version_text(self, run([os.path.join(prefix, "bin/quorvel"), "--version"]).stdout,
                           checkout_commit(CONFIG.source))

    def test_version_and_help(self):
        check_version_text(self, run([self.program, "--version"]).stdout,
                           checkout_commit(CONFIG.source))
        self.assertTrue(self.help.startswith("Usage: quorvel [options] FOLDER NEW_TEXT\n"))
        for option in ["--old", "--dry-run", "-y", "--yes", "--help", "--version", "--"]:
            self.assertIn(option, self.options)

    def test_a_dry_run_on_the_sample_changes_nothing(self):
        work = os.path.join(self.temp.name, "dry-run")
        shutil.copytree(os.path.join(CONFIG.source, "samples", "Alpha"),
                        os.path.join(work, "Alpha"))

        def snapshot():
            tree = {}
            for path in sorted(files_below(work)):
                with open(os.path.join(work, path), "rb") as file:
                    tree[path] = file.read()
            return tree

        before = snapshot()
        result = run([self.program, "--dry-run", os.path.join(work, "Alpha"), "Beta"])
        match = re.search(r"^Dry run: (\d+) file\(s\) would be rewritten and (\d+) name\(s\) "
                          r"would change; nothing was changed\.$", result.stdout, re.M)
        self.assertTrue(match, result.stdout)
        self.assertGreater(int(match.group(1)), 0)
        self.assertGreater(int(match.group(2)), 0)
        self.assertIn("rename " + os.path.join(work, "Alpha"), result.stdout)
        self.assertEqual(snapshot(), before)

    # The manual page -----------------------------------------------------------------------

    def test_manual_page_renders_and_names_every_option(self):
        page = os.path.join(self.usr, "share/man/man1/quorvel.1")
        result = run(["man", "--warnings", "-l", page],
                     env=self.shell_env(MANWIDTH="80", MAN_DISABLE_SECCOMP="1", MANPAGER="cat",
                                        PAGER="cat"))
        self.assertEqual(result.stderr, "")
        text = re.sub(".\b", "", result.stdout)
        self.assertRegex(text, r"\nNAME\n +quorvel - \S")
        self.assertIn(f"quorvel {CONFIG.version}", text.splitlines()[-1])
        sections = dict(re.findall(r"^([A-Z][A-Z ]+)\n(.*?)(?=^[A-Z][A-Z ]+$|\Z)", text,
                                   re.M | re.S))
        self.assertIn("OPTIONS", sections)
        named = []
        for tag in re.findall(r"^ {7}(-.*)$", sections["OPTIONS"], re.M):
            named += [name.split()[0] for name in re.split(r", (?=-)", tag.split("   ")[0])]
        self.assertEqual(sorted(named), sorted(self.options))
        for status in ["0", "1", "2", "3", "130"]:
            self.assertRegex(sections["EXIT STATUS"], rf"(?m)^ {{7}}{status} ")

    # bash ----------------------------------------------------------------------------------

    def bash_completions(self, *cases, loader=False):
        """What _quorvel offers for each case (the words on the line, the last being typed)."""
        completion = os.path.join(self.usr, "share/bash-completion/completions/quorvel")
        if loader:
            # bash-completion's own loader, finding the script below XDG_DATA_DIRS.
            script = ("source /usr/share/bash-completion/bash_completion\n"
                      "__load_completion quorvel || echo 'not loaded'\n")
        else:
            script = f"source '{completion}'\n"
        script += ("complete -p quorvel\n"
                   "t() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMPREPLY=()\n"
                   "      _quorvel 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\" '<<end>>'; }\n")
        for case in cases:
            script += "t " + " ".join("'" + word + "'" for word in case) + "\n"
        result = run(["bash", "--norc", "--noprofile", "-c", script], cwd=self.work,
                     env=self.shell_env(XDG_DATA_DIRS=os.path.join(self.usr, "share")))
        self.assertNotIn("not loaded", result.stdout)
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "complete -F _quorvel quorvel")
        blocks = "\n".join(lines[1:]).split("<<end>>")
        return [sorted(filter(None, block.split("\n"))) for block in blocks[:len(cases)]]

    def test_bash_completes_the_options(self):
        every, prefix, values, attached, folder, spaced, new_text, after_value, after_end = \
            self.bash_completions(
                ["quorvel", "-"], ["quorvel", "--ma"], ["quorvel", "--line-ends", ""],
                ["quorvel", "--line-ends", "=", "c"], ["quorvel", "sub"], ["quorvel", "wi"],
                ["quorvel", "subfolder", "sub"], ["quorvel", "--old", "x", "sub"],
                ["quorvel", "--", "-"])
        self.assertEqual(every, sorted(self.options))
        self.assertEqual(prefix, ["--match-case"])
        self.assertEqual(values, ["crlf", "keep"])
        self.assertEqual(attached, ["crlf"])
        self.assertEqual(folder, ["subfolder"])  # folders only, for FOLDER
        self.assertEqual(spaced, ["with space"])  # one name, not two words
        self.assertEqual(new_text, [])
        self.assertEqual(after_value, ["subfolder"])  # the value of --old is no operand
        self.assertEqual(after_end, [])  # after --, "-" begins an operand

    def test_bash_completion_loads_through_bash_completion(self):
        [prefix] = self.bash_completions(["quorvel", "--dry"], loader=True)
        self.assertEqual(prefix, ["--dry-run"])

    # zsh -----------------------------------------------------------------------------------

    def zsh_lines(self, typed):
        """Types each line into an interactive zsh with Tab at its end, then Enter, and gives the
        words quorvel (a shell function here) got for each: the line as completion left it."""
        fpath = os.path.join(self.usr, "share/zsh/site-functions")
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.work)
                os.execvpe("zsh", ["zsh", "-f", "-i"], self.shell_env())
            finally:
                os._exit(127)
        try:
            os.write(fd, (f"unsetopt beep; fpath=('{fpath}' $fpath); autoload -Uz compinit; "
                          "compinit -u -D; quorvel() { print -r -- \"<<$#:$*>>\" }\n").encode())
            for line in typed:
                os.write(fd, (line + "\t\n").encode())
            output = b""
            deadline = time.monotonic() + 60
            while len(re.findall(rb"<<\d+:", output)) < len(typed) and time.monotonic() < deadline:
                ready, _, _ = select.select([fd], [], [], 0.5)
                if ready:
                    try:
                        output += os.read(fd, 65536)
                    except OSError:
                        break
            os.write(fd, b"exit\n")
        finally:
            os.close(fd)
            os.waitpid(pid, 0)
        got = re.findall(r"<<\d+:(.*?)>>", output.decode(errors="replace"))
        self.assertEqual(len(got), len(typed), output.decode(errors="replace"))
        return got

    @staticmethod
    def unique_prefixes(options):
        """For each long option the shortest start that names it alone."""
        longs = [option for option in options if option.startswith("--") and option != "--"]
        prefixes = {}
        for option in longs:
            for length in range(3, len(option) + 1):
                if sum(other.startswith(option[:length]) for other in longs) == 1:
                    prefixes[option] = option[:length]
                    break
        return prefixes

    def test_zsh_completes_the_options(self):
        prefixes = self.unique_prefixes(self.options)
        cases = {option: "quorvel " + prefix for option, prefix in prefixes.items()}
        extra = ["quorvel --line-ends c", "quorvel sub", "quorvel subfolder sub",
                 "quorvel --help --d"]
        got = self.zsh_lines(list(cases.values()) + extra)
        for (option, _), line in zip(cases.items(), got):
            self.assertEqual(line.rstrip("="), option)
        self.assertEqual(got[len(cases):], ["--line-ends crlf", "subfolder", "subfolder sub",
                                            "--help --d"])

    # fish ----------------------------------------------------------------------------------

    def fish_completions(self, line):
        # fish reads vendor_completions.d below every folder of XDG_DATA_DIRS, and loads a
        # command's completions once the command is on PATH.
        result = run(["fish", "-c", "complete -C " + "'" + line + "'"], cwd=self.work,
                     env=self.shell_env(XDG_DATA_DIRS=os.path.join(self.usr, "share") +
                                        ":/usr/share"))
        return sorted(entry.split("\t")[0] for entry in result.stdout.splitlines())

    def test_fish_completes_the_options(self):
        self.assertEqual(self.fish_completions("quorvel -"),
                         sorted(option for option in self.options if option != "--"))
        self.assertEqual(self.fish_completions("quorvel --ma"), ["--match-case"])
        self.assertEqual(self.fish_completions("quorvel --line-ends "), ["crlf", "keep"])
        self.assertEqual(self.fish_completions("quorvel --color "), ["always", "auto", "never"])
        self.assertEqual(self.fish_completions("quorvel sub"), ["subfolder/"])
        self.assertEqual(self.fish_completions("quorvel --old x sub"), ["subfolder/"])
        self.assertEqual(self.fish_completions("quorvel subfolder sub"), [])


if __name__ == "__main__":
    main()
