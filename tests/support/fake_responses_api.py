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
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback_api  # noqa: E402


def tool_name(scenario, body):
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


def events(scenario, body):
    yield {"type": "response.created", "response": {"id": "resp_fake"}}
    name = None if after_tool(body) else tool_name(scenario, body)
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


class Handler(loopback_api.Handler):
    def log_request_body(self, body):
        self.scenario.log({"path": self.path, "method": self.command,
                           "authorization": self.headers.get("Authorization") == "Bearer " + self.scenario.get("token", ""),
                           "body": body})

    def send_not_found(self):
        self.send_json(404, {"error": {"message": "not here", "type": "not_found"}})

    def do_GET(self):
        self.log_request_body(None)
        self.send_not_found()

    def do_POST(self):
        body = self.read_json()
        self.log_request_body(body)
        if not self.path.endswith("/responses") or not isinstance(body, dict):
            self.send_not_found()
            return
        headers = []
        limits = self.scenario.get("rate_limits", {})
        for window in ("primary", "secondary"):
            if window in limits:
                headers.append((f"x-codex-{window}-used-percent", str(limits[window])))
                headers.append((f"x-codex-{window}-window-minutes", "300" if window == "primary" else "10080"))
        self.send_events(((event["type"], event) for event in events(self.scenario, body)), headers)


loopback_api.serve(Handler)
