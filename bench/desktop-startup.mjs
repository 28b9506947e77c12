// Start-up and memory of the desktop program under Xvfb, held against a bare WebKitGTK window of our own
// (bench/bare_webview.cpp, built here with pkg-config) that loads an empty page from a private scheme.
// Each run starts, one after the other: the bare window; the program on an empty map; the program restoring
// a generated map of MAP_NODES nodes (default 10,000) as its last project. Each of the three keeps its home
// from run to run; a first run fills the homes and counts only in its own line. Printed as medians over the
// runs:
//   - start -> load finished of both, and the program's start -> first answered command as a ratio of the
//     bare window's start -> load finished (the program's host answers the page's first command itself;
//     no WebDriver is attached, so nothing but the program runs);
//   - the CPU time and the page faults (pages of memory touched for the first time, beside what one costs on
//     this machine) of each process of both at those two points;
//   - the proportional set size (PSS) of each process of both (host, web process, network process, the
//     sandbox's helpers) once they have settled (their CPU time has stopped growing), and what they still hold
//     HOLD_MS (default 15,000) later: the host and the web process hand back part of what starting and
//     opening left behind on timers of their own, about ten seconds on;
//     and the part of it not backed by a file (the shared libraries' share of each page falls as other
//     programs on the machine map them);
//   - the host's start-up steps (TW_STARTUP_TRACE) as ms after the process started.
// Run: make build && xvfb-run -a -s "-screen 0 1400x900x24" node bench/desktop-startup.mjs   (RUNS=5)
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { fileURLToPath } from 'node:url';
import { generatedProject } from './generated-map.mjs';
import { firstTouchCost, median } from './stats.mjs';
import { processTree, statField } from './procfs.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const program = process.env.TW_PROGRAM ?? join(root, 'build', 'tarnwick-mindmap');
const runs = Number(process.env.RUNS ?? 5);
const mapNodes = Number(process.env.MAP_NODES ?? 10000);
const holdMs = Number(process.env.HOLD_MS ?? 15000);
if (!process.env.DISPLAY) throw new Error('no X display: run under xvfb-run');

const work = mkdtempSync(join(tmpdir(), 'tw-startup-bench-'));
const bare = join(work, 'bare-webview');
const pkg = execFileSync('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', 'webkit2gtk-4.1'], { encoding: 'utf8' });
execFileSync('g++', ['-std=c++20', '-O2', '-I', root, join(root, 'bench/bare_webview.cpp'),
  join(root, 'src/shell/gtk/painting.cpp'), '-o', bare, ...pkg.trim().split(/\s+/)], { stdio: 'inherit' });
const mapFile = join(work, 'map.twkm');
writeFileSync(mapFile, JSON.stringify(generatedProject(mapNodes)));
const lastProject = JSON.stringify({ type: 'local', path: mapFile });

// What the map's data needs: the heap its records take once parsed (in Node's engine, as a stand-in).
function parsedMapBytes() {
  setFlagsFromString('--expose-gc');
  const gc = runInNewContext('gc');
  const text = readFileSync(mapFile, 'utf8');
  gc();
  const before = process.memoryUsage().heapUsed;
  const held = JSON.parse(text);
  gc();
  const bytes = process.memoryUsage().heapUsed - before;
  return held ? bytes : 0;
}
const mapData = parsedMapBytes();

const cpuTicks = (pid) => statField(`/proc/${pid}/stat`, 11) + statField(`/proc/${pid}/stat`, 12);
/** Minor page faults of all the process's threads: each page of memory touched for the first time. */
const minorFaults = (pid) => statField(`/proc/${pid}/stat`, 7);

function rollupKiB(pid, fields) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return fields.reduce((sum, f) => sum + Number(new RegExp(`^${f}:\\s+(\\d+)`, 'm').exec(text)?.[1] ?? 0), 0);
  } catch {
    return 0;
  }
}
const pssKiB = (pid) => rollupKiB(pid, ['Pss']);
/** The PSS of pages not backed by a file: the libraries' share moves as other programs map them, this does not. */
const anonymousKiB = (pid) => rollupKiB(pid, ['Pss_Anon', 'Pss_Shmem']);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits until the processes' CPU time grows by at most 30 ms over a second (or 60 s have passed). */
async function settle(pid) {
  const ticks = () => processTree(pid).reduce((sum, p) => sum + cpuTicks(p), 0);
  const history = [ticks()];
  for (let waited = 0; waited < 60_000; waited += 250) {
    await sleep(250);
    history.push(ticks());
    if (history.length > 4 && history.at(-1) - history.at(-5) <= 3) return;
  }
}

