import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MindMapNode } from './records';
import { createNode } from './tree';
import { createDocumentStore } from '../app/documentStore';
import { type DocumentState, type DocumentStore } from './store';
import { setAwarenessField } from '../collab/connection';

vi.mock('../collab/connection', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../collab/connection')>()),
  setAwarenessField: vi.fn(),
}));

const n = (id: string, children: MindMapNode[] = [], extra: Partial<MindMapNode> = {}) =>
  createNode(id.toUpperCase(), { id, children, ...extra });

let store: DocumentStore;
const s = () => store.getState();
const node = (id: string) => s().findNode(id)!;
const childIds = (id: string) => node(id).children.map((c) => c.id);

// root ── a (a1, a2), b (b1), c
beforeEach(() => {
  vi.clearAllMocks();
  store = createDocumentStore();
  s().loadFromData({ root: n('root', [n('a', [n('a1'), n('a2')]), n('b', [n('b1')]), n('c')]) }, null);
});

type Op = [string, (st: DocumentState) => unknown];

describe('history step before or after the test', () => {
  // Each edit of a node that is not in the tree: one undo step, the unsaved mark, the tree unchanged.
  const stepThenNothing: Op[] = [
    ['updateNodeText', (st) => st.updateNodeText('zz', 'x')],
    ['addChild', (st) => st.addChild('zz')],
    ['addSibling', (st) => st.addSibling('zz')],
    ['addTypedChild', (st) => st.addTypedChild('zz', 'image')],
    ['deleteNode', (st) => st.deleteNode('zz')],
    ['updateNodeStyle', (st) => st.updateNodeStyle('zz', { shape: 'rect' })],
    ['updateNodeNotes', (st) => st.updateNodeNotes('zz', 'n')],
    ['setNodeProgress', (st) => st.setNodeProgress('zz', 5)],
    ['setNodeProgressLabel', (st) => st.setNodeProgressLabel('zz', false)],
    ['setNodeType', (st) => st.setNodeType('zz', 'image')],
    ['updateNodeImageUrl', (st) => st.updateNodeImageUrl('zz', 'u')],
    ['updateNodeSize', (st) => st.updateNodeSize('zz', 1, 2)],
    ['toggleMarker', (st) => st.toggleMarker('zz', 'star')],
    ['toggleCollapse of a missing node', (st) => st.toggleCollapse('zz')],
    ['toggleCollapse of a leaf', (st) => st.toggleCollapse('c')],
    ['removeRelationship', (st) => st.removeRelationship('zz')],
    ['updateRelationship', (st) => st.updateRelationship('zz', { label: 'x' })],
    ['resetNodeAnchors of a node without overrides', (st) => st.resetNodeAnchors('c')],
  ];
  it.each(stepThenNothing)('%s records one step and changes nothing', (_name, op) => {
    store.setState({ anchorOverrides: { 'e:a:a1': { from: 1 } } });
    const before = s();
    const result = op(before);
    expect(result ?? null).toBeNull();
    const after = s();
    expect(after.history).toHaveLength(1);
    expect(after.historyIndex).toBe(0);
    expect(after.isDirty).toBe(true);
    expect(after.root).toEqual(before.root);
    expect(after.relationships).toEqual(before.relationships);
    expect(after.anchorOverrides).toEqual(before.anchorOverrides);
  });

  const testedFirst: Op[] = [
    ['deleteNode of the root', (st) => st.deleteNode('root')],
    ['moveNode of the root', (st) => st.moveNode('root', 'a')],
    ['moveNode into itself', (st) => st.moveNode('a', 'a')],
    ['moveNode into its own descendant', (st) => st.moveNode('a', 'a1')],
    ['moveNode of a missing node', (st) => st.moveNode('zz', 'a')],
    ['addRelationship to itself', (st) => st.addRelationship('a', 'a')],
    ['resetNodeAnchors without any override', (st) => st.resetNodeAnchors('a')],
    ['resetAllAnchors without any override', (st) => st.resetAllAnchors()],
    ['navigateToNode', (st) => st.navigateToNode('child')],
  ];
  it.each(testedFirst)('%s records nothing', (_name, op) => {
    const before = s();
    op(before);
    expect(s().history).toEqual([]);
    expect(s().isDirty).toBe(false);
    expect(s().root).toBe(before.root);
  });

  it('moveNode to a missing parent records a step and leaves the tree', () => {
    const root = s().root;
    s().moveNode('a1', 'zz');
    expect(s().history).toHaveLength(1);
    expect(s().root).toEqual(root);
  });

  const noStep: Op[] = [
    ['setManualPosition', (st) => st.setManualPosition('zz', 1, 2)],
    ['clearManualPosition', (st) => st.clearManualPosition('zz')],
    ['setAnchorOverride', (st) => st.setAnchorOverride('e:a:a1', 'from', 0.5)],
    ['setProjectName', (st) => st.setProjectName('  ')],
  ];
  it.each(noStep)('%s marks the project unsaved without a step', (_name, op) => {
    op(s());
    expect(s().history).toEqual([]);
    expect(s().isDirty).toBe(true);
  });
});

