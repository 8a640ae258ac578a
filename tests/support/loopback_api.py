"""What the loopback API fakes share: their command line (SCENARIO.json PORT_FILE), the scenario,
the request log beside it, the HTTP/1.1 handler's replies (JSON, server-sent events) and the
server itself on 127.0.0.1 at a free port, written to PORT_FILE once it listens."""

import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Scenario:
    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as f:
            self.data = json.load(f)
        self._log_lock = threading.Lock()

    def get(self, key, default=None):
        return self.data.get(key, default)

    def log(self, entry):
        """Appends one request to SCENARIO.json.log, one JSON line each."""
        with self._log_lock, open(self.path + ".log", "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scenario = None   # set by serve()

    def log_message(self, *args):
        pass

    def read_json(self):
        """The request's body as JSON, or None when it is empty or not JSON."""
        raw = self.rfile.read(int(self.headers.get("content-length") or 0))
        try:
            return json.loads(raw)
        except ValueError:
            return None

    def send_json(self, status, value):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_events(self, events, headers=()):
        """A 200 answer of server-sent events, (name, data) each, and the connection closed after it."""
        self.send_response(200)
        self.send_header("content-type", "text/event-stream")
        self.send_header("cache-control", "no-cache")
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("connection", "close")
        self.end_headers()
        for name, data in events:
            self.wfile.write(f"event: {name}\ndata: {json.dumps(data)}\n\n".encode())
            self.wfile.flush()
        self.close_connection = True


def serve(handler):
    """Runs the fake named on the command line: handler (a Handler subclass) answers every request."""
    scenario_path, port_file = sys.argv[1], sys.argv[2]
    handler.scenario = Scenario(scenario_path)
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)   # the test reads the port only once it is whole
    server.serve_forever()