/** A figure of each process, summed by name: the host as "host", the others by their command name. */
function byProcess(pid, figure) {
  const out = new Map();
  for (const p of processTree(pid)) {
    let name = 'host';
    if (p !== pid) {
      try {
        name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      } catch {
        continue;
      }
    }
    out.set(name, (out.get(name) ?? 0) + figure(p));
  }
  return out;
}
const memoryByProcess = (pid) => byProcess(pid, pssKiB);
const anonymousByProcess = (pid) => byProcess(pid, anonymousKiB);
/** CPU time so far by process, in ms (read when the step is seen: up to 20 ms late). */
const cpuByProcess = (pid) => byProcess(pid, (p) => cpuTicks(p) * 10);
const faultsByProcess = (pid) => byProcess(pid, minorFaults);

/** Starts a program on its home folder; `files` are created there first. */
function start(path, home, files = {}) {
  for (const [rel, content] of Object.entries(files)) {
    mkdirSync(join(home, rel, '..'), { recursive: true });
    writeFileSync(join(home, rel), content);
  }
  const env = {
    ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'), TW_STARTUP_TRACE: '1',
  };
  const startedAt = Date.now();
  const child = spawn(path, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += String(d)));
  const exited = new Promise((ok) => child.once('exit', ok));
  const steps = () => [...stderr.matchAll(/^(?:startup|bare)-trace ([\d.]+) (.+)$/gm)]
    .map((m) => ({ step: m[2], at: Number(m[1]) - startedAt }));
  return {
    pid: child.pid,
    steps,
    /** When the step was written, in ms after the start (the program's own clock, so polling adds nothing). */
    async step(name) {
      const deadline = Date.now() + 120_000;
      for (;;) {
        const found = steps().find((s) => s.step === name);
        if (found) return found.at;
        if (Date.now() > deadline || child.exitCode !== null) throw new Error(`${path}: no step "${name}"\n${stderr}`);
        await sleep(20);
      }
    },
    async stop() {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

/** Reads a start's memory into its kind's lists (through `keep`): once settled, and what it holds `holdMs` later. */
async function readMemory(kind, pid, keep) {
  await settle(pid);
  keep(settledMemory[kind], memoryByProcess(pid));
  await sleep(holdMs);
  keep(memory[kind], memoryByProcess(pid));
  keep(anonymous[kind], anonymousByProcess(pid));
}

const figures = { bareLoad: [], ownLoad: [], ownCommand: [], ratio: [] };
const cpu = { bare: [], own: [] };
const faults = { bare: [], own: [] };
const memory = { bare: [], empty: [], map: [] };
const settledMemory = { bare: [], empty: [], map: [] };
const anonymous = { bare: [], empty: [], map: [] };
const stepTimes = new Map();
const bareSteps = new Map();
const loads = [];
// Each kind of start keeps one home, as a user's starts do: the first run fills it (the engine's caches,
// the shaders Mesa's GL compiles without a GPU, the program's folders) and is printed apart.
const homes = { bare: join(work, 'home-bare'), empty: join(work, 'home-empty'), map: join(work, 'home-map') };
let firstRatio = 0;
for (let i = 0; i <= runs; i++) {
  const kept = i > 0;
  const keep = (list, value) => {
    if (kept) list.push(value);
  };
  loads.push(loadavg()[0]);
  const b = start(bare, homes.bare);
  const bareLoad = await b.step('load finished');
  keep(cpu.bare, cpuByProcess(b.pid));
  keep(faults.bare, faultsByProcess(b.pid));
  await readMemory('bare', b.pid, keep);
  if (kept) for (const { step, at } of b.steps()) bareSteps.set(step, [...(bareSteps.get(step) ?? []), at]);
  await b.stop();

  const own = start(program, homes.empty);
  const ownCommand = await own.step('first command answered');
  keep(cpu.own, cpuByProcess(own.pid));
  keep(faults.own, faultsByProcess(own.pid));
  const ownLoad = await own.step('main page load finished');
  await readMemory('empty', own.pid, keep);
  if (kept) for (const { step, at } of own.steps()) stepTimes.set(step, [...(stepTimes.get(step) ?? []), at]);
  await own.stop();
  keep(figures.bareLoad, bareLoad);
  keep(figures.ownLoad, ownLoad);
  keep(figures.ownCommand, ownCommand);
  keep(figures.ratio, ownCommand / bareLoad);
  if (!kept) firstRatio = ownCommand / bareLoad;

  const withMap = start(program, homes.map, { '.config/com.tarnwick.mindmapapp/.last_project': lastProject });
  await withMap.step('first command answered');
  await readMemory('map', withMap.pid, keep);
  await withMap.stop();
}

const ms = (x) => `${x.toFixed(0)} ms`;
console.log(`runs: ${runs} after a first in fresh homes; load average at the runs' starts: ${loads.map((l) => l.toFixed(1)).join(', ')}`);
console.log(`first start in a fresh home: program's start -> first answered command ${firstRatio.toFixed(2)} x the bare window's start -> load finished`);
console.log(`start -> page load finished: bare window median ${ms(median(figures.bareLoad))}, program ${ms(median(figures.ownLoad))}`);
console.log(`start -> first answered command: program median ${ms(median(figures.ownCommand))}`);
console.log(`  = ${median(figures.ratio).toFixed(2)} x the bare window's start -> load finished (median of the runs' ratios; each: ${figures.ratio.map((r) => r.toFixed(2)).join(', ')})`);

const namesOf = (lists) => [...new Set(lists.flat().flatMap((m) => [...m.keys()]))];
const cell = (list, name, unit) => unit(median(list.map((m) => m.get(name) ?? 0)));
const total = (list) => median(list.map((m) => [...m.values()].reduce((a, b) => a + b, 0)));
/** A whole number in a column of the tables. */
const column = (x) => x.toFixed(0).padStart(8);
console.log('CPU time, median ms:      bare window at load finished   program at its first answered command');
for (const name of namesOf([cpu.bare, cpu.own])) {
  console.log(`  ${name.padEnd(22)}${cell(cpu.bare, name, column)}                       ${cell(cpu.own, name, column)}`);
}
console.log(`  ${'total'.padEnd(22)}${column(total(cpu.bare))}                       ${column(total(cpu.own))}   (${(total(cpu.own) / total(cpu.bare)).toFixed(2)} x)`);
console.log(`page faults (memory touched for the first time), median; on this machine one costs ${firstTouchCost().pageUs.toFixed(1)} us:`);
for (const name of namesOf([faults.bare, faults.own])) {
  console.log(`  ${name.padEnd(22)}${cell(faults.bare, name, column)}                       ${cell(faults.own, name, column)}`);
}
console.log(`  ${'total'.padEnd(22)}${column(total(faults.bare))}                       ${column(total(faults.own))}`);

const mib = (kib) => (kib / 1024).toFixed(1).padStart(8);
const names = namesOf([memory.bare, memory.empty, memory.map]);
console.log(`memory, PSS ${holdMs / 1000} s after settling, median MiB:`);
console.log(`  ${''.padEnd(22)}    bare  program, empty   program, ${mapNodes} nodes`);
for (const name of names) {
  console.log(`  ${name.padEnd(22)}${cell(memory.bare, name, mib)}  ${cell(memory.empty, name, mib)}         ${cell(memory.map, name, mib)}`);
}
console.log(`  ${'total'.padEnd(22)}${mib(total(memory.bare))}  ${mib(total(memory.empty))}         ${mib(total(memory.map))}`);
console.log(`  (once settled: ${mib(total(settledMemory.bare)).trim()}, ${mib(total(settledMemory.empty)).trim()} and ${mib(total(settledMemory.map)).trim()} MiB)`);
const ratio = (kib) => (kib / total(memory.bare)).toFixed(2);
console.log(`  program / bare window: empty ${ratio(total(memory.empty))}, ${mapNodes} nodes ${ratio(total(memory.map))}`);
const dataKiB = mapData / 1024;
console.log(`  the map adds ${mib(total(memory.map) - total(memory.empty)).trim()} MiB; its data needs ${mib(dataKiB).trim()} MiB (its records parsed, in Node); goal: at most 1.3 x bare + data = ${mib(1.3 * total(memory.bare) + dataKiB).trim()} MiB`);
console.log(`  of which not file-backed (the libraries' PSS moves as other programs on the machine map them): bare ${mib(total(anonymous.bare)).trim()}, empty ${mib(total(anonymous.empty)).trim()}, ${mapNodes} nodes ${mib(total(anonymous.map)).trim()} MiB`);
const listSteps = (title, times) => {
  console.log(`${title} (median ms after the process started):`);
  for (const [step, list] of [...times].sort((a, b) => median(a[1]) - median(b[1]))) {
    console.log(`  ${median(list).toFixed(0).padStart(5)}  ${step}`);
  }
};
listSteps('bare window steps', bareSteps);
listSteps('program steps, empty map', stepTimes);
rmSync(work, { recursive: true, force: true });
