import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MindMapNode } from '../document/records';
import type { SideEffect } from './evaluator';
import { fetchKey, type FetchCache } from './fetchCache';
import { evalIn, n } from '../../tests/support/testTree';

function sample(): MindMapNode {
  return n('root', 'Project', { progress: 10 }, [
    n('a', '**Budget**', { progress: 40, markers: ['star'], vars: { x: 1, list: [1, 2] } }, [
      n('a1', 'Item one', { progress: 20 }),
      n('a2', 'Item two', { progress: null }),
      n('a3', 'Item three'),
    ]),
    n('b', 'budget', { progress: 80 }),
    n('c', 'Task'),
  ]);
}

const tree = sample();
const run = (text: string, selfId = 'root') => evalIn(tree, text, { selfId });
const fails = (text: string, selfId = 'root'): string => {
  try {
    run(text, selfId);
  } catch (err) {
    return (err as Error).message;
  }
  return 'no failure';
};

describe('operators and conversions', () => {
  it.each<[string, unknown]>([
    ['1 / 0', 0],
    ["1 / 'x'", NaN],
    ["'5' * 2", 10],
    ["'5' + 1", '51'],
    ['1 + true', 2],
    ['1 & 2', '12'],
    ["PARENT_NODE(ROOT) & 'a'", 'a'],
    ['CONCAT(PARENT_NODE(ROOT))', 'null'],
    ["'10' == 10", true],
    ['true == 1', true],
    ['PARENT_NODE(ROOT) == 0', false],
    ['PARENT_NODE(ROOT) == NONE', false],
    ['PARENT_NODE(ROOT) == x', true],
    ['CONCAT(null)', 'undefined'],
    ['null + 1', 1],
    ['0 && x', 0],
    ["'' || 'b'", 'b'],
    ["!''", true],
    ["-'3'", -3],
    ['5.5 % 2', 1.5],
    ['-5 % 3', -2],
    ['5 % 0', 0],
    ['2 ^ 10', 1024],
    ["'b' > 'a'", false],
    ["'2' < '10'", true],
    ['x < 1', false],
    ['PARENT_NODE(ROOT) < 1', true],
    ['null < 1', false],
    ["' 0x1F ' == 31", true],
    ["'1e3' == 1000", true],
    ["'-Infinity' < 0", true],
    ["'12px' == 12", false],
    ["'' == 0", true],
    ['false == NONE', true],
    ['CHILDREN({#c}) == 0', true],
    ['CHILDREN() == CHILDREN()', false],
    ['SELF == ROOT', true],
    ['SELF == 1', false],
    ["{#a} == '[object Object]'", true],
    ['1 / 3 + 0', 1 / 3],
    ["0.1 + 0.2 & ''", '0.30000000000000004'],
    ["1e21 & ''", 'Unexpected'],
    ["1000000 * 1000000 * 1000000000 & ''", '1e+21'],
    ["0.00000015 & ''", '1.5e-7'],
    ["0.000001 & ''", '0.000001'],
    ["-0 & ''", '0'],
    ["(0/1) * -1 & ''", '0'],
    ["SQRT(-1) & ''", 'NaN'],
    ["MIN() & ''", 'Infinity'],
    ['true ? 1 : 2', 1],
    ["'0' ? 1 : 2", 1],
    ['CHILDREN({#c}) ? 1 : 2', 1],
    ['PI', Math.PI],
    ['E', Math.E],
    ['NONE', ''],
    ['undefined', undefined],
    ["JOIN(MAP(CHILDREN({#a}), 'progress'), '|')", '20|null|undefined'],
    ['CONCAT(MAP(CHILDREN({#a}), "progress"))', '20,,'],
    ["CHILDREN({#a}) & ''", '[object Object],[object Object],[object Object]'],
    ["SUM(CHILDREN({#c}))", 0],
  ])('%s gives %s', (text, expected) => {
    if (expected === 'Unexpected') {
      expect(fails(text)).toBe("Unexpected token 'e21' at position 1");
    } else {
      expect(run(text)).toEqual(expected);
    }
  });
});

