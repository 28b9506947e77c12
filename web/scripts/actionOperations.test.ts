import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MindMapNode, NodeAction } from '../document/records';
import { createDocumentStore } from '../app/documentStore';
import { type DocumentStore } from '../document/store';
import { createNode } from '../document/tree';
import { evaluateFormulas } from '../formulas/formulaStore';
import type { FormulaHost } from '../formulas/formulaStore';
import { intervalPeriod, startProjectActions } from './actionOperations';

const action = (id: string, trigger: NodeAction['trigger'], script: unknown, extra: Partial<NodeAction> = {}) =>
  ({ id, name: id, enabled: true, trigger, script, ...extra }) as NodeAction;
const click = (id: string, script: unknown, extra: Partial<NodeAction> = {}) => action(id, { type: 'onClick' }, script, extra);
const every = (id: string, interval: number | undefined, script: unknown, extra: Partial<NodeAction> = {}) =>
  action(id, { type: 'onInterval', ...(interval === undefined ? {} : { interval }) }, script, extra);

const count = (path = 'vars.n') => [{ increment: path }];

/** A project whose root carries the given actions, with one plain child `c`. */
const project = (actions: NodeAction[], childActions: NodeAction[] = []) => ({
  projectName: 'Scripts',
  root: createNode('Root', { id: 'root', actions, children: [createNode('Child', { id: 'c', actions: childActions })] }),
});

let store: DocumentStore;
let stopActions: (() => void) | null = null;
const s = () => store.getState();
const node = (id: string) => s().findNode(id) as MindMapNode;
const vars = (id = 'root') => node(id).vars;

