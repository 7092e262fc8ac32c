"""End to end: asaserver --real drives the instrument emulator, seen through Python's own XML-RPC client.

Usage: e2e_measurer_real.py ASASERVER ASA_EMULATOR LOOPBACK_ADDRESS [unittest args]
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xmlrpc.client

ASASERVER = EMULATOR = ADDRESS = None
PORT = 8888


def eventually(condition, deadline=60.0, what="condition"):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def wait_for_port(proc):
    def listening():
        if proc.poll() is not None:
            raise RuntimeError("asaserver ended early: " + proc.stderr.read())
        try:
            with socket.create_connection((ADDRESS, PORT), timeout=0.5):
                return True
        except OSError:
            return False
    eventually(listening, 20, "asaserver to listen")


class Emulator:
    """asa-emulator keeping a link at the given path, controlled through its standard input."""

    def __init__(self, link):
        self.proc = subprocess.Popen([EMULATOR, "--link", link, "--time-scale", "0.001"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.device = self.proc.stdout.readline().strip()

    def control(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        reply = self.proc.stdout.readline().strip()
        if not reply.startswith("ok"):
            raise AssertionError(line + " -> " + reply)
        return reply

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def settings(**changes):
    s = {"desc_frequency": 10000000.0, "probe_signal_frequency": 100000.0, "number_points": 1000,
         "number_charge_points": 512, "max_voltage": 1.0, "max_current": 0.5, "measure_flags": 1,
         "current_model_type": "", "current_model_nominal": 150.0, "trigger_mode": "Manual"}
    s.update(changes)
    return s


class RealServer(unittest.TestCase):
    """One asaserver --real, started before its instrument appears, in a working directory that
    takes no files (as a service started from a read-only directory): the command log is off, so
    that costs nothing."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.link = os.path.join(cls.directory.name, "asa-instrument")
        cls.server = subprocess.Popen([ASASERVER, "--real", "-port", cls.link, "-ip", ADDRESS],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                      cwd="/proc")
        cls.log = []
        threading.Thread(target=lambda: cls.log.extend(iter(cls.server.stderr.readline, "")),
                         daemon=True).start()
        wait_for_port(cls.server)
        cls.rpc = xmlrpc.client.ServerProxy("http://%s:%d/" % (ADDRESS, PORT))
        cls.emulator = None

    @classmethod
    def tearDownClass(cls):
        if cls.emulator:
            cls.emulator.stop()
        cls.server.kill()
        cls.server.communicate(timeout=10)
        cls.directory.cleanup()

    def wait_until_done(self, deadline=60.0):
        return eventually(lambda: (lambda s: s if s["operation_status"] != 1 else None)(
            self.rpc.get_last_operation_status()), deadline, "the operation to end")["operation_status"]

    def logged(self, text):
        return sum(text in line for line in list(self.log))

    def found(self, blue_raw, deadline=60.0):
        """The worker's passes read the instrument again: its probe temperature and a good pass."""
        if not RealServer.emulator:
            RealServer.emulator = Emulator(self.link)
        self.emulator.control("temp blue %d" % blue_raw)
        eventually(lambda: self.rpc.get_temp_probes()["blue_temp"] == blue_raw and
                   self.rpc.get_last_operation_status()["operation_status"] == 0, deadline, "the instrument")

    def test_a_server_without_instrument_finds_it_then_sets_measures_reads_buttons_and_calibrates(self):
        # No instrument yet: the server answers from its default records.
        answer = self.rpc.get_settings()
        self.assertEqual((answer["status_code"], answer["probe_signal_frequency"]), (0, 100000.0))

        RealServer.emulator = Emulator(self.link)
        self.found(33)

        self.assertEqual(self.rpc.set_settings(settings())["status_code"], 0)
        self.assertEqual(self.wait_until_done(), 0)
        answer = eventually(lambda: (lambda s: s if s["number_points"] == 1000 else None)(self.rpc.get_settings()),
                            what="the settings read back")
        self.assertEqual(answer["desc_frequency"], 14285714.0)
        self.assertEqual((answer["max_voltage"], answer["max_current"]), (1.0, 0.5))
        self.assertEqual(answer["number_charge_points"], 512)
        ivc = self.rpc.get_ivc()
        self.assertEqual((len(ivc["voltage"]), len(ivc["current"])), (1000, 1000))
        # 1 V through 2000 ohm into the emulator's 1000 ohm: 0.33 V across the load.
        self.assertGreater(max(ivc["voltage"]) - min(ivc["voltage"]), 0.5, "a measured sine, not zeros")

        self.emulator.control("press gray")
        eventually(lambda: self.rpc.get_status_buttons()["gray_button"] == 1, what="the press")
        self.assertEqual(self.rpc.get_status_buttons()["gray_button"], 0)

        # Row 252 (100000 Hz, 1.0 V, 0.5 mA) loses its components, and the instrument's own
        # calibration gives them back: the values its EEPROM held at the start.
        loaded = {k: v for k, v in self.rpc.get_coefficients().items() if k.endswith("_list")}
        cleared = {k: list(v) for k, v in loaded.items()}
        cleared["voltage_calibration_kz_list"][252] = cleared["current_calibration_kz_list"][252] = 0
        self.assertEqual(self.rpc.set_coefficients(cleared)["status_code"], 0)
        self.assertEqual(self.wait_until_done(), 0)
        self.assertEqual(self.rpc.get_coefficients()["voltage_calibration_kz_list"][252], 0)
        self.assertEqual(self.rpc.calibrate({"type": 0})["status_code"], 0)
        self.assertEqual(self.wait_until_done(), 0)
        table = self.rpc.get_coefficients()
        for key in ("voltage_calibration_kz_list", "current_calibration_kz_list"):
            self.assertEqual(table[key][252], loaded[key][252], key)
            self.assertNotEqual(table[key][252], 0, key)

    def test_unplugged_while_its_table_loads_then_replugged_the_instrument_measures_again(self):
        self.found(40)
        # Slow replies make the table load after the next reopen last about 11 s (2280 words).
        loads = self.logged("Added task to read coefficients from measurer")
        self.emulator.control("fault slow 5")
        self.emulator.control("unplug")
        self.emulator.control("replug")
        # The reopen finds the instrument and starts reading its table; then it goes again.
        eventually(lambda: self.logged("Added task to read coefficients from measurer") > loads,
                   what="the table load after a reopen")
        self.emulator.control("unplug")
        self.emulator.control("fault none")
        lost = [self.rpc.get_last_operation_status()["operation_status"] for _ in range(20)]
        self.assertTrue(all(code < 0 for code in lost), lost)
        replugged = time.monotonic()
        self.emulator.control("replug")
        self.found(41)
        print("\nfound again %.2f s after the replug" % (time.monotonic() - replugged), file=sys.stderr)

        self.assertEqual(self.rpc.set_settings(settings(number_points=300))["status_code"], 0)
        self.assertEqual(self.wait_until_done(), 0)
        ivc = self.rpc.get_ivc()
        self.assertEqual(len(ivc["voltage"]), 300)
        self.assertGreater(max(ivc["voltage"]) - min(ivc["voltage"]), 0.2, "a measured sine")

    def test_full_calibration_over_a_client_table_with_current_sensor_offsets_completes(self):
        self.found(42)
        loaded = {k: v for k, v in self.rpc.get_coefficients().items() if k.endswith("_list")}
        table = dict(loaded, current_calibration_list=[(i % 7) - 3 for i in range(380)],
                     voltage_calibration_kz_list=[0] * 380, current_calibration_kz_list=[0] * 380)
        self.assertEqual(self.rpc.set_coefficients(table)["status_code"], 0)
        self.assertEqual(self.wait_until_done(), 0)
        self.emulator.control("time-scale 0")  # 380 rows of the instrument's own calibration
        try:
            started = time.monotonic()
            self.assertEqual(self.rpc.calibrate({"type": 4})["status_code"], 0)
            # Every call is answered at once meanwhile, the table from the copy held before.
            self.assertEqual(self.rpc.get_coefficients()["current_calibration_list"][:3], [-3, -2, -1])
            self.assertEqual(self.rpc.get_last_operation_status()["operation_status"], 1)
            self.assertEqual(self.wait_until_done(300), 0)
            print("\nfull calibration of 380 rows: %.1f s" % (time.monotonic() - started), file=sys.stderr)
        finally:
            self.emulator.control("time-scale 0.001")
        calibrated = self.rpc.get_coefficients()
        self.assertTrue(all(v != 0 for v in calibrated["voltage_calibration_kz_list"]))
        self.assertTrue(all(v != 0 for v in calibrated["current_calibration_kz_list"]))
        self.assertEqual(calibrated["current_calibration_list"], table["current_calibration_list"])
        # The instrument is left at the settings it had before.
        self.assertEqual(self.rpc.get_settings()["probe_signal_frequency"], 100000.0)
        self.assertEqual(self.rpc.set_coefficients(loaded)["status_code"], 0)
        self.assertEqual(self.wait_until_done(), 0)


if __name__ == "__main__":
    ASASERVER, EMULATOR, ADDRESS = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
