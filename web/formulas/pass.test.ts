import { describe, expect, it } from 'vitest';
import { cloneNode } from '../document/tree';
import type { MindMapNode } from '../document/records';
import { fetchCache, fetchCacheTtlMs, fetchKey } from './fetchCache';
import { parseFormula } from './parser';
import {
  applySideEffects,
  buildNodeMaps,
  collectFormulas,
  evaluateAllFormulas,
  extractReferences,
  extractRollups,
  sortFormulasByDependency,
} from './pass';
import { n } from '../../tests/support/testTree';

const f = (formulas: Record<string, string>) => ({ formulas });
const keys = (root: MindMapNode) => {
  const { nodeMap } = buildNodeMaps(root);
  return sortFormulasByDependency(collectFormulas(nodeMap), nodeMap);
};

describe('maps and collection', () => {
  it('walks collapsed subtrees and keeps formula key order, skipping empty and non-text values', () => {
    const root = n('r', 'R', f({ text: '=1' }), [
      n('a', 'A', { collapsed: true, formulas: { b: '=2', empty: '', bad: 5 as unknown as string, a: '=3' } }, [
        n('a1', 'A1', f({ progress: '=4' })),
      ]),
    ]);
    const { nodeMap, parentMap } = buildNodeMaps(root);
    expect([...nodeMap.keys()]).toEqual(['r', 'a', 'a1']);
    expect([...parentMap]).toEqual([
      ['a', 'r'],
      ['a1', 'a'],
    ]);
    expect(collectFormulas(nodeMap).map((e) => `${e.nodeId}::${e.prop}`)).toEqual(['r::text', 'a::b', 'a::a', 'a1::progress']);
  });
});

describe('extractReferences', () => {
  it.each<[string, { nodeId: string; prop: string | null }[]]>([
    ['{A}.progress', [{ nodeId: '@name:A', prop: 'progress' }]],
    ['{A}.style.backgroundColor', [{ nodeId: '@name:A', prop: 'style' }]],
    ['SUM_CHILDREN({A})', [{ nodeId: '@name:A', prop: null }]],
    ['{#id1} + PARENT.text + ROOT', [
      { nodeId: 'id1', prop: null },
      { nodeId: '@parent:me', prop: 'text' },
      { nodeId: '@root', prop: null },
    ]],
    ['SELF.progress ? {A}.x : {A}.x', [
      { nodeId: 'me', prop: 'progress' },
      { nodeId: '@name:A', prop: 'x' },
      { nodeId: '@name:A', prop: 'x' },
    ]],
    ["FIND('A').progress + CHILDREN().length + PARENT_NODE().text", []],
  ])('%s', (text, refs) => {
    expect(extractReferences(parseFormula(text), 'me')).toEqual(refs);
  });

  it('finds roll-ups whose node and property are written plainly', () => {
    expect(extractRollups(parseFormula("AVG_CHILDREN() + SUM_DESCENDANTS({#x}, 'cost') + COUNT_CHILDREN(SELF, 'text')"), 'me')).toEqual([
      { nodeId: 'me', prop: 'progress', scope: 'children' },
      { nodeId: 'x', prop: 'cost', scope: 'descendants' },
      { nodeId: 'me', prop: 'text', scope: 'children' },
    ]);
    expect(extractRollups(parseFormula("COUNT_CHILDREN() + SUM_CHILDREN(FIND('a')) + SUM_CHILDREN(SELF, SELF.text)"), 'me')).toEqual([]);
    expect(extractRollups(parseFormula("MAP(CHILDREN(PARENT)) & FILTER(CHILDREN(), 'progress')"), 'me')).toEqual([
      { nodeId: '@parent:me', prop: 'text', scope: 'children' },
      { nodeId: 'me', prop: 'progress', scope: 'children' },
    ]);
  });
});

