// The periodic update check; a newer version marks the settings button and shows in the pane.
import { S } from "./core/state.js";
import { els } from "./core/dom.js";
import { bus } from "./core/bus.js";
import { callBackend, pageLog } from "./core/bridge.js";
import { failureText } from "./core/util.js";

const FIRST_CHECK_MS = 15_000;
const CHECK_EVERY_MS = 86_400_000;

export async function runUpdateCheck() {
  let reply;
  try {
    reply = await callBackend("check_update");
  } catch (e) {
    pageLog(`업데이트 확인 실패: ${failureText(e)}`);
    return;
  }
  S.update = reply ?? null;
  els.settingsBtn.classList.toggle("has-update", S.update !== null);
  bus.emit("settings:render");
}

export function installUpdateCheck() {
  setTimeout(runUpdateCheck, FIRST_CHECK_MS);
  setInterval(runUpdateCheck, CHECK_EVERY_MS);
  // Notes come in the page's language.
  bus.on("lang:changed", runUpdateCheck);
}