describe('node edits', () => {
  it('publish new records only along the changed path', () => {
    const before = s();
    s().updateNodeNotes('a1', 'note');
    const after = s();
    expect(after.root).not.toBe(before.root);
    expect(node('a')).not.toBe(before.root.children[0]);
    expect(node('a2')).toBe(before.root.children[0].children[1]);
    expect(node('b')).toBe(before.root.children[1]);
    expect(after.relationships).toBe(before.relationships);
    expect(after.manualPositions).toBe(before.manualPositions);
    expect(before.root.children[0].children[0].notes).toBe('');
  });

  it.each([
    ['updateNodeText', (st: DocumentState) => st.updateNodeText('a1', '**Bold**'), { text: '**Bold**' }],
    ['updateNodeNotes', (st: DocumentState) => st.updateNodeNotes('a1', 'n'), { notes: 'n' }],
    ['setNodeProgress', (st: DocumentState) => st.setNodeProgress('a1', 40), { progress: 40 }],
    ['setNodeProgress null', (st: DocumentState) => st.setNodeProgress('a1', null), { progress: null }],
    ['setNodeProgressLabel', (st: DocumentState) => st.setNodeProgressLabel('a1', false), { progressLabel: false }],
    ['setNodeType', (st: DocumentState) => st.setNodeType('a1', 'image'), { type: 'image' }],
    ['updateNodeImageUrl', (st: DocumentState) => st.updateNodeImageUrl('a1', 'data:x'), { imageUrl: 'data:x' }],
    ['updateNodeSize', (st: DocumentState) => st.updateNodeSize('a1', 120, 80), { size: { width: 120, height: 80 } }],
    [
      'updateNodeStyle merges, writing null values',
      (st: DocumentState) => {
        st.updateNodeStyle('a1', { borderColor: '#f00', glow: 1 });
        st.updateNodeStyle('a1', { shape: null });
      },
      { style: { backgroundColor: null, textColor: null, borderColor: '#f00', shape: null, fontSize: null, glow: 1 } },
    ],
  ])('%s, undone and redone', (_name, op, expected) => {
    const before = node('a1');
    op(s());
    expect(node('a1')).toMatchObject(expected);
    while (s().historyIndex >= 0) s().undo();
    expect(node('a1')).toEqual(before);
    while (s().historyIndex < s().history.length - 1) s().redo();
    expect(node('a1')).toMatchObject(expected);
  });

  it('updateNodeText ends editing and releases the lock', () => {
    s().startEditing('a1');
    s().updateNodeText('a1', 'Typed');
    expect(s()).toMatchObject({ editingNodeId: null, selectedNodeId: 'a1' });
    expect(setAwarenessField).toHaveBeenLastCalledWith('lockedNodeId', null);
  });

  it('toggleMarker removes a key from its place and appends it again', () => {
    s().toggleMarker('a', 'star');
    s().toggleMarker('a', 'flag');
    s().toggleMarker('a', 'star');
    expect(node('a').markers).toEqual(['flag']);
    s().toggleMarker('a', 'star');
    expect(node('a').markers).toEqual(['flag', 'star']);
  });

  it('toggleCollapse flips a node with children', () => {
    s().toggleCollapse('a');
    expect(node('a').collapsed).toBe(true);
    s().toggleCollapse('a');
    expect(node('a').collapsed).toBe(false);
  });
});

