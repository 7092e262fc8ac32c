"""asaserver-gui refuses a command line it does not understand before any window exists:
a usage line, the error, and exit status 2.

usage: e2e_command_line.py PATH_TO_ASASERVER_GUI
"""
import os
import subprocess
import sys
import unittest

PROGRAM = sys.argv.pop(1)


class BadCommandLine(unittest.TestCase):
    def test_usage_error_and_status_2(self):
        cases = [
            (["-p", "x"], "asaserver-gui: error: argument -p: invalid int value: 'x'"),
            (["-p"], "asaserver-gui: error: argument -p: expected one argument"),
            (["--help"], "asaserver-gui: error: unrecognized arguments: --help"),
        ]
        # No display at all: the program must not get as far as needing one.
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        for args, error in cases:
            with self.subTest(args=args):
                done = subprocess.run([PROGRAM, *args], env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2)
                lines = done.stderr.splitlines()
                self.assertIn("usage: asaserver-gui [-p P]", lines)
                self.assertEqual(lines[lines.index("usage: asaserver-gui [-p P]") + 1], error)


if __name__ == "__main__":
    unittest.main()
