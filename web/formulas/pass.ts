// One formula pass over a tree: collect every formula, order them by what they read, evaluate them within
// the time budget. Pure: it reads the tree and never changes it; the store glue publishes the outcome.
import { errorMessage } from './errors';
import { buildNameIndex, createEvaluator, type SideEffect } from './evaluator';
import { fetchCache, pruneFetchCache } from './fetchCache';
import { parseFormulaCached, type AstNode } from './parser';
import { emptyMap, getByPath, getDescendants, RefusedWrite, setNodeByPath, type NodeLike, type ResultMap } from './paths';

export const formulaTimeBudgetMs = 500;
export const maxSideEffectPasses = 3;

export interface FormulaEntry {
  nodeId: string;
  prop: string;
  formula: string;
}

export interface FormulaReference {
  nodeId: string;
  prop: string | null;
}

export interface DependencySort {
  sorted: FormulaEntry[];
  cycleKeys: string[];
  entryMap: Map<string, FormulaEntry>;
}

export interface PassResult {
  results: ResultMap;
  errors: Record<string, Record<string, string>>;
  animations: Record<string, string>;
  sideEffects: SideEffect[];
}

export interface NodeMaps {
  nodeMap: Map<string, NodeLike>;
  parentMap: Map<string, string>;
}

export const entryKey = (e: FormulaEntry): string => `${e.nodeId}::${e.prop}`;

export function buildNodeMaps(root: NodeLike): NodeMaps {
  const nodeMap = new Map<string, NodeLike>();
  const parentMap = new Map<string, string>();
  // Iterative pre-order, so a very deep tree cannot exhaust the stack.
  const stack: NodeLike[] = [root];
  while (stack.length > 0) {
    const node = stack.pop()!;
    // A repeated id keeps its first node, as every lookup by id does.
    if (!nodeMap.has(node.id)) nodeMap.set(node.id, node);
    const children = Array.isArray(node.children) ? node.children : [];
    for (let i = children.length - 1; i >= 0; i--) {
      if (!parentMap.has(children[i].id)) parentMap.set(children[i].id, node.id);
      stack.push(children[i]);
    }
  }
  return { nodeMap, parentMap };
}

export function collectFormulas(nodeMap: Map<string, NodeLike>): FormulaEntry[] {
  const entries: FormulaEntry[] = [];
  for (const node of nodeMap.values()) {
    const formulas = node.formulas;
    if (typeof formulas !== 'object' || formulas === null) continue;
    // for-in with an own-key test: no key list is allocated for the many nodes without formulas.
    for (const prop in formulas) {
      if (!Object.hasOwn(formulas, prop)) continue;
      const formula = (formulas as Record<string, unknown>)[prop];
      if (typeof formula === 'string' && formula !== '') entries.push({ nodeId: node.id, prop, formula });
    }
  }
  return entries;
}

function referenceOf(tree: AstNode, ownId: string): string | null {
  switch (tree.type) {
    case 'SelfRef':
      return ownId;
    case 'RootRef':
      return '@root';
    case 'ParentRef':
      return `@parent:${ownId}`;
    case 'NodeRef':
      return tree.isId ? tree.name : `@name:${tree.name}`;
    default:
      return null;
  }
}

function childTrees(tree: AstNode): AstNode[] {
  switch (tree.type) {
    case 'Ternary':
      return [tree.condition, tree.consequent, tree.alternate];
    case 'BinaryOp':
      return [tree.left, tree.right];
    case 'UnaryOp':
      return [tree.operand];
    case 'PropertyAccess':
      return [tree.object];
    case 'FunctionCall':
      return tree.args;
    default:
      return [];
  }
}

/**
 * Calls `visit` on every subtree in pre-order, without recursion (operator chains can be long); a visit
 * answering false skips that subtree's children.
 */
function walkTree(tree: AstNode, visit: (t: AstNode) => boolean): void {
  const stack: AstNode[] = [tree];
  while (stack.length > 0) {
    const t = stack.pop()!;
    if (!visit(t)) continue;
    const children = childTrees(t);
    for (let i = children.length - 1; i >= 0; i--) stack.push(children[i]);
  }
}