describe('references and properties', () => {
  it('resolves references by text ignoring Markdown and case, first in pre-order', () => {
    expect(run('{BUDGET}')).toBe(tree.children[0]);
    expect(run('{budget}.progress')).toBe(40);
    expect(fails('{**Budget**}')).toBe("Node '**Budget**' not found");
    expect(fails('{ Nowhere }')).toBe("Node 'Nowhere' not found");
    expect(run('{#b}.progress')).toBe(80);
    expect(fails('{#zz}')).toBe("Node with ID 'zz' not found");
  });

  it('reads PARENT, ROOT and SELF', () => {
    expect(run('PARENT.text', 'a1')).toBe('**Budget**');
    expect(fails('PARENT')).toBe('Node has no parent');
    expect(run('PARENT_NODE(ROOT)')).toBe(null);
    expect(run('ROOT.text', 'a2')).toBe('Project');
    expect(run('SELF.progress', 'a2')).toBe(null);
  });

  it('reads node fields with the overlay, record fields without it', () => {
    const results = { a: { progress: 99, 'style.backgroundColor': '#000' } };
    const value = (text: string) => evalIn(tree, text, { results });
    expect(value('{#a}.progress')).toBe(99);
    expect(value('{#a}.style.backgroundColor')).toBe(null);
    expect(value('{#a}.vars.x')).toBe(1);
    expect(value('{#a}.nosuch')).toBe(undefined);
    expect(value('{#a}.vars.list.length')).toBe(2);
    expect(value('{#a}.vars.list.other')).toBe(undefined);
    expect(value('SELF.text.length')).toBe(undefined);
    expect(value('CHILDREN().length')).toBe(3);
    expect(value('SUM_CHILDREN(SELF, "text.length")')).toBe(10 + 6 + 4);
    expect(() => value('{#a}.nosuch.more')).toThrow('Cannot access property of null');
    expect(() => value('PARENT_NODE(ROOT).text')).toThrow('Cannot access property of null');
  });

  it('treats an undefined overlay value as present', () => {
    expect(evalIn(tree, '{#a}.progress', { results: { a: { progress: undefined } } })).toBe(undefined);
  });

  it('reads no engine machinery through fields', () => {
    for (const field of ['constructor', '__proto__', 'toString', 'hasOwnProperty', 'prototype']) {
      expect(run(`SELF.${field}`)).toBe(undefined);
      expect(run(`SELF.vars.${field}`)).toBe(undefined);
    }
  });

  it('takes local variables before constants, even when undefined', () => {
    const localVars = new Map<string, unknown>([
      ['PI', 3],
      ['u', undefined],
      ['self', tree],
    ]);
    expect(evalIn(tree, 'PI + 1', { localVars })).toBe(4);
    expect(evalIn(tree, 'u', { localVars })).toBe(undefined);
    expect(evalIn(tree, 'self.text', { localVars })).toBe('Project');
    expect(evalIn(tree, 'constructor', { localVars })).toBe(undefined);
  });
});

describe('plain functions', () => {
  it.each<[string, unknown]>([
    ['SUM(1, "2", true, null, x, "a")', 4],
    ['SUM()', 0],
    ['AVG(1, 2, x, "a", PARENT_NODE(ROOT), "")', 0.75],
    ['AVG()', 0],
    ['MIN(3, "1", x)', 1],
    ['MIN()', Infinity],
    ['MAX(3, "7", "z")', 7],
    ['MAX()', -Infinity],
    ['ABS(-2)', 2],
    ['ROUND(2.5)', 3],
    ['ROUND(-2.5)', -2],
    ['ROUND(1.005, 2)', 1],
    ['ROUND(1234, -2)', 1200],
    ['ROUND(3.14159, 2)', 3.14],
    ['FLOOR(-1.5)', -2],
    ['CEIL(1.2)', 2],
    ['POW(2, 3)', 8],
    ['SQRT(9)', 3],
    ['SQRT(-1)', NaN],
    ['CLAMP(5, 0, 3)', 3],
    ['CLAMP(-5, 0, 3)', 0],
    ['CLAMP(5, 1)', 0],
    ['MOD(5, 0)', 0],
    ['MOD(5.5, 0)', 0.5],
    ['MOD(-7, 3)', -1],
    ["MOD(7, 'x')", 0],
    ["CONCAT('a', 1, true, PARENT_NODE(ROOT), x)", 'a1truenullundefined'],
    ['CONCAT()', ''],
    ["UPPER('straße')", 'STRASSE'],
    ['LOWER("ÀB")', 'àb'],
    ['UPPER(null)', ''],
    ["LEN('héllo')", 5],
    ['LEN(12.5)', 4],
    ['LEN(x)', 0],
    ["TRIM('\u00a0 a \t')", 'a'],
    ["CONTAINS('Hello', 'ell')", true],
    ["CONTAINS('Hello', 'ELL')", false],
    ["CONTAINS('Hello', '')", true],
    ["REPLACE('ab', '', '-')", '-a-b-'],
    ["REPLACE('aaaa', 'aa', 'b')", 'bb'],
    ["REPLACE('a.b', '.', '$&')", 'a$&b'],
    ["SUBSTR('hello', -3)", 'llo'],
    ["SUBSTR('hello', 1, 2)", 'el'],
    ["SUBSTR('hello', 1, -1)", ''],
    ["SUBSTR('hello', 9)", ''],
    ["SUBSTR('hello', -9, 2)", 'he'],
    ["SUBSTR('hello', 1.9, 'x')", ''],
    ["SUBSTR('hello', 1, null)", 'ello'],
    ["SUBSTR('hello', 1, 2.9)", 'el'],
    ['AND()', true],
    ["AND(1, 'a', SELF)", true],
    ['AND(1, 0)', false],
    ['OR()', false],
    ['OR(0, "", "0")', true],
    ['NOT(NONE)', true],
    ['COALESCE(x, null, 0, 1)', 0],
    ['COALESCE()', undefined],
    ['sum(1, 2)', 3],
    ['Sum(1, 2)', 3],
  ])('%s gives %s', (text, expected) => {
    expect(run(text)).toEqual(expected);
  });

  it('fails on an unknown name, naming it as written', () => {
    expect(fails('foo(1)')).toBe("Unknown function 'foo'");
    expect(fails('constructor()')).toBe("Unknown function 'constructor'");
    expect(fails('__proto__()')).toBe("Unknown function '__proto__'");
  });
});

