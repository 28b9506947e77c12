import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MindMapNode } from '../document/records';
import { findNode } from '../document/tree';
import { n } from '../../tests/support/testTree';
import { LimitError, runActionScript, scriptLimits, type ScriptRunResult } from './interpreter';

// The script's node is `s`, under the root, with two children and a sibling.
const tree = (): MindMapNode =>
  n('root', 'Root', {}, [
    n('s', 'Script', { vars: { hp: 10 } }, [n('c1', 'One', { progress: 10 }), n('c2', 'Two', { progress: 20 })]),
    n('o', 'Other', { markers: ['star'] }),
  ]);

/** Frozen all through, so a run that wrote into the tree it was given fails loudly. */
function deepFreeze<T>(value: T): T {
  if (typeof value === 'object' && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const v of Object.values(value)) deepFreeze(v);
  }
  return value;
}

const run = (script: unknown, root = tree(), self = 's'): ScriptRunResult => runActionScript(deepFreeze(root), self, script);
const node = (r: ScriptRunResult, id: string) => findNode(r.root, id);
const childIds = (r: ScriptRunResult, id: string) => node(r, id)?.children.map((c) => c.id);

afterEach(() => vi.restoreAllMocks());

describe('runActionScript: runs and copies', () => {
  it.each([['a text', 'x'], ['an object', { notify: 'x' }], ['an empty list', []], ['null', null]])(
    'returns the given tree itself for %s',
    (_, script) => {
      const root = tree();
      expect(run(script, root)).toEqual({ root, animations: {}, notifications: [], errors: [] });
      expect(run(script, root).root).toBe(root);
    },
  );

  it('works on a copy: the given tree never changes', () => {
    const root = tree();
    const before = JSON.stringify(root);
    const r = run([{ set: 'text', value: 'changed' }, { create: 'child' }, { delete: '={c1}' }], root);
    expect(JSON.stringify(root)).toBe(before);
    expect(r.root).not.toBe(root);
    expect(node(r, 's')?.text).toBe('changed');
  });

  it('copies only what it changes, and values that held a node see the changed copy', () => {
    const root = tree();
    const r = run([
      { var: 'h', value: '={#c1}' },
      { var: 'kids', value: '=CHILDREN(SELF)' },
      { each: '=CHILDREN(SELF)', do: [{ increment: 'progress', by: 5, on: '=item' }, { notify: '=item.progress' }] },
      { increment: 'progress', on: '=h' },
      { notify: '=h.progress' },
      { set: 'text', value: 'renamed', on: '={#c2}' },
      { notify: '=JOIN(MAP(kids, "text"), "/")' },
      { delete: '=h' },
      { set: 'notes', value: 'after delete', on: '=h' },
      { notify: '=h.notes & h.progress' },
    ], root);
    expect(r.notifications).toEqual(['15', '25', '16', 'One/renamed', 'after delete16']);
    expect(r.errors).toEqual([]);
    expect(r.root.children[1]).toBe(root.children[1]); // the untouched branch is shared
    expect(node(r, 's')?.children.map((c) => c.id)).toEqual(['c2']);
  });

  it('answers a new tree sharing every node when nothing changed', () => {
    const root = tree();
    const r = run([{ notify: 'x' }], root);
    expect(r.root).not.toBe(root);
    expect(r.root.children).toEqual(root.children);
    expect(r.root.children[0]).toBe(root.children[0]);
  });

  it('reports a missing script node on a copy', () => {
    const root = tree();
    const r = run([{ notify: 'x' }], root, 'nope');
    expect(r.root).not.toBe(root);
    expect(r.root).toEqual(root);
    expect(r).toMatchObject({ notifications: [], errors: ['Self node not found'] });
  });

  it('tests the step keys in their order: the first one present wins', () => {
    // Each row holds the key under test and every later key; only the first acts.
    const order = ['var', 'define', 'call', 'if', 'repeat', 'while', 'each', 'create', 'delete', 'set',
      'increment', 'toggle', 'move', 'animate', 'notify', 'log'];
    const acted = (r: ScriptRunResult) => ({
      notes: r.notifications, kids: childIds(r, 's')?.length, hp: node(r, 's')?.vars.hp, anim: r.animations.s,
      markers: node(r, 's')?.markers, errors: r.errors,
    });
    const withAll = (from: number) => {
      const step: Record<string, unknown> = { value: 1, then: [{ notify: 'then' }], do: [{ notify: 'do' }] };
      for (const key of order.slice(from)) step[key] = key === 'notify' ? 'n' : key === 'increment' ? 'vars.hp' : 'x';
      return step;
    };
    vi.spyOn(console, 'log').mockImplementation(() => {});
    expect(acted(run([withAll(15)]))).toMatchObject({ notes: [], errors: [] }); // log
    expect(acted(run([withAll(14)]))).toMatchObject({ notes: ['n'] });
    expect(acted(run([withAll(13)]))).toMatchObject({ notes: [], anim: 'x' });
    expect(acted(run([withAll(11)]))).toMatchObject({ markers: ['x'], anim: undefined });
    expect(acted(run([withAll(10)]))).toMatchObject({ hp: 11, markers: [] });
    expect(acted(run([withAll(9)]))).toMatchObject({ hp: 10 }); // set of path "x"
    expect(acted(run([withAll(7)]))).toMatchObject({ kids: 2, notes: [] }); // create "x": placed nowhere
    expect(acted(run([withAll(6)]))).toMatchObject({ errors: ['each: value is not iterable'] });
    expect(acted(run([withAll(3)]))).toMatchObject({ notes: ['then'] });
    expect(acted(run([withAll(2)]))).toMatchObject({ errors: ["Function 'x' not defined"] });
    expect(acted(run([withAll(0)]))).toMatchObject({ notes: [], errors: [] });
  });

  it('skips entries that are not objects without counting them; a list is an unknown step', () => {
    const r = run([null, 3, 'text', true, [1, 2], { foo: 1 }, { notify: '=1+1' }]);
    expect(r.notifications).toEqual(['2']);
    expect(r.errors).toEqual(['Unknown action: [1,2]', 'Unknown action: {"foo":1}']);
    const long = { foo: 'x'.repeat(200) };
    expect(run([long]).errors).toEqual([`Unknown action: ${JSON.stringify(long).slice(0, 80)}`]);
  });
});

