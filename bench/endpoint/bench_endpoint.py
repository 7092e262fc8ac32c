"""Calls per second, median and 99th-percentile latency, and server CPU per call of
get_settings and get_ivc (512 and 10000 points), with 1 and 8 concurrent clients, against
asaserver (virtual measurer) and, in the same run, Python's standard-library XML-RPC server
answering the very structures asaserver answered. The load generator is wrk (keep-alive
unless the row says "close").

Usage: bench_endpoint.py ASASERVER_BINARY [seconds per case, default 5]
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
PORT = 8888
OURS = "127.0.0.73"
PYTHON = "127.0.0.74"
PYTHON_KEEPALIVE = "127.0.0.75"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User and system time of a process and its threads."""
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wait_until_serving(address):
    proxy = xmlrpc.client.ServerProxy("http://%s:%d/" % (address, PORT))
    for _ in range(200):
        try:
            return proxy.get_settings()
        except (OSError, xmlrpc.client.Fault):
            time.sleep(0.05)
    raise RuntimeError("no server on %s" % address)


def set_points(n):
    proxy = xmlrpc.client.ServerProxy("http://%s:%d/" % (OURS, PORT))
    proxy.set_settings({"desc_frequency": 10000000.0, "probe_signal_frequency": 100000.0, "number_points": n,
                        "number_charge_points": 512, "max_voltage": 5.0, "max_current": 10.0, "measure_flags": 1,
                        "current_model_type": "Resistor", "current_model_nominal": 100.0, "trigger_mode": "Manual"})
    while proxy.get_last_operation_status()["operation_status"] == 1:
        time.sleep(0.01)
    answers = {"get_settings": proxy.get_settings(), "get_ivc": proxy.get_ivc()}
    assert len(answers["get_ivc"]["current"]) == n
    return answers


def run_wrk(address, pid, body_file, clients, seconds, close):
    env = dict(os.environ, BENCH_BODY=body_file, BENCH_CLOSE="1" if close else "0")
    threads = min(clients, 2)
    cpu_before = cpu_seconds(pid)
    out = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % clients, "-d%ds" % seconds, "--timeout", "5s",
                          "-s", os.path.join(HERE, "post_call.lua"), "http://%s:%d/" % (address, PORT)],
                         env=env, capture_output=True, text=True, check=True).stdout
    cpu = cpu_seconds(pid) - cpu_before
    figures = dict((k, int(v)) for k, v in re.findall(r"(\w+)=(\d+)", out.split("FIGURES", 1)[1]))
    calls = max(figures["requests"], 1)
    return {"calls_per_s": figures["requests"] / (figures["duration_us"] / 1e6), "p50_ms": figures["p50_us"] / 1e3,
            "p99_ms": figures["p99_us"] / 1e3, "cpu_ms": cpu * 1e3 / calls, "errors": figures["errors"]}


def main():
    binary = sys.argv[1]
    seconds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    workdir = tempfile.mkdtemp(prefix="bench_endpoint_")
    answers_file = os.path.join(workdir, "answers.json")
    processes = []
    try:
        ours = subprocess.Popen([binary, "-ip", OURS, "--virtual"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        processes.append(ours)
        wait_until_serving(OURS)
        json.dump(set_points(512), open(answers_file, "w"))
        baselines = {}
        for label, address, mode in (("python", PYTHON, "default"), ("python keep-alive", PYTHON_KEEPALIVE, "keepalive")):
            process = subprocess.Popen([sys.executable, os.path.join(HERE, "python_server.py"), address, str(PORT),
                                        answers_file, mode], stdout=subprocess.PIPE)
            processes.append(process)
            process.stdout.readline()
            baselines[label] = (address, process)

        servers = [("asaserver", OURS, ours, False), ("asaserver close", OURS, ours, True)]
        servers += [(label, address, process, False) for label, (address, process) in baselines.items()]
        print("| call | clients | server | calls/s | p50 ms | p99 ms | server CPU ms/call | errors |")
        print("|---|---|---|---|---|---|---|---|")
        ratios = []
        for call, points in (("get_settings", 512), ("get_ivc", 512), ("get_ivc", 10000)):
            if points != 512:
                json.dump(set_points(points), open(answers_file, "w"))
                for address, _ in baselines.values():
                    xmlrpc.client.ServerProxy("http://%s:%d/" % (address, PORT)).reload_answers()
            body_file = os.path.join(workdir, call + ".xml")
            open(body_file, "w").write(xmlrpc.client.dumps((), call))
            label = call if call == "get_settings" else "%s %d" % (call, points)
            for clients in (1, 8):
                rows = {}
                for server, address, process, close in servers:
                    rows[server] = run_wrk(address, process.pid, body_file, clients, seconds, close)
                    r = rows[server]
                    print("| %s | %d | %s | %.0f | %.2f | %.2f | %.3f | %d |" % (
                        label, clients, server, r["calls_per_s"], r["p50_ms"], r["p99_ms"], r["cpu_ms"], r["errors"]),
                        flush=True)
                ratios.append((label, clients, rows))
        print()
        print("| call | clients | calls/s vs python | vs python keep-alive | close vs python | CPU/call vs python |")
        print("|---|---|---|---|---|---|")
        for label, clients, rows in ratios:
            ours_r, close_r, py, pyk = rows["asaserver"], rows["asaserver close"], rows["python"], rows["python keep-alive"]
            print("| %s | %d | x%.1f | x%.1f | x%.1f | x%.2f |" % (
                label, clients, ours_r["calls_per_s"] / max(py["calls_per_s"], 1e-9),
                ours_r["calls_per_s"] / max(pyk["calls_per_s"], 1e-9),
                close_r["calls_per_s"] / max(py["calls_per_s"], 1e-9), ours_r["cpu_ms"] / max(py["cpu_ms"], 1e-9)))
    finally:
        for process in processes:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
