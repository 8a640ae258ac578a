// Scenarios for the framework's WebKit tests, chosen by the page address's fragment. Each one
// reports what it saw through the "report" command; the native test checks it.
const bridge = globalThis.__CORVANE__;
const report = (name, value) => bridge.invoke('report', { name, value });

async function outcome(promise) {
  try {
    return { ok: true, value: await promise };
  } catch (error) {
    return { ok: false, type: typeof error, error };
  }
}

const scenarios = {
  async commands() {
    await report('frozen', Object.isFrozen(bridge));
    await report('version', await bridge.appVersion());
    await report('focus', await outcome(bridge.requestFocus()));
    await report('echo', await outcome(bridge.invoke('echo', { text: '안녕 "there"', n: 5 })));
    await report('async_echo', await outcome(bridge.invoke('async_echo', { text: 'later' })));
    await report('fail', await outcome(bridge.invoke('fail', {})));
    await report('async_fail', await outcome(bridge.invoke('async_fail', {})));
    await report('missing', await outcome(bridge.invoke('echo', { n: 1 })));
    await report('mistyped', await outcome(bridge.invoke('echo', { text: 7, n: 1 })));
    await report('fraction', await outcome(bridge.invoke('echo', { text: 'x', n: 1.5 })));
    await report('async_missing', await outcome(bridge.invoke('async_echo', {})));
    await report('unknown', await outcome(bridge.invoke('quit')));
    await report('operation', await outcome(bridge.invoke('window:set_focus', {})));
    await report('rect_list', await outcome(bridge.invoke('rect', { rect: [1, 2, 3, 4] })));
    await report('rect_null', await outcome(bridge.invoke('rect', { rect: null })));
    await report('rect_short', await outcome(bridge.invoke('rect', { rect: [1, 2, 3] })));
    globalThis.alert = () => { globalThis.__pwned = true; };
    const hostile = await outcome(bridge.invoke('hostile', {}));
    await report('hostile', { ...hostile, pwned: globalThis.__pwned === true });
    await bridge.invoke('done');
  },

  // The shim never repeats a member, but a page can post its own text (with the key the shim is
  // given, which the test asks for). The shim numbers a fresh page's calls from 1, so a raw
  // message sent with the number of the next call has its reply settle that call.
  async repeats() {
    const key = JSON.stringify(await bridge.invoke('page_key'));
    const post = (text) => globalThis.webkit.messageHandlers.corvane.postMessage(text);
    const cases = [
      ['member', '{"rect":{"x":1,"x":2,"y":3,"w":4,"h":5}}'],
      ['argument', '{"rect":[1,2,3,4],"rect":[5,6,7,8]}'],
      ['escaped', '{"rect":{"x":1,"\\u0078":2,"y":3,"w":4,"h":5}}'],
    ];
    const seen = {};
    let id = 2;
    for (const [name, args] of cases) {
      post(`{"kind":"invoke","key":${key},"id":${id},"cmd":"rect","args":${args}}`);
      seen[name] = await outcome(bridge.invoke('hostile', {}));
      id += 1;
    }
    // A repeated member of the message itself: no reply at all, so the call keeps its own.
    post(`{"kind":"invoke","key":${key},"id":${id},"cmd":"rect","id":${id},"args":{"rect":null}}`);
    seen.envelope = await outcome(bridge.invoke('hostile', {}));
    await report('repeats', seen);
    await bridge.invoke('done');
  },

  async events() {
    const seen = [];
    const unlisten = await bridge.listen('corvane://test', (event) => {
      seen.push(event.payload);
      if (seen.length === 1000) finish();
    });
    async function finish() {
      unlisten();
      const next = new Map();
      let ordered = true;
      for (const { thread, seq } of seen) {
        if ((next.get(thread) ?? 0) !== seq) ordered = false;
        next.set(thread, seq + 1);
      }
      await report('events', { count: seen.length, threads: next.size, ordered });
      await bridge.invoke('done');
    }
    await bridge.invoke('start_events', { threads: 4, each: 250 });
  },

  // Large events, each one seen by the page; the host reads its own memory before and after.
  async heavy() {
    const count = 48;
    let seen = 0;
    let allSeen;
    const delivered = new Promise((resolve) => { allSeen = resolve; });
    await bridge.listen('corvane://heavy', () => {
      seen += 1;
      if (seen === count) allSeen();
    });
    await bridge.invoke('start_heavy', { count });
    await delivered;
    await bridge.invoke('heavy_seen');
    await bridge.invoke('done');
  },

  // The host sent its events while the page was still loading; the page listens first and then
  // speaks. The newest of them wait for it, in order, and come after the answer to its first
  // message: one more round trip later they are all there.
  async early() {
    const seen = [];
    await bridge.listen('corvane://early', (event) => seen.push(event.payload.n));
    await report('spoke', true);
    await report('again', true);
    await report('early', {
      count: seen.length, first: seen[0], last: seen[seen.length - 1],
      ordered: seen.every((n, i) => i === 0 || n === seen[i - 1] + 1),
    });
    await bridge.invoke('done');
  },

  // Ten thousand calls posted at once, of every kind the bridge answers (a synchronous body, one
  // answered from the blocking pool, a refusal, an argument error), while four threads stream
  // events the other way. Each call must settle once with its own answer, and the events of each
  // thread must arrive in the order they were sent.
  async burst() {
    const calls = 10000;
    const each = 2500;
    const next = new Map();
    let events = 0;
    let ordered = true;
    let eventsDone;
    const allEvents = new Promise((resolve) => { eventsDone = resolve; });
    await bridge.listen('corvane://test', ({ payload: { thread, seq } }) => {
      if ((next.get(thread) ?? 0) !== seq) ordered = false;
      next.set(thread, seq + 1);
      events += 1;
      if (events === 4 * each) eventsDone();
    });
    const streaming = bridge.invoke('start_events', { threads: 4, each });
    const settled = new Array(calls).fill(0);
    const wrong = [];
    const expect = (i, ok, check) => (value) => {
      settled[i] += 1;
      if (!ok || !check(value)) wrong.push({ i, ok: false, value });
    };
    const fine = (i, check) => [expect(i, true, check), expect(i, false, () => false)];
    const refused = (i, check) => [expect(i, false, () => false), expect(i, true, check)];
    const pending = [];
    for (let i = 0; i < calls; i += 1) {
      let call;
      switch (i % 4) {
        case 0:
          call = bridge.invoke('echo', { text: `c${i}`, n: i }).then(...fine(i, (v) => v.text === `c${i}` && v.n === i));
          break;
        case 1:
          call = bridge.invoke('async_echo', { text: `a${i}` }).then(...fine(i, (v) => v.text === `a${i}`));
          break;
        case 2:
          call = bridge.invoke('fail', {}).then(...refused(i, (e) => e === '그 할 일을 못 찾았어요.'));
          break;
        default:
          call = bridge.invoke('echo', { n: i }).then(...refused(i, (e) => e.includes('missing required key text')));
      }
      pending.push(call);
    }
    await Promise.all(pending);
    await streaming;
    await allEvents;
    await report('burst', {
      settledOnce: settled.every((n) => n === 1),
      wrong: wrong.slice(0, 5),
      events,
      threads: next.size,
      ordered,
    });
    await bridge.invoke('done');
  },

  async store() {
    const token = await bridge.invoke('token');
    localStorage.setItem('corvane.test', token);
    await report('stored', localStorage.getItem('corvane.test'));
    await bridge.invoke('done');
  },

  async load() {
    await report('loaded', localStorage.getItem('corvane.test'));
    await bridge.invoke('done');
  },

  async drag() {
    const seen = [];
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => event.preventDefault());
    await bridge.onDragDrop(async (drop) => {
      seen.push(drop);
      if (drop.kind === 'drop' || drop.kind === 'leave') {
        await report('drags', seen);
        await bridge.invoke('done');
      }
    });
    await bridge.invoke('ready');
  },

  // As drag, but the run goes on after the drop until the host says it is over.
  async drag_late() {
    const seen = [];
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => event.preventDefault());
    await bridge.listen('corvane://test', async () => {
      await report('drags', seen);
      await bridge.invoke('done');
    });
    await bridge.onDragDrop((drop) => seen.push(drop));
    await bridge.invoke('ready');
  },

  async focus() {
    await bridge.onFocusChanged(async (focused) => {
      if (!focused) return;
      await report('focused', focused);
      await bridge.invoke('done');
    });
    await bridge.invoke('ready');
  },

  async crash() {
    const loads = Number(localStorage.getItem('corvane.loads') ?? 0) + 1;
    localStorage.setItem('corvane.loads', String(loads));
    if (loads === 1) await bridge.invoke('ready');
    else {
      await report('loads', loads);
      await bridge.invoke('done');
    }
  },

  async links() {
    const link = document.createElement('a');
    link.href = 'https://example.com/clicked';
    link.textContent = 'a link over the whole page';
    link.style.cssText = 'position: fixed; inset: 0; display: block; background: white';
    document.body.append(link);
    location.href = 'https://example.com/scripted';
    link.click();
    await bridge.invoke('ready');
  },

  // Ctrl with the wheel, asked for again until three turns have arrived (or ten tries), then the
  // zoom keys; Escape ends the run.
  async zoom() {
    const view = () => ({ width: innerWidth, ratio: devicePixelRatio });
    const seen = { keys: 0, wheels: 0 };
    document.addEventListener('keydown', (event) => {
      if (event.ctrlKey && event.key !== 'Control' && event.key !== 'Shift') seen.keys += 1;
    });
    addEventListener('wheel', (event) => {
      if (event.ctrlKey) seen.wheels += 1;
    });
    document.addEventListener('keydown', async (event) => {
      if (event.key !== 'Escape') return;
      await report('after', { ...view(), ...seen });
      await report('zoom', await bridge.invoke('zoom_level'));
      await bridge.invoke('done');
    });
    let started = false;
    await bridge.onFocusChanged(async (focused) => {
      if (!focused || started) return;
      started = true;
      await report('before', view());
      for (let tries = 0; tries < 10 && seen.wheels < 3; tries += 1) {
        await bridge.invoke('wheel');
        const until = Date.now() + 500;
        while (seen.wheels < 3 && Date.now() < until) await new Promise((done) => setTimeout(done, 20));
      }
      await bridge.invoke('keys');
    });
    await bridge.invoke('ready');
  },

  // Questions typed and sent as the app's ask box does: each time the typing is dropped for
  // undo, and the native side reads this process's allocations over each of two runs of 300.
  // The first 150 fill the page's history, which keeps a bounded number of the frame's documents.
  async typing() {
    const { forgetTyping } = await import('/util.js');
    const box = document.createElement('textarea');
    document.body.append(box);
    const undoable = () => document.queryCommandEnabled('undo');
    const dropped = async () => {
      const until = Date.now() + 10000;
      while (undoable() && Date.now() < until) await new Promise((done) => setTimeout(done, 5));
      return !undoable();
    };
    const questions = async (count) => {
      const seen = { typed: 0, dropped: 0 };
      for (let n = 0; n < count; n += 1) {
        box.focus();
        document.execCommand('insertText', false, `질문 ${n}: 이 그래프 어때?`);
        if (undoable()) seen.typed += 1;
        box.value = '';
        forgetTyping();
        if (!(await dropped())) break;
        seen.dropped += 1;
      }
      return seen;
    };
    const first = await questions(150);
    await bridge.invoke('mark');
    const more = await questions(300);
    await bridge.invoke('measure');
    const again = await questions(300);
    await bridge.invoke('measure');
    await report('typing', { first, more, again });
    // Whether the page's script can reach into the frame and run script there.
    let frameScript = 'ran';
    try {
      document.querySelector('iframe').contentWindow.eval('1');
    } catch (error) {
      frameScript = error.name;
    }
    await report('frame_script', frameScript);
    await bridge.invoke('done');
  },

  // Questions typed with real keys into a box as into the app's ask box; Enter sends one and
  // drops its typing as the app does. The native side types them.
  async keys() {
    const { forgetTyping } = await import('/util.js');
    const box = document.createElement('textarea');
    box.style.cssText = 'position: fixed; inset: 0; width: 100%; height: 100%';
    document.body.append(box);
    box.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      box.value = '';
      forgetTyping();
      bridge.invoke('sent');
    });
    let started = false;
    await bridge.onFocusChanged(async (focused) => {
      if (!focused || started) return;
      started = true;
      box.focus();
      await bridge.invoke('type');
    });
    await bridge.invoke('ready');
  },

  // Script in a frame the page made posts through that frame's own message channel, with a
  // message as the page's bridge writes one; then the page makes the same call itself.
  async frames() {
    const frame = document.createElement('iframe');
    frame.hidden = true;
    document.body.append(frame);
    frame.contentWindow.eval(
      `webkit.messageHandlers.corvane.postMessage('{"kind":"invoke","id":900,"cmd":"count","args":{}}')`,
    );
    await bridge.invoke('count');
    await bridge.invoke('done');
  },

  // Page script takes the top frame elsewhere; the app refuses, and the page, still there, is
  // told so and tries the next.
  async stays() {
    globalThis.kept = 'the page loaded at start';
    const away = ['about:srcdoc', '/blank.html', 'about:blank'];
    const leave = async () => {
      await bridge.invoke('leave');
      location.href = away[0];
    };
    await bridge.listen('corvane://still_here', async () => {
      await report(away.shift(), globalThis.kept ?? 'a new page');
      if (away.length > 0) await leave();
      else await bridge.invoke('done');
    });
    await leave();
  },

  // A layer of its own whose text changes at every frame, as the island's answer is typed: each
  // frame paints the layer's tiles. The native side looks at the web process's threads meanwhile.
  async painting() {
    const box = document.createElement('div');
    box.style.cssText = 'position: fixed; inset: 20px; will-change: transform; background: #222; color: #eee; font: 14px sans-serif';
    document.body.append(box);
    let threads = [];
    for (let frame = 0; frame < 30; frame++) {
      box.textContent = `frame ${frame} `.repeat(20 + frame);
      await new Promise((resolve) => requestAnimationFrame(resolve));
      if (frame % 5 === 4) threads = threads.concat(await bridge.invoke('painting_threads'));
    }
    await report('painting_threads', [...new Set(threads)]);
    await bridge.invoke('done');
  },

  async foreign() {
    await bridge.invoke('ready');
  },

  // One message, after which the native side watches the window map.
  async speaks() {
    await bridge.invoke('spoke');
  },

  // A page that never says anything.
  async silent() {},
};

(scenarios[location.hash.slice(1)] ?? (() => report('error', 'no scenario ' + location.hash)))().catch((error) =>
  report('error', String(error)).then(() => bridge.invoke('done')));