describe('runActionScript: limits', () => {
  it('caps a repeat count at 100 without a message', () => {
    const r = run([{ repeat: 2000, do: [{ increment: 'vars.count' }] }]);
    expect(node(r, 's')?.vars.count).toBe(100);
    expect(r.errors).toEqual([]);
  });

  it('stops nested repeats at the step limit with one message, keeping what ran', () => {
    const inner = { repeat: 100, do: [{ increment: 'vars.count' }] };
    const r = run([{ repeat: 100, do: [inner] }, { notify: 'after' }]);
    // 1 outer + 10 inner steps and 9 × 101 + 1 + 89 steps: 1000 in all, 989 of them increments.
    expect(node(r, 's')?.vars.count).toBe(989);
    expect(r.errors).toEqual(['Exceeded 1000 step limit — script auto-stopped']);
    expect(r.notifications).toEqual([]);
  });

  it('stops at the time limit between steps, never inside one', () => {
    let now = 1_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    // The log step takes "long": the clock jumps while it runs, and the next step aborts.
    vi.spyOn(console, 'log').mockImplementation(() => void (now += scriptLimits.maxTimeMs + 1));
    const r = run([{ increment: 'vars.a' }, { log: 'slow' }, { increment: 'vars.a' }, { notify: 'x' }]);
    expect(node(r, 's')?.vars.a).toBe(1);
    expect(r.errors).toEqual(['Exceeded 500ms time limit — script auto-stopped']);
    expect(r.notifications).toEqual([]);
  });

  it('makes at most 50 nodes; children of a create count once', () => {
    const sixty = Array.from({ length: 60 }, () => ({ create: 'child', text: 'n' }));
    const r = run(sixty);
    expect(childIds(r, 's')).toHaveLength(2 + 50);
    expect(r.errors).toEqual(Array(10).fill('Node creation limit (50) reached'));

    const nested = run([
      { create: 'child', text: 'P', children: [{ text: 'a' }, { text: 'b' }, { text: 'c' }] },
      ...Array.from({ length: 49 }, () => ({ create: 'sibling', on: 'root' })), // counted, placed nowhere
      { create: 'child', text: 'last' },
    ]);
    expect(node(nested, 's')?.children.map((c) => c.text)).toEqual(['One', 'Two', 'P']);
    expect(nested.errors).toEqual(['Node creation limit (50) reached']);
  });

  it('stops a recursion at call depth 10 with one message', () => {
    const r = run([
      { define: 'f', body: [{ increment: 'vars.level' }, { call: 'f' }] },
      { call: 'f' },
      { notify: 'after' },
    ]);
    expect(node(r, 's')?.vars.level).toBe(10);
    expect(r.errors).toEqual(["Stack overflow: max call depth (10) exceeded in 'f'"]);
    expect(r.notifications).toEqual(['after']);
  });

  it('stops an endless while at 100 iterations, and caps each at 100 items', () => {
    const w = run([{ while: true, do: [{ increment: 'vars.n' }] }]);
    expect(node(w, 's')?.vars.n).toBe(100);
    expect(w.errors).toEqual(['While loop auto-stopped at 100 iterations']);

    const e = run([{ var: 'list', value: Array.from({ length: 120 }, (_, i) => i) }, { each: '=list', do: [{ increment: 'vars.n' }] }]);
    expect(node(e, 's')?.vars.n).toBe(100);
    expect(e.errors).toEqual(['each: capped at 100 of 120 items']);
  });

  it('exposes the limits and the limit error', () => {
    expect(scriptLimits).toEqual({ maxSteps: 1000, maxTimeMs: 500, maxNodesCreated: 50, maxLoopIterations: 100, maxCallDepth: 10 });
    expect(new LimitError('m')).toMatchObject({ name: 'LimitError', message: 'm' });
  });
});

