"""The Debian package, made by CPack as make dist makes it: its name, control fields and contents,
lintian's verdict, and an install into a throwaway root with the dependencies it declares
checked against this machine's packages, the program run from there, then its removal."""

import os
import re
import subprocess
import tempfile
import unittest

from dist_support import CONFIG, check_version_text, checkout_commit, files_below, main, run

CONTENTS = {
    "usr/bin/quorvel": 0o755,
    "usr/share/man/man1/quorvel.1.gz": 0o644,
    "usr/share/bash-completion/completions/quorvel": 0o644,
    "usr/share/zsh/vendor-completions/_quorvel": 0o644,
    "usr/share/fish/vendor_completions.d/quorvel.fish": 0o644,
    "usr/share/doc/quorvel/README.md": 0o644,
    "usr/share/doc/quorvel/copyright": 0o644,
    "usr/share/doc/quorvel/changelog.gz": 0o644,
}


class DebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="quorvel-deb-")
        run(["cpack", "--config", os.path.join(CONFIG.build, "CPackConfig.cmake"), "-G", "DEB",
             "-B", cls.temp.name])
        cls.arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.name = f"quorvel_{CONFIG.version}_{cls.arch}.deb"
        cls.deb = os.path.join(cls.temp.name, cls.name)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def field(self, name):
        return run(["dpkg-deb", "--field", self.deb, name]).stdout.rstrip("\n")

    def test_file_name(self):
        made = [name for name in os.listdir(self.temp.name) if name.endswith(".deb")]
        self.assertEqual(made, [self.name])

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "quorvel")
        self.assertEqual(self.field("Version"), CONFIG.version)
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertEqual(self.field("Section"), "devel")
        self.assertEqual(self.field("Priority"), "optional")
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>$")
        synopsis, *extended = self.field("Description").split("\n")
        self.assertRegex(synopsis, r"^\S.{10,79}$")
        self.assertTrue(extended and all(line.startswith(" ") and len(line) <= 80
                                         for line in extended), extended)
        self.assertGreater(int(self.field("Installed-Size")), 0)
        # The libraries the program links, each with the version it needs.
        depends = dict(re.findall(r"([a-z0-9.+-]+) \((>= [^)]+)\)", self.field("Depends")))
        for library in ["libc6", "libstdc++6", "libgcc-s1"]:
            self.assertIn(library, depends)

    def test_contents(self):
        listing = run(["dpkg-deb", "--contents", self.deb]).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _, _, _, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
            else:
                files[path.removeprefix("./")] = mode
        self.assertEqual(set(files), set(CONTENTS))
        for path, mode in CONTENTS.items():
            self.assertEqual(files[path], "-" + "".join(
                flag if mode & (1 << (8 - i)) else "-" for i, flag in enumerate("rwxrwxrwx")),
                path)

    def test_copyright_is_the_licence_in_debian_form(self):
        with tempfile.TemporaryDirectory() as folder:
            run(["dpkg-deb", "--extract", self.deb, folder])
            with open(os.path.join(folder, "usr/share/doc/quorvel/copyright")) as file:
                copyright = file.read()
            with open(os.path.join(CONFIG.source, "LICENSE")) as file:
                licence = file.read()
            holders = re.search(r"^Copyright \(c\) (.+)$", licence, re.M).group(1)
            self.assertIn(f"\nFiles: *\nCopyright: {holders}\nLicense: MIT\n", copyright)
            terms = licence.split(holders + "\n", 1)[1].strip()
            self.assertIn("\n".join(" " + line if line else " ." for line in terms.split("\n")),
                          copyright)

    def test_lintian_finds_no_error(self):
        result = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", self.deb],
                     check=False)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_installs_into_a_throwaway_root_runs_and_goes_away(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-root-") as root:
            database = os.path.join(root, "var/lib/dpkg")
            for folder in ["info", "updates", "triggers"]:
                os.makedirs(os.path.join(database, folder))
            # The root knows the packages it depends on as this machine has them, so dpkg checks
            # the declared dependencies for real.
            depends = re.findall(r"([a-z0-9.+-]+) \(", self.field("Depends"))
            with open(os.path.join(database, "status"), "w") as status:
                for package in depends:
                    # Of this architecture: a machine with Wine has the i386 ones too.
                    stanza = run(["dpkg-query", "--status", f"{package}:{self.arch}"],
                                 check=False)
                    if stanza.returncode != 0:
                        stanza = run(["dpkg-query", "--status", package])
                    status.write(stanza.stdout.rstrip("\n") + "\n\n")
            dpkg = ["dpkg", "--root=" + root, "--log=/dev/null"]
            if os.geteuid() != 0:
                dpkg.append("--force-not-root")
            run(dpkg + ["--install", self.deb])
            self.assertEqual(files_below(os.path.join(root, "usr")),
                             {path.removeprefix("usr/") for path in CONTENTS})
            check_version_text(self, run([os.path.join(root, "usr/bin/quorvel"), "--version"]).stdout,
                               checkout_commit(CONFIG.source))
            page = run(["man", "-l", os.path.join(root, "usr/share/man/man1/quorvel.1.gz")],
                       env=dict(os.environ, MANPAGER="cat", MAN_DISABLE_SECCOMP="1")).stdout
            self.assertIn("--dry-run", re.sub(".\b", "", page))
            self.assertIn("ii  quorvel", run(dpkg + ["--list", "quorvel"]).stdout)
            run(dpkg + ["--remove", "quorvel"])
            self.assertEqual(files_below(os.path.join(root, "usr")), set())


if __name__ == "__main__":
    main()