describe('dependency order', () => {
  it('puts a formula after those it reads, within a node too', () => {
    const root = n('r', 'R', f({ 'style.borderColor': "=IF(SELF.progress > 50, 'green', 'red')", progress: '={B}.progress * 2' }), [
      n('b', 'B', f({ progress: '=30' })),
    ]);
    const sort = keys(root);
    expect(sort.sorted.map((e) => `${e.nodeId}::${e.prop}`)).toEqual(['b::progress', 'r::progress', 'r::style.borderColor']);
    expect(sort.cycleKeys).toEqual([]);
    const pass = evaluateAllFormulas(root);
    expect(pass.results.r).toEqual({ progress: 60, 'style.borderColor': 'green' });
  });

  it('marks cycles and their dependents, and evaluates the rest', () => {
    const root = n('r', 'R', {}, [
      n('a', 'A', f({ progress: '={B}.progress', text: "=SELF.text & '!'" })),
      n('b', 'B', f({ progress: '={A}.progress' })),
      n('c', 'C', f({ progress: '={A}.progress + 1', text: '=1' })),
    ]);
    expect(keys(root).cycleKeys).toEqual(['a::progress', 'b::progress', 'c::progress']);
    const pass = evaluateAllFormulas(root);
    expect(pass.errors.a).toEqual({ progress: 'Circular reference detected' });
    expect(pass.errors.b).toEqual({ progress: 'Circular reference detected' });
    expect(pass.errors.c).toEqual({ progress: 'Circular reference detected' });
    expect(pass.results.a).toEqual({ text: 'A!' });
    expect(pass.results.c).toEqual({ text: 1 });
  });

  it('reads stored values where no formula computes the property', () => {
    const root = n('r', 'R', f({ text: "={A}.text & '/' & {A}.notes" }), [
      n('a', 'A', { notes: 'n', formulas: { progress: '=99', notes: "='computed'" } }),
    ]);
    // Only the notes formula of A is waited for; its text is read as stored.
    expect(keys(root).sorted.map((e) => `${e.nodeId}::${e.prop}`)).toEqual(['a::progress', 'a::notes', 'r::text']);
    const other = n('r', 'R', f({ text: '={A}.text' }), [n('a', 'A', f({ progress: '=99' }))]);
    expect(keys(other).sorted.map((e) => e.nodeId)).toEqual(['r', 'a']);
    expect(evaluateAllFormulas(root).results.r.text).toBe('A/computed');
  });

  it('makes a bare reference wait for every formula of the node', () => {
    const root = n('r', 'R', f({ text: "=SUM_CHILDREN({A}) & ''" }), [
      n('a', 'A', f({ text: '=1', progress: '=2' }), [n('a1', 'A1', { progress: 5 })]),
    ]);
    expect(keys(root).sorted.map((e) => `${e.nodeId}::${e.prop}`)).toEqual(['a::text', 'a::progress', 'r::text']);
  });

  it('never puts a formula that does not parse into a cycle; readers wait for it and read the stored value', () => {
    const root = n('r', 'R', f({ progress: '={A}.progress + 1' }), [
      n('a', 'A', { progress: 10, formulas: { progress: '={R}.progress +' } }),
    ]);
    const pass = evaluateAllFormulas(root);
    expect(pass.errors.a.progress).toBe("Parse error: Unexpected token 'null' at position 14");
    expect(pass.results.r.progress).toBe(11);
    expect(pass.results.a).toBeUndefined();
  });

  it('rolls up computed values over two levels', () => {
    const leaf = (id: string, progress: number) => n(id, id.toUpperCase(), { progress });
    const root = n('root', 'Root', { progress: 0, formulas: { progress: '=AVG_CHILDREN()' } }, [
      n('x', 'X', { progress: 0, formulas: { progress: '=AVG_CHILDREN()' } }, [leaf('x1', 100), leaf('x2', 50)]),
      n('y', 'Y', { progress: 0, formulas: { progress: "=SUM_DESCENDANTS(SELF, 'progress') / 2" } }, [
        n('y1', 'Y1', { progress: 0, formulas: { progress: '=40' } }, [leaf('y11', 60)]),
      ]),
    ]);
    const pass = evaluateAllFormulas(root);
    expect(pass.results.x.progress).toBe(75);
    expect(pass.results.y.progress).toBe(50); // (40 computed + 60) / 2
    expect(pass.results.root.progress).toBe(62.5); // (75 + 50) / 2, both computed
  });

  it('reports a child reading its parent that rolls it up as a cycle', () => {
    const root = n('r', 'R', f({ progress: '=AVG_CHILDREN()' }), [n('a', 'A', f({ progress: '=PARENT.progress' }))]);
    const pass = evaluateAllFormulas(root);
    expect(pass.errors.r.progress).toBe('Circular reference detected');
    expect(pass.errors.a.progress).toBe('Circular reference detected');
  });
});

