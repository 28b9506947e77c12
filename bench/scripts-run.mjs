// Speed of one action-script run (copy, maps, every step) on a 10,000-node map: a script of 1,000 steps
// and one of 100, mixing variables, formula reads by id and by name, writes that rename nodes (so the
// name index is rebuilt), markers, animations and structural steps. Prints the median of repeated runs;
// CPU time beside wall time because a busy machine stretches wall time by descheduling.
// Run: node bench/scripts-run.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';
import { median } from './stats.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { createNode } = await load('web/document/tree.ts');
const { runActionScript } = await load('web/scripts/interpreter.ts');

// `count` nodes with ids n1, n2, ..., up to five children each, breadth first.
function buildMap(count) {
  const top = createNode('Central Topic', { id: 'root' });
  const queue = [top];
  let made = 1;
  while (made < count) {
    const parent = queue.shift();
    for (let i = 0; i < 5 && made < count; i++, made++) {
      const child = createNode(`Topic ${made}`, { id: `n${made}`, progress: (made * 37) % 101 });
      parent.children.push(child);
      queue.push(child);
    }
  }
  return top;
}

// Ten counted steps per iteration.
const body = [
  { increment: 'vars.count' },
  { var: 't', value: '=SELF.vars.count * 2 + _i' },
  { set: 'vars.last', value: '=t' },
  { if: '=MOD(_i, 2) == 0', then: [{ toggle: 'flag', on: '={#n10}' }], else: [{ toggle: 'star', on: '={#n11}' }] },
  { set: 'text', on: '={#n123}', value: '="Tick " & t' },
  { animate: 'pulse', on: '=FIND("Topic 77")' },
  { increment: 'progress', on: '={#n42}', by: 0 },
  { var: 'sum', value: '=SUM_CHILDREN({#n1}, "progress")' },
];
// Eight counted steps that change the structure.
const tail = [
  { create: 'child', on: 'root', text: 'Made 1', as: 'a' },
  { create: 'child', on: '={#n5}', text: 'Made 2' },
  { create: 'sibling', on: '={#n6}', text: 'Made 3' },
  { move: '=a', to: '={#n7}' },
  { delete: '={#n9999}' },
  { set: 'style.borderColor', on: '=a', value: '=IF(t > 50, "#f00", "#0f0")' },
  { notify: '="Done: " & SELF.vars.count' },
  { animate: 'glow' },
];
// 1 + 1 + iterations × 10 + 8 steps.
const script = (iterations) => [{ var: 'start', value: 0 }, { repeat: iterations, do: body }, ...tail];

function bench(label, steps, iterations, tree, runs) {
  const times = [];
  const cpuTimes = [];
  let result;
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    const cpuStart = process.cpuUsage();
    result = runActionScript(tree, 'n3', script(iterations));
    const cpu = process.cpuUsage(cpuStart);
    times.push(performance.now() - start);
    cpuTimes.push((cpu.user + cpu.system) / 1000);
  }
  console.log(
    `${label}: ${steps} steps on 10000 nodes: median run ${median(times).toFixed(2)} ms wall (fastest ${Math.min(...times).toFixed(2)}), ${median(cpuTimes).toFixed(2)} ms CPU` +
      ` (${runs} runs, ${result.errors.length} errors${result.errors.length ? ': ' + result.errors[0] : ''})`,
  );
}

const tree = buildMap(10_000);
runActionScript(tree, 'n3', script(5)); // warm-up
bench('long script ', 1000, 99, tree, 15);
bench('short script', 100, 9, tree, 30);