describe('runActionScript: scopes and variables', () => {
  const notified = (script: unknown[]) => run(script).notifications;

  it.each<[string, unknown[], string[]]>([
    ['an outer var is seen again after a repeat', [
      { var: 't', value: 0 },
      { repeat: 3, do: [{ var: 't', value: '=t + 1' }] },
      { notify: '=t' },
    ], ['0']],
    ['a var first made in a repeat is seen through the run variables', [
      { repeat: 3, do: [{ var: 't', value: '=t + 1' }] },
      { notify: '=t' },
    ], ['3']],
    ['a while body writes the step scope (Fibonacci)', [
      { var: 'a', value: 0 },
      { var: 'b', value: 1 },
      { while: '=b < 20', do: [{ var: 'next', value: '=a + b' }, { var: 'a', value: '=b' }, { var: 'b', value: '=next' }] },
      { notify: '=b' },
    ], ['21']],
    ['an if branch writes the step scope', [{ if: true, then: [{ var: 'x', value: 'set' }] }, { notify: '=x' }], ['set']],
    ['loop names and item indices', [
      { repeat: 2, as: 'k', do: [{ notify: '=k' }] },
      { each: ['a', 'b'], do: [{ notify: '=item & item_index' }] },
      { repeat: 1, do: [{ notify: '=_i' }] },
    ], ['0', '1', 'a0', 'b1', '0']],
    ['a function binds params, missing ones absent, and returns through a run variable', [
      { define: 'add', params: ['x', 'y'], body: [{ var: 'sum', value: '=x + y' }] },
      { call: 'add', args: [2, '=3 * 2', 99] },
      { notify: '=sum' },
      { define: 'show', params: ['x', 'y'], body: [{ notify: '=y' }] },
      { call: 'show', args: [1] },
    ], ['8', 'undefined']],
    ['a later define replaces an earlier one', [
      { define: 'f', body: [{ notify: 'one' }] },
      { define: 'f', body: [{ notify: 'two' }] },
      { call: 'f' },
    ], ['two']],
    ['self and parent bindings', [{ notify: '=self.text & "/" & parent.text' }], ['Script/Root']],
    ['a scope binding wins over a run variable', [
      { var: 'v', value: 'run' },
      { repeat: 1, do: [{ var: 'v', value: 'inner' }, { notify: '=v' }] },
      { notify: '=v' },
    ], ['inner', 'run']],
  ])('%s', (_, script, expected) => {
    expect(notified(script)).toEqual(expected);
  });

  it('keeps names as plain map keys', () => {
    const r = run([
      { var: '__proto__', value: 5 },
      { var: 'constructor', value: 'c' },
      { define: 'toString', body: [{ notify: '=__proto__ & constructor' }] },
      { call: 'toString' },
      { call: 'hasOwnProperty' },
    ]);
    expect(r.notifications).toEqual(['5c']);
    expect(r.errors).toEqual(["Function 'hasOwnProperty' not defined"]);
  });
});

