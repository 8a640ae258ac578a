// Injected only when start-up tracing is on, before any page script: once the page has loaded,
// it reports when the navigation's steps and each page file happened, in the page's own clock
// (milliseconds since the Unix epoch), so the native side can line them up with its own marks.
(function trace(handlerName) {
  'use strict';
  const handler = globalThis.webkit?.messageHandlers?.[handlerName];
  if (!handler) return;
  const origin = performance.timeOrigin;
  const at = (ms) => origin + ms;
  const marks = [['trace script runs', at(performance.now())]];
  document.addEventListener('DOMContentLoaded', () => marks.push(['DOMContentLoaded (page scripts ran)', Date.now()]));
  document.addEventListener('readystatechange', () => marks.push([`document ${document.readyState}`, Date.now()]));
  let frames = 0;
  const frame = () => {
    marks.push([`rendering update ${++frames}`, Date.now()]);
    if (frames < 3) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  addEventListener('load', () => {
    const nav = performance.getEntriesByType('navigation')[0] || {};
    for (const key of ['fetchStart', 'responseStart', 'responseEnd', 'domInteractive']) {
      if (nav[key]) marks.push([`page ${key}`, at(nav[key])]);
    }
    for (const entry of performance.getEntriesByType('resource')) {
      marks.push([`file ${new URL(entry.name).pathname} requested`, at(entry.startTime)]);
      marks.push([`file ${new URL(entry.name).pathname} received`, at(entry.responseEnd)]);
    }
    for (const entry of performance.getEntriesByType('paint')) marks.push([entry.name, at(entry.startTime)]);
    for (const entry of performance.getEntriesByType('mark')) marks.push([`mark ${entry.name}`, at(entry.startTime)]);
    marks.push(['load event', Date.now()]);
    handler.postMessage(JSON.stringify(marks));
  });
})
