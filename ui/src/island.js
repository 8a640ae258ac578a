// The folded island's layer of cards and pills. The cards come with the island work; this
// controller shows nothing and answers the questions the rest of the page asks of it.
export function createIslandController(el, host) {
  void host;
  return {
    el,
    visible: false,
    hasTrack: false,
    sync() {},
    setHover() {},
    outside() {},
    showMusic() {},
    onMedia(media) {
      this.hasTrack = Boolean(media && media.title);
    },
    showClip() {},
    // What the chat tells the folded island: the answer card, the Trace card, the working pill.
    answer() {},
    trace() {},
    endTrace() {},
    working() {},
  };
}
