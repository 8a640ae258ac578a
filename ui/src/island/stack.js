// The folded island's card stack: newest first, at most one card of each kind (a card's id is its
// kind), with the index of the card on screen. Pure: every operation returns a new stack.

export const emptyStack = Object.freeze({ cards: [], cur: -1 });

export function pushCard(stack, card, max = 5) {
  const cards = [card, ...stack.cards.filter((c) => c.id !== card.id)].slice(0, max);
  return { cards, cur: 0 };
}

export function replaceCard(stack, id, f) {
  const i = stack.cards.findIndex((c) => c.id === id);
  if (i < 0) return stack;
  const cards = stack.cards.slice();
  cards[i] = f(cards[i]);
  return { cards, cur: stack.cur };
}

export function removeCard(stack, id) {
  const i = stack.cards.findIndex((c) => c.id === id);
  if (i < 0) return stack;
  const cards = stack.cards.filter((_, k) => k !== i);
  if (cards.length === 0) return { cards: [], cur: -1 };
  const cur = stack.cur - (i < stack.cur ? 1 : 0);
  return { cards, cur: Math.min(Math.max(cur, 0), cards.length - 1) };
}

// Positive delta moves towards older cards; never wraps.
export function stepCard(stack, delta) {
  if (stack.cards.length < 2 || !delta) return stack;
  const cur = Math.min(Math.max(stack.cur + Math.sign(delta), 0), stack.cards.length - 1);
  return cur === stack.cur ? stack : { cards: stack.cards, cur };
}

export function currentCard(stack) {
  return stack.cards[stack.cur] ?? null;
}

export function hasCard(stack, id) {
  return stack.cards.some((c) => c.id === id);
}

// How long a card stays when nobody touches it; null: until taken away.
export const dismissAfterMs = { answer: 9000, trace: null, clip: 6000, file: 12000, music: 8000 };

// The answer card's plain-text preview of a Markdown answer. Underscores stay: the answer shows
// them as written, and names hold them (value_200_1).
export function answerPreview(text) {
  return String(text ?? "")
    .replace(/```[\s\S]*?```/g, " ")
    .replace(/[*`#>]+/g, "")
    .replace(/^[ \t]*[-•][ \t]+/gm, "")
    .replace(/\s+/g, " ")
    .trim();
}

// The file card's document label: the extension, up to four letters, or FILE.
export function fileBadge(name) {
  const n = String(name ?? "");
  const dot = n.lastIndexOf(".");
  return dot < 0 ? "FILE" : n.slice(dot + 1).slice(0, 4).toUpperCase();
}

// The folder part of a path, split at either separator; the whole path when it has none.
export function folderOf(path) {
  const p = String(path ?? "");
  const cut = Math.max(p.lastIndexOf("/"), p.lastIndexOf("\\"));
  return cut < 0 ? p : p.slice(0, cut);
}
