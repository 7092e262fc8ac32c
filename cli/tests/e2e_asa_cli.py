"""asa-cli against the real programs on loopback: asaserver with the virtual measurer, asaserver
--real on the instrument emulator, and discovery responders speaking the discovery datagrams.

Usage: e2e_asa_cli.py ASA_CLI ASASERVER ASA_EMULATOR FIRST_LOOPBACK_ADDRESS [unittest args]
The tests use the first loopback address and the five after it.
"""
import csv
import ipaddress
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ET

CLI = ASASERVER = EMULATOR = None
ADDRESSES = []
PORT = 8888
ANSWER = b"DISCOVER_BOXMASTER_RESPONSE 00-00-00-00-00-00"


def cli(*args, timeout=60):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=timeout)


def eventually(condition, deadline=30.0, what="condition"):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def start_server(address, *args, cwd=None):
    proc = subprocess.Popen([ASASERVER, "-ip", address, *args], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, cwd=cwd)

    def listening():
        if proc.poll() is not None:
            raise RuntimeError("asaserver ended early")
        try:
            with socket.create_connection((address, PORT), timeout=0.5):
                return True
        except OSError:
            return False
    eventually(listening, 20, "asaserver to listen on " + address)
    return proc


def stop(proc):
    proc.kill()
    proc.wait(timeout=10)


def operation_status(address):
    return json.loads(cli(address, "call", "get_last_operation_status", "--json").stdout)["operation_status"]


class Responder:
    """A discovery responder on a UDP socket: answers well-formed requests with `answer`."""

    def __init__(self, address, answer=ANSWER):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, 0))
        self.port = self.sock.getsockname()[1]
        self.answer = answer
        self.requests = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                data, (host, _) = self.sock.recvfrom(2048)
            except OSError:
                return
            self.requests.append(data)
            try:
                fields = data.decode("ascii").split(" ")
                reply_port = int(fields[1].strip("\t\r\n"))
                if not 1 <= reply_port <= 65535:
                    continue
            except (UnicodeDecodeError, IndexError, ValueError):
                continue
            self.sock.sendto(self.answer, (host, reply_port))

    def close(self):
        self.sock.close()


