// The page's modules talk through the core (bridge, bus, state, i18n, dom): a circle of imports
// would tie components together again, so one fails this suite with the circle named.
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, it, expect } from "vitest";

const src = fileURLToPath(new URL("../src/", import.meta.url));

function modules(dir = src) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return modules(full);
    return e.name.endsWith(".js") ? [full] : [];
  });
}

const IMPORT = /^\s*(?:import|export)\s[^;]*?from\s*["'](\.[^"']+)["']|^\s*import\s*["'](\.[^"']+)["']/gm;

export function importGraph(files, read = (f) => readFileSync(f, "utf8")) {
  const graph = new Map();
  for (const file of files) {
    const targets = [];
    for (const m of read(file).matchAll(IMPORT)) {
      const spec = m[1] ?? m[2];
      if (spec.endsWith(".js")) targets.push(path.resolve(path.dirname(file), spec));
    }
    graph.set(file, targets);
  }
  return graph;
}

// The first circle found, as the list of modules around it, or null.
export function findCycle(graph) {
  const state = new Map(); // 1: on the current path, 2: finished
  const stack = [];
  const visit = (node) => {
    state.set(node, 1);
    stack.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === 1) return [...stack.slice(stack.indexOf(next)), next];
      if (!state.has(next)) {
        const found = visit(next);
        if (found) return found;
      }
    }
    stack.pop();
    state.set(node, 2);
    return null;
  };
  for (const node of graph.keys()) {
    if (!state.has(node)) {
      const found = visit(node);
      if (found) return found;
    }
  }
  return null;
}

const rel = (f) => path.relative(src, f);

describe("module imports", () => {
  const graph = importGraph(modules());

  it("form no circle", () => {
    const cycle = findCycle(graph);
    expect(cycle && cycle.map(rel).join(" → ")).toBe(null);
  });

  it("keep the core free of components", () => {
    const outward = [];
    for (const [file, targets] of graph) {
      if (!rel(file).startsWith("core" + path.sep)) continue;
      for (const t of targets) if (!rel(t).startsWith("core" + path.sep)) outward.push(`${rel(file)} → ${rel(t)}`);
    }
    expect(outward).toEqual([]);
  });

  it("resolve to files that exist", () => {
    const missing = [...graph.values()].flat().filter((t) => !graph.has(t)).map(rel);
    expect(missing).toEqual([]);
  });

  // The check itself: a small graph with a circle and one without.
  it("finds a circle through three modules and none in a chain", () => {
    const files = { "/p/a.js": 'import { b } from "./b.js";', "/p/b.js": 'export { c } from "./c.js";', "/p/c.js": 'import "./a.js";' };
    const circle = findCycle(importGraph(Object.keys(files), (f) => files[f]));
    expect(circle).toEqual(["/p/a.js", "/p/b.js", "/p/c.js", "/p/a.js"]);
    files["/p/c.js"] = "export const c = 1;";
    expect(findCycle(importGraph(Object.keys(files), (f) => files[f]))).toBe(null);
  });
});
