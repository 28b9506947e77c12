// Speed of one formula pass (collect, order, evaluate) on large maps with mixed formulas, roll-ups
// included; prints the median of repeated passes. Parsed formulas come from the page-wide cache after the
// first pass, as they do in the editor. CPU time is printed beside wall time because a busy machine
// stretches wall time by descheduling.
// Run: node bench/formulas-pass.mjs
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';
import { median } from './stats.mjs';

const root = fileURLToPath(new URL('..', import.meta.url));
const load = async (path) => (await runnerImport(`${root}${path}`, { configFile: false, root, logLevel: 'error' })).module;
const { createNode } = await load('web/document/tree.ts');
const { evaluateAllFormulas } = await load('web/formulas/pass.ts');

// The formulas a real map carries: roll-ups, references by name and id, text building, conditions.
const mixed = [
  ['progress', '=AVG_CHILDREN()'],
  ['text', "=CONCAT(SELF.text, ' (', COUNT_CHILDREN(), ')')"],
  ['style.backgroundColor', "=IF(SELF.progress > 50, '#22aa44', '#aa2222')"],
  ['progress', '=CLAMP({Topic 12}.progress + INDEX(), 0, 100)'],
  ['style.borderColor', "=SWITCH(DEPTH(), 1, '#111', 2, '#222', '#333')"],
  ['text', "=FORMAT('{0} of {1}', INDEX() + 1, CHILD_COUNT(PARENT_NODE()))"],
  ['progress', "=ROUND(SUM_CHILDREN(SELF, 'progress') / MAX(1, COUNT_CHILDREN()), 1)"],
  ['text', "=JOIN(MAP(FILTER(CHILDREN(), 'progress', '>', 10), 'text'), ', ')"],
  ['_animation', "=IF(SELF.progress >= 90, PULSE(), '')"],
  ['style.fontSize', '=14 + MIN(DEPTH(), 4) * 2'],
];

// `count` nodes, up to `fanout` children each, breadth first; `formulaCount` of them carry one formula.
function buildMap(count, formulaCount, fanout = 5) {
  const top = createNode('Central Topic', { id: 'root', formulas: { progress: '=AVG_DESCENDANTS()' } });
  const queue = [top];
  const all = [top];
  while (all.length < count) {
    const parent = queue.shift();
    for (let i = 0; i < fanout && all.length < count; i++) {
      const child = createNode(`Topic ${all.length}`, { progress: (all.length * 37) % 101 });
      parent.children.push(child);
      queue.push(child);
      all.push(child);
    }
  }
  const step = Math.max(1, Math.floor((count - 1) / (formulaCount - 1)));
  let made = 1;
  for (let i = 1; i < all.length && made < formulaCount; i += step, made++) {
    const [prop, formula] = mixed[made % mixed.length];
    all[i].formulas = { [prop]: formula };
  }
  return { top, formulas: made };
}

function bench(nodes, formulaCount, runs) {
  const { top, formulas } = buildMap(nodes, formulaCount);
  evaluateAllFormulas(top); // fills the parse cache
  const times = [];
  const cpuTimes = [];
  let errors = 0;
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    const cpuStart = process.cpuUsage();
    const pass = evaluateAllFormulas(top);
    const cpu = process.cpuUsage(cpuStart);
    times.push(performance.now() - start);
    cpuTimes.push((cpu.user + cpu.system) / 1000);
    errors = Object.values(pass.errors).reduce((sum, e) => sum + Object.keys(e).length, 0);
  }
  console.log(
    `${String(nodes).padStart(6)} nodes, ${String(formulas).padStart(5)} formulas: median pass ${median(times).toFixed(2)} ms wall, ${median(cpuTimes).toFixed(2)} ms CPU` +
      ` (${runs} runs, ${errors} formula errors)`,
  );
}

bench(1000, 1000, 30);
bench(5000, 1000, 30);
bench(10000, 1000, 20);
bench(10000, 10000, 10);
