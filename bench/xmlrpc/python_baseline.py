"""The baseline: Python's standard-library XML-RPC server answering the benchmark's payloads.

Prints "port N" once it listens on the given address; serves until its "quit" method is called.
"""
import math
import sys
import time
from xmlrpc.server import SimpleXMLRPCServer

POINTS = 10000
running = True


def small():
    return {"status_code": 0, "status_msg": "OK"}


def curve():
    return {
        "current": [math.sin(i * 0.001) * 5 for i in range(POINTS)],
        "voltage": [math.cos(i * 0.001) * 12 for i in range(POINTS)],
        "status_code": 0,
        "status_msg": "OK",
    }


def cpu_seconds():
    return time.process_time()


def quit():
    global running
    running = False
    return small()


server = SimpleXMLRPCServer((sys.argv[1], 0), logRequests=False)
for function in (small, curve, cpu_seconds, quit):
    server.register_function(function)
print("port", server.server_address[1], flush=True)
while running:
    server.handle_request()
