"""Calls per second of get_settings and get_ivc (512 and 10000 points) against a running asaserver,
beside Python's standard-library XML-RPC server answering the same payloads, measured in one run with
the same client (Python's xmlrpc.client, one connection per call).

Usage: bench_asaserver.py ASASERVER_BINARY [seconds per case, default 3]
"""
import math
import socket
import subprocess
import sys
import threading
import time
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCServer

ADDRESS = "127.0.0.71"
BASELINE_ADDRESS = "127.0.0.72"
PORT = 8888


def settings_answer():
    return {"desc_frequency": 10000000.0, "probe_signal_frequency": 100000.0, "number_points": 512,
            "number_charge_points": 512, "max_voltage": 1.0, "max_current": 0.5, "measure_flags": 1,
            "current_model_type": "", "current_model_nominal": 150.0, "trigger_mode": "Auto",
            "status_code": 0, "status_msg": "OK"}


def baseline_server(points):
    server = SimpleXMLRPCServer((BASELINE_ADDRESS, PORT), logRequests=False, allow_none=False)
    server.register_function(settings_answer, "get_settings")
    curve = {"current": [math.sin(i * 0.04) * 0.465 for i in range(points["n"])],
             "voltage": [math.sin(i * 0.04) * 0.0698 for i in range(points["n"])],
             "status_code": 0, "status_msg": "OK"}

    def get_ivc():
        n = points["n"]
        if len(curve["current"]) != n:
            curve["current"] = [math.sin(i * 0.04) * 0.465 for i in range(n)]
            curve["voltage"] = [math.sin(i * 0.04) * 0.0698 for i in range(n)]
        return curve

    server.register_function(get_ivc, "get_ivc")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def rate(address, method, seconds):
    proxy = xmlrpc.client.ServerProxy("http://%s:%d/" % (address, PORT))
    call = getattr(proxy, method)
    calls = 0
    start = time.perf_counter()
    while time.perf_counter() - start < seconds:
        call()
        calls += 1
    return calls / (time.perf_counter() - start)


def wait_for_port(address):
    for _ in range(400):
        try:
            with socket.create_connection((address, PORT), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("no server on %s" % address)


def set_points(n):
    proxy = xmlrpc.client.ServerProxy("http://%s:%d/" % (ADDRESS, PORT))
    proxy.set_settings({"desc_frequency": 10000000.0, "probe_signal_frequency": 100000.0, "number_points": n,
                        "number_charge_points": 512, "max_voltage": 1.0, "max_current": 0.5, "measure_flags": 1,
                        "current_model_type": "", "current_model_nominal": 150.0, "trigger_mode": "Manual"})
    while proxy.get_last_operation_status()["operation_status"] == 1:
        time.sleep(0.01)
    assert len(proxy.get_ivc()["current"]) == n


def main():
    binary = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    server = subprocess.Popen([binary, "-ip", ADDRESS], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    points = {"n": 512}
    baseline = baseline_server(points)
    try:
        wait_for_port(ADDRESS)
        time.sleep(0.5)
        print("%-22s %12s %12s %8s" % ("call", "asaserver/s", "baseline/s", "ratio"))
        for label, method, n in (("get_settings", "get_settings", None), ("get_ivc 512 points", "get_ivc", 512),
                                 ("get_ivc 10000 points", "get_ivc", 10000)):
            if n:
                set_points(n)
                points["n"] = n
            ours = rate(ADDRESS, method, seconds)
            theirs = rate(BASELINE_ADDRESS, method, seconds)
            print("%-22s %12.1f %12.1f %8.2f" % (label, ours, theirs, ours / theirs))
    finally:
        server.kill()
        server.wait()
        baseline.shutdown()


if __name__ == "__main__":
    main()