describe('evaluateAllFormulas', () => {
  it('returns empty maps for a tree without formulas and leaves the fetch cache alone', () => {
    const key = fetchKey('stale-url', '');
    fetchCache.set(key, { status: 'resolved', data: 1, ts: Date.now() - fetchCacheTtlMs - 1 });
    const pass = evaluateAllFormulas(n('r', 'R'));
    expect(pass).toEqual({ results: {}, errors: {}, animations: {}, sideEffects: [] });
    expect(fetchCache.has(key)).toBe(true);
    evaluateAllFormulas(n('r', 'R', f({ text: '=1' })));
    expect(fetchCache.has(key)).toBe(false);
  });

  it('resolves text references and FIND to the first node in pre-order with that plain text', () => {
    const root = n('r', 'R', f({ text: "={budget}.notes & FIND('Budget').notes & {Nope}" , notes: "={BUDGET}.notes" }), [
      n('a', '**Budget**', { notes: 'first' }, [n('a1', 'budget', { notes: 'second' })]),
    ]);
    const pass = evaluateAllFormulas(root);
    expect(pass.results.r).toEqual({ notes: 'first' });
    expect(pass.errors.r).toEqual({ text: "Node 'Nope' not found" });
  });

  it('never writes results into the tree: SELF.progress + 1 reads the stored value on every pass', () => {
    const root = n('r', 'R', { progress: 5, formulas: { progress: '=SELF.progress + 1' } });
    expect(evaluateAllFormulas(root).results.r.progress).toBe(6);
    expect(evaluateAllFormulas(root).results.r.progress).toBe(6);
    expect(root.progress).toBe(5);
  });

  it('sets animations only for non-empty texts, without errors otherwise', () => {
    const anim = "=IF(SELF.progress >= 100, PULSE(), '')";
    const pass = evaluateAllFormulas(
      n('r', 'R', {}, [n('a', 'A', { progress: 100, formulas: { _animation: anim } }), n('b', 'B', { progress: 50, formulas: { _animation: anim } })]),
    );
    expect(pass.animations).toEqual({ a: 'pulse' });
    expect(pass.errors).toEqual({});
    expect(pass.results).toEqual({ a: {}, b: {} });
  });

  it('stores undefined results, which later formulas read instead of the stored value', () => {
    const root = n('r', 'R', f({ text: '={A}.progress' }), [n('a', 'A', { progress: 3, formulas: { progress: '={A}.nosuch' } })]);
    const pass = evaluateAllFormulas(root);
    expect(Object.hasOwn(pass.results.a, 'progress')).toBe(true);
    expect(pass.results.a.progress).toBeUndefined();
    expect(pass.results.r.text).toBeUndefined();
  });

  it('records evaluation failures and drops their side effects', () => {
    const root = n('r', 'R', f({ text: "=SET(SELF, 'notes', 'x') & {nowhere}", progress: "=SET(SELF, 'notes', 'y')" }));
    const pass = evaluateAllFormulas(root);
    expect(pass.errors.r).toEqual({ text: "Node 'nowhere' not found" });
    expect(pass.sideEffects).toEqual([{ targetId: 'r', propPath: 'notes', value: 'y' }]);
  });

  it('gives formulas still waiting after 500 ms an evaluation timeout', () => {
    let clock = 0;
    const root = n('r', 'R', {}, [1, 2, 3, 4].map((i) => n(`c${i}`, `C${i}`, f({ progress: `=${i}` }))));
    // Each reading of this clock advances it by 150 ms: the fourth turn comes 600 ms after the start.
    const pass = evaluateAllFormulas(root, undefined, { now: () => (clock += 150) });
    expect(pass.results).toEqual({ c1: { progress: 1 }, c2: { progress: 2 }, c3: { progress: 3 } });
    expect(pass.errors).toEqual({ c4: { progress: 'Evaluation timeout' } });
  });

  it('keeps document text out of Object.prototype', () => {
    const root = n('__proto__', 'R', f({ __proto__: '=1', constructor: '=2', toString: "='x'" } as Record<string, string>));
    Object.defineProperty(root.formulas, '__proto__', { value: '=1', enumerable: true });
    const pass = evaluateAllFormulas(root);
    expect(Object.getPrototypeOf(pass.results)).toBe(null);
    expect(Object.entries(pass.results['__proto__'])).toEqual([
      ['constructor', 2],
      ['toString', 'x'],
      ['__proto__', 1],
    ]);
    expect(({} as Record<string, unknown>).constructor).toBe(Object);
    expect(Object.keys(Object.prototype)).toEqual([]);
  });
});

