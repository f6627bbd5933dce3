"""The Windows zip, made by CPack as make dist makes it: its name, its listing (no two names that
differ only in letter case), the CR LF line ends of its text files, the kind and the version block
of each program, and, unpacked and under Wine, that typing quorvel in cmd beside Quorvel.exe
reaches the console program."""

import os
import struct
import subprocess
import tempfile
import unittest
import zipfile

from dist_support import CONFIG, check_version_text, checkout_commit, main, run

LISTING = ["Quorvel.exe", "quorvel.com", "README.txt", "LICENSE.txt"]


def pe_machine_and_subsystem(data):
    """The machine and the subsystem of a PE image."""
    assert data[:2] == b"MZ", "no MZ header"
    header = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[header:header + 4] == b"PE\0\0", "no PE header"
    machine = struct.unpack_from("<H", data, header + 4)[0]
    subsystem = struct.unpack_from("<H", data, header + 24 + 68)[0]
    return machine, subsystem


class ZipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory(prefix="quorvel-zip-")
        run(["cpack", "--config", os.path.join(CONFIG.build, "CPackConfig.cmake"), "-B",
             cls.temp.name])
        cls.name = f"Quorvel-{CONFIG.version}-win32.zip"
        cls.zip = os.path.join(cls.temp.name, cls.name)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_name_and_listing(self):
        self.assertEqual([name for name in os.listdir(self.temp.name) if name.endswith(".zip")],
                         [self.name])
        with zipfile.ZipFile(self.zip) as archive:
            names = archive.namelist()
        self.assertEqual(sorted(names), sorted(LISTING))
        self.assertEqual(len({name.lower() for name in names}), len(names))

    def test_text_files_have_crlf_line_ends(self):
        with zipfile.ZipFile(self.zip) as archive:
            for packed, source in [("README.txt", "README.md"), ("LICENSE.txt", "LICENSE")]:
                data = archive.read(packed)
                self.assertGreater(data.count(b"\r\n"), 10, packed)
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), packed)  # no bare LF
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), packed)  # no bare CR
                with open(os.path.join(CONFIG.source, source), "rb") as file:
                    self.assertEqual(data.replace(b"\r\n", b"\n"), file.read(), packed)

    def test_programs(self):
        with zipfile.ZipFile(self.zip) as archive:
            window = pe_machine_and_subsystem(archive.read("Quorvel.exe"))
            console = pe_machine_and_subsystem(archive.read("quorvel.com"))
        self.assertEqual(window, (0x14C, 2))  # i386, Windows GUI
        self.assertEqual(console, (0x14C, 3))  # i386, Windows console: a PE named .com

    def test_version_blocks_carry_the_version(self):
        numbers = (CONFIG.version.split(".") + ["0"] * 4)[:4]
        with tempfile.TemporaryDirectory(prefix="quorvel-unzipped-") as folder:
            with zipfile.ZipFile(self.zip) as archive:
                archive.extractall(folder)
            for name in ["Quorvel.exe", "quorvel.com"]:
                # The resource compiler reads a program's resources back as a script.
                script = run([CONFIG.windres, "-J", "coff", "-O", "rc", "-i",
                              os.path.join(folder, name)]).stdout
                self.assertIn(f" FILEVERSION {', '.join(numbers)}\n", script, name)
                self.assertIn(f" PRODUCTVERSION {', '.join(numbers)}\n", script, name)
                for key, value in [("FileVersion", CONFIG.version),
                                   ("ProductVersion", CONFIG.version), ("OriginalFilename", name)]:
                    self.assertIn(f'VALUE "{key}", "{value}"', script, name)

    def test_cmd_finds_the_console_program_beside_the_window(self):
        with tempfile.TemporaryDirectory(prefix="quorvel-unzipped-") as folder:
            with zipfile.ZipFile(self.zip) as archive:
                archive.extractall(folder)
            # A wrong pick would open the window, which never ends by itself: the timeout ends it.
            try:
                result = run([CONFIG.wine_run, "cmd", "/c", "quorvel", "--version"], cwd=folder,
                             timeout=120)
            except subprocess.TimeoutExpired:
                self.fail("cmd did not start quorvel.com, or it did not end")
            check_version_text(self, result.stdout, checkout_commit(CONFIG.source))


if __name__ == "__main__":
    main()
