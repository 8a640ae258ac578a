// Drives the real `corvane --mcp NAME` binary with the official MCP TypeScript SDK client,
// against the real pipe server (corvane_pipe_peer) on the other side of the socket.
//   CORVANE_PROJECT_VERSION=x.y.z node client.mjs CORVANE_BINARY PIPE_PEER_BINARY (ctest sets the version)
import { spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [corvane, peerBinary] = process.argv.slice(2);
const warnings = [];
for (const level of ["warn", "error"]) {
  const original = console[level];
  console[level] = (...args) => {
    warnings.push(`${level}: ${args.join(" ")}`);
    original(...args);
  };
}
process.on("warning", (w) => warnings.push(`process: ${w.message}`));

const pipeName = () => `corvane-tools-${process.pid}-${randomBytes(4).toString("hex")}`;

function startPeer(args) {
  const peer = spawn(peerBinary, args, { stdio: ["pipe", "pipe", "inherit"] });
  const ready = new Promise((resolve, reject) => {
    peer.stdout.on("data", (chunk) => chunk.toString().includes("ready") && resolve());
    peer.on("exit", (code) => reject(new Error(`pipe peer exited with ${code}`)));
  });
  return { peer, ready };
}

async function sdkRoundTrip() {
  const name = pipeName();
  const { peer, ready } = startPeer([name]);
  await ready;
  const transport = new StdioClientTransport({ command: corvane, args: ["--mcp", name], stderr: "pipe" });
  let serverStderr = "";
  transport.stderr?.on("data", (chunk) => (serverStderr += chunk));
  const client = new Client({ name: "corvane-sdk-test", version: "1.0.0" });
  try {
    await client.connect(transport);
    assert.deepEqual(client.getServerVersion(), { name: "corvane", version: process.env.CORVANE_PROJECT_VERSION });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });

    const { tools } = await client.listTools();
    assert.equal(tools.length, 25);
    assert.equal(tools[0].name, "capture_screen");
    assert.equal(tools.at(-1).name, "cant_do");
    for (const tool of tools) {
      assert.equal(tool.inputSchema.type, "object");
      assert.equal(typeof tool.inputSchema.properties, "object", tool.name);
      assert.notEqual(tool.inputSchema.properties, null, tool.name);
    }

    const said = await client.callTool({ name: "say", arguments: {} });
    assert.deepEqual(said, { content: [{ type: "text", text: "안녕" }], isError: false });

    const picture = await client.callTool({ name: "picture" });
    assert.equal(picture.isError, false);
    assert.equal(picture.content[0].type, "image");
    assert.equal(picture.content[0].mimeType, "image/png");
    assert.equal(Buffer.from(picture.content[0].data, "base64").subarray(1, 4).toString(), "PNG");

    const broken = await client.callTool({ name: "broken", arguments: { x: 1 } });
    assert.deepEqual(broken, { content: [{ type: "text", text: "고장" }], isError: true });

    const escalated = await client.callTool({ name: "escalate", arguments: { reason: "hard" } });
    assert.deepEqual(escalated.content, [{ type: "text", text: "더 깊게 생각할게요." }]);

    const cant = await client.callTool({ name: "cant_do", arguments: { what: "x" } });
    assert.equal(cant.isError, true);

    await client.ping();
  } finally {
    await client.close();
    peer.stdin.end();
  }
  assert.equal(serverStderr, "", "the tool server writes nothing on standard error");
  console.log("sdk round trip: ok");
}

// A client of another user reaches the socket (the test opens folder and file to everyone) and
// is still refused: the app checks the peer's uid and closes without a reply.
async function foreignUserRefused() {
  const dir = mkdtempSync(join(tmpdir(), "corvane-sdk-"));
  const name = pipeName();
  const { peer, ready } = startPeer([name, "--open", dir]);
  await ready;
  const socketPath = join(dir, name);
  const probe = `
    const s = require("net").connect(${JSON.stringify(socketPath)});
    let got = "";
    s.on("connect", () => s.write('{"call":["","say",{}]}\\n'));
    s.on("data", (d) => (got += d));
    s.on("error", (e) => {
      // A reset without a reply is the refusal too: the app closed with our line unread.
      console.log(["ECONNRESET", "EPIPE"].includes(e.code) && !got ? "refused" : "error " + e.code);
      process.exit(0);
    });
    s.on("close", () => { console.log(got ? "answered" : "refused"); process.exit(got ? 1 : 0); });`;
  try {
    const asNobody = spawnSync("runuser", ["-u", "nobody", "--", process.execPath, "-e", probe], { encoding: "utf8" });
    assert.equal(asNobody.stdout.trim(), "refused", asNobody.stderr);
    // The same line from this user is answered, so the refusal above was the uid check.
    const answer = await new Promise((resolve, reject) => {
      const s = net.connect(socketPath);
      let got = "";
      s.on("connect", () => s.write('{"call":["","say",{}]}\n'));
      s.on("data", (d) => {
        got += d;
        if (got.endsWith("\n")) s.end();
      });
      s.on("close", () => resolve(got));
      s.on("error", reject);
    });
    assert.equal(answer, '{"ok":true,"content":[{"text":"안녕","type":"text"}]}\n');
  } finally {
    peer.stdin.end();
    rmSync(dir, { recursive: true, force: true });
  }
  console.log("foreign user refused: ok");
}

await sdkRoundTrip();
if (process.getuid() === 0) await foreignUserRefused();
else console.log("foreign user check skipped: needs root");
assert.deepEqual(warnings, [], "no warnings");
