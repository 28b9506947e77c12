// Evaluates one parsed formula for one node: an interpreter over the syntax tree.
import { errorMessage, FormulaError } from './errors';
import { fetchKey, type FetchCache } from './fetchCache';
import type { AstNode } from './parser';
import {
  getByPath,
  getDescendants,
  getNodeProp,
  plainData,
  plainNodeText,
  type NodeLike,
  type ResultMap,
} from './paths';
import { looseEquals, numericValue, textValue, toNumber, toText, truthy } from './values';

/** One write asked for by SET; the formula pass applies it. */
export interface SideEffect {
  targetId: string;
  propPath: string;
  value: unknown;
}

export interface EvaluationContext {
  selfNode: NodeLike;
  rootNode: NodeLike;
  /** Node id to node for every node of the tree, in pre-order. */
  nodeMap: Map<string, NodeLike>;
  /** Child id to parent id; the root has no entry. */
  parentMap: Map<string, string>;
  formulaResults: ResultMap;
  sideEffects: SideEffect[];
  fetchCache: FetchCache;
  localVars?: Map<string, unknown>;
  onFetchComplete?: () => void;
  /**
   * Optional index from lower-cased plain node text to the first node in pre-order with that text. The
   * formula pass builds it once per pass, on first use; without it references by text scan `nodeMap`.
   */
  nameIndex?: () => Map<string, NodeLike>;
}

export interface Evaluator {
  evaluate(tree: AstNode): unknown;
}

/** The first node in pre-order whose plain text, lower-cased, is `lowerName`. */
export function buildNameIndex(nodeMap: Map<string, NodeLike>): Map<string, NodeLike> {
  const index = new Map<string, NodeLike>();
  for (const node of nodeMap.values()) {
    const key = plainNodeText(node.text).toLowerCase();
    if (!index.has(key)) index.set(key, node);
  }
  return index;
}

type PlainFunction = (args: unknown[]) => unknown;

const numbersOf = (args: unknown[]): number[] => args.map(toNumber).filter((n) => !Number.isNaN(n));

function substr(t: unknown, start: unknown, len: unknown): string {
  const s = textValue(t);
  let p = Math.trunc(numericValue(start));
  if (p < 0) p = Math.max(0, s.length + p);
  if (p >= s.length) return '';
  if (len === null || len === undefined) return s.slice(p);
  const n = Math.trunc(toNumber(len));
  if (Number.isNaN(n) || n <= 0) return '';
  return s.slice(p, p + n);
}

function replaceAll(t: unknown, find: unknown, replacement: unknown): string {
  const s = textValue(t);
  const f = textValue(find);
  const w = textValue(replacement);
  if (f === '') {
    let out = w;
    for (const unit of s.split('')) out += unit + w;
    return out;
  }
  return s.split(f).join(w);
}

/** The 25 plain functions, by upper-case name; every argument is evaluated before the call. */
export const formulaFunctions: ReadonlyMap<string, PlainFunction> = new Map<string, PlainFunction>([
  ['SUM', (a) => a.reduce<number>((sum, v) => sum + numericValue(v), 0)],
  [
    'AVG',
    (a) => {
      const ns = numbersOf(a);
      return ns.length === 0 ? 0 : ns.reduce((s, n) => s + n, 0) / ns.length;
    },
  ],
  ['MIN', (a) => numbersOf(a).reduce((m, n) => Math.min(m, n), Infinity)],
  ['MAX', (a) => numbersOf(a).reduce((m, n) => Math.max(m, n), -Infinity)],
  ['ABS', (a) => Math.abs(numericValue(a[0]))],
  [
    'ROUND',
    (a) => {
      const f = Math.pow(10, numericValue(a[1]));
      return Math.round(numericValue(a[0]) * f) / f;
    },
  ],
  ['FLOOR', (a) => Math.floor(numericValue(a[0]))],
  ['CEIL', (a) => Math.ceil(numericValue(a[0]))],
  ['POW', (a) => Math.pow(numericValue(a[0]), numericValue(a[1]))],
  ['SQRT', (a) => Math.sqrt(numericValue(a[0]))],
  ['CLAMP', (a) => Math.min(Math.max(numericValue(a[0]), numericValue(a[1])), numericValue(a[2]))],
  [
    'MOD',
    (a) => {
      const d = toNumber(a[1]);
      return numericValue(a[0]) % (d === 0 || Number.isNaN(d) ? 1 : d);
    },
  ],
  ['CONCAT', (a) => a.map(toText).join('')],
  ['UPPER', (a) => textValue(a[0]).toUpperCase()],
  ['LOWER', (a) => textValue(a[0]).toLowerCase()],
  ['LEN', (a) => textValue(a[0]).length],
  ['TRIM', (a) => textValue(a[0]).trim()],
  ['CONTAINS', (a) => textValue(a[0]).includes(textValue(a[1]))],
  ['REPLACE', (a) => replaceAll(a[0], a[1], a[2])],
  ['SUBSTR', (a) => substr(a[0], a[1], a[2])],
  ['IF', (a) => (truthy(a[0]) ? a[1] : a.length > 2 ? a[2] : null)],
  ['AND', (a) => a.every(truthy)],
  ['OR', (a) => a.some(truthy)],
  ['NOT', (a) => !truthy(a[0])],
  ['COALESCE', (a) => a.find((v) => v !== null && v !== undefined)],
]);

