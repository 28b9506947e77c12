// How the canvas scales with the size of the map, in headless Chromium and in the desktop program.
// For generated maps (breadth-first, five children per node, texts "Node i idea text") restored as the
// last project, medians over several loads (one browser for all of Chromium's; in the program, starts in
// one home after a first start there that fills the engine's shader cache, printed apart) of:
//   restore   the project file read -> the map drawn (and navigation start -> drawn), and what of it is
//             opening the records and laying them out (the page's 'project-opened' and 'project-laid-out')
//   tab       Tab on the root -> the new node drawn; tab-view: -> the view panned to it and painted
//   rename    Enter in the editor box -> the new text drawn
//   delete    Delete on a drawn node -> the node gone
//   pan, zoom one step of a drag on the empty canvas, one wheel step
//   jump      Enter in the search box to the next hit, far from the last: the view centred on a part not drawn
//   repaint   the canvas's background colour changed and nothing else: the engine's own cost of painting the
//             canvas's whole area, after the pause every input waits for, and in the frame after another
//   memory    JS heap and element count (Chromium); RSS of the program with its web processes (desktop)
// An input is timed from its event's timeStamp to the next paint (a task posted from the first
// requestAnimationFrame callback of the frame after the change, so that it runs as soon as that frame is
// rendered, ahead of the tasks the page posts from the same frame); "work" is the script, style and
// layout of the change (the event dispatched, the update rendered and the page's style and layout brought
// up to date); "main-thread CPU" is what the page's main thread ran from the input to its paint, counted
// by the system's scheduler (/proc), so a busy machine slows it less than it stretches the times; its
// page faults are the pages that thread touched for the first time (first printed: what one costs on this
// machine, where a web engine that paints into fresh buffers pays it for each page it paints). Each
// input is fired once the glides of the one before are over. The new child of the Tab lies below the view,
// and the view pans to it in the edit's own render: the Tab's paint is that of the view at the new child.
//
// Run: npx vite build && node bench/canvas-scale.mjs                     (Chromium only)
//      make build && xvfb-run -a -s "-screen 0 1400x900x24" node bench/canvas-scale.mjs   (both)
// SIZES=1000,10000 LOADS=5 STEPS=6 TARGETS=chromium,desktop choose what runs.
// PROFILE=1 (Chromium) also samples the script profile of each timed input, from the input to its paint,
// and prints the functions that take the most time per input; names read best from a build made with
// `npx vite build --minify false`. PROFILE_TOP sets how many lines (default 25).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { runnerImport } from 'vite';
import { drawnCheck, generatedProject } from './generated-map.mjs';
import { firstTouchCost } from './stats.mjs';
import { processTree, statField } from './procfs.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
process.chdir(root);
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;

const sizes = (process.env.SIZES ?? '1000,10000,50000').split(',').map(Number);
const loads = Number(process.env.LOADS ?? 5);
const steps = Number(process.env.STEPS ?? 6);
const targets = (process.env.TARGETS ?? (process.env.DISPLAY ? 'chromium,desktop' : 'chromium')).split(',');
const viewport = { width: 1280, height: 800 };