describe('runActionScript: values and targets', () => {
  it('evaluates lists and records, but not records with an id', () => {
    const r = run([
      { set: 'vars.v', value: { a: '=1+1', list: ['=2*3', 'plain'], inner: { id: 'keep', x: '=1' } } },
    ]);
    expect(node(r, 's')?.vars.v).toEqual({ a: 2, list: [6, 'plain'], inner: { id: 'keep', x: '=1' } });
  });

  it('records an expression error and goes on with an absent value', () => {
    const r = run([{ notify: '=1 +' }, { notify: '=NOPE()' }]);
    expect(r.notifications).toEqual(['undefined', 'undefined']);
    expect(r.errors).toHaveLength(2);
    expect(r.errors[0]).toMatch(/^Expression error in "=1 \+": ./);
    expect(r.errors[1]).toBe(`Expression error in "=NOPE()": Unknown function 'NOPE'`);
  });

  it.each<[string, unknown, string | null]>([
    ['absent (the script node)', undefined, 's'],
    ['"self"', 'self', 's'],
    ['"parent"', 'parent', 'root'],
    ['"root"', 'root', 'root'],
    ['a formula giving a node', '={#o}', 'o'],
    ['a formula giving an id', '="c2"', 'c2'],
    ['a formula giving a missing id', '="zz"', null],
    ['an object with an id', { id: 'c1' }, 'c1'],
    ['an object with a missing id', { id: 'zz' }, null],
    ['a plain text', 'o', null],
    ['a number', 3, null],
  ])('resolves %s', (_, on, expected) => {
    const r = run([{ set: 'vars.hit', value: true, on: on === undefined ? undefined : on }]);
    const hit = ['root', 's', 'c1', 'c2', 'o'].filter((id) => node(r, id)?.vars.hit === true);
    expect(hit).toEqual(expected === null ? [] : [expected]);
    expect(r.errors).toEqual(expected === null ? ['set: target node not found'] : []);
  });

  it('reads the tree as the run has changed it', () => {
    const r = run([
      { create: 'child', text: 'Fresh', as: 'f' },
      { notify: '=COUNT(CHILDREN(SELF))' },
      { notify: '={Fresh}.text' },
      { set: 'text', value: 'Renamed', on: '=f' },
      { notify: '=FIND("Renamed").text' },
    ]);
    expect(r.notifications).toEqual(['3', 'Fresh', 'Renamed']);
  });

  it.each<[string, unknown[], string]>([
    ['the first in pre-order', [], 'c1'],
    ['after the first is deleted', [{ delete: '={#c1}' }], 'o'],
    ['after the first moves behind the second', [{ move: '={#c1}', to: '={#o}' }], 'o'],
    ['after a rename takes the name', [{ set: 'text', value: '**Dup**', on: 'root' }], 'root'],
    ['after a rename gives it up', [{ set: 'text', value: 'Solo', on: '={#c1}' }], 'o'],
    ['after a created node takes it', [{ create: 'sibling', text: 'dup', on: '={#s}' }, { delete: '={#c1}' }], 'created'],
  ])('a reference by name finds %s', (_, steps, expected) => {
    const root = tree();
    findNode(root, 'c1')!.text = 'Dup';
    findNode(root, 'o')!.text = 'Dup';
    // The first lookup builds the index; the steps then change what it must answer.
    const r = run([{ var: 'first', value: '={Dup}' }, ...steps, { set: 'vars.found', value: true, on: '={Dup}' }], root);
    const found = r.root.children.flatMap(function walk(n: MindMapNode): MindMapNode[] {
      return [n, ...n.children.flatMap(walk)];
    }).concat(r.root).filter((n) => n.vars.found === true);
    expect(found.map((n) => (['root', 's', 'c1', 'c2', 'o'].includes(n.id) ? n.id : 'created'))).toEqual([expected]);
    expect(r.errors).toEqual([]);
  });

  it('reads stored values, not formula results, and SET inside a value writes nothing', () => {
    const root = tree();
    findNode(root, 'o')!.formulas = { text: '="computed"' };
    const r = run([{ notify: '={#o}.text' }, { var: 'x', value: '=SET({#o}, "text", "w")' }, { notify: '=x' }], root);
    expect(r.notifications).toEqual(['Other', 'w']);
    expect(node(r, 'o')?.text).toBe('Other');
  });
});

