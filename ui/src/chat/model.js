// The chat record and the reducer that applies one agent event to it. Every change makes a new
// record and a new last turn. The last turn's tool list is the one exception: one turn can make
// thousands of calls, so the list grows and marks its ends in place and the new turn shares it.
// Only the newest record's tool list is current.
//
// Only the last turn is ever shown or read, so a new question lets the turn before it go (the
// conversation itself lives with the agent); `count` numbers the questions asked.

export function emptyChat() {
  return { turns: [], busy: false, count: 0 };
}

export function startTurn(chat, q) {
  const turn = { q, a: "", tools: [], deeper: false, done: false };
  return { turns: [turn], busy: true, count: (chat.count ?? chat.turns.length) + 1 };
}

function withoutConfirm(turn) {
  const copy = { ...turn };
  delete copy.confirm;
  return copy;
}

// Where each call id stands in a tool list, kept beside the list so that a call's end finds its
// rows without a walk over the whole turn; built on first use for a list made elsewhere.
const toolRows = new WeakMap();

function rowsOf(tools) {
  let rows = toolRows.get(tools);
  if (!rows) {
    rows = new Map();
    tools.forEach((step, i) => addRow(rows, step.id, i));
    toolRows.set(tools, rows);
  }
  return rows;
}

function addRow(rows, id, i) {
  const at = rows.get(id);
  if (at) at.push(i);
  else rows.set(id, [i]);
}

// Each row: the last turn's copy after the event, and whether the question still runs.
const reducers = {
  text: (turn, e) => ({ ...turn, a: turn.a + String(e.delta ?? "") }),
  tool_start: (turn, e) => {
    const rows = rowsOf(turn.tools);
    turn.tools.push({ id: e.id, label: e.label, code: e.code ?? e.label, state: "run" });
    addRow(rows, e.id, turn.tools.length - 1);
    return { ...turn };
  },
  tool_end: (turn, e) => {
    for (const i of rowsOf(turn.tools).get(e.id) ?? []) turn.tools[i] = { ...turn.tools[i], state: e.ok ? "ok" : "fail" };
    const next = { ...turn };
    return turn.confirm && turn.confirm.id === e.id ? withoutConfirm(next) : next;
  },
  confirm: (turn, e) => ({ ...turn, confirm: { id: e.id, title: e.title, detail: e.detail } }),
  escalated: (turn) => ({ ...withoutConfirm(turn), a: "", tools: [], deeper: true }),
  notice: (turn, e) => ({ ...turn, notice: e.text }),
  done: (turn) => ({ ...withoutConfirm(turn), done: true }),
  error: (turn, e) => ({ ...withoutConfirm(turn), done: true, error: e.text, errorKind: e.kind }),
};

const ending = new Set(["done", "error"]);

export function reduceAgentEvent(chat, event) {
  const reduce = reducers[event?.t];
  if (!reduce || chat.turns.length === 0) return chat;
  const turns = chat.turns.slice();
  turns[turns.length - 1] = reduce(turns[turns.length - 1], event);
  return { turns, busy: ending.has(event.t) ? false : chat.busy, count: chat.count };
}

export function lastOf(chat) {
  return chat.turns.length ? chat.turns[chat.turns.length - 1] : null;
}

export function isShortAnswer(text) {
  const t = String(text ?? "").trim();
  return t.length <= 40 && !t.includes("\n");
}

// An action turn: tools ran and the answer is a line; it ends in the done line, not an answer card.
export function isActionTurn(turn) {
  return turn.tools.length > 0 && isShortAnswer(turn.a);
}

export function isWorkingMode(chat, doneLineShowing) {
  const turn = lastOf(chat);
  if (!turn) return false;
  if (doneLineShowing) return true;
  return chat.busy && (turn.tools.length > 0 || turn.deeper) && isShortAnswer(turn.a) && !turn.confirm;
}
