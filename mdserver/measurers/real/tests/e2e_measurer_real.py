"""End to end: asaserver --real drives the instrument emulator, seen through Python's own XML-RPC client.

Usage: e2e_measurer_real.py ASASERVER ASA_EMULATOR LOOPBACK_ADDRESS [unittest args]
"""
import os
import socket
import subprocess
import sys
import tempfile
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
        self.proc = subprocess.Popen([EMULATOR, "--link", link, "--measure-time", "1"], stdin=subprocess.PIPE,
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
    """One asaserver --real, started before its instrument appears."""

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.link = os.path.join(cls.directory.name, "asa-instrument")
        cls.server = subprocess.Popen([ASASERVER, "--real", "-port", cls.link, "-ip", ADDRESS],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                      cwd=cls.directory.name)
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

    def wait_until_done(self):
        return eventually(lambda: self.rpc.get_last_operation_status()["operation_status"] != 1 and
                          self.rpc.get_last_operation_status(), what="the operation to end")["operation_status"]

    def test_instrument_found_then_set_measure_buttons_and_calibrate(self):
        # No instrument yet: the server answers from its default records.
        answer = self.rpc.get_settings()
        self.assertEqual((answer["status_code"], answer["probe_signal_frequency"]), (0, 100000.0))

        RealServer.emulator = Emulator(self.link)
        self.emulator.control("temp blue 33")
        eventually(lambda: self.rpc.get_temp_probes()["blue_temp"] == 33 and
                   self.rpc.get_last_operation_status()["operation_status"] == 0, what="the instrument to be found")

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
        # Replacing the table leaves the status alone until the worker takes it; wait for the table.
        eventually(lambda: self.rpc.get_coefficients()["voltage_calibration_kz_list"][252] == 0,
                   what="the replaced table")
        self.assertEqual(self.rpc.calibrate({"type": 0})["status_code"], 0)
        # The status stays untouched until the worker takes the calibration, so wait for its result.
        table = eventually(lambda: (lambda t: t if t["voltage_calibration_kz_list"][252] != 0 else None)(
            self.rpc.get_coefficients()), what="the calibration")
        self.assertEqual(self.wait_until_done(), 0)
        for key in ("voltage_calibration_kz_list", "current_calibration_kz_list"):
            self.assertEqual(table[key][252], loaded[key][252], key)
            self.assertNotEqual(table[key][252], 0, key)

if __name__ == "__main__":
    ASASERVER, EMULATOR, ADDRESS = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