describe('applySideEffects', () => {
  const tree = () => n('r', 'R', {}, [n('b', 'B', { progress: 10 })]);

  it('applies writes in order on a copy, later writes winning, unknown targets skipped', () => {
    const root = tree();
    const next = applySideEffects(
      root,
      [
        { targetId: 'b', propPath: 'progress', value: 50 },
        { targetId: 'zz', propPath: 'progress', value: 1 },
        { targetId: 'b', propPath: 'vars.a', value: 1 },
        { targetId: 'b', propPath: 'vars.a', value: 2 },
      ],
      cloneNode,
    )!;
    expect(next).not.toBe(root);
    expect(next.children[0].progress).toBe(50);
    expect(next.children[0].vars).toEqual({ a: 2 });
    expect(root.children[0].progress).toBe(10);
  });

  it('gives nothing for no writes, or writes that change nothing', () => {
    expect(applySideEffects(tree(), [], cloneNode)).toBeUndefined();
    expect(applySideEffects(tree(), [{ targetId: 'b', propPath: 'progress', value: 10 }], cloneNode)).toBeUndefined();
    expect(applySideEffects(tree(), [{ targetId: 'b', propPath: 'id', value: 'x' }], cloneNode)).toBeUndefined();
    const undone = [
      { targetId: 'b', propPath: 'progress', value: 50 },
      { targetId: 'b', propPath: 'progress', value: 10 },
    ];
    expect(applySideEffects(tree(), undone, cloneNode)).toBeUndefined();
  });

  it('fails as a whole on a write through a text', () => {
    expect(() => applySideEffects(tree(), [{ targetId: 'b', propPath: 'text.x', value: 1 }], cloneNode)).toThrow();
  });

  it('copies the records it writes into, leaving those the stored tree shares with the copy alone', () => {
    const deep = { inner: { x: 0 } };
    const root = n('r', 'R', {}, [n('b', 'B', { style: { deep } as never, extra: { n: 0 } } as never)]);
    const next = applySideEffects(root, [
      { targetId: 'b', propPath: 'style.deep.inner.x', value: 1 },
      { targetId: 'b', propPath: 'extra.n', value: 1 },
    ], cloneNode)!;
    expect(next.children[0]).toMatchObject({ style: { deep: { inner: { x: 1 } } }, extra: { n: 1 } });
    expect(deep).toEqual({ inner: { x: 0 } });
    expect(root.children[0].extra).toEqual({ n: 0 });
  });
});