// Installed in the page once it has restored the map: the inputs, each timed to the next paint.
const pageHelpers = String.raw`
window.__twBench = (() => {
  // A loop of frames that registers itself first for every frame: a paint waited for is marked in a task
  // it posts, before the page's own callbacks of that frame post theirs (the scene draws what lies around
  // the view in a task posted from the frame after a change).
  const painted = [];
  const frames = () => {
    requestAnimationFrame(frames);
    for (const mark of painted.splice(0)) setTimeout(mark, 0);
  };
  requestAnimationFrame(frames);
  const paint = () => new Promise((r) => painted.push(r));
  const container = () => document.querySelector('.canvas-container');
  const nodeEl = (id) => document.querySelector('.mind-map-node[data-node-id="' + id + '"]');
  const centre = () => { const r = container().getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
  const key = (target, k, extra) => {
    const e = new KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true, cancelable: true }, extra));
    target.dispatchEvent(e);
    return e;
  };
  const mouse = (target, type, x, y) => {
    const e = new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, buttons: type === 'mouseup' ? 0 : 1, clientX: x, clientY: y });
    target.dispatchEvent(e);
    return e;
  };
  const select = (id) => {
    const el = nodeEl(id);
    if (!el) throw new Error('node ' + id + ' is not drawn');
    const r = el.getBoundingClientRect();
    mouse(el, 'mousedown', r.left + r.width / 2, r.top + r.height / 2);
    mouse(container(), 'mouseup', 0, 0);
  };
  // fire() dispatches the input and returns its event; check() says whether the change is drawn.
  async function timed(fire, check, label) {
    if (label && window.__twProfile) console.profile(label);
    const e = fire();
    await Promise.resolve();
    void document.documentElement.offsetHeight;
    const done = performance.now();
    await paint();
    const painted = performance.now();
    if (label && window.__twProfile) console.profileEnd(label);
    if (check && !check()) throw new Error('the change was not drawn');
    return { work: done - e.timeStamp, paint: painted - e.timeStamp, at: e.timeStamp };
  }
  // Drawn nodes other than the root, by number: the first is renamed, the last deleted.
  const drawnIds = () => Array.from(document.querySelectorAll('.mind-map-node'), (el) => el.getAttribute('data-node-id'))
    .filter((id) => id !== 'n0').sort((a, b) => Number(a.slice(1)) - Number(b.slice(1)));
  const numbered = () => drawnIds().filter((id) => /^n\d+$/.test(id));
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  // The view's pan: the translation of the scene's box.
  const pan = () => {
    const m = /translate\(([-\d.e]+)px,\s*([-\d.e]+)px\)/.exec(document.querySelector('.canvas-pan-zoom').style.transform);
    return { x: Number(m[1]), y: Number(m[2]) };
  };
  let panAt = null;
  let zoomIn = true;
  const selectedId = () => document.querySelector('.mind-map-node.node-selected')?.getAttribute('data-node-id') ?? null;
  let lastHit = null;
  let current = null;
  let recoloured = false;
  const recolour = () => {
    recoloured = !recoloured;
    container().style.background = recoloured ? '#0b0b0b' : '';
    return { timeStamp: performance.now() };
  };
  return {
    restore() {
      const read = performance.getEntriesByName('project-read')[0];
      const drawn = read && performance.getEntriesByName('project-drawn').find((m) => m.startTime > read.startTime);
      if (!read || !drawn) return null;
      const after = (name) => performance.getEntriesByName(name).find((m) => m.startTime >= read.startTime);
      const opened = after('project-opened');
      const laidOut = after('project-laid-out');
      return {
        readToDrawn: drawn.startTime - read.startTime, navToDrawn: drawn.startTime,
        opening: opened ? opened.startTime - read.startTime : NaN, layout: laidOut ? laidOut.duration : NaN,
      };
    },
    elements: () => document.getElementsByTagName('*').length,
    // Each input in three stages, so that the timed one can be counted alone: prepare (select, open the
    // editor), fire (the input, to its paint) and finish (what follows it, and putting the map back).
    tab: {
      async prepare() {
        select('n0');
        await paint();
        const state = { before: pan(), viewPainted: 0 };
        // The new child lies outside the view: the view pans to it in the edit's own render. Timed as the
        // input is, from the change of the pan to a task posted from the next frame.
        state.watch = new MutationObserver(() => {
          state.watch.disconnect();
          painted.push(() => { state.viewPainted = performance.now(); });
        });
        state.watch.observe(document.querySelector('.canvas-pan-zoom'), { attributes: true });
        return state;
      },
      // The generated nodes are numbered; the new one is not.
      fire: (state) => timed(() => key(window, 'Tab'), () => drawnIds().some((id) => !/^n\d+$/.test(id)), 'tab')
        .then((r) => { state.at = r.at; return r; }),
      async finish(state) {
        for (let i = 0; i < 60 && !state.viewPainted; i++) await paint();
        state.watch.disconnect();
        const view = state.viewPainted - state.at;
        await wait(30);
        key(document.querySelector('.node-edit-rich'), 'Escape');
        await paint();
        key(window, 'Escape');
        key(window, 'z', { ctrlKey: true });
        await paint();
        // Editing the new child panned the view to it: drag the view back to where the root is drawn.
        const after = pan();
        if (after.x !== state.before.x || after.y !== state.before.y) {
          const svg = document.querySelector('.canvas-svg');
          mouse(svg, 'mousedown', 0, 0);
          mouse(svg, 'mousemove', state.before.x - after.x, state.before.y - after.y);
          mouse(container(), 'mouseup', 0, 0);
          await paint();
        }
        return { view };
      },
    },
    rename: {
      async prepare(i) {
        const id = numbered()[0];
        select(id);
        key(window, 'F2');
        await paint();
        await wait(30);
        const box = document.querySelector('.node-edit-rich');
        const text = 'Renamed ' + i + ' ' + Math.random().toString(36).slice(2, 8);
        box.textContent = text;
        return { id, box, text };
      },
      fire: ({ id, box, text }) => timed(() => key(box, 'Enter'), () => (nodeEl(id)?.textContent ?? '').includes(text), 'rename'),
      async finish() {
        key(window, 'Escape');
        await paint();
      },
    },
    delete: {
      async prepare() {
        const id = numbered().at(-1);
        select(id);
        await paint();
        return { id };
      },
      fire: ({ id }) => timed(() => key(window, 'Delete'), () => !nodeEl(id), 'delete'),
      async finish() {
        key(window, 'z', { ctrlKey: true });
        await paint();
        key(window, 'Escape');
        await paint();
      },
    },
    pan: {
      async prepare() {
        const svg = document.querySelector('.canvas-svg');
        if (!panAt) {
          panAt = centre();
          mouse(svg, 'mousedown', panAt.x, panAt.y);
          await paint();
        }
        panAt = { x: panAt.x + 40, y: panAt.y + 25 };
        return { svg };
      },
      fire: ({ svg }) => timed(() => mouse(svg, 'mousemove', panAt.x, panAt.y)),
    },
    endPan: {
      async fire() {
        mouse(container(), 'mouseup', 0, 0);
        panAt = null;
        await paint();
      },
    },
    zoom: {
      fire() {
        const c = centre();
        const deltaY = zoomIn ? -100 : 100;
        zoomIn = !zoomIn;
        return timed(() => {
          const e = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY, clientX: c.x, clientY: c.y });
          container().dispatchEvent(e);
          return e;
        });
      },
    },
    // The search box holds a text that every hundredth generated node has ("Node 100 idea text", ...): each
    // Enter selects the next of them and centres the view on it, far from the last.
    jump: {
      async prepare() {
        let box = document.querySelector('.search-input');
        if (!box) {
          key(window, 'f', { ctrlKey: true });
          await paint();
          box = document.querySelector('.search-input');
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, '00 idea');
          box.dispatchEvent(new Event('input', { bubbles: true }));
          await paint();
        }
        lastHit = selectedId();
        return { box };
      },
      fire: ({ box }) => timed(() => key(box, 'Enter'), () => {
        const hit = selectedId();
        const moved = hit !== null && hit !== lastHit;
        lastHit = hit;
        return moved;
      }, 'jump'),
    },
    endJump: {
      async fire() {
        key(document.querySelector('.search-input'), 'Escape');
        await paint();
      },
    },
    // No input: what counting the main thread across one paint costs by itself.
    idle: { fire: () => paint() },
    // The whole canvas painted again, nothing else changed; 'repaintNext' times the second of two such
    // changes in frames one after the other.
    repaint: { fire: () => timed(recolour) },
    repaintNext: {
      async fire() {
        await timed(recolour);
        return timed(recolour);
      },
    },
    // Glides last 0.4 s, and their frames work on the main thread: an input is fired once they are over.
    async prepare(name, arg) {
      current = { name, state: await this[name].prepare?.(arg) };
      await wait(450);
      await paint();
      return true;
    },
    async fire() {
      return (await this[current.name].fire(current.state)) ?? null;
    },
    async finish() {
      return (await this[current.name].finish?.(current.state)) ?? null;
    },
  };
})();
true;
`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const p95 = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.ceil(s.length * 0.95) - 1)] : NaN;
};

