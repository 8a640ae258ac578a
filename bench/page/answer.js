// The long answer both drivers type out, made inside the page: numbered sections of a bold title
// line, a paragraph of three lines and a list of three items with inline code, cut to the size.
// Read as text by the drivers and run in the page before the measurement.
function benchAnswer(size) {
  let text = "";
  for (let i = 1; text.length < size; i++) {
    text += `**${i}. 절의 제목** 정리\n`;
    for (let j = 1; j <= 3; j++) text += `${i}-${j} 이 줄은 긴 답의 한 줄이에요. The quick brown fox jumps over the lazy dog ${i * j}.\n`;
    text += "\n";
    for (let j = 1; j <= 3; j++) text += `- 항목 ${i}.${j}: \`value_${j}\` 를 바꿨어요\n`;
    text += "\n";
  }
  return text.slice(0, size);
}

// Sends the question and, with `before` characters, lets that much of an answer arrive and type out
// first; window.__benchReady is set once the page waits for the measured part.
function benchAsk(before = 0) {
  window.__bench = null;
  window.__benchReady = false;
  const ask = document.getElementById("ask");
  ask.value = "길게 설명해 줘";
  ask.dispatchEvent(new Event("input"));
  document.getElementById("sendBtn").click();
  if (before === 0) {
    window.__benchReady = true;
    return;
  }
  const turn = document.querySelector("#chatPane .turn:last-child");
  window.__fake.emit("corvane://agent", { t: "text", delta: benchAnswer(before) + "\n\n" });
  const wait = () => {
    if (turn.classList.contains("streaming") || benchGapLeft(turn)) requestAnimationFrame(wait);
    // A few quiet frames, so the measurement starts with nothing left over.
    else setTimeout(() => { window.__benchReady = true; }, 500);
  };
  requestAnimationFrame(wait);
}

// Whether the answer still holds lines the typing leapt over, waiting to be filled in (their place
// is marked by a comment).
function benchGapLeft(turn) {
  return [...turn.querySelector(".a").childNodes].some((n) => n.nodeType === Node.COMMENT_NODE);
}

// Then the answer (or the rest of it) in `pieces` pieces `gapMs` apart (one piece by default), and
// records every frame until the typing ends and every line is filled in; the result lands in
// window.__bench: the time from the first piece and from the last piece to the last character on
// screen, from the last piece to the whole answer on the page, and the frames.
function benchTypeOut(size, pieces = 1, gapMs = 0) {
  const turn = document.querySelector("#chatPane .turn:last-child");
  const text = benchAnswer(size);
  const cut = Math.ceil(text.length / pieces);
  const frames = [];
  const start = performance.now();
  let lastPiece = Infinity;
  let sent = 0;
  const send = () => {
    window.__fake.emit("corvane://agent", { t: "text", delta: text.slice(sent * cut, (sent + 1) * cut) });
    sent += 1;
    if (sent < pieces) setTimeout(send, gapMs);
    else lastPiece = performance.now();
  };
  send();
  let end = 0;
  const tick = (now) => {
    frames.push(now);
    if (!end && sent === pieces && !turn.classList.contains("streaming")) end = performance.now();
    if (!end || benchGapLeft(turn)) requestAnimationFrame(tick);
    else window.__bench = { ms: end - start, tail: end - lastPiece, filled: performance.now() - lastPiece, frames };
  };
  requestAnimationFrame(tick);
}