export function extractReferences(tree: AstNode, ownId: string): FormulaReference[] {
  const refs: FormulaReference[] = [];
  walkTree(tree, (t) => {
    if (t.type === 'PropertyAccess') {
      const ref = referenceOf(t.object, ownId);
      if (ref !== null) {
        refs.push({ nodeId: ref, prop: t.property });
        return false;
      }
    } else {
      const ref = referenceOf(t, ownId);
      if (ref !== null) refs.push({ nodeId: ref, prop: null });
    }
    return true;
  });
  return refs;
}

/** A roll-up read: the formula reads `prop` of the children or descendants of the node `nodeId` names. */
export interface RollupReference {
  nodeId: string;
  prop: string;
  scope: 'children' | 'descendants';
}

const rollups: Record<string, { scope: 'children' | 'descendants'; propArg: number; needsProp?: boolean }> = {
  SUM_CHILDREN: { scope: 'children', propArg: 1 },
  AVG_CHILDREN: { scope: 'children', propArg: 1 },
  MIN_CHILDREN: { scope: 'children', propArg: 1 },
  MAX_CHILDREN: { scope: 'children', propArg: 1 },
  COUNT_IF: { scope: 'children', propArg: 1 },
  COUNT_CHILDREN: { scope: 'children', propArg: 1, needsProp: true },
  SUM_DESCENDANTS: { scope: 'descendants', propArg: 1 },
  AVG_DESCENDANTS: { scope: 'descendants', propArg: 1 },
};

// Values that are never nodes, so a node argument written as one of them means the self node.
const neverNode = new Set(['NumberLiteral', 'StringLiteral', 'BooleanLiteral']);

/** The node a roll-up's node argument names, when it can be told without evaluating; else null. */
function staticNodeArg(args: AstNode[], ownId: string): string | null {
  if (args.length === 0) return ownId;
  const arg = args[0];
  const ref = referenceOf(arg, ownId);
  if (ref !== null) return ref;
  if (neverNode.has(arg.type)) return ownId;
  if (arg.type === 'FunctionCall' && arg.name.toUpperCase() === 'CHILDREN') return ownId; // a list
  return null;
}

/**
 * The roll-up reads of a formula: calls of the children and descendants functions whose node and property
 * are written plainly (a reference or nothing, a text literal or nothing), plus MAP and FILTER over
 * CHILDREN(...). Reads that depend on evaluated values add nothing.
 */
export function extractRollups(tree: AstNode, ownId: string): RollupReference[] {
  const found: RollupReference[] = [];
  walkTree(tree, (t) => {
    if (t.type === 'FunctionCall') {
      const upper = t.name.toUpperCase();
      const rule = Object.hasOwn(rollups, upper) ? rollups[upper] : undefined;
      if (rule) {
        const nodeId = staticNodeArg(t.args, ownId);
        const propTree = t.args[rule.propArg];
        const prop = propTree === undefined ? (rule.needsProp ? null : 'progress') : propTree.type === 'StringLiteral' ? propTree.value : null;
        if (nodeId !== null && prop !== null) found.push({ nodeId, prop, scope: rule.scope });
      } else if ((upper === 'MAP' || upper === 'FILTER') && t.args.length > 0) {
        const list = t.args[0];
        if (list.type === 'FunctionCall' && list.name.toUpperCase() === 'CHILDREN') {
          const nodeId = staticNodeArg(list.args, ownId);
          const propTree = t.args[1];
          const fallback = upper === 'MAP' ? 'text' : 'progress';
          const prop = propTree === undefined ? fallback : propTree.type === 'StringLiteral' ? propTree.value : null;
          if (nodeId !== null && prop !== null) found.push({ nodeId, prop, scope: 'children' });
        }
      }
    }
    return true;
  });
  return found;
}

/** Resolves a reference of the dependency graph to a node id, or null when it names no node. */
function resolveReference(
  ref: string,
  nodeMap: Map<string, NodeLike>,
  parentMap: Map<string, string>,
  nameIndex: () => Map<string, NodeLike>,
  rootId: string,
): string | null {
  if (ref === '@root') return rootId;
  if (ref.startsWith('@parent:')) return parentMap.get(ref.slice('@parent:'.length)) ?? null;
  if (ref.startsWith('@name:')) return nameIndex().get(ref.slice('@name:'.length).toLowerCase())?.id ?? null;
  return ref;
}