describe('adding nodes', () => {
  it('addChild appends an empty child, expands a collapsed parent, selects and edits it without a lock', () => {
    s().toggleCollapse('a');
    vi.mocked(setAwarenessField).mockClear();
    const id = s().addChild('a')!;
    expect(childIds('a')).toEqual(['a1', 'a2', id]);
    expect(node('a').collapsed).toBe(false);
    expect(node(id)).toMatchObject({ text: '', type: 'text' });
    expect(s()).toMatchObject({ selectedNodeId: id, editingNodeId: id });
    expect(setAwarenessField).not.toHaveBeenCalled();
  });

  it.each([[undefined], [null], ['']])('addChild(%j) adds under the root', (parent) => {
    const id = s().addChild(parent as string | null | undefined)!;
    expect(childIds('root').at(-1)).toBe(id);
  });

  it('addChild goes to the end whatever the links', () => {
    s().addRelationship('b1', 'c');
    const id = s().addChild('root')!;
    expect(childIds('root')).toEqual(['a', 'b', 'c', id]);
  });

  it('addSibling inserts after the node; of the root it adds a child of the root', () => {
    const id = s().addSibling('a1')!;
    expect(childIds('a')).toEqual(['a1', id, 'a2']);
    const last = s().addSibling('c')!;
    expect(childIds('root')).toEqual(['a', 'b', 'c', last]);
    const rootChild = s().addSibling('root')!;
    expect(childIds('root').at(-1)).toBe(rootChild);
    expect(s()).toMatchObject({ selectedNodeId: rootChild, editingNodeId: rootChild });
    expect(s().history).toHaveLength(3);
  });

  it('addSibling leaves a collapsed parent collapsed', () => {
    store.setState({ root: { ...s().root, children: s().root.children.map((c) => (c.id === 'a' ? { ...c, collapsed: true } : c)) } });
    const id = s().addSibling('a1')!;
    expect(node('a').collapsed).toBe(true);
    expect(childIds('a')).toEqual(['a1', id, 'a2']);
  });

  it('addSibling does not separate linked neighbours', () => {
    s().addRelationship('a1', 'b1');
    const id = s().addSibling('a')!;
    expect(childIds('root')).toEqual(['a', 'b', id, 'c']);
  });

  it('addSibling finds links written in formulas by name', () => {
    s().loadFromData({
      root: n('root', [n('a', [], { formulas: { progress: '=PROGRESS({budget})' } }), n('b', [], { text: 'Budget' }), n('c')]),
    }, null);
    const id = s().addSibling('a')!;
    expect(childIds('root')).toEqual(['a', 'b', id, 'c']);
  });

  it.each([
    ['image', 'Image', null],
    ['text', '', 'new'],
  ])('addTypedChild of type %s', (type, text, editing) => {
    s().toggleCollapse('b');
    s().addRelationship('b1', 'c');
    const id = s().addTypedChild('b', type)!;
    expect(childIds('b')).toEqual(['b1', id]);
    expect(node('b').collapsed).toBe(false);
    expect(node(id)).toMatchObject({ text, type });
    expect(s().selectedNodeId).toBe(id);
    expect(s().editingNodeId).toBe(editing === null ? null : id);
  });
});

