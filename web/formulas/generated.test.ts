// Generated and mutated formula texts: the parser and the evaluator answer with a value or one of their
// own messages, and always finish.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { createEvaluator } from './evaluator';
import { buildNodeMaps, evaluateAllFormulas } from './pass';
import { parseFormula } from './parser';
import { n } from '../../tests/support/testTree';

function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const functionNames = [
  'SUM', 'AVG', 'MIN', 'MAX', 'ABS', 'ROUND', 'FLOOR', 'CEIL', 'POW', 'SQRT', 'CLAMP', 'MOD', 'CONCAT', 'UPPER',
  'LOWER', 'LEN', 'TRIM', 'CONTAINS', 'REPLACE', 'SUBSTR', 'IF', 'AND', 'OR', 'NOT', 'COALESCE', 'SUM_CHILDREN',
  'AVG_CHILDREN', 'MIN_CHILDREN', 'MAX_CHILDREN', 'COUNT_CHILDREN', 'COUNT_IF', 'SUM_DESCENDANTS', 'AVG_DESCENDANTS',
  'COUNT_DESCENDANTS', 'CHILD_COUNT', 'DEPTH', 'INDEX', 'HAS_MARKER', 'FIND', 'CHILDREN', 'PARENT_NODE', 'SET',
  'PULSE', 'GLOW', 'SHAKE', 'FETCH', 'SWITCH', 'FORMAT', 'MAP', 'JOIN', 'FILTER', 'COUNT', 'NOW', 'TODAY', 'foo', 'sum',
];
const atoms = [
  '1', '0', '2.5', '.5', "'a'", '"text"', "'{0}'", "''", 'true', 'false', 'SELF', 'PARENT', 'ROOT', 'PI', 'E', 'NONE',
  'x', 'null', '{A}', '{#a1}', '{#nope}', '{Nope}', '{}', "'progress'", "'text'", "'>'", "'=='", "'vars.n'",
  "'http://127.0.0.1:9/x'", "'__proto__'", "'constructor'",
];
const binaryOps = ['+', '-', '*', '/', '%', '^', '&', '<', '>', '<=', '>=', '==', '!=', '&&', '||'];
const props = ['progress', 'text', 'style', 'vars', 'length', 'children', 'id', 'nosuch', '__proto__', 'constructor'];
const junk = ['(', ')', ',', '.', '?', ':', '{', '}', "'", '"', '\\', '=', '|', '!', '-', ' ', '#', 'é', '\n', '1e5', '$'];

function generator(rand: () => number) {
  const pick = <T,>(list: T[]): T => list[Math.floor(rand() * list.length)];
  const expr = (depth: number): string => {
    const r = rand();
    if (depth <= 0 || r < 0.25) return pick(atoms);
    if (r < 0.5) {
      const count = Math.floor(rand() * 4);
      return `${pick(functionNames)}(${Array.from({ length: count }, () => expr(depth - 1)).join(', ')})`;
    }
    if (r < 0.7) return `${expr(depth - 1)} ${pick(binaryOps)} ${expr(depth - 1)}`;
    if (r < 0.78) return `${pick(['!', '-'])}${expr(depth - 1)}`;
    if (r < 0.86) return `(${expr(depth - 1)})`;
    if (r < 0.94) return `${expr(depth - 1)}.${pick(props)}`;
    return `${expr(depth - 1)} ? ${expr(depth - 1)} : ${expr(depth - 1)}`;
  };
  const mutate = (text: string): string => {
    let out = text;
    const edits = 1 + Math.floor(rand() * 3);
    for (let i = 0; i < edits; i++) {
      const at = Math.floor(rand() * (out.length + 1));
      const r = rand();
      if (r < 0.4) out = out.slice(0, at) + pick(junk) + out.slice(at);
      else if (r < 0.7) out = out.slice(0, at) + out.slice(at + 1 + Math.floor(rand() * 3));
      else if (r < 0.9) out = out.slice(0, at);
      else out = out.slice(0, at) + String.fromCharCode(Math.floor(rand() * 0x250)) + out.slice(at);
    }
    return out;
  };
  return { expr, mutate };
}