beforeEach(() => {
  vi.useFakeTimers();
  store = createDocumentStore();
  // The desktop build: no autosave timer of the web build in the way.
  (globalThis as { window?: unknown }).window = { electronAPI: {} };
});
afterEach(() => {
  stopActions?.();
  stopActions = null;
  delete (globalThis as { window?: unknown }).window;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const open = (actions: NodeAction[], childActions: NodeAction[] = []) => {
  s().loadFromData(project(actions, childActions));
};

describe('running actions', () => {
  it.each<[string, () => void]>([
    ['a missing node', () => s().executeNodeAction('zz', 'a')],
    ['a missing action', () => s().executeNodeAction('root', 'zz')],
    ['a disabled action', () => s().executeNodeAction('root', 'off')],
    ['an action without a script', () => s().executeNodeAction('root', 'none')],
    ['a trigger no action has', () => s().executeNodeActions('root', 'onInit')],
    ['only disabled or scriptless actions of the trigger', () => s().executeNodeActions('c', 'onClick')],
  ])('does nothing and records nothing for %s', (_, act) => {
    open(
      [click('off', count(), { enabled: false }), click('none', null)],
      [click('off', count(), { enabled: false }), { ...click('x', undefined) }],
    );
    const root = s().root;
    act();
    expect(s().root).toBe(root);
    expect(s().history).toHaveLength(0);
    expect(s().isDirty).toBe(false);
  });

  it('runs an action without an enabled field, as the badge shows it enabled', () => {
    const plain = click('a', count());
    delete (plain as Partial<NodeAction>).enabled;
    open([plain]);
    s().executeNodeActions('root', 'onClick');
    s().executeNodeAction('root', 'a');
    expect(vars().n).toBe(2);
    expect(s().history).toHaveLength(2);
  });

  it('runs the enabled actions of a trigger in order on one tree, as one undo step', () => {
    open([
      click('make', [{ create: 'child', text: 'Made' }]),
      click('off', [{ notify: 'never' }], { enabled: false }),
      every('tick', 1000, [{ notify: 'never' }]),
      click('see', [{ notify: '=COUNT(CHILDREN(SELF))' }, { notify: 'second' }]),
    ]);
    s().executeNodeActions('root', 'onClick');
    expect(node('root').children.map((c) => c.text)).toEqual(['Child', 'Made']);
    expect(s().actionNotifications).toEqual(['2', 'second']);
    expect(s().history).toHaveLength(1);
    expect(s().isDirty).toBe(true);
    s().undo();
    expect(node('root').children.map((c) => c.text)).toEqual(['Child']);
  });

  it('an empty script records its step and changes nothing else', () => {
    open([click('a', [])]);
    const root = s().root;
    s().executeNodeAction('root', 'a');
    expect(s().history).toHaveLength(1);
    expect(s().root).toEqual(root);
  });

  it('logs a run\'s errors as one warning and still publishes it', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    open([click('a', [{ increment: 'vars.n' }, { foo: 1 }, { call: 'g' }])]);
    s().executeNodeAction('root', 'a');
    expect(vars().n).toBe(1);
    expect(warn).toHaveBeenCalledWith('[Action Script Errors]', ['Unknown action: {"foo":1}', "Function 'g' not defined"]);
  });
});

describe('a node whose action list holds entries that are not actions', () => {
  // A script can write any list into `actions`, and a peer or an older file can hold one.
  const withBadEntries = (actions: NodeAction[]) => {
    open([]);
    store.setState({ root: { ...s().root, actions: [null, 7, 'x', [1], ...actions] as unknown as NodeAction[] } });
  };

  it.each<[string, () => void, (vars: Record<string, unknown>) => void]>([
    ['a click runs its actions', () => s().executeNodeActions('root', 'onClick'), (v) => expect(v.n).toBe(1)],
    ['the run button runs one', () => s().executeNodeAction('root', 'a'), (v) => expect(v.n).toBe(1)],
    ['the load run runs the load actions', () => s()._fireInitActions(), (v) => expect(v.i).toBe(1)],
    ['the timers start and tick', () => { s()._startActionIntervals(); vi.advanceTimersByTime(1000); }, (v) => expect(v.t).toBe(1)],
  ])('%s, passing over the bad entries', (_, act, check) => {
    withBadEntries([click('a', count()), action('i', { type: 'onInit' }, count('vars.i')), every('t', 1000, count('vars.t'))]);
    act();
    check(vars());
    s()._stopActionIntervals();
  });

  it('the action edits keep the good entries and drop the bad ones', () => {
    withBadEntries([click('a', count()), click('b', count())]);
    s().updateNodeAction('root', 'a', { name: 'renamed' });
    expect(node('root').actions.map((a) => a.name)).toEqual(['renamed', 'b']);
    withBadEntries([click('a', count())]);
    s().removeNodeAction('root', 'a');
    expect(node('root').actions).toEqual([]);
    withBadEntries([]);
    s().addNodeAction('root', { name: 'new' });
    expect(node('root').actions.map((a) => a.name)).toEqual(['new']);
  });
});

describe('notifications', () => {
  it('a run replaces the stack; one without texts leaves it; dismissal keeps the order', () => {
    open([click('ab', [{ notify: 'a' }, { notify: 'b' }, { notify: 'c' }]), click('quiet', count())]);
    s().executeNodeAction('root', 'ab');
    s().dismissNotification(1);
    expect(s().actionNotifications).toEqual(['a', 'c']);
    s().executeNodeAction('root', 'quiet');
    expect(s().actionNotifications).toEqual(['a', 'c']);
    s().dismissNotification(0);
    s().dismissNotification(5);
    expect(s().actionNotifications).toEqual(['c']);
  });

  it('clears a run\'s texts 4 s after that run, never by an earlier run\'s clearing', () => {
    open([click('one', [{ notify: 'first' }]), click('two', [{ notify: 'second' }])]);
    s().executeNodeAction('root', 'one');
    vi.advanceTimersByTime(3000);
    s().executeNodeAction('root', 'two');
    vi.advanceTimersByTime(1000); // the first run's 4 s are over
    expect(s().actionNotifications).toEqual(['second']);
    vi.advanceTimersByTime(2999);
    expect(s().actionNotifications).toEqual(['second']);
    vi.advanceTimersByTime(1);
    expect(s().actionNotifications).toEqual([]);
  });

  it('opening another project keeps the stack', () => {
    open([click('a', [{ notify: 'kept' }])]);
    s().executeNodeAction('root', 'a');
    s().newProject();
    expect(s().actionNotifications).toEqual(['kept']);
  });
});

describe('interval timers', () => {
  it.each<[number | undefined, number]>([[50, 100], [0, 1000], [undefined, 1000], [250, 250], [-5, 100]])(
    'an interval of %s runs every %i ms',
    (interval, period) => {
      expect(intervalPeriod(interval)).toBe(period);
      open([every('a', interval, count())]);
      s()._startActionIntervals();
      vi.advanceTimersByTime(period - 1);
      expect(vars().n).toBeUndefined();
      vi.advanceTimersByTime(1);
      expect(vars().n).toBe(1);
      vi.advanceTimersByTime(period * 3);
      expect(vars().n).toBe(4);
    },
  );

  it('two actions of one node keep their own periods, each tick one history step', () => {
    open([every('fast', 1000, count('vars.fast')), every('slow', 5000, count('vars.slow'))]);
    s()._startActionIntervals();
    vi.advanceTimersByTime(5000);
    expect(vars()).toEqual({ fast: 5, slow: 1 });
    expect(s().history).toHaveLength(6);
    s().undo();
    expect(vars()).toEqual({ fast: 5 });
  });

  it('a tick that changes nothing records no step and leaves the unsaved mark and the autosave alone', () => {
    delete (globalThis as { window?: unknown }).window; // the web build, with its autosave
    const persist = vi.spyOn(s(), '_persistLocal');
    store.setState({ _persistLocal: persist } as never);
    open([every('idle', 100, [{ if: '=SELF.vars.go', then: count() }, { notify: 'tick' }])]);
    s()._startActionIntervals();
    vi.advanceTimersByTime(3000);
    expect(s().history).toHaveLength(0);
    expect(s().isDirty).toBe(false);
    expect(persist).not.toHaveBeenCalled();
    expect(s().actionNotifications).toEqual(['tick']); // what a run shows is still shown
  });

  it('a disabled, removed or retriggered action finds nothing to run at its next tick', () => {
    open([every('a', 1000, count('vars.a')), every('b', 1000, count('vars.b')), every('c', 1000, count('vars.c'))]);
    s()._startActionIntervals();
    vi.advanceTimersByTime(1000);
    s().updateNodeAction('root', 'a', { enabled: false });
    s().removeNodeAction('root', 'b');
    s().updateNodeAction('root', 'c', { trigger: { type: 'onClick' } });
    vi.advanceTimersByTime(3000);
    expect(vars()).toEqual({ a: 1, b: 1, c: 1 });
  });

  it('an action added later gets its timer only when a project next opens', () => {
    open([]);
    stopActions = startProjectActions(store);
    s().addNodeAction('root', { name: 'late', trigger: { type: 'onInterval', interval: 100 }, script: count() });
    vi.advanceTimersByTime(1000);
    expect(vars().n).toBeUndefined();
    s().loadFromData({ ...project([]), root: s().root });
    vi.advanceTimersByTime(100 + 100);
    expect(vars().n).toBe(1);
  });

  it('stop ends every timer, also for two actions sharing an id', () => {
    open([every('same', 100, count('vars.x')), every('same', 100, count('vars.y'))]);
    s()._startActionIntervals();
    s()._startActionIntervals();
    vi.advanceTimersByTime(100);
    expect(vars()).toEqual({ x: 1 });
    s()._stopActionIntervals();
    vi.advanceTimersByTime(1000);
    expect(vars()).toEqual({ x: 1 });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('when a project opens', () => {
  const setText = (text: string) => [{ set: 'text', value: text }];

  it('stops the timers at once, and 100 ms later starts them and runs the load actions, one step per node', () => {
    stopActions = startProjectActions(store);
    open(
      [action('init', { type: 'onInit' }, setText('Loaded')), every('t', 100, count())],
      [action('init', { type: 'onInit' }, [{ delete: 'self' }])],
    );
    vi.advanceTimersByTime(99);
    expect(node('root').text).toBe('Root');
    expect(s().isDirty).toBe(false);
    vi.advanceTimersByTime(1);
    expect(node('root').text).toBe('Loaded');
    expect(s().findNode('c')).toBeNull();
    expect(s().isDirty).toBe(true);
    expect(s().history).toHaveLength(2);
    s().undo();
    expect(s().findNode('c')).not.toBeNull();
    s().undo();
    expect(node('root').text).toBe('Root');

    vi.advanceTimersByTime(200);
    expect(vars().n).toBe(2);
    s().newProject();
    vi.advanceTimersByTime(1000);
    expect(vars().n).toBeUndefined(); // the new project's root
    expect(vi.getTimerCount()).toBe(0);
  });

  it('two openings within 100 ms run the load actions once, for the project then open', () => {
    stopActions = startProjectActions(store);
    open([action('init', { type: 'onInit' }, setText('First ran'))]);
    vi.advanceTimersByTime(60);
    open([action('init', { type: 'onInit' }, count())]);
    vi.advanceTimersByTime(60);
    expect(vars().n).toBeUndefined();
    vi.advanceTimersByTime(40);
    expect(vars().n).toBe(1);
    expect(node('root').text).toBe('Root');
    vi.advanceTimersByTime(1000);
    expect(s().history).toHaveLength(1);
  });

  it('visits the tree as it was when the walk began', () => {
    stopActions = startProjectActions(store);
    open([action('init', { type: 'onInit' }, [
      { create: 'child', text: 'New', actions: [action('i2', { type: 'onInit' }, setText('never'))] },
      { delete: '={#c}' },
    ])], [action('init', { type: 'onInit' }, setText('never'))]);
    vi.advanceTimersByTime(100);
    expect(node('root').children.map((c) => c.text)).toEqual(['New']);
    expect(s().history).toHaveLength(1);
  });
});

describe('script animations', () => {
  const pass = () => evaluateFormulas(store as unknown as FormulaHost);

  it('stay over the formula pass for their length, then give way to the pass\'s own', () => {
    open([click('a', [{ animate: 'glow' }, { animate: 'shake', on: '={#c}' }]), click('b', [{ animate: 'wiggle', on: '={#c}' }])]);
    s().setNodeFormula('c', '_animation', '=PULSE()');
    pass();
    expect(s().formulaAnimations).toEqual({ c: 'pulse' });
    // A name without a visual is merged once and not kept.
    s().executeNodeAction('root', 'b');
    expect(s().formulaAnimations).toEqual({ c: 'wiggle' });
    pass();
    expect(s().formulaAnimations).toEqual({ c: 'pulse' });
    s().executeNodeAction('root', 'a');
    expect(s().formulaAnimations).toEqual({ root: 'glow', c: 'shake' });
    pass();
    expect(s().formulaAnimations).toEqual({ root: 'glow', c: 'shake' });
    vi.advanceTimersByTime(500);
    expect(s().formulaAnimations).toEqual({ root: 'glow', c: 'pulse' });
    vi.advanceTimersByTime(1500);
    expect(s().formulaAnimations).toEqual({ c: 'pulse' });
    pass();
    expect(s().formulaAnimations).toEqual({ c: 'pulse' });
  });

  it('a new animation of a node restarts its time; another project drops them', () => {
    open([click('a', [{ animate: 'glow' }])]);
    s().executeNodeAction('root', 'a');
    vi.advanceTimersByTime(1500);
    s().executeNodeAction('root', 'a');
    vi.advanceTimersByTime(1500);
    pass();
    expect(s().formulaAnimations).toEqual({ root: 'glow' });
    s().newProject();
    pass();
    expect(s().formulaAnimations).toEqual({});
  });
});

describe('animations of nodes named like members of every object', () => {
  const pass = () => evaluateFormulas(store as unknown as FormulaHost);

  it.each(['__proto__', 'constructor', 'toString'])('a node with the id %s keeps its animation', (id) => {
    s().loadFromData({
      projectName: 'Ids',
      root: createNode('Root', {
        id: 'root',
        actions: [click('one', [{ animate: 'glow', on: `={#${id}}` }])],
        children: [createNode('Odd', { id, actions: [click('a', [{ animate: 'pulse' }]), click('b', [{ animate: 'shake' }])] })],
      }),
    });
    const own = () => Object.hasOwn(s().formulaAnimations, id) ? s().formulaAnimations[id] : undefined;
    s().executeNodeAction('root', 'one');
    expect(own()).toBe('glow');
    // Two actions of one trigger: the later one's animation wins.
    s().executeNodeActions(id, 'onClick');
    expect(own()).toBe('shake');
    pass();
    expect(own()).toBe('shake');
    vi.advanceTimersByTime(500);
    expect(own()).toBeUndefined();
  });
});

describe('editing actions and variables', () => {
  it('adds, updates, removes and replaces actions, each as one history step', () => {
    open([]);
    s().addNodeAction('root', { name: 'N', trigger: { type: 'onClick' }, script: [] });
    const added = node('root').actions[0];
    expect(added).toEqual({ id: expect.stringMatching(/^[A-Za-z0-9_-]{8}$/), enabled: true, name: 'N', trigger: { type: 'onClick' }, script: [] });
    s().updateNodeAction('root', added.id, { name: 'M', trigger: { type: 'onInterval', interval: 5 } });
    s().updateNodeAction('root', added.id, { trigger: { type: 'onInit' } });
    expect(node('root').actions[0]).toEqual({ ...added, name: 'M', trigger: { type: 'onInit' } });
    s().setNodeActions('root', [click('x', []), click('y', [])]);
    s().removeNodeAction('root', 'x');
    expect(node('root').actions.map((a) => a.id)).toEqual(['y']);
    expect(s().history).toHaveLength(5);
  });

  it('sets one variable, any name an own member', () => {
    open([]);
    s().setNodeVar('c', 'hp', 5);
    s().setNodeVar('c', '__proto__', 1);
    expect(vars('c').hp).toBe(5);
    expect(Object.hasOwn(vars('c'), '__proto__')).toBe(true);
    expect(Object.getPrototypeOf(vars('c'))).toBe(Object.prototype);
  });

  it.each<[string, () => void]>([
    ['add on a missing node', () => s().addNodeAction('zz', {})],
    ['update of a missing action', () => s().updateNodeAction('root', 'zz', { name: 'x' })],
    ['remove of a missing action', () => s().removeNodeAction('root', 'zz')],
    ['a variable of a missing node', () => s().setNodeVar('zz', 'a', 1)],
  ])('%s records its step and leaves the tree as it was', (_, edit) => {
    open([click('a', [])]);
    const root = s().root;
    edit();
    expect(s().root).toBe(root);
    expect(s().history).toHaveLength(1);
    expect(s().isDirty).toBe(true);
  });
});

describe('the Scripting Showcase', () => {
  it('runs every demo without a message, and Reset All brings the demos back', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    s().loadShowcase('scripting');
    const opened = JSON.stringify(s().root);
    const click = (id: string) => s().executeNodeActions(id, 'onClick');
    for (const id of ['hero', 'slime', 'light', 'histogram']) click(id);
    click('generator');
    expect(s().actionNotifications).toEqual(['Built 3 sections with 10 tasks using custom functions!']);
    expect(node('generator').children).toHaveLength(3);
    click('fib');
    expect(node('fib').children.map((c) => c.text.split(' = ')[1])).toEqual(
      ['1', '1', '2', '3', '5', '8', '13', '21', '34', '55', '89', '144', '233'],
    );
    click('fib');
    expect(node('fib').children).toHaveLength(13);
    for (let i = 0; i < 30; i++) click('hero');
    expect(node('hero').text).toMatch(/^Lv\.[2-9] Hero/);
    click('reset');
    expect(s().actionNotifications).toEqual(['All demos reset!']);
    expect(node('fib').children).toHaveLength(0);
    expect(node('generator').children).toHaveLength(0);
    expect(warn).not.toHaveBeenCalled();
    expect(JSON.stringify(s().root)).toBe(opened);
  });
});