describe('deleteNode', () => {
  it.each([
    ['the last of three siblings selects the middle one', 'c', 'b'],
    ['the middle one selects the former third', 'b', 'c'],
    ['the first selects the next', 'a', 'b'],
    ['an only child selects the parent', 'b1', 'b'],
  ])('deleting %s', (_name, id, selected) => {
    s().deleteNode(id);
    expect(s().findNode(id)).toBeNull();
    expect(s().selectedNodeId).toBe(selected);
    expect(s().editingNodeId).toBeNull();
  });

  it('removes relationships touching the subtree and its ids from boundaries; keeps positions and anchors', () => {
    s().addRelationship('a1', 'b');
    s().addRelationship('c', 'a');
    s().addRelationship('b', 'c');
    store.setState({
      boundaries: [{ nodeIds: ['a1', 'a2'], label: 'only a' }, { nodeIds: ['a', 'c'], label: 'mixed' }, { nodeIds: ['b'] }],
      manualPositions: { a1: { x: 1, y: 1 } },
      anchorOverrides: { 'e:a:a1': { from: 1 } },
    });
    const untouched = s().boundaries[2];
    s().deleteNode('a');
    expect(s().relationships.map((r) => [r.fromId, r.toId])).toEqual([['b', 'c']]);
    expect(s().boundaries).toEqual([{ nodeIds: ['c'], label: 'mixed' }, { nodeIds: ['b'] }]);
    expect(s().boundaries[1]).toBe(untouched);
    expect(s().manualPositions).toEqual({ a1: { x: 1, y: 1 } });
    expect(s().anchorOverrides).toEqual({ 'e:a:a1': { from: 1 } });
    s().undo();
    expect(childIds('a')).toEqual(['a1', 'a2']);
    expect(s().relationships).toHaveLength(3);
    expect(s().boundaries).toHaveLength(3);
  });

  it('refuses the top of the tree by its own id, and deletes a lower node that happens to be called "root"', () => {
    s().loadFromData({ root: n('top', [n('root'), n('b')]) }, null);
    s().deleteNode('top');
    expect(s().history).toEqual([]);
    expect(s().root.id).toBe('top');
    s().deleteNode('root');
    expect(childIds('top')).toEqual(['b']);
    expect(s().history).toHaveLength(1);
  });

  it('ending an edit by deleting the node releases the lock and cancels the idle timer', () => {
    vi.useFakeTimers();
    try {
      const handler = vi.fn();
      s().setLockIdleHandler(handler);
      s().startEditing('a1');
      s().deleteNode('a');
      expect(s().editingNodeId).toBeNull();
      expect(setAwarenessField).toHaveBeenLastCalledWith('lockedNodeId', null);
      vi.advanceTimersByTime(60000);
      expect(handler).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('moveNode', () => {
  it('appends the node to the new parent and expands it, keeping ids', () => {
    s().toggleCollapse('b');
    s().moveNode('a1', 'b');
    expect(childIds('a')).toEqual(['a2']);
    expect(childIds('b')).toEqual(['b1', 'a1']);
    expect(node('b').collapsed).toBe(false);
    s().moveNode('c', 'root');
    expect(childIds('root')).toEqual(['a', 'b', 'c']);
    s().moveNode('a', 'root');
    expect(childIds('root')).toEqual(['b', 'c', 'a']);
  });

  it('moves a node up to an ancestor', () => {
    s().moveNode('a1', 'root');
    expect(childIds('root')).toEqual(['a', 'b', 'c', 'a1']);
    expect(childIds('a')).toEqual(['a2']);
  });
});

describe('relationships', () => {
  it('adds one per ordered pair, with the defaults', () => {
    s().addRelationship('a', 'b');
    s().addRelationship('a', 'b');
    s().addRelationship('b', 'a');
    s().addRelationship('x', 'y');
    expect(s().history).toHaveLength(3);
    expect(s().relationships.map((r) => [r.fromId, r.toId])).toEqual([['a', 'b'], ['b', 'a'], ['x', 'y']]);
    expect(s().relationships[0]).toEqual({
      id: expect.stringMatching(/^[A-Za-z0-9_-]{10}$/),
      fromId: 'a', toId: 'b', label: '', style: { color: '#555555', dashed: true },
    });
  });

  it('updates fields and replaces a given style whole; removes by id', () => {
    s().addRelationship('a', 'b');
    const id = s().relationships[0].id;
    s().updateRelationship(id, { label: 'depends', style: { color: '#000', dashed: false } });
    expect(s().relationships[0]).toMatchObject({ id, label: 'depends', style: { color: '#000', dashed: false } });
    s().removeRelationship(id);
    expect(s().relationships).toEqual([]);
    s().undo();
    expect(s().relationships[0].label).toBe('depends');
  });
});

describe('addBoundary', () => {
  it('stores the ids and the label as one undo step; an empty list records nothing', () => {
    s().addBoundary([], 'Group');
    expect(s().history).toEqual([]);
    const ids = ['a1', 'a2'];
    s().addBoundary(ids, 'Group');
    ids.push('x');
    expect(s().boundaries).toEqual([{ nodeIds: ['a1', 'a2'], label: 'Group' }]);
    s().deleteNode('a');
    expect(s().boundaries).toEqual([]);
    s().undo();
    s().undo();
    expect(s().boundaries).toEqual([]);
  });
});

describe('positions and anchors', () => {
  it('setManualPosition and clearManualPosition publish new maps', () => {
    const first = s().manualPositions;
    s().setManualPosition('a', 10, 20);
    expect(s().manualPositions).toEqual({ a: { x: 10, y: 20 } });
    expect(first).toEqual({});
    s().clearManualPosition('a');
    expect(s().manualPositions).toEqual({});
  });

  it('setAnchorOverride sets one side, keeping the other', () => {
    s().setAnchorOverride('e:root:a', 'from', 1);
    s().setAnchorOverride('e:root:a', 'to', 2);
    s().setAnchorOverride('e:root:a', 'from', 3);
    expect(s().anchorOverrides).toEqual({ 'e:root:a': { from: 3, to: 2 } });
  });

  it('resetNodeAnchors removes the edges to and from the node and its relationships', () => {
    s().addRelationship('a', 'c');
    s().addRelationship('b', 'c');
    const [ac, bc] = s().relationships;
    store.setState({
      anchorOverrides: {
        'e:root:a': { from: 1 }, 'e:a:a1': { to: 1 }, 'e:a:a2': { from: 2 }, 'e:root:b': { to: 3 },
        [`r:${ac.id}`]: { from: 1 }, [`r:${bc.id}`]: { to: 2 }, 'e:b:b1': {},
      },
    });
    s().resetNodeAnchors('a');
    expect(Object.keys(s().anchorOverrides)).toEqual(['e:root:b', `r:${bc.id}`, 'e:b:b1']);
    s().resetAllAnchors();
    expect(s().anchorOverrides).toEqual({});
    expect(s().history).toHaveLength(4);
    s().undo();
    expect(Object.keys(s().anchorOverrides)).toHaveLength(3);
  });
});

describe('navigateToNode', () => {
  it.each([
    ['a', 'child', 'a1'],
    ['a', 'parent', 'root'],
    ['a', 'next-sibling', 'b'],
    ['b', 'prev-sibling', 'a'],
    ['root', 'parent', 'root'],
    ['c', 'next-sibling', 'c'],
    ['a', 'prev-sibling', 'a'],
    ['c', 'child', 'c'],
    ['a2', 'next-sibling', 'a2'],
  ] as const)('from %s to the %s', (from, direction, to) => {
    s().selectNode(from);
    s().navigateToNode(direction);
    expect(s().selectedNodeId).toBe(to);
  });

  it('does not enter a collapsed node nor move without a selection', () => {
    s().toggleCollapse('a');
    s().selectNode('a');
    s().navigateToNode('child');
    expect(s().selectedNodeId).toBe('a');
    s().selectNode(null);
    s().navigateToNode('child');
    expect(s().selectedNodeId).toBeNull();
  });
});

it('setProjectName stores the text unchanged', () => {
  s().setProjectName('  spaced  ');
  expect(s().projectName).toBe('  spaced  ');
});

it('node ids survive moves, edits, undo and redo', () => {
  const ids = () => JSON.stringify(s().getAllNodes().map((x) => x.id).sort());
  const start = ids();
  s().moveNode('a1', 'c');
  s().updateNodeText('a1', 'moved');
  s().undo();
  s().undo();
  s().redo();
  expect(ids()).toBe(start);
});
