#!/usr/bin/python3
"""A loopback stand-in for the model vendor's messages API (POST /v1/messages, streamed or not).

    fake_messages_api.py SCENARIO.json PORT_FILE

Listens on 127.0.0.1 at a free port, writes the port to PORT_FILE, and answers each messages
request with the first scenario reply whose "when" matches, else the "default" reply:
  {"replies": [{"when": {"last_is_tool_result": bool, "has_tool": name, "model_has": text,
                         "tool_results": n, "once_per": regex}, "tool_use": {"name", "input"}}
               | {..., "text": "answer"}], "default": {"text": "ok"}}
"model_has" matches a request whose model names the text, "tool_results" one whose messages hold
exactly n tool results (the steps of a scripted task), "once_per" the first request whose messages
hold a new last match of the regex (each question typed is served once, however its history
grows). Each tool call gets an id of its own.
A text reply with "hold_file": path streams its text and then holds the answer open, before its
end, until that file exists (two minutes at most): an answer still streaming.
Every request is appended to SCENARIO.json.log as one JSON line {"path", "body"}; credentials are
never logged. Other paths answer 404 with the API's error shape.
"""
import json
import os
import re
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback_api  # noqa: E402


def last_is_tool_result(body):
    messages = body.get("messages") or []
    if not messages:
        return False
    content = messages[-1].get("content")
    return isinstance(content, list) and any(isinstance(b, dict) and b.get("type") == "tool_result" for b in content)


def tool_results(body):
    return sum(1 for m in body.get("messages") or [] if isinstance(m.get("content"), list)
               for b in m["content"] if isinstance(b, dict) and b.get("type") == "tool_result")


served = set()
served_lock = threading.Lock()


def first_for(body, pattern):
    found = re.findall(pattern, json.dumps(body.get("messages") or [], ensure_ascii=False))
    with served_lock:
        if not found or found[-1] in served:
            return False
        served.add(found[-1])
    return True


def tool_names(body):
    return [t.get("name") for t in body.get("tools") or [] if isinstance(t, dict)]


def choose(scenario, body):
    for reply in scenario.get("replies", []):
        when = reply.get("when", {})
        if "last_is_tool_result" in when and when["last_is_tool_result"] != last_is_tool_result(body):
            continue
        if "has_tool" in when and when["has_tool"] not in tool_names(body):
            continue
        if "model_has" in when and when["model_has"] not in str(body.get("model", "")):
            continue
        if "tool_results" in when and when["tool_results"] != tool_results(body):
            continue
        if "once_per" in when and not first_for(body, when["once_per"]):
            continue
        return reply
    return scenario.get("default", {"text": "ok"})


def content_of(reply, body):
    if "tool_use" in reply:
        use = reply["tool_use"]
        return {"type": "tool_use", "id": f"toolu_fake_{tool_results(body) + 1}", "name": use["name"],
                "input": use.get("input", {})}
    return {"type": "text", "text": reply.get("text", "")}


def events(body, reply):
    block = content_of(reply, body)
    stop = "tool_use" if block["type"] == "tool_use" else "end_turn"
    message = {"id": "msg_fake", "type": "message", "role": "assistant", "model": body.get("model", "fake"),
               "content": [], "stop_reason": None, "stop_sequence": None,
               "usage": {"input_tokens": 10, "output_tokens": 1}}
    yield "message_start", {"type": "message_start", "message": message}
    if block["type"] == "text":
        yield "content_block_start", {"type": "content_block_start", "index": 0, "content_block": {"type": "text", "text": ""}}
        yield "content_block_delta", {"type": "content_block_delta", "index": 0,
                                      "delta": {"type": "text_delta", "text": block["text"]}}
        if reply.get("hold_file"):
            deadline = time.monotonic() + 120
            while not os.path.exists(reply["hold_file"]) and time.monotonic() < deadline:
                time.sleep(0.05)
    else:
        start = dict(block, input={})
        yield "content_block_start", {"type": "content_block_start", "index": 0, "content_block": start}
        yield "content_block_delta", {"type": "content_block_delta", "index": 0,
                                      "delta": {"type": "input_json_delta", "partial_json": json.dumps(block["input"])}}
    yield "content_block_stop", {"type": "content_block_stop", "index": 0}
    yield "message_delta", {"type": "message_delta", "delta": {"stop_reason": stop, "stop_sequence": None},
                            "usage": {"output_tokens": 5}}
    yield "message_stop", {"type": "message_stop"}


NOT_FOUND = {"type": "error", "error": {"type": "not_found_error", "message": "not here"}}


class Handler(loopback_api.Handler):
    def do_GET(self):
        self.send_json(404, NOT_FOUND)

    def do_POST(self):
        body = self.read_json()
        if body is None:
            body = {}
        path = self.path.split("?")[0]
        self.scenario.log({"path": path, "body": body})
        if path != "/v1/messages":
            self.send_json(404, NOT_FOUND)
            return
        reply = choose(self.scenario, body)
        if not body.get("stream"):
            block = content_of(reply, body)
            self.send_json(200, {"id": "msg_fake", "type": "message", "role": "assistant",
                                 "model": body.get("model", "fake"), "content": [block],
                                 "stop_reason": "tool_use" if block["type"] == "tool_use" else "end_turn",
                                 "stop_sequence": None, "usage": {"input_tokens": 10, "output_tokens": 5}})
            return
        self.send_events(events(body, reply))


loopback_api.serve(Handler)