class Help(unittest.TestCase):
    def test_every_command_has_help_without_a_server(self):
        for args in (["--help"], ["help"], ["help", "measure"], ["discover", "--help"], ["call", "--help"],
                     ["measure", "--help"], ["watch", "--help"], [ADDRESSES[4], "call", "set_settings", "--help"]):
            with self.subTest(args=args):
                r = cli(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(r.stdout.startswith("usage: asa-cli"), r.stdout)
        self.assertIn("get_last_operation_status", cli("call", "--help").stdout)
        self.assertIn("probe_signal_frequency", cli("measure", "--help").stdout)
        self.assertIn("max_voltage                  float", cli("h", "call", "set_settings", "--help").stdout)

    def test_usage_errors_exit_2_and_say_what_is_wrong(self):
        cases = [
            ([], "no command given"),
            ([ADDRESSES[4], "call", "get_voltage"], "unknown method 'get_voltage'"),
            ([ADDRESSES[4], "call", "set_settings", "frequency=5"], "set_settings has no member 'frequency'"),
            ([ADDRESSES[4], "call", "set_settings", "number_points=many"], "'many' is not an integer"),
            ([ADDRESSES[4], "measure", "trigger_mode=Auto"], "trigger_mode=Manual"),
            ([ADDRESSES[4], "measure", "--svg", "/nonexistent/x.svg"], "cannot write '/nonexistent/x.svg'"),
            ([ADDRESSES[4], "watch", "--interval", "0"], "--interval 0"),
            (["discover", "--to", "no.such.host.invalid"], "--to no.such.host.invalid"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = cli(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.stdout, "")


class NoServer(unittest.TestCase):
    def test_refused_connection_and_deadline_exit_3(self):
        r = cli(ADDRESSES[4], "call", "get_settings")
        self.assertEqual(r.returncode, 3)
        self.assertIn("no answer from the server", r.stderr)
        self.assertIn("Connection refused", r.stderr)

        # A listener that never answers: the connection opens, the answer never comes.
        with socket.socket() as silent:
            silent.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            silent.bind((ADDRESSES[5], PORT))
            silent.listen()
            started = time.monotonic()
            r = cli(ADDRESSES[5], "call", "get_settings", "--timeout", "1")
            self.assertLess(time.monotonic() - started, 20)
        self.assertEqual(r.returncode, 3)
        self.assertIn("timeout", r.stderr)


class VirtualServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.address = ADDRESSES[0]
        cls.server = start_server(cls.address)
        cls.dir = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        stop(cls.server)
        cls.dir.cleanup()

    def call(self, *args):
        return cli(self.address, "call", *args)

    def test_each_reading_method_in_text_and_json(self):
        cases = {
            "get_settings": ["probe_signal_frequency", "trigger_mode", "status_code"],
            "get_ivc": ["current", "voltage", "status_code"],
            "get_status_buttons": ["gray_button", "blue_button", "status_code"],
            "get_temp_probes": ["gray_temp", "blue_temp", "overheat_gray", "overheat_blue", "status_code"],
            "get_last_operation_status": ["operation_status"],
            "get_coefficients": ["probe_signal_frequency_list", "voltage_calibration_kz_list", "status_code"],
        }
        for method, members in cases.items():
            with self.subTest(method=method):
                r = self.call(method, "--json")
                self.assertEqual(r.returncode, 0, r.stderr)
                answer = json.loads(r.stdout)
                for m in members:
                    self.assertIn(m, answer)
                text = self.call(method)
                self.assertEqual(text.returncode, 0, text.stderr)
                self.assertEqual([line.split(":")[0] for line in text.stdout.splitlines()], list(answer))
        self.assertIn("status_code: 0 (ASA_OK)", self.call("get_settings").stdout)
        self.assertEqual(len(json.loads(self.call("get_coefficients", "--json").stdout)["limit_mode_list"]), 380)

    def test_queued_methods_answer_0_and_the_work_ends(self):
        for args in (["trigger_measurement"], ["calibrate", "type=0"]):
            with self.subTest(args=args):
                r = self.call(*args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("status_code: 0 (ASA_OK)", r.stdout)
                eventually(lambda: operation_status(self.address) == 0, what="the work to end")

    def test_coefficient_table_goes_back_unchanged_through_the_command_line(self):
        table = json.loads(self.call("get_coefficients", "--json").stdout)
        lists = {k: v for k, v in table.items() if k.endswith("_list")}
        changed = dict(lists, limit_mode_list=[7] + lists["limit_mode_list"][1:])
        args = ["%s=%s" % (k, ",".join(repr(x) for x in v)) for k, v in changed.items()]
        r = self.call("set_coefficients", *args)
        self.assertEqual(r.returncode, 0, r.stderr)
        after = eventually(lambda: (lambda t: t if t["limit_mode_list"][0] == 7 else None)(
            json.loads(self.call("get_coefficients", "--json").stdout)), what="the new table")
        self.assertEqual({k: after[k] for k in changed}, changed)
        args = ["%s=%s" % (k, ",".join(repr(x) for x in v)) for k, v in lists.items()]
        self.assertEqual(self.call("set_coefficients", *args).returncode, 0)
        eventually(lambda: json.loads(self.call("get_coefficients", "--json").stdout)["limit_mode_list"][0] ==
                   lists["limit_mode_list"][0], what="the table restored")

    def test_set_settings_changes_the_members_given_and_keeps_the_others(self):
        before = json.loads(self.call("get_settings", "--json").stdout)
        r = self.call("set_settings", "number_points=300", "max_voltage=2")
        self.assertEqual(r.returncode, 0, r.stderr)
        after = eventually(lambda: (lambda s: s if s["number_points"] == 300 else None)(
            json.loads(self.call("get_settings", "--json").stdout)), what="the settings read back")
        self.assertEqual(after["max_voltage"], 2.0)
        for key in ("probe_signal_frequency", "max_current", "current_model_nominal"):
            self.assertEqual(after[key], before[key], key)

    def test_refused_values_print_the_servers_message_and_exit_1(self):
        cases = [
            (["set_settings", "probe_signal_frequency=0"], -3,
             "During probe_signal_frequency call ASA_VALUE_ERROR occurred. Value less than minimum: 0.0 <= 0"),
            (["calibrate", "type=6"], -3, "During type call ASA_VALUE_ERROR occurred. Value more than maximum: 6 >= 5"),
            (["calibrate"], -5, "During type call ASA_FORMAT_ERROR occurred. Empty field"),
            (["set_settings", "--as-given", "max_voltage=1"], -5,
             "During desc_frequency call ASA_FORMAT_ERROR occurred. Empty field"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                r = self.call(*args)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn("status_code: %d" % code, r.stdout)
                self.assertIn("status_msg: " + message, r.stdout)
                self.assertIn("answered status %d" % code, r.stderr)
                self.assertIn(message, r.stderr)

    def test_measure_writes_csv_svg_and_json_of_the_new_curve(self):
        out = lambda name: os.path.join(self.dir.name, name)
        r = cli(self.address, "measure", "number_points=400", "current_model_type=Resistor",
                "current_model_nominal=1000", "probe_signal_frequency=1500", "max_voltage=5", "max_current=5",
                "--csv", out("c.csv"), "--svg", out("c.svg"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"^400 points, voltage .* V, current .* mA\n")

        with open(out("c.csv"), newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["voltage_V", "current_mA"])
        points = [(float(v), float(i)) for v, i in rows[1:]]
        self.assertEqual(len(points), 400)
        # A 1000 ohm resistor: 1 mA per volt, up to the measurer's small noise.
        n = len(points)
        mv, mi = sum(p[0] for p in points) / n, sum(p[1] for p in points) / n
        slope = sum((v - mv) * (i - mi) for v, i in points) / sum((v - mv) ** 2 for v, _ in points)
        self.assertAlmostEqual(slope, 1.0, delta=0.05)
        self.assertGreater(max(p[0] for p in points), 2.0)

        svg = ET.parse(out("c.svg")).getroot()
        ns = {"s": "http://www.w3.org/2000/svg"}
        polyline = svg.find(".//s:polyline[@class='ivc']", ns)
        self.assertEqual(len(polyline.get("points").split()), 400)
        texts = [t.text for t in svg.iter("{http://www.w3.org/2000/svg}text")]
        self.assertIn("Voltage, V", texts)
        self.assertIn("Current, mA", texts)

        r = cli(self.address, "measure", "number_points=250", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        doc = json.loads(r.stdout)
        self.assertEqual((len(doc["voltage"]), len(doc["current"])), (250, 250))
        self.assertEqual(doc["units"], {"voltage": "V", "current": "mA"})
        self.assertEqual((doc["settings"]["number_points"], doc["settings"]["trigger_mode"]), (250, "Manual"))
        self.assertEqual(doc["settings"]["current_model_nominal"], 1000.0, "kept from the previous measure")

    def test_measure_refused_value_exits_1_with_the_servers_message(self):
        r = cli(self.address, "measure", "max_current=0")
        self.assertEqual(r.returncode, 1)
        self.assertIn("set_settings refused: status -3 (ASA_VALUE_ERROR): During max_current call ASA_VALUE_ERROR "
                      "occurred. Value less than minimum: 0.0 <= 0", r.stderr)

    def test_measure_that_fails_on_the_server_exits_1(self):
        # The virtual measurer knows points per period only for the instrument's frequencies.
        r = cli(self.address, "measure", "probe_signal_frequency=1234")
        self.assertEqual(r.returncode, 1)
        self.assertIn("the measurement failed: operation status -2 (INTERNAL_SERVER_ERROR", r.stderr)
        self.assertEqual(cli(self.address, "measure", "probe_signal_frequency=1500", "max_voltage=5", "max_current=5").returncode, 0)

    def test_the_client_guides_python_example_measures(self):
        guide = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "clients.md")
        with open(guide) as f:
            blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
        example = os.path.join(self.dir.name, "measure.py")
        with open(example, "w") as f:
            f.write(next(b for b in blocks if "def main" in b))
        output = os.path.join(self.dir.name, "guide.csv")
        r = subprocess.run([sys.executable, example, self.address, output], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "500 points written to %s\n" % output)
        with open(output) as f:
            self.assertEqual(len(f.read().splitlines()), 501)

    def test_watch_prints_one_line_per_refresh(self):
        r = cli(self.address, "watch", "--count", "2", "--interval", "0.2")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 2)
        self.assertRegex(lines[0], r"^\d\d:\d\d:\d\d  status -?\d \w+  buttons gray [01] blue [01]  "
                                   r"temperature gray \d+ blue \d+  overheat gray [01] blue [01]$")
        r = cli(self.address, "watch", "--count", "1", "--json")
        self.assertEqual(set(json.loads(r.stdout)), {"time", "operation_status", "gray_button", "blue_button",
                                                      "gray_temp", "blue_temp", "overheat_gray", "overheat_blue"})

    def test_watch_ends_cleanly_on_ctrl_c(self):
        proc = subprocess.Popen([CLI, self.address, "watch"], stdout=subprocess.PIPE, text=True)
        try:
            self.assertIn("status", proc.stdout.readline())
            proc.send_signal(signal.SIGINT)
            self.assertEqual(proc.wait(timeout=20), 0)
        finally:
            proc.kill()
            proc.wait()
            proc.stdout.close()


class EmulatedInstrument(unittest.TestCase):
    """asaserver --real on the instrument emulator."""

    @classmethod
    def setUpClass(cls):
        cls.address = ADDRESSES[1]
        cls.dir = tempfile.TemporaryDirectory()
        link = os.path.join(cls.dir.name, "asa-instrument")
        cls.emulator = subprocess.Popen([EMULATOR, "--link", link, "--time-scale", "0.001"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        cls.emulator.stdout.readline()
        cls.server = start_server(cls.address, "--real", "-port", link, cwd=cls.dir.name)
        try:
            cls.control("temp blue 33")
            eventually(lambda: json.loads(cli(cls.address, "call", "get_temp_probes", "--json").stdout)["blue_temp"]
                       == 33 and operation_status(cls.address) == 0, 60, "the instrument to be found")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        stop(cls.server)
        cls.emulator.terminate()
        cls.emulator.wait(timeout=10)
        cls.dir.cleanup()

    @classmethod
    def control(cls, line):
        cls.emulator.stdin.write(line + "\n")
        reply = cls.emulator.stdout.readline()
        assert reply.startswith("ok"), reply

    def test_measure_to_csv_and_svg(self):
        csv_path, svg_path = (os.path.join(self.dir.name, n) for n in ("e.csv", "e.svg"))
        r = cli(self.address, "measure", "number_points=1000", "--csv", csv_path, "--svg", svg_path)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(csv_path) as f:
            rows = f.read().splitlines()
        self.assertEqual(len(rows), 1001)
        voltages = [float(row.split(",")[0]) for row in rows[1:]]
        self.assertGreater(max(voltages) - min(voltages), 0.5, "a measured sine, not zeros")
        polyline = ET.parse(svg_path).getroot().find(".//{http://www.w3.org/2000/svg}polyline")
        self.assertEqual(len(polyline.get("points").split()), 1000)

    def test_watch_shows_a_button_press(self):
        self.control("press gray")
        seen = eventually(lambda: (lambda r: r if r.get("gray_button") == 1 else None)(
            json.loads(cli(self.address, "watch", "--count", "1", "--json").stdout)), what="the press")
        self.assertEqual(seen["blue_temp"], 33)

    def test_slow_instrument_times_out_then_fails(self):
        self.control("time-scale 1000")
        try:
            r = cli(self.address, "measure", "--timeout", "1")
            self.assertEqual(r.returncode, 1)
            self.assertIn("timed out: the measurement has not ended after 1 s", r.stderr)
            # The instrument never reports ready within the server's own wait: the server fails it.
            r = cli(self.address, "measure", "--timeout", "60")
            self.assertEqual(r.returncode, 1)
            self.assertRegex(r.stderr, r"the measurement failed: operation status -\d \((INTERNAL_SERVER|ASA_CONNECTION)_ERROR")
        finally:
            self.control("time-scale 0.001")
        eventually(lambda: cli(self.address, "measure").returncode == 0, 60, "a good measurement again")


class Discovery(unittest.TestCase):
    def test_servers_found_with_and_without_xmlrpc(self):
        with_server, without = ADDRESSES[2], ADDRESSES[3]
        server = start_server(with_server)
        a, b = Responder(with_server), Responder(without)
        try:
            # Both responders listen on their own ports; the request goes to both addresses,
            # so each answers (the one whose port differs just sees no request).
            r = cli("discover", "--to", with_server, "--responder-port", str(a.port), "--timeout", "1")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertRegex(r.stdout, r"^%s\s+XML-RPC port 8888: answers \(operation status 0 ASA_OK\)\n$"
                             % re.escape(with_server))
            self.assertEqual(len(a.requests), 1)
            self.assertRegex(a.requests[0].decode("ascii"), r"^DISCOVER_BOXMASTER_REQUEST \d{1,5}$")

            r = cli("discover", "--to", without, "--responder-port", str(b.port), "--timeout", "1", "--json")
            self.assertEqual(r.returncode, 0, r.stderr)
            found = json.loads(r.stdout)
            self.assertEqual([(f["address"], f["xmlrpc"]) for f in found], [(without, False)])
            self.assertIn("Connection refused", found[0]["detail"])
        finally:
            a.close()
            b.close()
            stop(server)

    def test_no_answer_or_a_wrong_answer_finds_nothing(self):
        wrong = Responder(ADDRESSES[3], answer=ANSWER + b"\n")
        try:
            r = cli("discover", "--to", ADDRESSES[3], "--responder-port", str(wrong.port), "--timeout", "0.5")
            self.assertEqual(len(wrong.requests), 1)
        finally:
            wrong.close()
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertIn("no server answered within 0.5 s", r.stderr)

    def test_broadcast_reaches_a_responder_on_all_addresses(self):
        own = re.findall(r"inet (\S+)/\d+ brd ", subprocess.run(["ip", "-4", "-o", "addr"], capture_output=True,
                                                               text=True).stdout)
        if not own:
            self.skipTest("no interface with a broadcast address")
        responder = Responder("0.0.0.0")
        try:
            r = cli("discover", "--responder-port", str(responder.port), "--timeout", "1")
        finally:
            responder.close()
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(any(line.split()[0] in own for line in r.stdout.splitlines()), r.stdout)


if __name__ == "__main__":
    CLI, ASASERVER, EMULATOR = (os.path.abspath(p) for p in sys.argv[1:4])
    first = sys.argv[4]
    ADDRESSES = [str(ipaddress.ip_address(first) + i) for i in range(6)]
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
