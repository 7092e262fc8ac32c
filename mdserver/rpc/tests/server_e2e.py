"""Drives a SecureXmlServer with sample functions through Python's own xmlrpc.client.

Usage: server_e2e.py PATH_TO_server_sample_host
"""
import http.client
import math
import socket
import subprocess
import sys
import threading
import time
import unittest
import xmlrpc.client

HOST = "127.0.0.63"
HOST_PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else "server_sample_host"


def good_settings(**changes):
    settings = {
        "desc_frequency": 1000.0,
        "probe_signal_frequency": 100.0,
        "number_points": 100,
        "number_charge_points": 0,
        "max_voltage": 5.0,
        "max_current": 1e-06,
        "measure_flags": 0,
        "current_model_type": "Resistor",
        "current_model_nominal": 100.0,
        "trigger_mode": "Manual",
    }
    settings.update(changes)
    return settings


class SecureXmlServerEndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = subprocess.Popen([HOST_PROGRAM, HOST, "0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    text=True)
        cls.port = int(cls.host.stdout.readline().split()[1])
        # Standard error carries the log and the endpoint's connection reports.
        cls.stderr_lines = []
        cls.stderr_reader = threading.Thread(target=lambda: cls.stderr_lines.extend(cls.host.stderr), daemon=True)
        cls.stderr_reader.start()
        cls.url = f"http://{HOST}:{cls.port}/"
        # Before any failure since the process started, the message is "OK".
        cls.first_answer = cls.proxy().calibrate({"type": 0})

    @classmethod
    def tearDownClass(cls):
        cls.host.kill()
        cls.host.wait()
        cls.stderr_reader.join()
        cls.host.stdout.close()
        cls.host.stderr.close()

    def stderr_text(self):
        # The reader thread appends whole lines; give it a moment to catch up.
        time.sleep(0.2)
        return "".join(self.stderr_lines)

    @classmethod
    def proxy(cls, timeout=30):
        return xmlrpc.client.ServerProxy(cls.url, transport=TimedTransport(timeout))

    def post(self, body, path="/", method="POST"):
        conn = http.client.HTTPConnection(HOST, self.port, timeout=30)
        conn.request(method, path, body=body, headers={"Content-Type": "text/xml"})
        res = conn.getresponse()
        answer = (res.status, res.read())
        conn.close()
        return answer

    def fault_of(self, call):
        with self.assertRaises(xmlrpc.client.Fault) as caught:
            call()
        return caught.exception

    def test_status_message_is_ok_before_any_failure(self):
        self.assertEqual(self.first_answer, {"status_code": 0, "status_msg": "OK"})

    def test_checks_answer_status_codes_and_messages(self):
        server = self.proxy()
        cases = [
            (good_settings(probe_signal_frequency=0.0), -3,
             "During probe_signal_frequency call ASA_VALUE_ERROR occurred. Value less than minimum: 0.0 <= 0"),
            (good_settings(probe_signal_frequency=100000000000.0), -3,
             "During probe_signal_frequency call ASA_VALUE_ERROR occurred. "
             "Value more than maximum: 100000000000.0 >= 100000000000"),
            (good_settings(number_points=10000001), -3,
             "During number_points call ASA_VALUE_ERROR occurred. Value more than maximum: 10000001 >= 10000000"),
            (good_settings(probe_signal_frequency=100), -4,
             "During probe_signal_frequency call ASA_TYPE_ERROR occurred. Wrong data type int. Must be type float"),
            (good_settings(trigger_mode=None), -4,
             "During trigger_mode call ASA_TYPE_ERROR occurred. Wrong data type NoneType. Must be type str"),
            ({k: v for k, v in good_settings().items() if k != "max_current"}, -5,
             "During max_current call ASA_FORMAT_ERROR occurred. Empty field"),
        ]
        for settings, code, message in cases:
            with self.subTest(message):
                server = xmlrpc.client.ServerProxy(self.url, allow_none=True)
                self.assertEqual(server.set_settings(settings), {"status_code": code, "status_msg": message})
        # A good call answers 0 and keeps the last failure's text.
        self.assertEqual(server.set_settings(good_settings(probe_signal_frequency=99999999999.0, max_current=1e-06)),
                         {"status_code": 0, "status_msg": cases[-1][2]})
        self.assertRegex(self.stderr_text(), r"\d{4}-\d\d-\d\d [\d:,]+ - ERROR - server\._validate: "
                                             r"During max_current call ASA_FORMAT_ERROR occurred\. Empty field\n")
        self.assertEqual(server.calibrate({"type": True})["status_code"], 0)
        self.assertEqual(server.calibrate({"type": 6})["status_msg"],
                         "During type call ASA_VALUE_ERROR occurred. Value more than maximum: 6 >= 5")

    def test_failing_function_answers_internal_server_error(self):
        answer = self.proxy().get_temp_probes()
        self.assertEqual(answer, {"status_code": -2,
                                  "status_msg": "Something went wrong: <function get_temp_probes>, "
                                                "device does not answer"})

    def test_answers_keep_member_order_and_doubles(self):
        answer = self.proxy().get_ivc()
        self.assertEqual(list(answer), ["current", "voltage", "status_code", "status_msg"])
        self.assertEqual(len(answer["current"]), 1000)
        self.assertEqual(answer["current"][1], 1e-3)
        self.assertEqual(answer["voltage"][999], -499.5)

    def test_faults_have_code_one(self):
        server = self.proxy()
        cases = {
            "no parameters": lambda: server.set_settings(),
            "first parameter not a struct": lambda: server.set_settings([good_settings()]),
            "infinite float": lambda: server.set_settings(good_settings(max_voltage=math.inf)),
            "NaN float": lambda: server.set_settings(good_settings(current_model_nominal=math.nan)),
            "unknown method": lambda: server.no_such_method(),
            "unwrapped with a parameter": lambda: server.get_last_operation_status(1),
            "null answer": lambda: server.get_nothing(),
            "answer beyond 32 bits": lambda: server.get_big(),
        }
        for what, call in cases.items():
            with self.subTest(what):
                self.assertEqual(self.fault_of(call).faultCode, 1)
        self.assertEqual(server.get_last_operation_status(), {"operation_status": 0})
        # A check that could not run leaves the status pair as it was.
        server.calibrate({"type": 9})
        self.fault_of(lambda: server.calibrate([]))
        self.assertEqual(server.calibrate({"type": 1}),
                         {"status_code": 0,
                          "status_msg": "During type call ASA_VALUE_ERROR occurred. Value more than maximum: 9 >= 5"})

    def test_malformed_requests_are_faults_or_http_errors(self):
        status, body = self.post(b"<methodCall><methodName>calibrate</methodName><params>")
        self.assertEqual(status, 200)
        self.assertEqual(self.fault_of(lambda: xmlrpc.client.loads(body)).faultCode, 1)
        status, body = self.post(b"\xff\xfe not xml at all")
        self.assertEqual(self.fault_of(lambda: xmlrpc.client.loads(body)).faultCode, 1)
        self.assertEqual(self.post(b"", method="GET")[0], 405)
        self.assertEqual(self.post(xmlrpc.client.dumps(({"type": 1},), "calibrate"), path="/elsewhere")[0], 404)
        status, body = self.post(xmlrpc.client.dumps(({"type": 1},), "calibrate"), path="/RPC2")
        self.assertEqual(xmlrpc.client.loads(body)[0][0]["status_code"], 0)

    def test_oversized_request_is_refused_and_the_next_served(self):
        with self.assertRaises(xmlrpc.client.ProtocolError) as caught:
            self.proxy().set_settings(good_settings(current_model_type="x" * (5 * 1024 * 1024)))
        self.assertEqual(caught.exception.errcode, 413)
        # A full coefficient table is far smaller and is served.
        table = {f"list_{i}": [0.5] * 380 for i in range(9)}
        self.assertEqual(self.proxy().calibrate({"type": 2, **table})["status_code"], 0)

    def test_silent_and_broken_clients_hold_nobody_up(self):
        broken = socket.create_connection((HOST, self.port))
        broken.sendall(b"POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\n<methodCall>")
        broken.close()
        silent = socket.create_connection((HOST, self.port))
        try:
            # Answered while the silent connection is still open.
            self.assertEqual(self.proxy(timeout=60).calibrate({"type": 3})["status_code"], 0)
            silent.sendall(b"")
        finally:
            silent.close()
        self.assertRegex(self.stderr_text(), r"from 127\.0\.0\.\d+:\d+: read: partial message")


class TimedTransport(xmlrpc.client.Transport):
    def __init__(self, timeout):
        super().__init__()
        self.timeout = timeout

    def make_connection(self, host):
        conn = super().make_connection(host)
        conn.timeout = self.timeout
        return conn


if __name__ == "__main__":
    unittest.main(verbosity=2)
