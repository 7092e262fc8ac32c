#!/usr/bin/env python3
"""Bounded soak of asaserver on the instrument emulator.

Several XML-RPC clients call every function in a loop against `asaserver --real` while the
emulator measures in Auto mode and, in turn, stays silent, replies short, replies with a wrong
ID, refuses a value, and is unplugged and replugged; beside them readers call the reading
functions back to back, and a monitor polls the operation status. Each client behaves as the
client guide asks: after a call that queues work it polls get_last_operation_status until the
work is done, then goes on, and it triggers the continuous run again only after its work
failed. Asserted: every call answered, every status one of the documented codes, every client's
work done within a bound, each fault visible as an error status while it lasts, the
server measuring again within a bound after each fault, the coefficient table intact (only the
calibration values of the mode being calibrated may change), and the server's resident memory
grown by no more than a bound after warm-up. Prints the figures.

usage: soak.py ASASERVER ASA_EMULATOR [--rounds N] [--calm SECONDS] [--clients N] [--readers N]
               [--ip ADDRESS] [--rss-bound-mb MB | --no-rss-check]

The default (one round of faults) takes one to two minutes; --rounds and --calm make it longer.
"""
import argparse
import http.client
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import xmlrpc.client

PORT = 8888
CALL_CODES = {0, -2, -3, -4, -5}       # status_code of an answer
OPERATION_CODES = {0, 1, -2, -6}       # operation_status
ERROR_CODES = {-2, -6}
CALL_TIMEOUT_S = 30.0                  # a call not answered by then counts as unanswered
# The instrument's own deadline is 5 s per exchange: under silence every queued task, every
# measurement of a continuous run and every pass of the worker waits that long, so the error
# shows once the work queued before has run: up to two tasks and a run per client, and a pass,
# about 65 s with four clients.
FAULT_SEEN_BOUND_S = 120.0
WORK_BOUND_S = 150.0                   # a client's queued work not done by then is a hang
RECOVERY_BOUND_S = 30.0
WARM_UP_S = 10.0
THINK_TIME_S = 0.01                    # between two calls of one client
MONITOR_PERIOD_S = 0.02
LOADS = ("load resistor 1000", "load resistor 470")
WORK_CALLS = {"trigger_measurement", "set_settings", "calibrate", "set_coefficients"}
CALIBRATION_LISTS = {"current_calibration_list", "voltage_calibration_list"}
TABLE_ROWS = 380
SANITIZER_REPORT = "Sanitizer:"         # "WARNING: ThreadSanitizer:", "ERROR: AddressSanitizer:"

# Each fault: what injects it and what clears it.
FAULTS = [
    ("silence", ["fault silent"], ["fault none"]),
    ("short reply", ["fault short 5"], ["fault none"]),
    ("wrong ID", ["fault wrong-id"], ["fault none"]),
    ("refused value", ["fault refuse 11"], ["fault none"]),
    ("unplug and replug", ["unplug"], ["replug"]),
]


class TimeoutTransport(xmlrpc.client.Transport):
    def make_connection(self, host):
        connection = super().make_connection(host)
        connection.timeout = CALL_TIMEOUT_S
        return connection


def proxy(address):
    return xmlrpc.client.ServerProxy("http://%s:%d/" % (address, PORT), transport=TimeoutTransport())


def strip_status(answer):
    return {k: v for k, v in answer.items() if k not in ("status_code", "status_msg")}