/**
 * One input: prepared, fired and finished, with the CPU time and the page faults of the page's main thread
 * counted around the firing (`counters()`: { ms, faults }; that includes the driver's call, which the idle input
 * measures alone).
 */
async function input(call, counters, name, arg = null) {
  await call(`window.__twBench.prepare(${JSON.stringify(name)}, ${JSON.stringify(arg)})`);
  const before = counters();
  const r = await call('window.__twBench.fire()');
  const used = counters();
  const after = await call('window.__twBench.finish()');
  return { ...r, ...after, cpu: used.ms - before.ms, faults: used.faults - before.faults };
}

/** One load's figures: drives the inputs through `call(expression)` (an awaited page expression). */
async function measureLoad(call, counters, sample) {
  const restore = await call('window.__twBench.restore()');
  sample.restore.push(restore.readToDrawn);
  sample.nav.push(restore.navToDrawn);
  sample.opening.push(restore.opening);
  sample.layout.push(restore.layout);
  const add = (name, r) => {
    sample[name].paint.push(r.paint);
    sample[name].work.push(r.work);
    sample[name].cpu.push(r.cpu);
    sample[name].faults.push(r.faults);
  };
  for (let i = 0; i < steps; i++) {
    for (const [name, arg] of [['tab'], ['rename', i], ['delete']]) {
      const r = await input(call, counters, name, arg);
      add(name, r);
      if (r.view !== undefined) sample.tabView.push(r.view);
    }
    sample.idle.push((await input(call, counters, 'idle')).cpu);
  }
  for (let i = 0; i < steps; i++) add('pan', await input(call, counters, 'pan'));
  await input(call, counters, 'endPan');
  for (let i = 0; i < steps; i++) add('zoom', await input(call, counters, 'zoom'));
  for (let i = 0; i < steps; i++) add('jump', await input(call, counters, 'jump'));
  await input(call, counters, 'endJump');
  for (let i = 0; i < steps; i++) {
    add('repaint', await input(call, counters, 'repaint'));
    add('repaintNext', await input(call, counters, 'repaintNext'));
  }
  sample.elements.push(await call('window.__twBench.elements()'));
}

