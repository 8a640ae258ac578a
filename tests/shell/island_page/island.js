// A tiny island page for the window tests: it shows a 200 × 100 capsule at the top-left corner,
// reports it as the hit rectangle, and writes every event and answer to the log, where the
// test reads them.
const bridge = globalThis.__CORVANE__;
const say = (msg) => bridge.invoke('log_ui', { msg });

for (const name of ['hover', 'reveal', 'outside', 'filedrag', 'filedrop', 'toggle']) {
  bridge.listen(`corvane://${name}`, (event) => say(`event ${name} ${JSON.stringify(event?.payload ?? null)}`));
}
document.addEventListener('mousedown', () => say('page mousedown'));
// A toggle folds the island away: nothing shown, so nothing catches the mouse. The log says when
// the shell has it, so a test clicks through only then.
bridge.listen('corvane://toggle', () => bridge.invoke('set_shown', { shown: false }).then(() => say('folded')));

async function answer(label, cmd, args) {
  try {
    say(`answer ${label} ok ${JSON.stringify((await bridge.invoke(cmd, args)) ?? null)}`);
  } catch (error) {
    say(`answer ${label} error ${error}`);
  }
}

async function start() {
  await bridge.invoke('set_shown', { shown: true });
  await bridge.invoke('set_hit_rect', { rect: { x: 0, y: 0, w: 200, h: 100 } });
  await answer('shortcut', 'get_shortcut', {});
  await answer('autostart_first', 'get_autostart', {});
  await answer('autostart_off', 'set_autostart', { on: false });
  await answer('autostart_after', 'get_autostart', {});
  await answer('short_list', 'set_hit_rect', { rect: [1, 2, 3] });
  await answer('rect_string', 'set_hit_rect', { rect: 'wide' });
  await answer('shown_missing', 'set_shown', {});
  await answer('lang_number', 'set_lang', { lang: 7 });
  await answer('unknown', 'quit', {});
  await answer('foreign_link', 'open_link', { url: 'https://example.com/' });
  await answer('ask', 'ask', { text: 'hi', screen: false, files: [] });
  await answer('lyrics_fraction', 'media_lyrics', { title: 'a', artist: 'b', album: 'c', durMs: 1.5 });
  await answer('confirm_unknown_id', 'answer_confirm', { id: 'cc-99', ok: true });
  await answer('confirm_without_ok', 'answer_confirm', { id: 'cc-99' });
  await answer('stop_nothing', 'stop_job', {});
  await answer('list_rect', 'set_hit_rect', { rect: [0, 0, 200, 100] });
  say('ready');
}

start();
