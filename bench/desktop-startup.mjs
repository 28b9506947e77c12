// Start-up of the desktop program under Xvfb: time from process start to the page's navigation, to its
// load event and to the first answered command, and the memory of the host with its web processes. The
// host's own start-up steps (TW_STARTUP_TRACE) are listed too, as medians from the process start.
// Run: TW_PROGRAM=build/tarnwick-mindmap xvfb-run -a -s "-screen 0 1400x900x24" node bench/desktop-startup.mjs
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const root = fileURLToPath(new URL('..', import.meta.url));
const { startDesktop } = (
  await runnerImport(`${root}tests/desktop/driver.ts`, { configFile: false, root, logLevel: 'error' })
).module;

const runs = Number(process.env.RUNS ?? 5);

function children(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return out;
}

function rssKiB(pid) {
  try {
    const m = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

function tree(pid) {
  return [pid, ...children(pid).flatMap(tree)];
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const steps = new Map(); // step -> ms after start, one per run
function collectSteps(app) {
  for (const m of app.stderr().matchAll(/^startup-trace ([\d.]+) (.+)$/gm)) {
    const list = steps.get(m[2]) ?? [];
    list.push(Number(m[1]) - app.startedAt);
    steps.set(m[2], list);
  }
}

// Memory a process holds alone (private pages) and its share of pages shared with others (PSS), in KiB.
function ownKiB(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0);
    return { uss: field('Private_Clean') + field('Private_Dirty'), pss: field('Pss') };
  } catch {
    return { uss: 0, pss: 0 };
  }
}

const nav = [];
const load = [];
const answer = [];
const hostMem = [];
const hostUss = [];
const hostPss = [];
const allMem = [];
for (let i = 0; i < runs; i++) {
  const app = await startDesktop({ env: { TW_STARTUP_TRACE: '1' } });
  const started = app.startedAt;
  // The first command that this page answers, sent as soon as the driver is attached.
  for (;;) {
    const ok = await app
      .runAsync('return typeof (await window.__TW_SHELL__.invoke("get_workspace_path", {})) === "string"')
      .catch(() => false);
    if (ok) break;
  }
  answer.push(Date.now() - started);
  const t = await app.run(
    'const n = performance.getEntriesByType("navigation")[0]; return { origin: performance.timeOrigin, load: n ? n.loadEventEnd : 0 };',
  );
  nav.push(t.origin - started);
  load.push(t.origin + t.load - started);
  await new Promise((r) => setTimeout(r, 2000)); // settle after the first layout
  hostMem.push(rssKiB(app.pid));
  const own = ownKiB(app.pid);
  hostUss.push(own.uss);
  hostPss.push(own.pss);
  collectSteps(app);
  allMem.push(tree(app.pid).reduce((sum, p) => sum + rssKiB(p), 0));
  await app.closeWindow();
  await app.exited;
  await app.stop();
}
console.log(`runs: ${runs}`);
console.log(`start -> page navigation: median ${median(nav).toFixed(0)} ms`);
console.log(`start -> page load event: median ${median(load).toFixed(0)} ms`);
console.log(`start -> first answered command (through WebDriver): median ${median(answer)} ms`);
console.log(`host process RSS: median ${(median(hostMem) / 1024).toFixed(1)} MiB`);
console.log(`host process own memory: median ${(median(hostUss) / 1024).toFixed(1)} MiB private, ${(median(hostPss) / 1024).toFixed(1)} MiB PSS`);
console.log(`host + web/network processes RSS: median ${(median(allMem) / 1024).toFixed(1)} MiB`);
console.log('host steps (median ms after the process started):');
for (const [step, times] of [...steps].sort((a, b) => median(a[1]) - median(b[1]))) {
  console.log(`  ${median(times).toFixed(0).padStart(5)}  ${step}`);
}