const comparisonOps = new Set(['>', '<', '>=', '<=', '==', '!=']);

/** The test of COUNT_IF and FILTER; an operator that is none of the six passes nothing. */
function passesTest(v: unknown, op: unknown, value: unknown): boolean {
  if (typeof op !== 'string' || !comparisonOps.has(op)) return false;
  if (op === '==') return looseEquals(v, value);
  if (op === '!=') return !looseEquals(v, value);
  const a = toNumber(v);
  const b = toNumber(value);
  if (Number.isNaN(a) || Number.isNaN(b)) return false;
  switch (op) {
    case '>':
      return a > b;
    case '<':
      return a < b;
    case '>=':
      return a >= b;
    default:
      return a <= b;
  }
}

function todayUtc(): string {
  const d = new Date();
  const pad = (n: number, w: number) => String(n).padStart(w, '0');
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)}`;
}

/** Starts the GET request of a FETCH key and records its outcome in the cache. */
function startFetch(ctx: EvaluationContext, key: string, url: string): void {
  ctx.fetchCache.set(key, { status: 'pending' });
  const request = async (): Promise<unknown> => {
    const response = await fetch(url);
    return JSON.parse(await response.text());
  };
  request()
    .then(
      (data) => ctx.fetchCache.set(key, { status: 'resolved', data, ts: Date.now() }),
      (err: unknown) => ctx.fetchCache.set(key, { status: 'error', error: errorMessage(err), ts: Date.now() }),
    )
    .then(() => ctx.onFetchComplete?.());
}

export function createEvaluator(ctx: EvaluationContext): Evaluator {
  const isNode = (v: unknown): v is NodeLike =>
    typeof v === 'object' &&
    v !== null &&
    typeof (v as NodeLike).id === 'string' &&
    ctx.nodeMap.get((v as NodeLike).id) === v;

  const propOf = (node: NodeLike, path: string): unknown => getNodeProp(node, path, ctx.formulaResults);

  const findByName = (name: string): NodeLike | undefined => {
    const lower = name.toLowerCase();
    if (ctx.nameIndex) return ctx.nameIndex().get(lower);
    for (const node of ctx.nodeMap.values()) {
      if (plainNodeText(node.text).toLowerCase() === lower) return node;
    }
    return undefined;
  };

  const parentOf = (node: NodeLike): NodeLike | undefined => {
    const parentId = ctx.parentMap.get(node.id);
    return parentId === undefined ? undefined : ctx.nodeMap.get(parentId);
  };

  const childrenOf = (node: NodeLike): NodeLike[] => (Array.isArray(node.children) ? node.children : []);

  function evaluate(tree: AstNode): unknown {
    switch (tree.type) {
      case 'NumberLiteral':
      case 'StringLiteral':
      case 'BooleanLiteral':
        return tree.value;
      case 'SelfRef':
        return ctx.selfNode;
      case 'RootRef':
        return ctx.rootNode;
      case 'ParentRef': {
        const parent = parentOf(ctx.selfNode);
        if (!parent) throw new FormulaError('Node has no parent');
        return parent;
      }
      case 'NodeRef': {
        if (tree.isId) {
          const node = ctx.nodeMap.get(tree.name);
          if (!node) throw new FormulaError(`Node with ID '${tree.name}' not found`);
          return node;
        }
        const node = findByName(tree.name);
        if (!node) throw new FormulaError(`Node '${tree.name}' not found`);
        return node;
      }
      case 'Identifier':
        if (ctx.localVars?.has(tree.name)) return ctx.localVars.get(tree.name);
        if (tree.name === 'PI') return Math.PI;
        if (tree.name === 'E') return Math.E;
        if (tree.name === 'NONE') return '';
        return undefined;
      case 'PropertyAccess':
        return access(evaluate(tree.object), tree.property);
      case 'UnaryOp': {
        const v = evaluate(tree.operand);
        return tree.op === '!' ? !truthy(v) : -numericValue(v);
      }
      case 'Ternary':
        return truthy(evaluate(tree.condition)) ? evaluate(tree.consequent) : evaluate(tree.alternate);
      case 'BinaryOp':
        return chain(tree);
      case 'FunctionCall':
        return call(tree.name, tree.args);
    }
  }

  function access(object: unknown, property: string): unknown {
    if (object === null || object === undefined) throw new FormulaError('Cannot access property of null');
    if (isNode(object)) return propOf(object, property);
    if (Array.isArray(object)) return property === 'length' ? object.length : undefined;
    if (typeof object === 'object') return getByPath(object, property);
    return undefined;
  }

  /** A left-grouped chain (1 + 2 + 3 ...) folded from its first operand, so its length costs no stack. */
  function chain(tree: Extract<AstNode, { type: 'BinaryOp' }>): unknown {
    const spine: Extract<AstNode, { type: 'BinaryOp' }>[] = [];
    let first: AstNode = tree;
    while (first.type === 'BinaryOp') {
      spine.push(first);
      first = first.left;
    }
    let value = evaluate(first);
    for (let i = spine.length - 1; i >= 0; i--) value = binary(spine[i].op, value, spine[i].right);
    return value;
  }

  function binary(op: string, l: unknown, rightTree: AstNode): unknown {
    if (op === '&&') return truthy(l) ? evaluate(rightTree) : l;
    if (op === '||') return truthy(l) ? l : evaluate(rightTree);
    const r = evaluate(rightTree);
    switch (op) {
      case '+':
        if (typeof l === 'string' || typeof r === 'string') return textValue(l) + textValue(r);
        return numericValue(l) + numericValue(r);
      case '-':
        return numericValue(l) - numericValue(r);
      case '*':
        return numericValue(l) * numericValue(r);
      case '/': {
        const d = toNumber(r);
        return d === 0 ? 0 : numericValue(l) / d;
      }
      case '%': {
        const d = toNumber(r);
        return d === 0 ? 0 : numericValue(l) % d;
      }
      case '^':
        return Math.pow(numericValue(l), numericValue(r));
      case '&':
        return textValue(l) + textValue(r);
      case '==':
        return looseEquals(l, r);
      case '!=':
        return !looseEquals(l, r);
      default: {
        const a = toNumber(l);
        const b = toNumber(r);
        if (Number.isNaN(a) || Number.isNaN(b)) return false;
        if (op === '<') return a < b;
        if (op === '>') return a > b;
        if (op === '<=') return a <= b;
        return a >= b;
      }
    }
  }

  function call(name: string, args: AstNode[]): unknown {
    const upper = name.toUpperCase();
    const need = (count: number) => {
      if (args.length < count) {
        throw new FormulaError(`Function '${name}' needs at least ${count} argument${count === 1 ? '' : 's'}`);
      }
    };
    // A node argument: absent, or a value that is no node, means the self node.
    const nodeArg = (i: number): NodeLike => {
      if (i >= args.length) return ctx.selfNode;
      const v = evaluate(args[i]);
      return isNode(v) ? v : ctx.selfNode;
    };
    const propArg = (i: number, fallback = 'progress'): string =>
      i < args.length ? toText(evaluate(args[i])) : fallback;
    const childValues = (node: NodeLike, prop: string) => childrenOf(node).map((c) => propOf(c, prop));
    const extreme = (values: unknown[], pick: (a: number, b: number) => number): number => {
      const ns = values.map(toNumber).filter((n) => !Number.isNaN(n));
      return ns.length === 0 ? 0 : ns.reduce(pick);
    };

    if (upper === 'IF') {
      need(1);
      if (truthy(evaluate(args[0]))) {
        need(2);
        return evaluate(args[1]);
      }
      return args.length > 2 ? evaluate(args[2]) : null;
    }
    const plain = formulaFunctions.get(upper);
    if (plain) return plain(args.map(evaluate));

    switch (upper) {
      case 'SUM_CHILDREN': {
        const node = nodeArg(0);
        return childValues(node, propArg(1)).reduce<number>((s, v) => s + numericValue(v), 0);
      }
      case 'AVG_CHILDREN': {
        const node = nodeArg(0);
        const values = childValues(node, propArg(1));
        return values.length === 0 ? 0 : values.reduce<number>((s, v) => s + numericValue(v), 0) / values.length;
      }
      case 'MIN_CHILDREN': {
        const node = nodeArg(0);
        return extreme(childValues(node, propArg(1)), (a, b) => Math.min(a, b));
      }
      case 'MAX_CHILDREN': {
        const node = nodeArg(0);
        return extreme(childValues(node, propArg(1)), (a, b) => Math.max(a, b));
      }
      case 'COUNT_CHILDREN': {
        const node = nodeArg(0);
        if (args.length < 2) return childrenOf(node).length;
        const path = toText(evaluate(args[1]));
        return childValues(node, path).filter((v) => v !== null && v !== undefined).length;
      }
      case 'COUNT_IF': {
        const node = nodeArg(0);
        const prop = propArg(1);
        const op = args.length > 2 ? evaluate(args[2]) : '>';
        const value = args.length > 3 ? evaluate(args[3]) : 0;
        return childValues(node, prop).filter((v) => passesTest(v, op, value)).length;
      }
      case 'SUM_DESCENDANTS': {
        const node = nodeArg(0);
        const prop = propArg(1);
        return getDescendants(node).reduce<number>((s, d) => s + numericValue(propOf(d, prop)), 0);
      }
      case 'AVG_DESCENDANTS': {
        const node = nodeArg(0);
        const prop = propArg(1);
        const all = getDescendants(node);
        return all.length === 0 ? 0 : all.reduce<number>((s, d) => s + numericValue(propOf(d, prop)), 0) / all.length;
      }
      case 'COUNT_DESCENDANTS':
        return getDescendants(nodeArg(0)).length;
      case 'CHILD_COUNT':
        return childrenOf(nodeArg(0)).length;
      case 'DEPTH': {
        let depth = 0;
        for (let id = ctx.parentMap.get(ctx.selfNode.id); id !== undefined; id = ctx.parentMap.get(id)) {
          depth++;
          if (depth > ctx.nodeMap.size) break; // a malformed map cannot loop forever
        }
        return depth;
      }
      case 'INDEX': {
        const parent = parentOf(ctx.selfNode);
        return parent ? Math.max(0, childrenOf(parent).indexOf(ctx.selfNode)) : 0;
      }
      case 'HAS_MARKER': {
        need(1);
        const marker = toText(evaluate(args[0]));
        const node = nodeArg(1);
        return Array.isArray(node.markers) && node.markers.includes(marker);
      }
      case 'FIND': {
        need(1);
        return findByName(toText(evaluate(args[0]))) ?? null;
      }
      case 'CHILDREN':
        return [...childrenOf(nodeArg(0))];
      case 'PARENT_NODE':
        return parentOf(nodeArg(0)) ?? null;
      case 'SET': {
        need(3);
        const target = evaluate(args[0]);
        const propPath = toText(evaluate(args[1]));
        const value = evaluate(args[2]);
        if (isNode(target)) {
          ctx.sideEffects.push({ targetId: target.id, propPath, value: plainData(value, isNode) });
        }
        return value;
      }
      case 'PULSE':
        return 'pulse';
      case 'GLOW':
        return 'glow';
      case 'SHAKE':
        return 'shake';
      case 'FETCH':
        need(1);
        return fetchValue(toText(evaluate(args[0])), args.length > 1 ? toText(evaluate(args[1])) : '');
      case 'SWITCH': {
        need(1);
        const value = evaluate(args[0]);
        let i = 1;
        for (; i + 1 < args.length; i += 2) {
          if (looseEquals(evaluate(args[i]), value)) return evaluate(args[i + 1]);
        }
        return args.length % 2 === 0 ? evaluate(args[args.length - 1]) : null;
      }
      case 'FORMAT': {
        need(1);
        let text = toText(evaluate(args[0]));
        for (let i = 1; i < args.length; i++) {
          text = text.split(`{${i - 1}}`).join(toText(evaluate(args[i])));
        }
        return text;
      }
      case 'MAP': {
        need(1);
        const list = evaluate(args[0]);
        const prop = propArg(1, 'text');
        if (!Array.isArray(list)) return [];
        return list.map((item) => (isNode(item) ? propOf(item, prop) : item));
      }
      case 'JOIN': {
        need(1);
        const list = evaluate(args[0]);
        const separator = args.length > 1 ? toText(evaluate(args[1])) : ', ';
        return Array.isArray(list) ? list.map(toText).join(separator) : textValue(list);
      }
      case 'FILTER': {
        need(1);
        const list = evaluate(args[0]);
        const prop = propArg(1);
        const op = args.length > 2 ? toText(evaluate(args[2])) : '>';
        const value = args.length > 3 ? evaluate(args[3]) : 0;
        if (!Array.isArray(list)) return [];
        return list.filter((item) => passesTest(isNode(item) ? propOf(item, prop) : item, op, value));
      }
      case 'COUNT': {
        need(1);
        const list = evaluate(args[0]);
        return Array.isArray(list) ? list.length : 0;
      }
      case 'NOW':
        return Date.now();
      case 'TODAY':
        return todayUtc();
      default:
        throw new FormulaError(`Unknown function '${name}'`);
    }
  }

  function fetchValue(url: string, path: string): unknown {
    const key = fetchKey(url, path);
    const entry = ctx.fetchCache.get(key);
    if (!entry) {
      startFetch(ctx, key, url);
      return null;
    }
    if (entry.status === 'resolved') return path !== '' ? getByPath(entry.data, path) : entry.data;
    if (entry.status === 'error') return entry.error;
    return null;
  }

  return { evaluate };
}
