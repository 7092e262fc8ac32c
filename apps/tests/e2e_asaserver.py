"""End-to-end tests of asaserver with the virtual measurer, driven by Python's own XML-RPC client.

Usage: e2e_asaserver.py ASASERVER_BINARY LOOPBACK_ADDRESS [unittest args]
"""
import math
import os
import socket
import subprocess
import sys
import time
import unittest
import xmlrpc.client

BINARY = None
ADDRESS = None
PORT = 8888


def wait_for_port(address, proc, deadline=20.0):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        if proc.poll() is not None:
            raise RuntimeError("asaserver ended early: " + proc.stderr.read())
        try:
            with socket.create_connection((address, PORT), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("asaserver did not listen on %s:%d" % (address, PORT))


class Server:
    """One asaserver process on a loopback address of its own."""

    def __init__(self, address, *args):
        self.proc = subprocess.Popen([BINARY, "-ip", address, *args], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        wait_for_port(address, self.proc)
        self.rpc = xmlrpc.client.ServerProxy("http://%s:%d/" % (address, PORT), allow_none=False)

    def stop(self):
        self.proc.kill()
        out, err = self.proc.communicate(timeout=10)
        return out, err


def wait_until_done(rpc, deadline=20.0):
    """Polls the last-operation status until no work is in progress; returns the sequence seen."""
    seen = []
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        status = rpc.get_last_operation_status()["operation_status"]
        if not seen or seen[-1] != status:
            seen.append(status)
        if status != 1:
            return seen
        time.sleep(0.02)
    raise AssertionError("operation still in progress: %r" % seen)


def settings(**changes):
    s = {
        "desc_frequency": 10000000.0,
        "probe_signal_frequency": 100000.0,
        "number_points": 512,
        "number_charge_points": 512,
        "max_voltage": 1.0,
        "max_current": 0.5,
        "measure_flags": 1,
        "current_model_type": "Resistor",
        "current_model_nominal": 150.0,
        "trigger_mode": "Manual",
    }
    s.update(changes)
    return s


class FreshServer(unittest.TestCase):
    """Tests that need a server nobody has talked to yet."""

    def setUp(self):
        self.server = Server(ADDRESS)
        self.rpc = self.server.rpc

    def tearDown(self):
        self.server.stop()

    def test_defaults_are_answered_in_order_with_status_ok(self):
        answer = self.rpc.get_settings()
        self.assertEqual(list(answer), [
            "desc_frequency", "probe_signal_frequency", "number_points", "number_charge_points", "max_voltage",
            "max_current", "measure_flags", "current_model_type", "current_model_nominal", "trigger_mode",
            "status_code", "status_msg"])
        self.assertEqual(answer["probe_signal_frequency"], 100000.0)
        self.assertIsInstance(answer["desc_frequency"], float)
        self.assertEqual(answer["number_points"], 512)
        self.assertEqual(answer["max_current"], 0.5)
        self.assertEqual(answer["current_model_type"], "")
        self.assertEqual(answer["current_model_nominal"], 150.0)
        self.assertEqual(answer["trigger_mode"], "Auto")
        self.assertEqual((answer["status_code"], answer["status_msg"]), (0, "OK"))
        self.assertEqual(self.rpc.get_last_operation_status(), {"operation_status": 0})

        end = time.monotonic() + 10
        while self.rpc.get_temp_probes()["gray_temp"] == 0 and time.monotonic() < end:
            time.sleep(0.02)  # the worker's first pass fills the cache
        temps = self.rpc.get_temp_probes()
        self.assertEqual(temps, {"gray_temp": 62, "blue_temp": 66, "overheat_gray": 0, "overheat_blue": 0,
                                 "status_code": 0, "status_msg": "OK"})
        self.assertEqual(self.rpc.get_status_buttons(),
                         {"gray_button": 0, "blue_button": 0, "status_code": 0, "status_msg": "OK"})
        ivc = self.rpc.get_ivc()
        self.assertEqual(ivc["current"], [0.0] * 512)
        self.assertEqual(ivc["voltage"], [0.0] * 512)

    def test_failed_check_message_stays_until_the_next_failure(self):
        bad = self.rpc.set_settings(settings(probe_signal_frequency=0.0))
        self.assertEqual(bad["status_code"], -3)
        text = "During probe_signal_frequency call ASA_VALUE_ERROR occurred. Value less than minimum: 0.0 <= 0"
        self.assertEqual(bad["status_msg"], text)
        self.assertEqual(self.rpc.get_temp_probes()["status_msg"], text)
        self.assertEqual(self.rpc.get_temp_probes()["status_code"], 0)
        _, err = self.server.stop()
        self.assertIn(" - ERROR - server._validate_bounds: " + text, err)


class SharedServer(unittest.TestCase):
    """Behaviour seen through one server shared by the tests of this class."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server(ADDRESS)
        cls.rpc = cls.server.rpc

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_manual_settings_are_applied_and_measured(self):
        answer = self.rpc.set_settings(settings(number_points=1000, max_voltage=5.0, max_current=5.0,
                                                probe_signal_frequency=1500.0, current_model_nominal=1000.0))
        self.assertEqual(answer["status_code"], 0)
        self.assertEqual(wait_until_done(self.rpc)[-1], 0)
        ivc = self.rpc.get_ivc()
        self.assertEqual(len(ivc["voltage"]), 1000)
        self.assertEqual(len(ivc["current"]), 1000)
        # 5 V through 1000 ohm in series with the 1000 ohm limiting resistor: 2.5 V and 2.5 mA peaks.
        self.assertAlmostEqual(max(ivc["voltage"]), 2.5, delta=0.2)
        self.assertAlmostEqual(max(ivc["current"]), 2.5, delta=0.2)
        self.assertTrue(all(v == 0.0 or abs(v) >= 0.0001 for v in ivc["voltage"] + ivc["current"]))

        time.sleep(0.3)  # the worker reads the applied settings back
        read = self.rpc.get_settings()
        self.assertEqual((read["number_points"], read["max_voltage"], read["trigger_mode"]), (1000, 5.0, "Manual"))

    def test_auto_mode_keeps_measuring(self):
        self.assertEqual(self.rpc.set_settings(settings(trigger_mode="Auto"))["status_code"], 0)
        self.assertEqual(self.rpc.trigger_measurement()["status_code"], 0)
        curves = set()
        end = time.monotonic() + 10
        while len(curves) < 3 and time.monotonic() < end:
            curves.add(tuple(self.rpc.get_ivc()["voltage"]))
            time.sleep(0.05)
        self.assertGreaterEqual(len(curves), 3)
        self.rpc.set_settings(settings(trigger_mode="Manual"))
        wait_until_done(self.rpc)

    def test_coefficients_replace_and_read_back(self):
        defaults = {k: v for k, v in self.rpc.get_coefficients().items() if k.endswith("_list")}
        self.assertEqual(len(defaults["limit_mode_list"]), 380)
        self.assertEqual(defaults["limit_mode_list"][0], 2000)
        n = 10
        table = {
            "probe_signal_frequency_list": [float(i + 1) for i in range(n)],
            "max_voltage_list": [2.0] * n,
            "max_current_list": [1.0] * n,
            "limit_mode_list": list(range(n)),
            "sense_mode_list": [100] * n,
            "current_calibration_list": [5] * n,
            "voltage_calibration_list": [7] * n,
            "current_calibration_kz_list": [9] * n,
            "voltage_calibration_kz_list": [11] * n,
        }
        self.assertEqual(self.rpc.set_coefficients(table)["status_code"], 0)
        wait_until_done(self.rpc)
        read = self.rpc.get_coefficients()
        for key, values in table.items():
            self.assertEqual(len(read[key]), 380, key)
            self.assertEqual(read[key][:n], values, key)
        self.assertEqual(read["limit_mode_list"][n:], [0] * (380 - n))
        self.assertEqual(read["probe_signal_frequency_list"][n], 1.0)
        self.assertEqual(list(read)[-2:], ["status_code", "status_msg"])

        bad = dict(table, max_voltage_list=[2.0] * (n - 1))
        self.assertEqual(self.rpc.set_coefficients(bad)["status_code"], -2)
        wrong_type = dict(table, sense_mode_list=7)
        self.assertEqual(self.rpc.set_coefficients(wrong_type)["status_code"], -2)
        too_long = {k: v * 39 for k, v in table.items()}
        self.assertEqual(self.rpc.set_coefficients(too_long)["status_code"], -2)

        # Put the default table back for the other tests.
        self.rpc.set_coefficients(defaults)
        wait_until_done(self.rpc)

    def test_a_polling_client_never_reads_a_stale_curve(self):
        """Set, poll until done, read: the curve is always the one just asked for."""
        rounds, stale = 300, []
        for n in range(rounds):
            nominal = (100.0, 1000.0, 330.0)[n % 3]
            points = 100 + 37 * (n % 5)
            answer = self.rpc.set_settings(settings(number_points=points, current_model_nominal=nominal,
                                                    max_voltage=5.0, max_current=5.0,
                                                    probe_signal_frequency=1500.0))
            self.assertEqual(answer["status_code"], 0)
            while self.rpc.get_last_operation_status()["operation_status"] == 1:
                pass
            ivc = self.rpc.get_ivc()
            # 5 V through the 1000 ohm limiting resistor into the nominal: the peak current
            # tells the nominal apart (5/1.1 = 4.5, 5/2 = 2.5, 5/1.33 = 3.8 mA).
            peak = max(ivc["current"])
            expected = 5.0 / (1.0 + nominal / 1000.0)
            if len(ivc["voltage"]) != points or abs(peak - expected) > 0.2:
                stale.append((n, len(ivc["voltage"]), points, peak, expected))
        print("\nstale curves: %d in %d rounds" % (len(stale), rounds), file=sys.stderr)
        self.assertEqual(stale, [])

    def test_calibration_is_queued_then_runs(self):
        wait_until_done(self.rpc)
        self.assertEqual(self.rpc.calibrate({"type": 3})["status_code"], 0)
        seen = wait_until_done(self.rpc)
        self.assertEqual(seen[-1], 0)
        self.assertIn(1, seen)

    def test_parameter_checks(self):
        cases = [
            (settings(probe_signal_frequency=100000000000.0), -3,
             "During probe_signal_frequency call ASA_VALUE_ERROR occurred. "
             "Value more than maximum: 100000000000.0 >= 100000000000"),
            (settings(number_points=0), -3,
             "During number_points call ASA_VALUE_ERROR occurred. Value less than minimum: 0 <= 1"),
            (settings(number_points=10000001), -3,
             "During number_points call ASA_VALUE_ERROR occurred. Value more than maximum: 10000001 >= 10000000"),
            (settings(max_voltage=100), -4, None),
            (settings(current_model_type=5, trigger_mode=None), -4, None),
            ({k: v for k, v in settings().items() if k != "max_current"}, -5,
             "During max_current call ASA_FORMAT_ERROR occurred. Empty field"),
            (settings(desc_frequency="x", probe_signal_frequency=None), -4, None),
        ]
        for params, code, message in cases:
            params = {k: v for k, v in params.items() if v is not None}
            with self.subTest(params=params):
                answer = self.rpc.set_settings(params)
                self.assertEqual(answer["status_code"], code)
                if message:
                    self.assertEqual(answer["status_msg"], message)
                else:
                    self.assertIn("ASA_TYPE_ERROR occurred. Wrong data type", answer["status_msg"])
        self.assertEqual(self.rpc.calibrate({"type": 6})["status_msg"],
                         "During type call ASA_VALUE_ERROR occurred. Value more than maximum: 6 >= 5")
        self.assertEqual(self.rpc.calibrate({"type": True})["status_code"], 0)
        wait_until_done(self.rpc)

    def test_faults(self):
        cases = [
            lambda: self.rpc.get_last_operation_status(1),
            lambda: self.rpc.no_such_function(),
            lambda: self.rpc.set_settings(settings(max_voltage=math.inf)),
            lambda: self.rpc.set_settings(),
            lambda: self.rpc.calibrate(3),
        ]
        for call in cases:
            with self.assertRaises(xmlrpc.client.Fault) as caught:
                call()
            self.assertEqual(caught.exception.faultCode, 1)
        self.assertEqual(self.rpc.get_settings(1)["status_code"], -2)
        self.assertTrue(self.rpc.get_settings(1)["status_msg"].startswith("Something went wrong: "))


class CommandLine(unittest.TestCase):
    def run_briefly(self, *args):
        return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=20)

    def test_parse_errors_end_with_status_2(self):
        for args in (["-x"], ["-h"], ["-ip"], ["--v"]):
            with self.subTest(args=args):
                done = self.run_briefly(*args)
                self.assertEqual(done.returncode, 2)
                lines = done.stderr.splitlines()
                self.assertIn("usage: asaserver [-ip IP] [--virtual] [--real] [--help] [--verbose] [-port PORT]",
                              lines)
                self.assertTrue(any(line.startswith("asaserver: error: ") for line in lines), done.stderr)

    def test_second_server_on_the_same_address_ends_with_status_1(self):
        first = Server(ADDRESS)
        try:
            done = self.run_briefly("-ip", ADDRESS)
            self.assertEqual(done.returncode, 1)
            self.assertIn("in use", done.stderr)
        finally:
            first.stop()

    def test_help_prints_the_protocol_and_serves(self):
        server = Server(ADDRESS, "--help", "--verbose", "--virt")
        try:
            self.assertEqual(server.rpc.get_last_operation_status(), {"operation_status": 0})
        finally:
            out, err = server.stop()
        lines = out.splitlines()
        self.assertEqual(lines[0], "Version 4.3.2")
        self.assertEqual(lines[1], "Name of function:  set_settings")
        names = [line.split("  ", 1)[1] for line in lines if line.startswith("Name of function:")]
        self.assertEqual(names, ["set_settings", "get_settings", "get_ivc", "trigger_measurement",
                                 "get_status_buttons", "get_temp_probes", "calibrate", "get_last_operation_status",
                                 "set_coefficients", "get_coefficients"])
        self.assertIn(" - INFO - server.create_server: Server is listening address %s:8888" % ADDRESS, err)
        self.assertIn("Virtual measurer was opened", err)

    def test_real_without_an_instrument_still_serves(self):
        server = Server(ADDRESS, "--real", "-port", "/dev/asa-no-such-port")
        try:
            # The latched presses answer from the manager: none, and no error.
            self.assertEqual(server.rpc.get_status_buttons(),
                             {"gray_button": 0, "blue_button": 0, "status_code": 0, "status_msg": "OK"})
            # Once the first pass has failed, the last-operation status reads the error all the
            # time: through the reopens, the table builds and the idle seconds between them.
            end = time.monotonic() + 20
            while server.rpc.get_last_operation_status()["operation_status"] != -2:
                self.assertLess(time.monotonic(), end, "no failed pass")
                time.sleep(0.02)
            seen = set()
            end = time.monotonic() + 4
            while time.monotonic() < end:
                seen.add(server.rpc.get_last_operation_status()["operation_status"])
                time.sleep(0.02)
            self.assertEqual(seen, {-2})
            self.assertEqual(server.rpc.trigger_measurement()["status_code"], 0)
        finally:
            server.stop()


if __name__ == "__main__":
    BINARY, ADDRESS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