describe('runActionScript: steps', () => {
  it('set writes dotted paths and gives the node vars; a path through a text is a runtime error', () => {
    const root = tree();
    delete (findNode(root, 'o') as Partial<MindMapNode>).vars;
    const r = run([
      { set: 'style.backgroundColor', value: '#123' },
      { set: 'markers.0', value: 'flag', on: '={#o}' },
      { set: 'text.deep', value: 1 },
      { set: 'vars.after', value: 'yes', on: '={#o}' },
    ], root);
    expect(node(r, 's')?.style.backgroundColor).toBe('#123');
    expect(node(r, 'o')?.markers).toEqual(['flag']);
    expect(node(r, 'o')?.vars).toEqual({ after: 'yes' });
    expect(r.errors).toEqual(["Runtime error: Cannot write 'text.deep'"]);
  });

  it.each<[string, unknown]>([
    ['id', 'x'],
    ['children', []],
    ['children.0.text', 'x'],
    ['text', 5],
    ['markers.5', 'hole'],
    ['actions.3', {}],
    ['size', { width: 1 }],
    ['size.width', 10],
  ])('set and increment leave %s as it was (the node write limit)', (path, value) => {
    const root = tree();
    const before = JSON.stringify(findNode(root, 'c1'));
    const r = run([{ set: path, value, on: '={#c1}' }, { increment: path, on: '={#c1}' }], root);
    expect(JSON.stringify(node(r, 'c1'))).toBe(before);
    expect(r.errors).toEqual([]);
  });

  it.each(['__proto__.polluted', 'vars.constructor.x', 'vars.prototype', 'vars.list.5000'])(
    'set and increment of %s fail as a runtime error and write nothing',
    (path) => {
      const root = tree();
      findNode(root, 's')!.vars = { list: [] };
      const r = run([{ set: path, value: 1 }, { increment: path }], root);
      expect(r.errors).toEqual([`Runtime error: Cannot write '${path}'`, `Runtime error: Cannot write '${path}'`]);
      expect(node(r, 's')?.vars).toEqual({ list: [] });
      expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    },
  );

  it('stores a node value as its id', () => {
    const r = run([{ set: 'vars.friend', value: '={#o}' }, { create: 'child', vars: { who: '=SELF' }, as: 'k' }]);
    expect(node(r, 's')?.vars.friend).toBe('o');
    expect(node(r, 's')?.children[2].vars).toEqual({ who: 's' });
  });

  // The step that writes is the run's first change of its target, or follows another change of it.
  it.each<[string, unknown[], string, unknown]>([
    ['SELF as the first step', [{ set: 'vars.me', value: '=SELF' }], 's', 's'],
    ['SELF after another step', [{ set: 'text', value: 'x' }, { set: 'vars.me', value: '=SELF' }], 's', 's'],
    ['SELF inside a list and a record', [{ set: 'vars.me', value: ['=SELF', { n: '=SELF' }] }], 's', ['s', { n: 's' }]],
    ['the target itself, written on it', [{ set: 'vars.me', on: '={#o}', value: '={#o}' }], 'o', 'o'],
    ['a node the step does not write', [{ set: 'vars.me', value: '={#c1}' }], 's', 'c1'],
    ['a variable holding SELF', [{ var: 'me', value: '=SELF' }, { set: 'vars.me', value: '=me' }], 's', 's'],
  ])('set stores a node value as its id: %s', (_, script, target, expected) => {
    expect(node(run(script), target)?.vars.me).toEqual(expected);
  });

  it('a node written into its own variables on every run stays its id', () => {
    let root = tree();
    for (let i = 0; i < 5; i++) root = run([{ set: 'vars.me', value: '=SELF' }], root).root;
    expect(findNode(root, 's')?.vars.me).toBe('s');
  });

  it.each<[string, unknown, number | undefined]>([
    ['a formula giving null', '=IF(false, 1)', undefined],
    ['a node not found', '=FIND("nobody")', undefined],
    ['a failed expression', '=1 +', undefined],
    ['a number', '=40', 40],
    ['a numeric text', '25', 25],
    ['zero', 0, 0],
  ])('a created node\'s progress from %s', (_, progress, expected) => {
    const made = node(run([{ create: 'child', progress }]), 's')!.children[2];
    expect(made.progress).toBe(expected);
    expect('progress' in made).toBe(expected !== undefined);
  });

  it.each<[string, Record<string, unknown>, unknown]>([
    ['counts from missing', { increment: 'vars.a' }, 1],
    ['adds to a stored number', { increment: 'vars.hp', by: 5 }, 15],
    ['takes a null by as 1', { increment: 'vars.hp', by: null }, 11],
    ['evaluates by', { increment: 'vars.hp', by: '=-3' }, 7],
    ['gives NaN for a text by', { increment: 'vars.hp', by: 'abc' }, NaN],
    ['converts a numeric text', { increment: 'vars.hp', by: '2' }, 12],
  ])('increment %s', (_, step, expected) => {
    const path = String(step.increment).split('.')[1];
    expect(node(run([step]), 's')?.vars[path]).toEqual(expected);
  });

  it('increment, toggle and animate without a target do nothing and say nothing', () => {
    const r = run([
      { increment: 'vars.x', on: '="zz"' },
      { toggle: 'star', on: '="zz"' },
      { animate: 'glow', on: '="zz"' },
    ]);
    expect(r).toMatchObject({ animations: {}, errors: [] });
  });

  it('toggle adds and removes one marker and gives the node a list', () => {
    const root = tree();
    delete (findNode(root, 's') as Partial<MindMapNode>).markers;
    const r = run([
      { toggle: 'flag' },
      { toggle: '="st" & "ar"', on: '={#o}' },
      { toggle: 'x', on: '={#o}' },
    ], root);
    expect(node(r, 's')?.markers).toEqual(['flag']);
    expect(node(r, 'o')?.markers).toEqual(['x']);
  });

  it('animate records the last value per node', () => {
    const r = run([{ animate: 'pulse' }, { animate: 'glow' }, { animate: 'shake', on: '={#o}' }]);
    expect(r.animations).toEqual({ s: 'glow', o: 'shake' });
  });

  it('notify converts to text and keeps order; log writes the console', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const r = run([{ notify: 'a' }, { notify: 2 }, { notify: '=true' }, { log: '=1+2' }]);
    expect(r.notifications).toEqual(['a', '2', 'true']);
    expect(log).toHaveBeenCalledWith('[Action Script]', 3);
  });

  it('builds created nodes with every field of its kind', () => {
    const r = run([{
      create: 'child',
      text: '="T" & 1',
      notes: 0,
      style: { backgroundColor: '#111', fontSize: '=12', extra: 'x', shape: '' },
      vars: { a: '=1+1' },
      markers: ['star', 2],
      formulas: { progress: '=50', bad: 3 },
      actions: [{ id: 'a', name: 'A', enabled: true, trigger: { type: 'onClick' }, script: [] }],
      progress: '=40',
      children: [{ text: 'kid', children: [{ text: 'grandkid' }] }],
    }, { create: 'child', vars: 'not a record', markers: 'x', progress: 'abc' }]);
    const [made, bare] = node(r, 's')!.children.slice(2);
    expect(made).toMatchObject({
      text: 'T1', notes: '', type: 'text', imageUrl: '', size: null, collapsed: false,
      style: { backgroundColor: '#111', textColor: null, borderColor: null, fontSize: 12, shape: 'rounded-rect' },
      vars: { a: 2 }, markers: ['star', '2'], formulas: { progress: '=50' }, progress: 40,
    });
    expect(Object.keys(made.style)).toHaveLength(5);
    expect(made.id).toMatch(/^[A-Za-z0-9_-]{10}$/);
    expect(made.actions[0].id).toBe('a');
    expect(made.children[0].children[0].text).toBe('grandkid');
    expect(bare).toMatchObject({ text: '', vars: {}, markers: [] });
    expect(bare.progress).toBeUndefined();
  });

  it('gives a created node only the entries of its actions that are action records', () => {
    const good = { id: 'a', name: 'A', enabled: true, trigger: { type: 'onClick' }, script: [] };
    const r = run([{ create: 'child', actions: [null, 7, 'x', [good], good], children: [{ actions: [null, good] }] }]);
    const made = node(r, 's')!.children[2];
    expect(made.actions).toEqual([good]);
    expect(made.children[0].actions).toEqual([good]);
  });

  it('places created nodes as child or sibling, expanding a collapsed target', () => {
    const root = tree();
    findNode(root, 'o')!.collapsed = true;
    const r = run([
      { create: 'sibling', text: 'after-s' },
      { create: 'sibling', text: 'after-c1', on: '={#c1}' },
      { create: 'child', text: 'under-o', on: '={#o}' },
      { create: 'nowhere', text: 'lost', as: 'lost' },
      { notify: '=lost.text' },
    ], root);
    expect(node(r, 'root')?.children.map((c) => c.text)).toEqual(['Script', 'after-s', 'Other']);
    expect(node(r, 's')?.children.map((c) => c.text)).toEqual(['One', 'after-c1', 'Two']);
    expect(node(r, 'o')).toMatchObject({ collapsed: false, children: [{ text: 'under-o' }] });
    expect(r.notifications).toEqual(['lost']);
  });

  it('delete removes a subtree, never the root; the deleted script node is still read', () => {
    const r = run([
      { delete: 'root' },
      { delete: '={#c1}' },
      { delete: 'self' },
      { set: 'text', value: 'x' },
      { notify: '=self.text & SELF.text & COUNT(CHILDREN(SELF))' },
      { increment: 'vars.hp' },
    ]);
    expect(node(r, 's')).toBeNull();
    expect(node(r, 'root')?.children.map((c) => c.id)).toEqual(['o']);
    expect(r.errors).toEqual(['set: target node not found']);
    expect(r.notifications).toEqual(['ScriptScript1']);
  });

  it('each over children that deletes every item removes them all', () => {
    const root = tree();
    const s = findNode(root, 's')!;
    s.children = Array.from({ length: 5 }, (_, i) => n(`k${i}`, `K${i}`));
    const r = run([{ each: '=CHILDREN(SELF)', do: [{ delete: '=item' }] }], root);
    expect(node(r, 's')?.children).toEqual([]);
    expect(r.errors).toEqual([]);
  });

  it('a node deleted earlier stays a target outside the document', () => {
    const r = run([
      { var: 'gone', value: '={#o}' },
      { delete: '=gone' },
      { create: 'child', on: '=gone', text: 'orphan' },
      { move: '={#c1}', to: '=gone' },
      { set: 'text', value: 'changed', on: '=gone' },
      { notify: '=gone.text' },
    ]);
    expect(node(r, 'o')).toBeNull();
    expect(node(r, 'c1')).toBeNull();
    expect(r.notifications).toEqual(['changed']);
    expect(JSON.stringify(r.root)).not.toContain('orphan');
  });

  it.each<[string, Record<string, unknown>, Record<string, string[]>]>([
    ['under the script node without to', { move: '={#o}' }, { s: ['c1', 'c2', 'o'], root: ['s'] }],
    ['to its own parent as last child', { move: '={#c1}', to: '={#s}' }, { s: ['c2', 'c1'] }],
    ['not under itself', { move: 'self', to: 'self' }, { s: ['c1', 'c2'], root: ['s', 'o'] }],
    ['not under a descendant', { move: 'self', to: '={#c1}' }, { s: ['c1', 'c2'], c1: [] }],
    ['never the root', { move: 'root', to: '={#o}' }, { root: ['s', 'o'], o: [] }],
    ['not to nothing', { move: '={#c1}', to: '="zz"' }, { s: ['c1', 'c2'] }],
  ])('move %s', (_, step, expected) => {
    const r = run([step]);
    for (const [id, kids] of Object.entries(expected)) expect(childIds(r, id)).toEqual(kids);
  });

  it('move expands a collapsed destination', () => {
    const root = tree();
    findNode(root, 'o')!.collapsed = true;
    expect(node(run([{ move: '={#c1}', to: '={#o}' }], root), 'o')?.collapsed).toBe(false);
  });

  it('if, repeat and while convert their values', () => {
    const r = run([
      { if: '=1 > 2', then: [{ notify: 'no' }], else: [{ notify: 'else' }] },
      { if: 'false', then: [{ notify: 'text false is true' }] },
      { if: '=1 +', then: [{ notify: 'no' }] },
      { repeat: 2.5, do: [{ increment: 'vars.r' }] },
      { repeat: 'x', do: [{ increment: 'vars.none' }] },
      { repeat: -1, do: [{ increment: 'vars.none' }] },
      { while: '=SELF.vars.r < 5', do: [{ increment: 'vars.r' }] },
    ]);
    expect(r.notifications).toEqual(['else', 'text false is true']);
    expect(node(r, 's')?.vars).toEqual({ hp: 10, r: 5 });
    expect(r.errors).toHaveLength(1); // the failed condition
  });

  it('a runtime error stops only its own step', () => {
    const r = run([{ set: 'text.x', value: 1 }, { repeat: 2, do: [{ set: 'notes.y', value: 1 }, { increment: 'vars.k' }] }]);
    expect(node(r, 's')?.vars.k).toBe(2);
    expect(r.errors).toHaveLength(3);
  });
});
