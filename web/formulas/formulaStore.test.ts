import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDocumentStore } from '../app/documentStore';
import type { MindMapNode } from '../document/records';
import { fetchCache } from './fetchCache';
import {
  evaluateFormulas,
  fetchRefreshDelayMs,
  formulaPassDelayMs,
  removeNodeFormula,
  scheduleFormulaPass,
  setNodeFormula,
  startFormulaPass,
  type FormulaHost,
} from './formulaStore';
import { n } from '../../tests/support/testTree';

function setup(root: MindMapNode) {
  const store = createDocumentStore();
  store.setState({ root });
  const host: FormulaHost = store;
  const stop = startFormulaPass(host);
  return { store, host, stop };
}

/** How many records are nested in a value: {x: {x: {}}} gives 3. */
const depthOf = (value: unknown): number => {
  let depth = 0;
  for (let v = value; typeof v === 'object' && v !== null; v = (v as { x?: unknown }).x) depth++;
  return depth;
};

const tree = (formulas: Record<string, string> = {}) =>
  n('root', 'Root', { formulas }, [n('b', 'B', { progress: 10 }), n('c', 'C', { progress: 30 })]);

beforeEach(() => {
  vi.useFakeTimers();
  fetchCache.clear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('scheduling', () => {
  it('runs one pass 16 ms after the last of a burst of tree changes', () => {
    const { store, stop } = setup(tree());
    const spy = vi.fn();
    store.subscribe((s, p) => s.formulaResults !== p.formulaResults && spy());
    store.setState({ root: tree({ progress: '=SUM_CHILDREN()' }) });
    vi.advanceTimersByTime(10);
    store.setState({ root: tree({ progress: '=SUM_CHILDREN() + 1' }) });
    vi.advanceTimersByTime(formulaPassDelayMs - 1);
    expect(spy).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(store.getState().formulaResults.root).toEqual({ progress: 41 });
    vi.advanceTimersByTime(1000);
    expect(spy).toHaveBeenCalledTimes(1);
    stop();
  });

  it('on a tree without formulas publishes nothing, until formulas that left results behind are removed', () => {
    const { store, stop } = setup(tree());
    const spy = vi.fn();
    store.subscribe((s, p) => (s.formulaResults !== p.formulaResults || s.formulaErrors !== p.formulaErrors) && spy());
    store.setState({ root: tree({ text: '' }) });
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(spy).not.toHaveBeenCalled();
    store.setState({ root: tree({ progress: '=SUM_CHILDREN(', text: '=1' }) });
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(Object.keys(store.getState().formulaErrors)).toEqual(['root']);
    store.setState({ root: tree() });
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(spy).toHaveBeenCalledTimes(2);
    expect([store.getState().formulaResults, store.getState().formulaErrors]).toEqual([{}, {}]);
    stop();
  });

  it('runs no pass for changes that keep the tree, and none after stopping', () => {
    const { store, stop } = setup(tree({ progress: '=1' }));
    store.setState({ selectedNodeId: 'b' });
    vi.advanceTimersByTime(100);
    expect(store.getState().formulaResults).toEqual({});
    stop();
    store.setState({ root: tree({ progress: '=1' }) });
    vi.advanceTimersByTime(100);
    expect(store.getState().formulaResults).toEqual({});
  });

  it('scheduleFormulaPass restarts the wait: one pass, 16 ms after the last call', () => {
    const store = createDocumentStore();
    store.setState({ root: tree({ progress: '=2' }) });
    scheduleFormulaPass(store);
    vi.advanceTimersByTime(10);
    scheduleFormulaPass(store);
    vi.advanceTimersByTime(formulaPassDelayMs - 1);
    expect(store.getState().formulaResults).toEqual({});
    vi.advanceTimersByTime(1);
    expect(store.getState().formulaResults.root).toEqual({ progress: 2 });
  });

  it('cancels a pending pass when stopped', () => {
    const { store, stop } = setup(tree());
    store.setState({ root: tree({ progress: '=1' }) });
    stop();
    vi.advanceTimersByTime(100);
    expect(store.getState().formulaResults).toEqual({});
  });

  it('publishes null for FETCH first, then the answer in a pass 100 ms after it arrived', async () => {
    let answer!: (r: Response) => void;
    const fetchMock = vi.fn(() => new Promise<Response>((resolve) => (answer = resolve)));
    vi.stubGlobal('fetch', fetchMock);
    const { store, stop } = setup(tree());
    store.setState({ root: tree({ text: "=FETCH('http://127.0.0.1:9/api/random', 'value')" }) });
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(store.getState().formulaResults.root).toEqual({ text: null });
    answer(new Response('{"value": 42}'));
    await vi.advanceTimersByTimeAsync(fetchRefreshDelayMs - 1);
    expect(store.getState().formulaResults.root).toEqual({ text: null });
    await vi.advanceTimersByTimeAsync(1);
    expect(store.getState().formulaResults.root).toEqual({ text: 42 });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe('side effects', () => {
  it('applies a SET write to a new tree without a history step, then settles', () => {
    const { store, stop } = setup(tree());
    const before = store.getState();
    store.setState({ root: tree({ text: "=SET({#b}, 'progress', 50)" }) });
    const trees: MindMapNode[] = [];
    store.subscribe((s, p) => s.root !== p.root && trees.push(s.root));
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(trees).toHaveLength(1);
    expect(store.getState().root.children[0].progress).toBe(50);
    expect(store.getState().formulaResults.root).toEqual({ text: 50 });
    // The write now finds its value stored: later passes publish no new tree.
    vi.advanceTimersByTime(1000);
    expect(trees).toHaveLength(1);
    expect(store.getState().history).toBe(before.history);
    expect(store.getState().isDirty).toBe(before.isDirty);
    stop();
  });

  it('settles when two formulas write one field with different values', () => {
    const { store, stop } = setup(tree());
    store.setState({ root: tree({ a: "=SET({#b}, 'progress', 70)", b: "=SET({#b}, 'progress', 20)" }) });
    const trees: MindMapNode[] = [];
    store.subscribe((s, p) => s.root !== p.root && trees.push(s.root));
    vi.advanceTimersByTime(1000);
    expect(trees).toHaveLength(1);
    expect(store.getState().root.children[0].progress).toBe(20);
    stop();
  });

  it('applies at most three side-effect passes per pass', () => {
    const { store, stop } = setup(tree());
    store.setState({ root: tree({ text: "=SET(SELF, 'vars.count', SELF.vars.count + 1)" }) });
    const trees: MindMapNode[] = [];
    store.subscribe((s, p) => s.root !== p.root && trees.push(s.root));
    evaluateFormulas(store);
    expect(trees.map((t) => t.vars.count)).toEqual([1, 2, 3]);
    expect(store.getState().formulaResults.root).toEqual({ text: 4 });
    stop();
  });

  it('applies none of the writes when one of them fails', () => {
    const { store, stop } = setup(tree());
    store.setState({ root: tree({ a: "=SET({#b}, 'progress', 1)", b: "=SET({#b}, 'text.x', 1)" }) });
    const root = store.getState().root;
    evaluateFormulas(store);
    expect(store.getState().root).toBe(root);
    expect(store.getState().formulaResults.root).toEqual({ a: 1, b: 1 });
    stop();
  });

  it.each([
    ['a size width on a node without a size', "=SET(SELF, 'size.width', 200)"],
    ['a marker past the end of the list', "=SET(SELF, 'markers.2', 'star')"],
    ['an action past the end of the list', "=SET(SELF, 'actions.1', SELF.vars)"],
    ['a write through __proto__', "=SET(SELF, '__proto__.polluted', 1)"],
    ['a write through constructor', "=SET(SELF, 'vars.constructor.x', 1)"],
    ['a write through prototype', "=SET(SELF, 'vars.prototype', 1)"],
    ['a list position more than 1,000 past the end', "=SET(SELF, 'vars.list.1001', 1)"],
  ])('skips %s alone; the other writes of the document are applied', (_name, refused) => {
    const root = tree({ a: refused, b: "=SET(SELF, 'vars.ok', 1)" });
    root.vars = { list: [] };
    const { store, stop } = setup(root);
    evaluateFormulas(store);
    const stored = store.getState().root;
    expect(stored.vars).toEqual({ list: [], ok: 1 });
    expect(stored).toMatchObject({ size: null, markers: [], actions: [] });
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    stop();
  });

  it('copies what it writes into: the published tree and the undo snapshots keep their records', () => {
    const root = tree({ a: "=SET(SELF, 'style.deep.x', 1)", b: "=SET(SELF, 'extra.n', 1)" });
    Object.assign(root, { extra: { n: 0 } });
    Object.assign(root.style, { deep: { x: 0 } });
    const { store, stop } = setup(root);
    store.getState()._pushHistory();
    const published = store.getState().root;
    evaluateFormulas(store);
    const next = store.getState().root as MindMapNode & { extra: unknown; style: { deep: unknown } };
    expect(next).not.toBe(published);
    expect([next.style.deep, next.extra]).toEqual([{ x: 1 }, { n: 1 }]);
    for (const old of [published, store.getState().history[0].root] as (MindMapNode & { extra: unknown; style: { deep: unknown } })[]) {
      expect([old.style.deep, old.extra]).toEqual([{ x: 0 }, { n: 0 }]);
    }
    stop();
  });

  it.each([
    ['a counter', "=SET(SELF, 'vars.count', SELF.vars.count + 1)", (t: MindMapNode) => t.vars.count, [3, 6]],
    ['a write of its own vars', "=SET(SELF, 'vars.x', SELF.vars)", (t: MindMapNode) => depthOf(t.vars), [4, 7]],
  ])('%s settles within the rounds of one pass; the next outside change runs it again', (_name, formula, read, after) => {
    const { store, stop } = setup(tree());
    store.setState({ root: tree({ a: formula }) });
    vi.advanceTimersByTime(1000);
    expect(read(store.getState().root)).toBe(after[0]);
    expect(vi.getTimerCount()).toBe(0);
    store.getState().updateNodeText('b', 'B2');
    vi.advanceTimersByTime(1000);
    expect(read(store.getState().root)).toBe(after[1]);
    stop();
  });

  it('refuses to build a huge list from a position far past its end', () => {
    const { store, stop } = setup(tree());
    store.setState({ root: tree({ a: "=SET(SELF, 'markers.100000000', 'star')" }) });
    const root = store.getState().root;
    evaluateFormulas(store);
    expect(store.getState().root).toBe(root);
    expect(store.getState().root.markers).toEqual([]);
    stop();
  });
});

describe('setNodeFormula and removeNodeFormula', () => {
  it('record one history step each and publish a new tree', () => {
    const { store, host, stop } = setup(tree());
    const first = store.getState().root;
    setNodeFormula(host, 'b', 'progress', '=SUM(1, 2)');
    const afterSet = store.getState();
    expect(afterSet.root).not.toBe(first);
    expect(afterSet.root.children[0].formulas).toEqual({ progress: '=SUM(1, 2)' });
    expect(first.children[0].formulas).toEqual({});
    expect(afterSet.history).toHaveLength(1);
    expect(afterSet.isDirty).toBe(true);
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(store.getState().formulaResults.b).toEqual({ progress: 3 });

    removeNodeFormula(host, 'b', 'progress');
    expect(store.getState().root.children[0].formulas).toEqual({});
    expect(store.getState().history).toHaveLength(2);
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(store.getState().formulaResults).toEqual({});
    store.getState().undo();
    expect(store.getState().root.children[0].formulas).toEqual({ progress: '=SUM(1, 2)' });
    stop();
  });

  it('still record the step and a new tree for a missing node', () => {
    const { store, host, stop } = setup(tree());
    const first = store.getState().root;
    setNodeFormula(host, 'nowhere', 'progress', '=1');
    expect(store.getState().root).not.toBe(first);
    expect(store.getState().root).toEqual(first);
    removeNodeFormula(host, 'nowhere', 'progress');
    expect(store.getState().history).toHaveLength(2);
    stop();
  });

  it('create a missing formulas map and keep odd keys as plain entries', () => {
    const root = tree();
    delete (root.children[0] as Partial<MindMapNode>).formulas;
    const { store, host, stop } = setup(root);
    setNodeFormula(host, 'b', '__proto__', '=1');
    const formulas = store.getState().root.children[0].formulas;
    expect(Object.keys(formulas)).toEqual(['__proto__']);
    expect(Object.getPrototypeOf(formulas)).toBe(Object.prototype);
    stop();
  });
});

describe('opening a project', () => {
  it('empties the maps at once; the pass on the new tree fills them again', () => {
    const { store, stop } = setup(tree({ progress: '=1' }));
    store.setState({ root: tree({ progress: '=2' }) });
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(store.getState().formulaResults.root).toEqual({ progress: 2 });
    store.getState().loadFromData({ projectName: 'P', root: tree({ progress: '=3' }) });
    expect(store.getState().formulaResults).toEqual({});
    vi.advanceTimersByTime(formulaPassDelayMs);
    expect(store.getState().formulaResults.root).toEqual({ progress: 3 });
    stop();
  });
});
