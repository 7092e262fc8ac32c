"""Builds the Debian package from a whole build tree and checks it: its files are exactly those
that `cmake --install` installs, its control fields, the systemd unit names a program in the
package, and the maintainer scripts enable the unit and tolerate a system without systemd.

Usage: check_package.py BUILD_DIR INSTALL_PREFIX VERSION
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

BUILD = PREFIX = VERSION = None


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def tree_files(root):
    found = set()
    for directory, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(directory, d))]:
            found.add("/" + os.path.relpath(os.path.join(directory, name), root))
    return found


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        out = os.path.join(cls.tmp.name, "out")
        run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out, cwd=BUILD)
        debs = glob.glob(os.path.join(out, "*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.root = os.path.join(cls.tmp.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)
        cls.control = os.path.join(cls.tmp.name, "control")
        run("dpkg-deb", "-e", cls.deb, cls.control)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_files_are_what_cmake_install_installs(self):
        installed = os.path.join(self.tmp.name, "installed")
        run("cmake", "--install", BUILD, "--prefix", PREFIX, env=dict(os.environ, DESTDIR=installed))
        listing = run("dpkg-deb", "-c", self.deb)
        packaged = {line.split(None, 5)[5].split(" -> ")[0][1:] for line in listing.splitlines()
                    if not line.startswith("d")}
        self.assertEqual(packaged, tree_files(installed))
        for path in ("bin/asaserver", "bin/asa-cli", "bin/asa-emulator", "lib/systemd/system/asaserver.service"):
            self.assertIn(os.path.join(PREFIX, path), packaged)

    def test_control_fields(self):
        field = lambda name: run("dpkg-deb", "-f", self.deb, name).strip()
        self.assertEqual(field("Package"), "asaserver")
        self.assertEqual(field("Version"), VERSION)
        self.assertEqual(field("Architecture"), run("dpkg", "--print-architecture").strip())
        self.assertTrue(field("Maintainer"))
        description = field("Description").splitlines()
        self.assertEqual(description[0], "network server of an analog signature analysis instrument")
        self.assertEqual(description[1].strip(), "XML-RPC server (TCP port 8888) of an analog signature analysis (ASA) "
                                                 "instrument.")
        self.assertFalse([line for line in description if line.strip().startswith(";")], "list separators leaked")
        depends = {re.split(r"[ (]", d.strip())[0] for d in field("Depends").split(",")}
        self.assertTrue({"libc6", "libstdc++6", "libsystemd0"} <= depends, depends)

    def test_unit_starts_a_packaged_program_that_runs(self):
        with open(os.path.join(self.root, PREFIX.lstrip("/"), "lib/systemd/system/asaserver.service")) as f:
            unit = f.read()
        exec_start = re.search(r"^ExecStart=(\S+)", unit, re.M).group(1)
        self.assertTrue(os.access(os.path.join(self.root, exec_start.lstrip("/")), os.X_OK), exec_start)
        self.assertIn("WantedBy=multi-user.target", unit)
        cli = os.path.join(self.root, PREFIX.lstrip("/"), "bin/asa-cli")
        self.assertEqual(run(cli, "--version").strip(), "asa-cli " + VERSION)

    def test_maintainer_scripts_enable_the_unit_and_tolerate_no_systemd(self):
        for script in ("postinst", "prerm", "postrm"):
            self.assertTrue(os.access(os.path.join(self.control, script), os.X_OK), script)
        scripts = lambda *steps, path: [run("/bin/sh", os.path.join(self.control, s), arg, env={"PATH": path})
                                        for s, arg in steps]
        steps = (("postinst", "configure"), ("prerm", "remove"), ("postrm", "remove"), ("postrm", "purge"))

        # No helper and no systemctl at all: every step still succeeds.
        empty = os.path.join(self.tmp.name, "empty-bin")
        os.makedirs(empty, exist_ok=True)
        scripts(*steps, path=empty)

        # With Debian's helper present, the unit is enabled on install and purged at the end.
        fake = os.path.join(self.tmp.name, "fake-bin")
        os.makedirs(fake, exist_ok=True)
        log = os.path.join(self.tmp.name, "helper.log")
        with open(os.path.join(fake, "deb-systemd-helper"), "w") as f:
            f.write('#!/bin/sh\necho "$@" >> %s\n' % log)
        os.chmod(os.path.join(fake, "deb-systemd-helper"), 0o755)
        scripts(*steps, path=fake)
        with open(log) as f:
            calls = f.read().splitlines()
        self.assertIn("enable asaserver.service", calls)
        self.assertIn("purge asaserver.service", calls)
        self.assertLess(calls.index("--quiet was-enabled asaserver.service"), calls.index("enable asaserver.service"))


if __name__ == "__main__":
    BUILD, PREFIX, VERSION = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