class Emulator:
    def __init__(self, binary, folder):
        self.link = os.path.join(folder, "device")
        self.socket_path = os.path.join(folder, "control")
        self.log = open(os.path.join(folder, "emulator.log"), "w")
        self.proc = subprocess.Popen([binary, "--link", self.link, "--control", self.socket_path,
                                      "--load", "resistor 1000"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=self.log, text=True)
        self.device = self.proc.stdout.readline().strip()
        end = time.monotonic() + 10
        while not os.path.exists(self.socket_path):
            if time.monotonic() > end or self.proc.poll() is not None:
                raise RuntimeError("the emulator did not open its control socket")
            time.sleep(0.02)

    def control(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.socket_path)
            s.sendall((line + "\n").encode())
            answer = s.makefile().readline().strip()
        if not answer.startswith("ok"):
            raise RuntimeError("emulator refused %r: %s" % (line, answer))
        return answer

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


class Server:
    def __init__(self, binary, address, device, folder):
        self.log = open(os.path.join(folder, "asaserver.log"), "w")
        # In the soak's folder: the instrument connection writes its command log where it runs.
        self.proc = subprocess.Popen([os.path.abspath(binary), "--real", "-port", device, "-ip", address],
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                     cwd=folder)
        end = time.monotonic() + 30
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError("asaserver ended early (see %s)" % self.log.name)
            try:
                with socket.create_connection((address, PORT), timeout=0.5):
                    return
            except OSError:
                if time.monotonic() > end:
                    raise RuntimeError("asaserver did not listen on %s:%d" % (address, PORT))
                time.sleep(0.05)

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmRSS")

    def stop(self):
        self.proc.kill()
        self.proc.wait(timeout=10)
        self.log.close()


class Figures:
    """What the clients and the monitor saw; shared by every thread."""

    def __init__(self):
        self.lock = threading.Lock()
        self.calls = {}           # function -> count
        self.latencies = []       # seconds
        self.unanswered = []      # (function, reason)
        self.faults = []          # (function, fault string): an answer that is a fault
        self.bad_codes = []       # (function, code)
        self.codes = {}           # (function, code) -> count
        self.statuses = []        # (time, operation_status) at each change
        self.work_waits = []      # seconds from a queued call's answer to its work done
        self.work_hangs = []      # (function, seconds) work not done within WORK_BOUND_S

    def record(self, name, seconds, answer):
        with self.lock:
            self.calls[name] = self.calls.get(name, 0) + 1
            self.latencies.append(seconds)
            key, allowed = (("operation_status", OPERATION_CODES) if name == "get_last_operation_status"
                            else ("status_code", CALL_CODES))
            code = answer.get(key)
            self.codes[(name, code)] = self.codes.get((name, code), 0) + 1
            if code not in allowed:
                self.bad_codes.append((name, code))

    def status(self, value):
        with self.lock:
            if not self.statuses or self.statuses[-1][1] != value:
                self.statuses.append((time.monotonic(), value))

    def errors_since(self, start):
        with self.lock:
            return [(t, s) for t, s in self.statuses if t >= start and s in ERROR_CODES]


def call(rpc, figures, name, *args):
    start = time.monotonic()
    try:
        answer = getattr(rpc, name)(*args)
    except xmlrpc.client.Fault as fault:
        with figures.lock:
            figures.faults.append((name, fault.faultString))
        return None
    except (OSError, http.client.HTTPException, xmlrpc.client.ProtocolError) as failure:
        with figures.lock:
            figures.unanswered.append((name, repr(failure)))
        return None
    figures.record(name, time.monotonic() - start, answer)
    return answer


def wait_for_work(rpc, figures, stop, name):
    """Polls the operation status until the queued work is done, as a client does."""
    start = time.monotonic()
    while not stop.is_set():
        answer = call(rpc, figures, "get_last_operation_status")
        if answer is not None:
            figures.status(answer["operation_status"])
            if answer["operation_status"] != 1:
                with figures.lock:
                    figures.work_waits.append(time.monotonic() - start)
                return answer["operation_status"]
        if time.monotonic() - start > WORK_BOUND_S:
            with figures.lock:
                figures.work_hangs.append((name, time.monotonic() - start))
            return 1
        stop.wait(MONITOR_PERIOD_S)
    return 1


def client_loop(address, figures, stop, calls, offset):
    rpc = proxy(address)
    i = offset
    run_stopped = False
    while not stop.is_set():
        name, args = calls[i % len(calls)]
        i += 1
        # In "Auto" every trigger starts one more continuous run beside those running; a
        # client triggers again only after work failed (which ends the runs), until a trigger
        # has gone well.
        if name == "trigger_measurement" and not run_stopped:
            continue
        answer = call(rpc, figures, name, *args)
        if name in WORK_CALLS and answer is not None and answer["status_code"] == 0:
            status = wait_for_work(rpc, figures, stop, name)
            if status in ERROR_CODES:
                run_stopped = True
            elif name == "trigger_measurement" and status == 0:
                run_stopped = False
        stop.wait(THINK_TIME_S)


def monitor_loop(address, figures, stop):
    rpc = proxy(address)
    while not stop.is_set():
        answer = call(rpc, figures, "get_last_operation_status")
        if answer is not None:
            figures.status(answer["operation_status"])
        stop.wait(MONITOR_PERIOD_S)


def wait_for(what, predicate, bound):
    """Polls predicate until it answers something true; returns (value, seconds taken)."""
    start = time.monotonic()
    while time.monotonic() - start < bound:
        value = predicate()
        if value:
            return value, time.monotonic() - start
        time.sleep(0.05)
    raise TimeoutError("%s: not within %.0f s" % (what, bound))


def prepare(rpc, figures):
    """Auto mode on the settings the instrument reports, one calibration done, the table read."""
    def settings_read():
        answer = call(rpc, figures, "get_settings")
        return answer if answer and answer["status_code"] == 0 and answer["probe_signal_frequency"] > 0 else None
    settings, _ = wait_for("settings read from the instrument", settings_read, 30)
    settings = strip_status(settings)
    settings.update(trigger_mode="Auto", number_points=256)
    call(rpc, figures, "set_settings", settings)
    call(rpc, figures, "calibrate", {"type": 0})
    call(rpc, figures, "trigger_measurement")
    def curve():
        answer = call(rpc, figures, "get_ivc")
        return answer if answer and len(answer["voltage"]) > 0 else None
    wait_for("a first curve", curve, 30)
    def table_read():
        answer = call(rpc, figures, "get_coefficients")
        return answer if answer and answer["status_code"] == 0 else None
    table, _ = wait_for("the coefficient table read from the instrument", table_read, 60)
    return settings, strip_status(table)


def table_damage(before, after):
    """What differs between two tables beyond the calibration values of one mode's row."""
    damage = []
    if set(before) != set(after):
        return ["members %s became %s" % (sorted(before), sorted(after))]
    changed_rows = set()
    for name in sorted(before):
        if len(before[name]) != TABLE_ROWS or len(after[name]) != TABLE_ROWS:
            damage.append("%s has %d rows, then %d" % (name, len(before[name]), len(after[name])))
            continue
        rows = {i for i, (a, b) in enumerate(zip(before[name], after[name])) if a != b}
        if rows and name not in CALIBRATION_LISTS:
            damage.append("%s changed in rows %s" % (name, sorted(rows)[:5]))
        changed_rows |= rows
    if len(changed_rows) > 1:
        damage.append("calibration values changed in %d rows" % len(changed_rows))
    return damage


def curve_of(rpc, figures):
    answer = call(rpc, figures, "get_ivc")
    return None if answer is None else (tuple(answer["voltage"]), tuple(answer["current"]))


def run_fault(emulator, rpc, figures, name, inject, clear, load, points, calm):
    """Injects one fault, waits until the server reports it, clears it and changes the load;
    the server has recovered when a curve of the new load arrives."""
    started = time.monotonic()
    before = curve_of(rpc, figures)
    for line in inject:
        emulator.control(line)
    try:
        errors, seen_after = wait_for("error status under " + name,
                                      lambda: figures.errors_since(started), FAULT_SEEN_BOUND_S)
        seen = sorted({s for _, s in errors})
    except TimeoutError:
        seen_after, seen = None, []
    cleared = time.monotonic()
    for line in clear:
        emulator.control(line)
    emulator.control(load)
    # A whole curve unlike the last one before the fault: an empty curve (a measurer opened
    # anew) does not count.
    def measured_again():
        curve = curve_of(rpc, figures)
        return curve is not None and len(curve[0]) == points and curve != before
    try:
        _, recovery = wait_for("a new curve after " + name, measured_again, RECOVERY_BOUND_S)
    except TimeoutError:
        recovery = None
    time.sleep(calm)  # load without a fault before the next one
    return {"fault": name, "error_seen_s": seen_after, "codes": seen, "recovery_s": recovery,
            "cleared_at": cleared - started}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("server")
    parser.add_argument("emulator")
    parser.add_argument("--rounds", type=int, default=1, help="rounds of the five faults")
    parser.add_argument("--calm", type=float, default=3.0, help="seconds of load after each fault")
    parser.add_argument("--clients", type=int, default=4, help="clients calling every function")
    parser.add_argument("--readers", type=int, default=2, help="clients calling the reading functions")
    parser.add_argument("--ip", default="127.0.0.91")
    parser.add_argument("--rss-bound-mb", type=float, default=8.0)
    parser.add_argument("--no-rss-check", action="store_true",
                        help="print the memory figures without asserting them (sanitizer builds)")
    options = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="asa-soak-")
    emulator = Emulator(options.emulator, folder)
    server = Server(options.server, options.ip, emulator.link, folder)
    figures = Figures()
    stop = threading.Event()
    threads = []
    failures = []
    try:
        rpc = proxy(options.ip)
        settings, table_before = prepare(rpc, figures)
        calls = [("get_settings", ()), ("get_ivc", ()), ("get_status_buttons", ()),
                 ("get_temp_probes", ()), ("get_last_operation_status", ()),
                 ("trigger_measurement", ()), ("set_settings", (settings,)),
                 ("calibrate", ({"type": 0},)), ("set_coefficients", (table_before,)),
                 ("get_coefficients", ())]
        threads = [threading.Thread(target=client_loop, args=(options.ip, figures, stop, calls, i * 3))
                   for i in range(options.clients)]
        reads = [c for c in calls if c[0] not in WORK_CALLS]
        threads += [threading.Thread(target=client_loop, args=(options.ip, figures, stop, reads, i))
                    for i in range(options.readers)]
        threads.append(threading.Thread(target=monitor_loop, args=(options.ip, figures, stop)))
        for t in threads:
            t.start()
        begun = time.monotonic()
        time.sleep(WARM_UP_S)
        rss_start = server.rss_kib()

        results = []
        for round_number in range(options.rounds):
            for i, (name, inject, clear) in enumerate(FAULTS):
                load = LOADS[(round_number * len(FAULTS) + i + 1) % len(LOADS)]
                results.append(run_fault(emulator, rpc, figures, name, inject, clear, load,
                                         settings["number_points"], options.calm))
        rss_end = server.rss_kib()
        stop.set()
        for t in threads:
            t.join(timeout=CALL_TIMEOUT_S + 5)
        duration = time.monotonic() - begun
        # The table as it stands, with the clients gone and the instrument well.
        table_after = strip_status(call(rpc, figures, "get_coefficients"))
        damage = table_damage(table_before, table_after)

        # ---- figures ------------------------------------------------------------------------
        total = sum(figures.calls.values())
        lat = sorted(figures.latencies)
        print("soak: %d clients, %d readers and a status monitor, %.0f s, %d rounds of %d faults"
              % (options.clients, options.readers, duration, options.rounds, len(FAULTS)))
        print("calls answered: %d (%.0f/s), unanswered: %d, faults: %d"
              % (total, total / duration, len(figures.unanswered), len(figures.faults)))
        print("latency: median %.1f ms, p99 %.1f ms, max %.0f ms"
              % (1000 * statistics.median(lat), 1000 * lat[int(0.99 * (len(lat) - 1))], 1000 * lat[-1]))
        for name in sorted(figures.calls):
            codes = ", ".join("%s: %d" % (code, n) for (f, code), n in sorted(figures.codes.items(), key=str)
                              if f == name)
            print("  %-26s %6d calls; codes %s" % (name, figures.calls[name], codes))
        print("operation status changes seen: %d" % len(figures.statuses))
        waits = sorted(figures.work_waits)
        if waits:
            print("queued work done after: median %.2f s, max %.1f s (%d waits)"
                  % (statistics.median(waits), waits[-1], len(waits)))
        print("fault                error seen after  codes      recovery")
        for r in results:
            seen = "never" if r["error_seen_s"] is None else "%.1f s" % r["error_seen_s"]
            recovery = "none within %.0f s" % RECOVERY_BOUND_S if r["recovery_s"] is None else "%.1f s" % r["recovery_s"]
            print("  %-18s %-17s %-10s %s" % (r["fault"], seen, r["codes"], recovery))
        growth = (rss_end - rss_start) / 1024
        print("resident memory: %.1f MiB after warm-up, %.1f MiB at the end, growth %.2f MiB (bound %.1f%s)"
              % (rss_start / 1024, rss_end / 1024, growth, options.rss_bound_mb,
                 ", not asserted" if options.no_rss_check else ""))
        print("coefficient table intact: %s" % ("yes" if not damage else "; ".join(damage)))

        # ---- assertions ---------------------------------------------------------------------
        if figures.unanswered:
            failures.append("unanswered calls: %s" % figures.unanswered[:5])
        if figures.faults:
            failures.append("calls answered with a fault: %s" % figures.faults[:5])
        if figures.bad_codes:
            failures.append("undocumented status codes: %s" % figures.bad_codes[:5])
        for r in results:
            if r["error_seen_s"] is None:
                failures.append("%s: no error status seen while it lasted" % r["fault"])
            if r["recovery_s"] is None:
                failures.append("%s: no new measurement within %.0f s after it ended"
                                % (r["fault"], RECOVERY_BOUND_S))
        if not options.no_rss_check and growth > options.rss_bound_mb:
            failures.append("resident memory grew by %.2f MiB" % growth)
        if figures.work_hangs:
            failures.append("queued work not done within %.0f s: %s" % (WORK_BOUND_S, figures.work_hangs[:5]))
        if damage:
            failures.append("the coefficient table was damaged: %s" % "; ".join(damage))
    finally:
        stop.set()
        server.stop()
        emulator.stop()
    # The programs are killed, so a sanitizer build's reports are only in their logs.
    for log in (server.log.name, emulator.log.name):
        with open(log, errors="replace") as text:
            reports = [line.strip() for line in text if SANITIZER_REPORT in line or "runtime error:" in line]
        if reports:
            failures.append("sanitizer reports in %s: %s" % (log, reports[:3]))
    if failures:
        print("SOAK FAILED (logs in %s):\n  %s" % (folder, "\n  ".join(failures)))
        return 1
    print("soak passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
