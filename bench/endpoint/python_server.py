"""The baseline: Python's standard-library XML-RPC server answering get_settings and get_ivc
with the structures given in a JSON file (what asaserver answered in the same run).

Usage: python_server.py ADDRESS PORT ANSWERS.json [default|keepalive]
  default    SimpleXMLRPCServer as it comes: one thread, HTTP/1.0, one call per connection
  keepalive  the same handler speaking HTTP/1.1 with keep-alive, one thread per connection
             (socketserver.ThreadingMixIn), so that several clients can keep connections
The file is re-read when the method reload_answers is called, so get_ivc can change size.
"""
import json
import socketserver
import sys
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

address, port, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
mode = sys.argv[4] if len(sys.argv) > 4 else "default"
answers = {}


def reload_answers():
    answers.update(json.load(open(path)))
    return True


class KeepAliveHandler(SimpleXMLRPCRequestHandler):
    protocol_version = "HTTP/1.1"


class ThreadingServer(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True


reload_answers()
if mode == "keepalive":
    server = ThreadingServer((address, port), requestHandler=KeepAliveHandler, logRequests=False)
else:
    server = SimpleXMLRPCServer((address, port), logRequests=False)
server.register_function(lambda: answers["get_settings"], "get_settings")
server.register_function(lambda: answers["get_ivc"], "get_ivc")
server.register_function(reload_answers, "reload_answers")
print("ready", flush=True)
server.serve_forever()