// Inputs timed to their paint: the edits print a line each, the two repaints one line together.
const editInputs = ['tab', 'rename', 'delete', 'pan', 'zoom', 'jump'];
const timedInputs = [...editInputs, 'repaint', 'repaintNext'];

const newSample = () => ({
  restore: [], nav: [], opening: [], layout: [], elements: [], memory: [], tabView: [], idle: [],
  ...Object.fromEntries(timedInputs.map((name) => [name, { paint: [], work: [], cpu: [], faults: [] }])),
});

function report(target, n, s, memoryLabel) {
  const f = (x) => x.toFixed(1);
  console.log(`${target}, ${n} nodes, ${s.restore.length} loads:`);
  console.log(`  restore: file read -> drawn ${f(median(s.restore))} ms (navigation start -> drawn ${f(median(s.nav))} ms)`);
  const beyond = s.restore.map((r, i) => r - s.opening[i] - s.layout[i]);
  console.log(`           of it opening the records ${f(median(s.opening))} ms, their layout ${f(median(s.layout))} ms; beyond both median ${f(median(beyond))} ms, p95 ${f(p95(beyond))} ms`);
  for (const name of editInputs) {
    const m = s[name];
    console.log(`  ${name.padEnd(6)}: input -> paint median ${f(median(m.paint))} ms, p95 ${f(p95(m.paint))} ms; work median ${f(median(m.work))} ms, p95 ${f(p95(m.work))} ms; main-thread CPU median ${f(median(m.cpu) - median(s.idle))} ms, p95 ${f(p95(m.cpu) - median(s.idle))} ms; page faults median ${median(m.faults)}`);
  }
  const rp = s.repaint;
  console.log(`  repaint of the whole canvas alone: after the pause median ${f(median(rp.paint))} ms (main-thread CPU ${f(median(rp.cpu) - median(s.idle))} ms, page faults ${median(rp.faults)}), in the frame after another ${f(median(s.repaintNext.paint))} ms (page faults of both ${median(s.repaintNext.faults)})`);
  console.log(`  (main-thread CPU is counted beyond that of an idle paint and the driver's call: median ${f(median(s.idle))} ms)`);
  console.log(`  tab-view: input -> the view at the new child painted median ${f(median(s.tabView))} ms, p95 ${f(p95(s.tabView))} ms`);
  console.log(`  memory: ${memoryLabel} ${f(median(s.memory) / 1048576)} MiB; elements ${median(s.elements)}`);
}

