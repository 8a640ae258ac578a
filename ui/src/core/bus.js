// The page's event bus. Components never import each other: they announce what happened and ask
// for what they need through named events here. Listeners run synchronously, in the order they
// were added, so a sender can rely on the work being done when emit returns. A listener that
// throws is reported by the platform and does not stop the others.

export class Bus extends EventTarget {
  emit(name, detail) {
    this.dispatchEvent(new CustomEvent(name, { detail }));
  }

  // fn receives the event's detail; options pass through (signal, once).
  on(name, fn, options) {
    this.addEventListener(name, (e) => fn(e.detail), options);
  }
}

export const bus = new Bus();