describe('lazy evaluation', () => {
  // A local variable that counts its reads shows which arguments were evaluated.
  function spyVars() {
    const reads: string[] = [];
    const localVars = new Map<string, unknown>();
    const proxy = new Proxy(localVars, {
      get(target, key) {
        if (key === 'has') return (name: string) => (reads.push(name), true);
        if (key === 'get') return (name: string) => (name.startsWith('v') ? Number(name.slice(1)) : undefined);
        return Reflect.get(target, key);
      },
    });
    return { reads, localVars: proxy };
  }

  it.each<[string, unknown, string[]]>([
    ['IF(v1, v2, v3)', 2, ['v1', 'v2']],
    ['IF(v0, v2, v3)', 3, ['v0', 'v3']],
    ['IF(v0, v2)', null, ['v0']],
    ['v0 && v1', 0, ['v0']],
    ['v1 || v2', 1, ['v1']],
    ['v0 ? v1 : v2', 2, ['v0', 'v2']],
    ['SWITCH(v2, v1, v5, v2, v6, v3, v7)', 6, ['v2', 'v1', 'v2', 'v6']],
    ['SWITCH(v3, v1, v5, v9)', 9, ['v3', 'v1', 'v9']],
    ['SWITCH(v3, v1, v5)', null, ['v3', 'v1']],
    ['AND(v0, v1)', false, ['v0', 'v1']],
    ['DEPTH(v1)', 0, []],
    ['PULSE(v1)', 'pulse', []],
    ['COUNT_IF(SELF, "progress", ">")', 2, []],
  ])('%s gives %s reading %j', (text, expected, readNames) => {
    const { reads, localVars } = spyVars();
    expect(evalIn(tree, text, { localVars })).toEqual(expected);
    expect(reads).toEqual(readNames);
  });

  it('requires the second argument of IF only when the condition holds', () => {
    expect(run('IF(0)')).toBe(null);
    expect(fails('IF(1)')).toBe("Function 'IF' needs at least 2 arguments");
    expect(fails('IF()')).toBe("Function 'IF' needs at least 1 argument");
  });
});