export function sortFormulasByDependency(
  entries: FormulaEntry[],
  nodeMap: Map<string, NodeLike>,
  parentMap: Map<string, string> = buildParentMap(nodeMap),
  names?: () => Map<string, NodeLike>,
): DependencySort {
  const entryMap = new Map<string, FormulaEntry>();
  const dependents = new Map<string, string[]>();
  const inDegree = new Map<string, number>();
  const byNode = new Map<string, FormulaEntry[]>();
  for (const entry of entries) {
    const key = entryKey(entry);
    entryMap.set(key, entry);
    dependents.set(key, []);
    inDegree.set(key, 0);
    const list = byNode.get(entry.nodeId);
    if (list) list.push(entry);
    else byNode.set(entry.nodeId, [entry]);
  }
  let index: Map<string, NodeLike> | undefined;
  const nameIndex = names ?? (() => (index ??= buildNameIndex(nodeMap)));
  const rootId = nodeMap.keys().next().value ?? '';

  const addEdge = (from: FormulaEntry, toKey: string) => {
    dependents.get(entryKey(from))!.push(toKey);
    inDegree.set(toKey, inDegree.get(toKey)! + 1);
  };

  for (const entry of entries) {
    let tree: AstNode;
    try {
      tree = parseFormulaCached(entry.formula);
    } catch {
      continue;
    }
    const key = entryKey(entry);
    for (const ref of extractReferences(tree, entry.nodeId)) {
      const target = resolveReference(ref.nodeId, nodeMap, parentMap, nameIndex, rootId);
      if (target === null) continue;
      if (ref.prop === null && target === entry.nodeId) continue;
      for (const other of byNode.get(target) ?? []) {
        if (other === entry) continue;
        if (ref.prop !== null && other.prop !== ref.prop) continue;
        addEdge(other, key);
      }
    }
    // Roll-ups wait for the formulas of the nodes they read, so they see computed values.
    for (const rollup of extractRollups(tree, entry.nodeId)) {
      const target = resolveReference(rollup.nodeId, nodeMap, parentMap, nameIndex, rootId);
      const node = target === null ? undefined : nodeMap.get(target);
      if (!node) continue;
      const readNodes = rollup.scope === 'children' ? (Array.isArray(node.children) ? node.children : []) : getDescendants(node);
      for (const read of readNodes) {
        for (const other of byNode.get(read.id) ?? []) {
          if (other !== entry && other.prop === rollup.prop) addEdge(other, key);
        }
      }
    }
  }

  const queue: string[] = [];
  for (const [key, degree] of inDegree) if (degree === 0) queue.push(key);
  const output: string[] = [];
  for (let head = 0; head < queue.length; head++) {
    const key = queue[head];
    output.push(key);
    for (const dependent of dependents.get(key)!) {
      const degree = inDegree.get(dependent)! - 1;
      inDegree.set(dependent, degree);
      if (degree === 0) queue.push(dependent);
    }
  }
  const done = new Set(output);
  return {
    sorted: output.map((key) => entryMap.get(key)!),
    cycleKeys: [...entryMap.keys()].filter((key) => !done.has(key)),
    entryMap,
  };
}

function buildParentMap(nodeMap: Map<string, NodeLike>): Map<string, string> {
  const parentMap = new Map<string, string>();
  for (const node of nodeMap.values()) {
    for (const child of Array.isArray(node.children) ? node.children : []) {
      if (!parentMap.has(child.id)) parentMap.set(child.id, node.id);
    }
  }
  return parentMap;
}

export interface PassOptions {
  /** Milliseconds from a monotonic clock; the budget is measured with it. */
  now?: () => number;
}

const monotonicNow = () => performance.now();

function entryOf<T>(map: Record<string, Record<string, T>>, id: string): Record<string, T> {
  if (!Object.hasOwn(map, id)) map[id] = emptyMap<T>();
  return map[id];
}

