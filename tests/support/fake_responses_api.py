#!/usr/bin/python3
"""A loopback stand-in for the model API that the Codex command-line agent speaks (POST
.../responses, answered as server-sent events).

    fake_responses_api.py SCENARIO.json PORT_FILE

Listens on 127.0.0.1 at a free port and writes the port to PORT_FILE. A request whose input
holds a function call's output (the conversation called the tool already) is answered with the
scenario's "text"; any other with a call of the offered tool named as the scenario's "tool" (with
its "input"; a tool grouped in a namespace is called with that namespace), or with the text when
there is no such tool or no "tool". Every answer carries the rate-limit headers the plan's
backend sends ("primary" and "secondary" used percent). Every request is appended to
SCENARIO.json.log as one JSON line {"path", "method", "authorization", "body"}; the bearer token
is logged only as whether it is the scenario's "token". Other paths answer 404.
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

scenario_path, port_file = sys.argv[1], sys.argv[2]
with open(scenario_path, encoding="utf-8") as f:
    scenario = json.load(f)
log_lock = threading.Lock()


def tool_name(body):
    """(namespace, name) of the wanted tool: MCP servers' tools come grouped in a namespace."""
    wanted = scenario.get("tool")
    if not wanted:
        return None
    for tool in body.get("tools") or []:
        if not isinstance(tool, dict):
            continue
        if tool.get("type") == "namespace":
            for inner in tool.get("tools") or []:
                if isinstance(inner, dict) and inner.get("name") == wanted:
                    return tool.get("name"), wanted
        elif tool.get("name") == wanted:
            return None, wanted
    return None


def after_tool(body):
    return any(isinstance(item, dict) and item.get("type") == "function_call_output" for item in body.get("input") or [])


def events(body):
    yield {"type": "response.created", "response": {"id": "resp_fake"}}
    name = None if after_tool(body) else tool_name(body)
    if name:
        namespace, name = name
        item = {"type": "function_call", "id": "fc_fake", "call_id": "call_fake_1", "name": name,
                "arguments": json.dumps(scenario.get("input", {}))}
        if namespace:
            item["namespace"] = namespace
    else:
        item = {"type": "message", "role": "assistant", "id": "msg_fake",
                "content": [{"type": "output_text", "text": scenario.get("text", "ok"), "annotations": []}]}
    yield {"type": "response.output_item.added", "output_index": 0, "item": item}
    if not name:
        yield {"type": "response.output_text.delta", "item_id": "msg_fake", "output_index": 0, "content_index": 0,
               "delta": scenario.get("text", "ok")}
    yield {"type": "response.output_item.done", "output_index": 0, "item": item}
    yield {"type": "response.completed",
           "response": {"id": "resp_fake", "usage": {"input_tokens": 10, "input_tokens_details": {"cached_tokens": 0},
                                                      "output_tokens": 5, "output_tokens_details": {"reasoning_tokens": 0},
                                                      "total_tokens": 15}}}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def log_request_body(self, body):
        entry = {"path": self.path, "method": self.command,
                 "authorization": self.headers.get("Authorization") == "Bearer " + scenario.get("token", ""),
                 "body": body}
        with log_lock, open(scenario_path + ".log", "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    def do_GET(self):
        self.log_request_body(None)
        self.send_error_json(404)

    def send_error_json(self, status):
        data = json.dumps({"error": {"message": "not here", "type": "not_found"}}).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length)
        try:
            body = json.loads(raw)
        except ValueError:
            body = None
        self.log_request_body(body)
        if not self.path.endswith("/responses") or not isinstance(body, dict):
            self.send_error_json(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        limits = scenario.get("rate_limits", {})
        for window in ("primary", "secondary"):
            if window in limits:
                self.send_header(f"x-codex-{window}-used-percent", str(limits[window]))
                self.send_header(f"x-codex-{window}-window-minutes", "300" if window == "primary" else "10080")
        self.send_header("Connection", "close")
        self.end_headers()
        for event in events(body):
            self.wfile.write(f"event: {event['type']}\ndata: {json.dumps(event)}\n\n".encode())
            self.wfile.flush()
        self.close_connection = True


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