describe('tree functions', () => {
  it.each<[string, string, unknown]>([
    ['SUM_CHILDREN()', 'root', 120],
    ['SUM_CHILDREN({#a})', 'root', 20],
    ['SUM_CHILDREN(CHILDREN())', 'root', 120],
    ['SUM_CHILDREN("a")', 'a', 20],
    ['AVG_CHILDREN()', 'a', 20 / 3],
    ['AVG_CHILDREN()', 'c', 0],
    ['MIN_CHILDREN()', 'a', 0],
    ['MIN_CHILDREN()', 'c', 0],
    ['MAX_CHILDREN()', 'a', 20],
    ['MAX_CHILDREN(ROOT)', 'c', 80],
    ['COUNT_CHILDREN()', 'a', 3],
    ["COUNT_CHILDREN(SELF, 'progress')", 'a', 1],
    ["COUNT_CHILDREN(SELF, 'text')", 'a', 3],
    ['COUNT_IF()', 'root', 2],
    ["COUNT_IF(SELF, 'progress', '>=', 40)", 'root', 2],
    ["COUNT_IF(SELF, 'progress', '==', 0)", 'a', 0],
    ["COUNT_IF(SELF, 'progress', '==', null)", 'a', 2],
    ["COUNT_IF(SELF, 'progress', '!=', 20)", 'a', 2],
    ["COUNT_IF(SELF, 'progress', '<', 30)", 'a', 2],
    ["COUNT_IF(SELF, 'progress', 'gt', 0)", 'a', 0],
    ["COUNT_IF(SELF, 'text', '==', 'Task')", 'root', 1],
    ['SUM_DESCENDANTS()', 'root', 140],
    ['AVG_DESCENDANTS()', 'root', 140 / 6],
    ['AVG_DESCENDANTS()', 'c', 0],
    ['COUNT_DESCENDANTS()', 'root', 6],
    ['CHILD_COUNT({#a})', 'root', 3],
    ['DEPTH()', 'a1', 2],
    ['DEPTH()', 'root', 0],
    ['INDEX()', 'a2', 1],
    ['INDEX()', 'root', 0],
    ["HAS_MARKER('star', {#a})", 'root', true],
    ["HAS_MARKER('sta', {#a})", 'root', false],
    ["HAS_MARKER('star')", 'a', true],
    ["FIND('item two').id", 'root', 'a2'],
    ["FIND('  task ')", 'root', null],
    ["FIND('nothing')", 'root', null],
    ["FIND('Task').progress", 'root', undefined],
    ['PARENT_NODE().id', 'a1', 'a'],
    ['PARENT_NODE(1).id', 'a1', 'a'],
    ["JOIN(MAP(CHILDREN()), ' / ')", 'a', 'Item one / Item two / Item three'],
    ["JOIN(MAP(FILTER(CHILDREN(ROOT), 'progress', '>', 50), 'id'))", 'root', 'b'],
    ["COUNT(FILTER(LIST, 'x'))", 'root', 0],
    ["JOIN(FILTER(MAP(CHILDREN({#a}), 'progress'), 'ignored', '>=', 0), '+')", 'root', '20+null'],
    ['MAP(5)', 'root', []],
    ['JOIN(5)', 'root', '5'],
    ['JOIN(x)', 'root', ''],
    ['COUNT(CHILDREN())', 'root', 3],
    ['COUNT("abc")', 'root', 0],
    ['PULSE() & GLOW() & SHAKE()', 'root', 'pulseglowshake'],
    ["SWITCH(2, 1, 'a', 2, 'b')", 'root', 'b'],
    ["SWITCH(3, 1, 'a', 'z')", 'root', 'z'],
    ["SWITCH(3, 1, 'a')", 'root', null],
    ["SWITCH('2', 2, 'loose')", 'root', 'loose'],
    ["FORMAT('{0}{1}', '{1}', 'x')", 'root', 'xx'],
    ["FORMAT('{0} of {1} ({0})', 3, 'five')", 'root', '3 of five (3)'],
    ["FORMAT('{1}')", 'root', '{1}'],
  ])('%s on %s gives %s', (text, selfId, expected) => {
    expect(run(text, selfId)).toEqual(expected);
  });

  it('returns a fresh list for CHILDREN, never the stored one', () => {
    const list = run('CHILDREN()') as unknown[];
    expect(list).toEqual(tree.children);
    expect(list).not.toBe(tree.children);
  });

  it.each(['HAS_MARKER()', 'FIND()', 'SET(SELF, "x")', 'FETCH()', 'SWITCH()', 'FORMAT()', 'MAP()', 'JOIN()', 'FILTER()', 'COUNT()'])(
    '%s fails for a missing required argument',
    (text) => {
      expect(fails(text)).toMatch(/^Function '\w+' needs at least \d arguments?$/);
    },
  );

  it('gives NOW and TODAY from the clock', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-04T23:59:30Z'));
    expect(run('NOW()')).toBe(Date.UTC(2026, 2, 4, 23, 59, 30));
    expect(run('TODAY()')).toBe('2026-03-04');
    vi.useRealTimers();
  });
});