const profiling = process.env.PROFILE === '1';

/**
 * The functions that took the most time in the sampled profiles of one kind of input, per input: self
 * time (the function's own code, or the browser's own work for names in brackets) and total time (with
 * what it called).
 */
function reportProfiles(label, profiles) {
  const self = new Map();
  const total = new Map();
  for (const p of profiles) {
    const byId = new Map(p.nodes.map((nd) => [nd.id, nd]));
    const parent = new Map();
    for (const nd of p.nodes) for (const c of nd.children ?? []) parent.set(c, nd.id);
    const name = (nd) => {
      const f = nd.callFrame;
      return f.url ? `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}` : f.functionName;
    };
    // A sample lasts until the next one.
    p.samples.forEach((id, i) => {
      const ms = (p.timeDeltas[i + 1] ?? 0) / 1000;
      const own = name(byId.get(id));
      self.set(own, (self.get(own) ?? 0) + ms);
      const seen = new Set();
      for (let cur = id; cur !== undefined; cur = parent.get(cur)) {
        const k = name(byId.get(cur));
        if (seen.has(k)) continue;
        seen.add(k);
        total.set(k, (total.get(k) ?? 0) + ms);
      }
    });
  }
  const top = Number(process.env.PROFILE_TOP ?? 25);
  const lines = (m) => [...m].filter(([k]) => k !== '(root)').sort((a, b) => b[1] - a[1]).slice(0, top)
    .map(([k, ms]) => `    ${(ms / profiles.length).toFixed(2).padStart(7)} ms  ${k}`);
  console.log(`  profile of ${label}, per input over ${profiles.length} inputs; self:`);
  console.log(lines(self).join('\n'));
  console.log('  total:');
  console.log(lines(total).join('\n'));
}

