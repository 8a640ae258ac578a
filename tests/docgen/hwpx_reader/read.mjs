// Prints what an independent HWPX reader finds in each file given: its title and its text, as
// one JSON object per file, one line each.
import { readFile } from "node:fs/promises";
import { HwpxReader } from "@ssabrojs/hwpxjs";

for (const file of process.argv.slice(2)) {
  const bytes = await readFile(file);
  const reader = new HwpxReader();
  await reader.loadFromArrayBuffer(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
  const info = await reader.getDocumentInfo();
  const text = await reader.extractText();
  const html = await reader.extractHtml();
  process.stdout.write(JSON.stringify({ file, title: info?.metadata?.title ?? null, text, html }) + "\n");
}