export function evaluateAllFormulas(
  root: NodeLike,
  onFetchComplete?: () => void,
  options: PassOptions = {},
): PassResult {
  const now = options.now ?? monotonicNow;
  const start = now();
  const results: ResultMap = emptyMap();
  const errors: Record<string, Record<string, string>> = emptyMap();
  const animations: Record<string, string> = emptyMap();
  const sideEffects: SideEffect[] = [];

  const { nodeMap, parentMap } = buildNodeMaps(root);
  const entries = collectFormulas(nodeMap);
  if (entries.length === 0) return { results, errors, animations, sideEffects };

  let index: Map<string, NodeLike> | undefined;
  const nameIndex = () => (index ??= buildNameIndex(nodeMap));
  const { sorted, cycleKeys, entryMap } = sortFormulasByDependency(entries, nodeMap, parentMap, nameIndex);
  for (const key of cycleKeys) {
    const entry = entryMap.get(key)!;
    entryOf(errors, entry.nodeId)[entry.prop] = 'Circular reference detected';
  }
  pruneFetchCache(fetchCache);

  const rootNode = nodeMap.values().next().value as NodeLike;
  for (const entry of sorted) {
    if (now() - start > formulaTimeBudgetMs) {
      entryOf(errors, entry.nodeId)[entry.prop] = 'Evaluation timeout';
      continue;
    }
    let tree: AstNode;
    try {
      tree = parseFormulaCached(entry.formula);
    } catch (err) {
      entryOf(errors, entry.nodeId)[entry.prop] = `Parse error: ${errorMessage(err)}`;
      continue;
    }
    const queued: SideEffect[] = [];
    const evaluator = createEvaluator({
      selfNode: nodeMap.get(entry.nodeId)!,
      rootNode,
      nodeMap,
      parentMap,
      formulaResults: results,
      sideEffects: queued,
      fetchCache,
      onFetchComplete,
      nameIndex,
    });
    let value: unknown;
    try {
      value = evaluator.evaluate(tree);
    } catch (err) {
      entryOf(errors, entry.nodeId)[entry.prop] = errorMessage(err);
      continue;
    }
    const own = entryOf(results, entry.nodeId);
    if (entry.prop === '_animation') {
      if (typeof value === 'string' && value !== '') animations[entry.nodeId] = value;
    } else {
      own[entry.prop] = value;
    }
    sideEffects.push(...queued);
  }
  return { results, errors, animations, sideEffects };
}

/** Deep equality of plain data (what JSON can hold), used to tell a write that changes nothing. */
export function sameData(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) {
    return typeof a === 'number' && typeof b === 'number' && Number.isNaN(a) && Number.isNaN(b);
  }
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  for (const k of ka) {
    if (!Object.hasOwn(b, k) || !sameData((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k])) {
      return false;
    }
  }
  return true;
}

/**
 * A copy of the tree with the queued writes applied, or undefined when there is nothing to write or no
 * write changes what is stored (so a formula that keeps writing the same value lets the pass settle).
 * A write that the node write limit or the path rules refuse is skipped alone. Throws when a write
 * fails (a walk through a text, number or boolean); then no write of the list counts.
 */
export function applySideEffects<T extends NodeLike>(
  root: T,
  sideEffects: SideEffect[],
  copy: (node: T) => T,
): T | undefined {
  if (sideEffects.length === 0) return undefined;
  const tree = copy(root);
  const { nodeMap } = buildNodeMaps(tree);
  const written: SideEffect[] = [];
  for (const effect of sideEffects) {
    const node = nodeMap.get(effect.targetId);
    if (!node) continue;
    // Values were made plain data when SET queued them, so nothing here is a node any more.
    try {
      if (setNodeByPath(node, effect.propPath, effect.value, () => false)) written.push(effect);
    } catch (err) {
      if (!(err instanceof RefusedWrite)) throw err;
    }
  }
  if (written.length === 0) return undefined;
  // Compared with the stored tree once all writes are in, so writes that undo each other (two formulas
  // setting one field to different values) leave the tree unchanged too.
  const stored = buildNodeMaps(root).nodeMap;
  const changed = written.some(
    (effect) =>
      !sameData(getByPath(stored.get(effect.targetId), effect.propPath), getByPath(nodeMap.get(effect.targetId), effect.propPath)),
  );
  return changed ? tree : undefined;
}