const parserMessages = [
  /^Unclosed node reference at position \d+$/,
  /^Unterminated string at position \d+$/,
  /^Unexpected character '[\s\S]' at position \d+$/,
  /^Expected (COLON|IDENT|RPAREN) at position \d+, got '[\s\S]*'$/,
  /^Unexpected token '[\s\S]*' at position \d+$/,
  /^Formula nested too deeply at position \d+$/,
];
const evaluatorMessages = [
  /^Node has no parent$/,
  /^Node with ID '[\s\S]*' not found$/,
  /^Node '[\s\S]*' not found$/,
  /^Cannot access property of null$/,
  /^Unknown function '\w+'$/,
  /^Function '\w+' needs at least \d arguments?$/,
];

const tree = n('root', 'Root', { progress: 10, vars: { n: 1 } }, [
  n('a1', 'A', { progress: 40, markers: ['star'] }, [n('a11', 'Leaf', { progress: null })]),
  n('b1', '**B**', {}),
]);

describe('generated formulas', () => {
  beforeAll(() => {
    // FETCH must never reach the network: every request stays pending.
    vi.stubGlobal('fetch', () => new Promise<Response>(() => {}));
  });
  afterAll(() => {
    vi.unstubAllGlobals();
  });

  it('gives a value or an own message for 100,000 generated and mutated texts', { timeout: 120_000 }, () => {
    const rand = random(20261216);
    const { expr, mutate } = generator(rand);
    const { nodeMap, parentMap } = buildNodeMaps(tree);
    const unexpected: string[] = [];
    let parsed = 0;
    for (let i = 0; i < 100_000; i++) {
      const base = expr(1 + Math.floor(rand() * 5));
      const text = (rand() < 0.5 ? '=' : '') + (rand() < 0.6 ? mutate(base) : base);
      let ast;
      try {
        ast = parseFormula(text);
      } catch (err) {
        const message = (err as Error).message;
        if (!parserMessages.some((p) => p.test(message))) unexpected.push(`parse ${JSON.stringify(text)}: ${message}`);
        continue;
      }
      parsed++;
      const selfNode = nodeMap.get(['root', 'a1', 'a11', 'b1'][i % 4])!;
      try {
        createEvaluator({
          selfNode,
          rootNode: tree,
          nodeMap,
          parentMap,
          formulaResults: {},
          sideEffects: [],
          fetchCache: new Map(),
        }).evaluate(ast);
      } catch (err) {
        const message = (err as Error).message;
        if (!evaluatorMessages.some((p) => p.test(message))) unexpected.push(`eval ${JSON.stringify(text)}: ${message}`);
      }
    }
    expect(unexpected.slice(0, 10)).toEqual([]);
    // Both paths were exercised in quantity.
    expect(parsed).toBeGreaterThan(30_000);
    expect(parsed).toBeLessThan(95_000);
  });

  it('runs whole passes over generated formulas without failing', { timeout: 60_000 }, () => {
    const rand = random(7);
    const { expr } = generator(rand);
    for (let round = 0; round < 200; round++) {
      const root = structuredClone(tree);
      root.formulas = { progress: '=' + expr(3), text: '=' + expr(3) };
      root.children[0].formulas = { progress: '=' + expr(3), 'style.borderColor': '=' + expr(2) };
      root.children[1].formulas = { _animation: '=' + expr(2) };
      const pass = evaluateAllFormulas(root);
      const recorded = Object.values(pass.errors).flatMap((e) => Object.values(e));
      for (const message of recorded) {
        const own =
          message === 'Circular reference detected' ||
          message.startsWith('Parse error: ') ||
          evaluatorMessages.some((p) => p.test(message));
        expect(own, message).toBe(true);
      }
    }
  });
});
