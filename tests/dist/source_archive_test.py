"""The source archive, made by CPack as make dist makes it: one top folder holding the checkout
without build output or git's files, and a COMMIT file through which a build made from the
unpacked archive still says its commit; built and installed from there as the README says."""

import os
import tarfile
import tempfile
import unittest

from dist_support import CONFIG, check_version_text, checkout_commit, main, run


class SourceArchiveTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="quorvel-source-")
        run(["cpack", "--config", os.path.join(CONFIG.build, "CPackSourceConfig.cmake"), "-B",
             cls.temp.name])
        cls.top = f"quorvel-{CONFIG.version}"
        cls.archive = os.path.join(cls.temp.name, cls.top + ".tar.gz")
        with tarfile.open(cls.archive) as archive:
            cls.names = archive.getnames()
        cls.commit = checkout_commit(CONFIG.source)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_listing(self):
        self.assertTrue(all(name == self.top or name.startswith(self.top + "/")
                            for name in self.names))
        inside = {name.removeprefix(self.top + "/") for name in self.names}
        for wanted in ["CMakeLists.txt", "CMakePresets.json", "LICENSE", "README.md", "Makefile",
                       "cli/options.cpp", "tools/make_cli_docs.cpp", "packaging/CMakeLists.txt",
                       "samples/Alpha", "tests/dist/deb_test.py"]:
            self.assertIn(wanted, inside)
        for name in inside:
            self.assertFalse(name == "build" or name.startswith("build/"), name)
            self.assertFalse(name == ".git" or name.startswith(".git/"), name)
        # Every file git knows is there.
        if self.commit:
            tracked = run(["git", "-C", CONFIG.source, "ls-files"]).stdout.splitlines()
            missing = [name for name in tracked
                       if name not in inside and os.path.exists(os.path.join(CONFIG.source, name))]
            self.assertEqual(missing, [])

    def test_commit_file(self):
        inside = {name.removeprefix(self.top + "/") for name in self.names}
        if not self.commit:
            self.assertNotIn("COMMIT", inside)
            return
        with tarfile.open(self.archive) as archive:
            text = archive.extractfile(self.top + "/COMMIT").read().decode()
        self.assertRegex(text, rf"^{self.commit} \d{{4}}-\d\d-\d\d( modified)?\n$")

    def test_builds_and_installs_as_the_readme_says_and_knows_its_commit(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-from-source-") as folder:
            run(["tar", "-xzf", self.archive, "-C", folder])
            source = os.path.join(folder, self.top)
            build = os.path.join(folder, "build")
            # Without the tests, so without GoogleTest.
            run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                 "-DQUORVEL_TESTS=OFF"])
            run(["cmake", "--build", build, "-j", "4"], timeout=600)
            staging = os.path.join(folder, "staging")
            run(["cmake", "--install", build], env=dict(os.environ, DESTDIR=staging))
            installed = os.path.join(staging, "usr/local")
            for path in ["bin/quorvel", "share/man/man1/quorvel.1",
                         "share/bash-completion/completions/quorvel"]:
                self.assertTrue(os.path.isfile(os.path.join(installed, path)), path)
            check_version_text(self, run([os.path.join(installed, "bin/quorvel"),
                                          "--version"]).stdout, self.commit)

if __name__ == "__main__":
    main()
