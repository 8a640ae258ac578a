import { S } from "./app.js";
import { els } from "./dom.js";
import { callBackend, pageLog } from "./bridge.js";
import { renderSettings } from "./compose.js";

export async function runUpdateCheck() {
  let reply;
  try {
    reply = await callBackend("check_update");
  } catch (e) {
    pageLog(`업데이트 확인 실패: ${e}`);
    return;
  }
  S.update = reply ?? null;
  els.settingsBtn.classList.toggle("has-update", S.update !== null);
  renderSettings();
}