describe('SET', () => {
  it('queues a write for a node target and returns the value', () => {
    const sideEffects: SideEffect[] = [];
    expect(evalIn(tree, "SET({#b}, 'progress', 50) + 1", { sideEffects })).toBe(51);
    expect(sideEffects).toEqual([{ targetId: 'b', propPath: 'progress', value: 50 }]);
  });

  it('queues nothing for a target that is no node', () => {
    const sideEffects: SideEffect[] = [];
    expect(evalIn(tree, "SET('b', 'progress', 50)", { sideEffects })).toBe(50);
    expect(sideEffects).toEqual([]);
  });

  it('queues plain data: nodes become their ids, records are copies', () => {
    const sideEffects: SideEffect[] = [];
    evalIn(tree, "SET(SELF, 'vars.kids', CHILDREN()) & SET(SELF, 'vars.me', SELF) & SET(SELF, 'vars.v', {#a}.vars)", {
      sideEffects,
    });
    expect(sideEffects.map((e) => e.value)).toEqual([['a', 'b', 'c'], 'root', { x: 1, list: [1, 2] }]);
    expect(sideEffects[2].value).not.toBe(tree.children[0].vars);
  });

  it('drops queued writes of a failing formula only in the pass, not here', () => {
    const sideEffects: SideEffect[] = [];
    expect(() => evalIn(tree, "SET(SELF, 'x', 1) + {nowhere}", { sideEffects })).toThrow("Node 'nowhere' not found");
    expect(sideEffects).toHaveLength(1);
  });
});

describe('FETCH', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('answers null, then the value at the key path; one request per key', async () => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ value: { n: 7 } }), { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    const cache: FetchCache = new Map();
    const done = vi.fn();
    const setup = { fetchCache: cache, onFetchComplete: done };
    expect(evalIn(tree, "FETCH('http://127.0.0.1:1/api/random', 'value.n')", setup)).toBe(null);
    expect(evalIn(tree, "FETCH('http://127.0.0.1:1/api/random', 'value.n')", setup)).toBe(null);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock).toHaveBeenCalledWith('http://127.0.0.1:1/api/random');
    await flush();
    expect(done).toHaveBeenCalledTimes(1);
    expect(evalIn(tree, "FETCH('http://127.0.0.1:1/api/random', 'value.n')", setup)).toBe(7);
    const entry = cache.get(fetchKey('http://127.0.0.1:1/api/random', 'value.n'))!;
    expect(entry.status).toBe('resolved');
    expect(typeof entry.ts).toBe('number');
    // Another path is another key, with its own request.
    expect(evalIn(tree, "FETCH('http://127.0.0.1:1/api/random')", setup)).toBe(null);
    await flush();
    expect(evalIn(tree, "FETCH('http://127.0.0.1:1/api/random')", setup)).toEqual({ value: { n: 7 } });
    expect(evalIn(tree, "FETCH('http://127.0.0.1:1/api/random', '')", setup)).toEqual({ value: { n: 7 } });
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('answers the failure message as the value, for network failures and bodies that are not JSON', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        if (url.endsWith('down')) throw new TypeError('Failed to fetch');
        return new Response('not json', { status: 500 });
      }),
    );
    const cache: FetchCache = new Map();
    evalIn(tree, "FETCH('http://127.0.0.1:1/down')", { fetchCache: cache });
    evalIn(tree, "FETCH('http://127.0.0.1:1/text')", { fetchCache: cache });
    await flush();
    expect(evalIn(tree, "FETCH('http://127.0.0.1:1/down')", { fetchCache: cache })).toBe('Failed to fetch');
    expect(evalIn(tree, "FETCH('http://127.0.0.1:1/text')", { fetchCache: cache })).toMatch(/JSON/);
    expect(cache.get(fetchKey('http://127.0.0.1:1/down', ''))!.status).toBe('error');
  });

  it('reads a JSON answer whatever the HTTP status, and keeps a request that never settles pending', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn((url: string) =>
        url.endsWith('never') ? new Promise<Response>(() => {}) : Promise.resolve(new Response('[1,2]', { status: 404 })),
      ),
    );
    const cache: FetchCache = new Map();
    evalIn(tree, "FETCH('u404')", { fetchCache: cache });
    evalIn(tree, "FETCH('never')", { fetchCache: cache });
    await flush();
    expect(evalIn(tree, "FETCH('u404', 'length')", { fetchCache: cache })).toBe(null);
    expect(evalIn(tree, "FETCH('u404')", { fetchCache: cache })).toEqual([1, 2]);
    expect(evalIn(tree, "FETCH('never')", { fetchCache: cache })).toBe(null);
    expect(cache.get(fetchKey('never', ''))).toEqual({ status: 'pending' });
  });
});
