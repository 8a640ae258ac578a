// The fixed elements of the markup, looked up once at load.
const ids = [
  "capbar", "capsule", "capMark", "capStatus", "capDrop", "capMusic", "dropbox", "dropcard", "bigMark",
  "dropBoxTitle", "row", "center", "homeMark", "statusText", "settingsBtn", "homePane", "settingsPane",
  "works", "chatPane", "featTabs", "todoPane", "alertPane", "notch", "notchTime", "notchMark",
  "notchHalo", "capRing", "capArc", "ask", "sendBtn", "attachBtn", "filePick", "chip", "chipName",
  "chipX", "tray", "moreBtn", "moreLabel", "moreDots", "tickerText", "tickerSt", "bubble", "isle",
];

export const els = {};

export function lookUpElements(doc = document) {
  els.root = doc.documentElement;
  els.body = doc.body;
  for (const id of ids) els[id] = doc.getElementById(id);
  return els;
}

// The connection flow's chooser lives in the chat pane while no provider is chosen.
export function firstRunShowing() {
  return Boolean(els.chatPane?.querySelector(".first-run"));
}