async function chromiumRun(n) {
  const { launchChromium, serveFolder } = await load('tests/e2e/harness.ts');
  const { desktopInit } = await load('tests/e2e/frame-shell-double.ts');
  const { server, url } = await serveFolder(process.env.DIST_DIR ?? join(root, 'dist'));
  const browser = await launchChromium();
  const sample = newSample();
  const project = JSON.stringify(generatedProject(n));
  const profiles = new Map();
  try {
    for (let i = 0; i < loads; i++) {
      const context = await browser.newContext({ viewport });
      await context.addInitScript(desktopInit({ last: { type: 'local', path: '/bench.twkm' } }));
      await context.addInitScript(`window.__tw.files['/bench.twkm'] = JSON.parse(${JSON.stringify(project)});`);
      const page = await context.newPage();
      await page.goto(url + 'index.html');
      await page.waitForFunction(drawnCheck, undefined, { timeout: 600_000 });
      await page.evaluate(pageHelpers);
      const cdp = await context.newCDPSession(page);
      if (profiling) {
        cdp.on('Profiler.consoleProfileFinished', ({ title, profile }) => {
          profiles.set(title, [...(profiles.get(title) ?? []), profile]);
        });
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
        await page.evaluate('window.__twProfile = true');
      }
      const counters = pageCounters(process.pid, (p) => readOr(`/proc/${p}/cmdline`, '').includes('--type=renderer'));
      await measureLoad((expr) => page.evaluate(expr), counters, sample);
      await cdp.send('HeapProfiler.collectGarbage');
      sample.memory.push((await cdp.send('Runtime.getHeapUsage')).usedSize);
      await context.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
  report('chromium', n, sample, 'JS heap');
  for (const [label, list] of profiles) reportProfiles(label, list);
}

const readOr = (path, fallback) => {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return fallback;
  }
};

function rssTreeBytes(pid) {
  return processTree(pid).reduce((sum, p) => sum + Number(/VmRSS:\s+(\d+)/.exec(readOr(`/proc/${p}/status`, ''))?.[1] ?? 0) * 1024, 0);
}

/** CPU time the main thread of a process has run, in ms (the scheduler's own count): work, not waiting. */
const mainThreadCpu = (pid) => Number(readOr(`/proc/${pid}/task/${pid}/schedstat`, '0').split(' ')[0]) / 1e6;

/** Minor page faults of the main thread of a process: the first touch of each page of memory it was given. */
const mainThreadFaults = (pid) => statField(`/proc/${pid}/task/${pid}/stat`, 7);

/**
 * The CPU time (ms) and page faults of the main threads of the page's processes among the descendants of
 * `pid` (those `isPage` accepts). All of them: more than one runs beside a Chromium page, and which one is
 * the page's cannot be told from outside for certain; the others sleep.
 */
function pageCounters(pid, isPage) {
  const pages = processTree(pid).filter(isPage);
  return () => ({
    ms: pages.reduce((sum, p) => sum + mainThreadCpu(p), 0),
    faults: pages.reduce((sum, p) => sum + mainThreadFaults(p), 0),
  });
}

async function desktopRun(n) {
  const { startDesktop, waitFor } = await load('tests/desktop/driver.ts');
  const sample = newSample();
  const first = newSample();
  // The project lives outside the program's home folder, so the last-project record can name it. All
  // starts share one home: the first start in it stands for the first after installing, when the engine's
  // GL (Mesa's, without a GPU) still compiles each shader it draws with and keeps it in the home's cache;
  // the loads after it are the starts a user makes every day.
  const dir = mkdtempSync(join(tmpdir(), 'tw-bench-'));
  const home = join(dir, 'home');
  const file = join(dir, 'bench.twkm');
  writeFileSync(file, JSON.stringify(generatedProject(n)));
  const last = JSON.stringify({ type: 'local', path: file });
  try {
    for (let i = 0; i <= loads; i++) {
      const app = await startDesktop({ home, files: { '.config/com.tarnwick.mindmapapp/.last_project': last } });
      try {
        await waitFor(() => app.run(`return ${drawnCheck};`), 600_000);
        await app.run(pageHelpers);
        const counters = pageCounters(app.pid, (p) => readOr(`/proc/${p}/comm`, '').startsWith('WebKitWebProces'));
        const into = i === 0 ? first : sample;
        await measureLoad((expr) => app.runAsync(`return await (${expr});`), counters, into);
        into.memory.push(rssTreeBytes(app.pid));
      } finally {
        await app.stop();
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  report('desktop', n, sample, 'RSS of the program and its web processes');
  const f = (x) => x.toFixed(1);
  const paint = (name) => `${name} ${f(median(first[name].paint))}/${f(Math.max(...first[name].paint))}`;
  console.log(`  first start in a fresh home (shaders compiled): restore ${f(first.restore[0])} ms, beyond opening and layout ${f(first.restore[0] - first.opening[0] - first.layout[0])} ms; tab-view median ${f(median(first.tabView))} ms; input -> paint median/max ${editInputs.map(paint).join(', ')} ms`);
}

const touch = firstTouchCost();
console.log(`machine: first write to 16 MiB of fresh memory ${touch.firstMs.toFixed(1)} ms (${touch.pageUs.toFixed(2)} us a 4 KiB page), the same memory again ${touch.againMs.toFixed(1)} ms`);
for (const n of sizes) {
  if (targets.includes('chromium')) await chromiumRun(n);
  if (targets.includes('desktop')) await desktopRun(n);
}
