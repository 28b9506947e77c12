// The page's import graph: which module of web/ imports which, the folders' dependencies, circles
// among modules and imports that run against the page's layers. `node tools/importGraph.mjs` prints
// them for the modules the program runs (`--tests` adds the unit tests) and exits with 1 when there
// is a circle or an import against the layers; tools/importGraph.test.ts runs the same check with the
// unit tests. Unit tests are not held to the layers: a test of a subsystem's operations may build the
// composed document store it runs in.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');

/** Layers from the ground up; a module may import its own layer or a lower one. */
export const layers = [
  ['bridge', 'document'],
  ['formulas', 'scripts', 'canvas', 'files', 'account', 'collab', 'mindful', 'theme', 'presentation', 'styles'],
  ['app'],
  ['shell', '.'],
];

/** The ground floor imports only itself: the model may use the bridge's types, the bridge nothing. */
const groundFloor = { bridge: ['bridge'], document: ['document', 'bridge'] };

const sourceFile = /\.(ts|tsx)$/;

function listSources(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return listSources(path);
    return sourceFile.test(name) ? [path] : [];
  });
}

/** Resolves a relative specifier the way the bundler does for our sources; null for packages and assets. */
function resolveImport(from, specifier) {
  if (!specifier.startsWith('.')) return null;
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')]) {
    try {
      if (statSync(candidate).isFile() && sourceFile.test(candidate)) return candidate;
    } catch {
      // not this candidate
    }
  }
  return null;
}

/** The folder of web/ a module belongs to ('.' for the files at the top of web/). */
export function folderOf(file) {
  const parts = file.split('/');
  return parts.length > 2 ? parts[1] : '.';
}

export function layerOf(folder) {
  const index = layers.findIndex((names) => names.includes(folder));
  if (index < 0) throw new Error(`web/${folder} has no layer: add it to the layers of tools/importGraph.mjs`);
  return index;
}

/** Every import between modules of web/, as repository-relative paths; `tests` says whether test files count. */
export function readImports({ root = repoRoot, tests = false } = {}) {
  const edges = [];
  for (const path of listSources(join(root, 'web'))) {
    const file = relative(root, path);
    if (!tests && /\.test\.tsx?$/.test(file)) continue;
    const { importedFiles } = ts.preProcessFile(readFileSync(path, 'utf8'), true, true);
    for (const { fileName } of importedFiles) {
      const target = resolveImport(path, fileName);
      const to = target && relative(root, target);
      // Test files may also import test support from tests/; only the page's own modules count.
      if (to && to.startsWith('web/')) edges.push({ from: file, to });
    }
  }
  return edges;
}

/** Which folder imports which, as sorted `from -> to, to` lines. */
export function folderDependencies(edges) {
  const deps = new Map();
  for (const { from, to } of edges) {
    const a = folderOf(from);
    const b = folderOf(to);
    if (!deps.has(a)) deps.set(a, new Set());
    if (a !== b) deps.get(a).add(b);
  }
  return [...deps].sort(([a], [b]) => a.localeCompare(b))
    .map(([a, set]) => `${a} -> ${[...set].sort().join(', ') || '(none)'}`);
}

/** The circles: each strongly connected group of more than one module (Tarjan), sorted. */
export function circles(edges) {
  const next = new Map();
  for (const { from, to } of edges) {
    if (!next.has(from)) next.set(from, []);
    if (!next.has(to)) next.set(to, []);
    next.get(from).push(to);
  }
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const groups = [];
  let counter = 0;
  const visit = (node) => {
    index.set(node, counter);
    low.set(node, counter++);
    stack.push(node);
    onStack.add(node);
    for (const to of next.get(node)) {
      if (!index.has(to)) {
        visit(to);
        low.set(node, Math.min(low.get(node), low.get(to)));
      } else if (onStack.has(to)) {
        low.set(node, Math.min(low.get(node), index.get(to)));
      }
    }
    if (low.get(node) === index.get(node)) {
      const group = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        group.push(member);
      } while (member !== node);
      if (group.length > 1 || next.get(node).includes(node)) groups.push(group.sort());
    }
  };
  for (const node of next.keys()) if (!index.has(node)) visit(node);
  return groups.sort((a, b) => a[0].localeCompare(b[0]));
}

/** Imports against the layers: upward, or out of the ground floor into another folder. */
export function forbiddenImports(edges) {
  return edges.filter(({ from, to }) => {
    const a = folderOf(from);
    const b = folderOf(to);
    if (a === b) return false;
    if (a in groundFloor) return !groundFloor[a].includes(b);
    return layerOf(b) > layerOf(a);
  }).map(({ from, to }) => `${from} -> ${to}`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const tests = process.argv.includes('--tests');
  const edges = readImports({ tests });
  const found = { circles: circles(edges), forbidden: forbiddenImports(edges) };
  console.log('Folder dependencies:');
  for (const line of folderDependencies(edges)) console.log(`  ${line}`);
  console.log(`Circles: ${found.circles.length}`);
  for (const group of found.circles) console.log(`  ${group.length} modules: ${group.join(', ')}`);
  console.log(`Imports against the layers: ${found.forbidden.length}`);
  for (const line of found.forbidden) console.log(`  ${line}`);
  process.exit(found.circles.length || found.forbidden.length ? 1 : 0);
}
