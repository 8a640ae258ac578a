#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Every seed is small and our own: documents are packed from what our writers wrote (the
writers' golden parts in tests/docgen/golden/), HWP containers are built here with libgsf, and
the lines and store files are the shapes our peers and stores write. Run it again after a
format changes; a seed is named by what it shows.
"""
import json
import os
import shutil
import struct
import sys
import tempfile
import zipfile
import zlib
from io import BytesIO

import gi

gi.require_version("Gsf", "1")
gi.require_version("GLib", "2.0")
from gi.repository import GLib, Gsf  # noqa: E402

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
golden = os.path.join(top, "tests", "docgen", "golden")
out_root = os.path.join(top, "fuzz", "corpus")


def golden_text(name):
    with open(os.path.join(golden, name), encoding="utf-8") as f:
        return f.read()


def put(target, name, data):
    folder = os.path.join(out_root, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def lines(*items):
    return "".join(json.dumps(i, ensure_ascii=False, separators=(",", ":")) + "\n" for i in items)


def zip_bytes(entries, stored_first=None):
    buf = BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        if stored_first:
            z.writestr(zipfile.ZipInfo(stored_first[0]), stored_first[1], compress_type=zipfile.ZIP_STORED)
        for name, text in entries:
            z.writestr(name, text)
    return buf.getvalue()


def raw_deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def record(tag, data, level=0):
    size = len(data)
    if size < 0xFFF:
        return struct.pack("<I", tag | (level << 10) | (size << 20)) + data
    return struct.pack("<II", tag | (level << 10) | (0xFFF << 20), size) + data


def para(text, level=0):
    return record(66, b"\0" * 22, level) + record(67, (text + "\r").encode("utf-16-le"), level)


def file_header(flags):
    h = b"HWP Document File".ljust(32, b"\0") + bytes([0, 3, 0, 5, flags])
    return h.ljust(256, b"\0")


def cfb(streams):
    # libgsf's memory sink hands its bytes back as a bare pointer, which Python cannot take: the
    # container goes through a temporary file instead.
    fd, file_path = tempfile.mkstemp(suffix=".hwp")
    os.close(fd)
    sink = Gsf.OutputStdio.new(file_path)
    root = Gsf.OutfileMSOle.new(sink)
    dirs = {}
    for path, data in streams:
        parent = root
        if "/" in path:
            folder, path = path.split("/", 1)
            if folder not in dirs:
                dirs[folder] = root.new_child(folder, True)
            parent = dirs[folder]
        child = parent.new_child(path, False)
        child.write(data)
        child.close()
    for d in dirs.values():
        d.close()
    root.close()
    with open(file_path, "rb") as f:
        data = f.read()
    os.unlink(file_path)
    return data


def hwp(flags, sections, preview=None):
    stored = (lambda b: raw_deflate(b)) if flags & 1 else (lambda b: b)
    streams = [("FileHeader", file_header(flags)), ("DocInfo", stored(b""))]
    for n, body in enumerate(sections):
        streams.append((f"BodyText/Section{n}", stored(body)))
    if preview is not None:
        streams.append(("PrvText", preview.encode("utf-16-le")))
    return cfb(streams)


def main():
    if os.path.isdir(out_root):
        shutil.rmtree(out_root)

    # The tool pipe: requests down, replies back.
    put("pipe_line", "request", lines({"call": {"id": "c1", "input": {"path": "/tmp/a.txt"}, "name": "read_file"}}))
    put("pipe_line", "request-array", lines({"call": ["c2", "screenshot", {}]}))
    put("pipe_line", "reply", lines({"ok": True, "content": [{"text": "읽었어요", "type": "text"}]}))
    put("pipe_line", "reply-image", lines({"ok": True, "content": [
        {"source": {"data": "iVBORw0KGgo=", "media_type": "image/png", "type": "base64"}, "type": "image"}]}))
    put("pipe_line", "reply-array", lines([False, [{"text": "no", "type": "text"}]]))
    put("pipe_line", "crlf-twice", '{"call":{"id":"a","id":"b","name":"x","input":{}}}\r\n{"ok":true,"ok":false,"content":[]}\r\n')

    # The tool server's JSON-RPC input from an agent.
    put("mcp_line", "session", lines(
        {"jsonrpc": "2.0", "id": 0, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {}, "clientInfo": {"name": "claude-code", "version": "2"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 1, "method": "tools/list"},
        {"jsonrpc": "2.0", "id": "two", "method": "tools/call", "params": {"name": "read_file", "arguments": {"path": "/tmp/x"}}},
        {"jsonrpc": "2.0", "id": 3, "method": "ping"}))
    put("mcp_line", "image-call", lines({"jsonrpc": "2.0", "id": 4, "method": "tools/call",
                                         "params": {"name": "image", "arguments": {"d": "AAAA"}}}))
    put("mcp_line", "odd-reply", lines({"jsonrpc": "2.0", "id": 5, "method": "tools/call",
                                        "params": {"name": "reply", "arguments": [{"type": "image"}, 7]}}))
    put("mcp_line", "unknown", lines({"jsonrpc": "2.0", "id": None, "method": "resources/list"}))
    put("mcp_line", "overlong-head", '{"jsonrpc":"2.0","id":12345,"method":"tools/call","params":{"arguments":{"text":"' + "x" * 600 + '"}}}\n')

    # Page messages through the bridge.
    def invoke(i, cmd, args=None):
        m = {"kind": "invoke", "id": i, "cmd": cmd}
        if args is not None:
            m["args"] = args
        return json.dumps(m, ensure_ascii=False, separators=(",", ":"))
    put("page_command", "ask", invoke(1, "ask", {"text": "이게 뭐야?", "screen": True, "files": ["/tmp/a.png"], "krwRate": 1400.5}))
    put("page_command", "hit-rect", invoke(2, "set_hit_rect", {"rect": {"x": 1, "y": 2, "w": 300, "h": 40}}))
    put("page_command", "reminder", invoke(3, "extend_reminder", {"id": "r1", "minutes": 5}))
    put("page_command", "lyrics", invoke(4, "media_lyrics", {"title": "t", "artist": "a", "album": "b", "durMs": 215000}))
    put("page_command", "no-args", invoke(5, "list_todos"))
    put("page_command", "repeated-arg", '{"kind":"invoke","id":6,"cmd":"set_lang","args":{"lang":"ko","lang":"en"}}')
    put("page_command", "unknown", invoke(7, "no_such_command", {}))

    # Claude Code's stream-JSON output.
    put("claude_stream", "turn", lines(
        {"type": "system", "subtype": "init", "session_id": "s1"},
        {"type": "stream_event", "parent_tool_use_id": None,
         "event": {"type": "content_block_delta", "index": 0, "delta": {"type": "text_delta", "text": "안녕"}}},
        {"type": "assistant", "message": {"content": [{"type": "tool_use", "id": "t1", "name": "mcp__corvane__escalate", "input": {}}]}},
        {"type": "rate_limit_event", "rate_limit_info": {"rateLimitType": "five_hour", "utilization": 0.42, "resetsAt": 1765000000, "status": "allowed_warning"}},
        {"type": "rate_limit_event", "rate_limit_info": {"rateLimitType": "seven_day", "utilization": 1.0, "status": "rejected"}},
        {"type": "result", "subtype": "success", "is_error": False, "result": "done"}))
    put("claude_stream", "error-result", lines(
        {"type": "result", "subtype": "error_during_execution", "is_error": True, "result": "Invalid API key · Please run /login"}))

    # Codex's `exec --json` event lines: a turn with a tool call, a failed turn, a stream error.
    thread = "0199a213-81c0-7800-8aa1-bbab2a035a53"
    put("codex_events", "turn", lines(
        {"type": "thread.started", "thread_id": thread},
        {"type": "turn.started"},
        {"type": "item.started", "item": {"id": "item_0", "type": "mcp_tool_call", "server": "corvane", "tool": "read_file",
                                          "status": "in_progress"}},
        {"type": "item.completed", "item": {"id": "item_0", "type": "mcp_tool_call", "server": "corvane", "tool": "read_file",
                                            "status": "completed"}},
        {"type": "item.completed", "item": {"id": "item_1", "type": "reasoning", "text": "**생각**"}},
        {"type": "item.completed", "item": {"id": "item_2", "type": "agent_message", "text": "첫 문단"}},
        {"type": "item.completed", "item": {"id": "item_3", "type": "agent_message", "text": "둘째 문단"}},
        {"type": "turn.completed", "usage": {"input_tokens": 24763, "cached_input_tokens": 24448, "output_tokens": 122}}))
    put("codex_events", "turn-failed", lines(
        {"type": "thread.started", "thread_id": "not-a-uuid"},
        {"type": "item.completed", "item": {"id": "item_0", "type": "error", "message": "stream disconnected"}},
        {"type": "turn.failed", "error": {"message": "You've hit your usage limit. Try again later."}}))
    put("codex_events", "error-then-stderr", lines(
        {"type": "error", "message": "unexpected status 401 Unauthorized"},
        {"type": "error"}).encode("utf-8") + b"ERROR: Not logged in \xff\n  please run codex login\r\n")

    # Codex session logs (JSONL), whose tail is read for the plan's usage; the last starts inside a line.
    rate = {"primary": {"used_percent": 42.5, "window_minutes": 300, "resets_in_seconds": 9000},
            "secondary": {"used_percent": 77.0, "window_minutes": 10080, "resets_in_seconds": 400000}}
    put("codex_usage", "log", lines(
        {"timestamp": "2026-12-14T10:00:00.000Z", "type": "session_meta", "payload": {"id": thread, "cwd": "/tmp"}},
        {"timestamp": "2026-12-14T10:00:01.000Z", "type": "event_msg",
         "payload": {"type": "token_count", "info": None, "rate_limits": rate}},
        {"timestamp": "2026-12-14T10:00:02.000Z", "type": "response_item",
         "payload": {"type": "message", "role": "assistant", "content": [{"type": "output_text", "text": "답"}]}}))
    put("codex_usage", "cut-tail", "t\":{\"rate_limits\":{\"primary\":{\"used_percent\":9}}}}\r\n" + lines(
        {"type": "event_msg", "payload": {"type": "token_count", "rate_limits": {"primary": None, "secondary": {"used_percent": "1"}}}}))
    put("codex_usage", "nested", '[{"a":[{"rate_limits":[]},{"rate_limits":{"secondary":{"used_percent":-0.5}}}]}]')

    # Attachments: the first byte picks docx, pptx, xlsx, hwpx.
    docx = zip_bytes([("word/document.xml", golden_text("docx_document.xml")), ("docProps/core.xml", golden_text("docx_core.xml"))])
    put("attach_package", "docx", b"\0" + docx)
    added = golden_text("pptx_added.txt").split("\n")
    slides = [(added[i], added[i + 1]) for i in range(0, len(added) - 1, 2) if added[i].endswith(".xml") and "/_rels/" not in added[i]]
    put("attach_package", "pptx", b"\1" + zip_bytes(slides[:2]))
    sheet = ('<?xml version="1.0" encoding="UTF-8"?><worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
             '<c r="B1"><v>90</v></c></row><row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><f>SUM(B1:B1)</f></c></row></sheetData></worksheet>')
    strings = '<?xml version="1.0" encoding="UTF-8"?><sst count="2" uniqueCount="2"><si><t>이름</t></si><si><t>A &amp; B</t></si></sst>'
    put("attach_package", "xlsx", b"\2" + zip_bytes([("xl/sharedStrings.xml", strings), ("xl/worksheets/sheet1.xml", sheet)]))
    rel = ('<Relationship Id="{}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/{}" '
           'Target="{}"/>')
    book = ('<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="0"/>'
            '<sheets><sheet name="둘째" sheetId="2" r:id="rId2"/><sheet name="첫째" sheetId="1" state="hidden" r:id="rId1"/>'
            '</sheets></workbook>')
    book_rels = ("<Relationships>" + rel.format("rId1", "worksheet", "worksheets/sheet1.xml")
                 + rel.format("rId2", "worksheet", "/xl/worksheets/sheet2.xml")
                 + rel.format("rId3", "styles", "styles.xml") + "</Relationships>")
    styles = ('<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy&quot;년&quot; m&quot;월&quot;"/></numFmts>'
              '<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/></cellXfs></styleSheet>')
    dated = ('<worksheet><sheetData><row><c r="B1" s="1"><v>45366.5</v></c><c r="C1" s="2"><v>1</v></c>'
             '<c r="D1" t="inlineStr"><is><t>&#xAC00;</t><rPh><t>x</t></rPh></is></c><c t="b"><v>1</v></c></row></sheetData></worksheet>')
    put("attach_package", "workbook", b"\2" + zip_bytes([("xl/workbook.xml", book), ("xl/_rels/workbook.xml.rels", book_rels),
                                                          ("xl/styles.xml", styles), ("xl/sharedStrings.xml", strings),
                                                          ("xl/worksheets/sheet1.xml", sheet), ("xl/worksheets/sheet2.xml", dated)]))
    deck = ('<p:presentation xmlns:p="p" xmlns:r="r"><p:sldIdLst><p:sldId id="257" r:id="rId3"/>'
            '<p:sldId id="256" r:id="rId2"/></p:sldIdLst></p:presentation>')
    deck_rels = ("<Relationships>" + rel.format("rId2", "slide", "slides/slide1.xml")
                 + rel.format("rId3", "slide", "../ppt/slides/slide2.xml") + "</Relationships>")
    put("attach_package", "deck", b"\1" + zip_bytes([("ppt/presentation.xml", deck), ("ppt/_rels/presentation.xml.rels", deck_rels),
                                                      (slides[0][0], slides[0][1]),
                                                      ("ppt/slides/slide2.xml", slides[1][1].replace("<p:sld ", '<p:sld show="0" ', 1))]))
    put("attach_package", "hwpx", b"\3" + zip_bytes([("Contents/section0.xml", golden_text("hwpx_section0.xml"))],
                                                     stored_first=("mimetype", "application/hwp+zip")))
    put("attach_package", "stored", b"\0" + zipfile_stored("word/document.xml", "<w:p><w:r><w:t>a&lt;b</w:t></w:r></w:p>"))

    # HWP 5.0: the first byte picks the whole file (0), a section (1), a compressed section (2).
    body = para("첫 문단") + para("둘째\t문단", 1)
    put("attach_hwp", "plain", b"\0" + hwp(0, [body, para("다음 절")]))
    put("attach_hwp", "compressed", b"\3" + hwp(1, [body]))
    put("attach_hwp", "distribution", b"\0" + hwp(1 | 4, [b""], preview="미리보기 글"))
    put("attach_hwp", "section", b"\1" + body + record(67, "긴 글".encode("utf-16-le") * 40))
    put("attach_hwp", "deflated-section", b"\2" + raw_deflate(body))

    # Plain-text attachments.
    put("attach_text", "utf8", "한글과 English\n두 줄\n")
    put("attach_text", "utf8-bom", b"\xef\xbb\xbf" + "표시\n".encode("utf-8"))
    put("attach_text", "utf16le", b"\xff\xfe" + "유니코드 \U0001F600\n".encode("utf-16-le"))
    put("attach_text", "latin1", b"caf\xe9 \xff\xfe bad")

    # Writers: Markdown in the dialect the tools take; pptx lines as "# slide", "## subtitle", bullets.
    md = "# 제목\n\n본문 **굵게** 그리고 보통\n\n## 둘째\n- 하나\n  - 둘\n1. 번호\n\n| 이름 | 점수 |\n|---|---|\n| 김 | 90 |\n"
    for kind, name in ((0, "docx"), (1, "hwpx"), (2, "pptx")):
        put("docgen_writers", name, bytes([kind, 0, 0, 0, 7, 10]) + "보고서".encode("utf-8") + b"\0" + md.encode("utf-8"))
    put("xlsx_writer", "table", "이름\t점수\t합계\n김\t90\t=SUM(B2:B3)\n이\t1,234.5\t=XLOOKUP(A2,A:A,B:B)\n007\t-0.5\t\n")

    # Store files as the stores write them.
    put("store_files", "reminders", b"\0" + json.dumps([
        {"id": "r1765000000000-1", "atMs": 1765000000000, "label": "회의", "kind": "reminder", "totalMs": 0},
        {"id": "r1765000000000-2", "atMs": 1765000300000, "label": "라면", "kind": "timer", "totalMs": 180000}],
        ensure_ascii=False, separators=(",", ":")).encode("utf-8"))
    put("store_files", "todos", b"\1" + json.dumps([
        {"id": "t1765000000000-1", "text": "장보기", "done": False, "createdMs": 1765000000000}],
        ensure_ascii=False, separators=(",", ":")).encode("utf-8"))
    put("store_files", "provider", b'\2{"provider":"claude"}')
    put("store_files", "provider-array", b'\2["apikey"]')
    put("store_files", "ledger", b'\3{"month":"2026-12","krw":12345.678}')
    put("store_files", "ledger-odd", b'\3{"krw":18446744073709551615,"month":"\xed\x95\x9c","krw":-0.0}')

    # version.json from the update host.
    put("version_json", "newer", '{"version":"0.4.0","url":"https://corvane.kr/download/corvane-0.4.0.deb","notes":"고친 것","notes_en":"Fixes"}')
    put("version_json", "same", '{"version":"v0.3.0","url":"https://corvane.kr/d","notes":null}')
    put("version_json", "elsewhere", '{"version":"9.0","url":"https://example.invalid/x"}')

    # Lyrics service replies: status and track texts first (libFuzzer's data provider), then the body.
    put("lyrics_reply", "exact", '{"id":1,"trackName":"t","syncedLyrics":"[00:01.00] 가사\\n[00:02.50] 둘째"}')
    put("lyrics_reply", "search", '[{"syncedLyrics":null},{"syncedLyrics":"  "},{"syncedLyrics":"[00:00.10] la"}]')

    # MPRIS properties: two bytes give the Player dictionary's length, the root dictionary follows.
    def vardict(values):
        return bytes(GLib.Variant("a{sv}", values).get_data_as_bytes().get_data())
    player = vardict({
        "Metadata": GLib.Variant("a{sv}", {
            "xesam:title": GLib.Variant("s", "노래"),
            "xesam:artist": GLib.Variant("as", ["가수", "Band"]),
            "xesam:album": GLib.Variant("s", "앨범"),
            "mpris:artUrl": GLib.Variant("s", "file:///tmp/cover.jpg"),
            "mpris:length": GLib.Variant("x", 215000000)}),
        "PlaybackStatus": GLib.Variant("s", "Playing"),
        "Position": GLib.Variant("x", 1500000)})
    root = vardict({"Identity": GLib.Variant("s", "VLC media player"), "DesktopEntry": GLib.Variant("s", "vlc")})
    put("media_metadata", "vlc", struct.pack("<H", len(player)) + player + root)
    odd = vardict({
        "Metadata": GLib.Variant("a{sv}", {
            "xesam:title": GLib.Variant("o", "/org/mpris/x"),
            "mpris:length": GLib.Variant("d", 1.5e6),
            "xesam:artist": GLib.Variant("u", 7)}),
        "Position": GLib.Variant("t", 2 ** 63 + 5)})
    put("media_metadata", "odd-types", struct.pack("<H", len(odd)) + odd)

    # The command tool's lines: wrappers, nesting, here-documents, redirections, aliases.
    put("command_line", "pipeline", "ls -la ~/Documents | grep -i report > /tmp/list.txt 2>&1")
    put("command_line", "wrappers", "sudo -u root env -i PATH=/bin timeout 5 flock /tmp/l xargs -0 rm -f")
    put("command_line", "nested", "sh -c \"bash -lc 'eval \\\"$(printf %s rm) x\\\"'\" && find . -exec sh -c 'rm \"$1\"' _ {} \\;")
    put("command_line", "here-document", "cat <<'EOF' > notes.txt\nrm x\nEOF\ncat <<-END\n\t$(date)\nEND\n")
    put("command_line", "functions", "f() { g; }; function g { coproc job { : > F; }; }; alias r=rm\nr F")
    put("command_line", "multiplexers", "tmux new -d 'rm x' \\; send-keys 'ls' Enter; parallel ::: 'rm a' b; script -qc 'x' /dev/null")
    put("command_line", "git", "git -C repo push --force origin +main:main && git reset --hard && kill -9 -1")

    # Application entry files.
    put("desktop_entry", "editor", "[Desktop Entry]\nType=Application\nName=Text Editor\nName[ko]=텍스트 편집기\n"
        "Exec=sh %U\nTryExec=sh\nCategories=Utility;TextEditor;\nMimeType=text/plain;\n")
    put("desktop_entry", "hidden-and-actions", "# comment\n[Desktop Entry]\nType=Application\nName=A\nName[en_GB]=A\n"
        "Exec=true\nNoDisplay=false\nOnlyShowIn=GNOME;\nHidden=false\n\n[Desktop Action new]\nName=New\nExec=true --new\n")
    put("desktop_entry", "escapes", "[Desktop Entry]\nType=Application\nName=Tab\\there\\s;Semi\\;colon\n"
        "Exec=\"/bin/sh\" -c \"echo \\\"$HOME\\\"\"\nCategories=;;Game;\n")
    put("desktop_entry", "link", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com/\n")

    # The single-instance hand-over line.
    put("handover_line", "files", json.dumps({"args": ["--open", "/home/me/문서/보고서.hwp"], "cwd": "/home/me"},
                                              ensure_ascii=False))
    put("handover_line", "empty", json.dumps({"args": [], "cwd": ""}))
    put("handover_line", "odd-members", '{"args":["a",1,null,["b"]],"cwd":7,"cwd":"/tmp","x":{}}')

    # Texts redaction masks secrets in.
    put("redact", "mixed", "key sk-ant-api03-abc\\ndef and Bearer abcdefghijklmnopq.rs then X-Api-Key: v1\r\n")
    put("redact", "escaped", '{"k":"sk\\u002dant%2Dabc","t":"eyJhbGciOiJub25lIn0.eyJhIjoxfQ."}')


def zipfile_stored(name, text):
    buf = BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_STORED) as z:
        z.writestr(name, text)
    return buf.getvalue()


if __name__ == "__main__":
    sys.exit(main())
