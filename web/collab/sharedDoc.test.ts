import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createStore } from 'zustand/vanilla';
import type { MindMapNode, Relationship } from '../document/records';
import { createNode } from '../document/tree';
import {
  applySharedToLocal, attachSharedDoc, buildTreeFromShared, createSharedNode, flattenTree, joinSharedDoc,
  pushLocalToShared, trackSharedChanges, type SharedState,
} from './sharedDoc';

type Store = ReturnType<typeof makeStore>;

function makeStore(root: MindMapNode, extra: Partial<SharedState> = {}) {
  return createStore<SharedState>()(() => ({
    root, projectName: 'Trip', manualPositions: {}, anchorOverrides: {}, relationships: [], boundaries: [], ...extra,
  }));
}

function twoLevel(): MindMapNode {
  return createNode('Trip', {
    id: 'root',
    children: [
      createNode('Pack', { id: 'a', children: [createNode('Socks', { id: 'a1' })] }),
      createNode('Book', { id: 'b' }),
    ],
  });
}

/** A client: a store mirrored into its own Y.Doc. */
function client(root: MindMapNode, extra: Partial<SharedState> = {}): { store: Store; doc: Y.Doc } {
  const store = makeStore(root, extra);
  const doc = new Y.Doc();
  attachSharedDoc(store, doc);
  return { store, doc };
}

/** Relays every update between the docs, as the service does; `apply` mirrors remote updates into stores. */
function relay(clients: { store?: Store; doc: Y.Doc }[], apply = true) {
  for (const from of clients) {
    from.doc.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin === 'relay') return;
      for (const to of clients) {
        if (to === from) continue;
        Y.applyUpdate(to.doc, update, 'relay');
        if (apply && to.store) applySharedToLocal(to.store);
      }
    });
  }
}

/** Which keys of which shared entries one push writes. */
function changedBy(doc: Y.Doc, push: () => void): string[] {
  const seen: string[] = [];
  const record = (tx: Y.Transaction) => {
    tx.changed.forEach((keys, type) => {
      const owner = type._item ? (type._item.parentSub ?? '') : '';
      keys.forEach((k) => seen.push(`${owner}${owner ? '.' : ''}${k ?? '[]'}`));
    });
  };
  doc.on('afterTransaction', record);
  push();
  doc.off('afterTransaction', record);
  return seen.sort();
}

describe('pushLocalToShared', () => {
  it('seeds an empty shared document with meta and one node map per node', () => {
    const { store, doc } = client(twoLevel());
    pushLocalToShared(store);
    expect(doc.getMap('meta').toJSON()).toEqual({ rootId: 'root', projectName: 'Trip' });
    const nodes = doc.getMap('nodes').toJSON() as Record<string, { parentId: string | null; childrenIds: string[] }>;
    expect(Object.keys(nodes).sort()).toEqual(['a', 'a1', 'b', 'root']);
    expect(Object.entries(nodes).filter(([, n]) => n.parentId === null).map(([id]) => id)).toEqual(['root']);
    expect(nodes.root.childrenIds).toEqual(['a', 'b']);
    expect(Array.from((doc.getMap('nodes').get('root') as Y.Map<unknown>).keys()).slice(0, 11)).toEqual(
      ['id', 'text', 'type', 'imageUrl', 'size', 'parentId', 'collapsed', 'notes', 'childrenIds', 'markers', 'style']);
    for (const name of ['manualPositions', 'anchorOverrides']) expect(doc.getMap(name).size).toBe(0);
    for (const name of ['relationships', 'boundaries']) expect(doc.getArray(name).length).toBe(0);
  });

  it.each([['against the shared document', false], ['against the last agreed state', true]])('writes only what an edit changed, compared %s', (_name, withBase) => {
    const rel: Relationship = { id: 'r1', fromId: 'a', toId: 'b', label: 'x', style: { color: '#f00', dashed: true } };
    const { store, doc } = client(twoLevel(), { relationships: [rel], manualPositions: { b: { x: 1, y: 2 } } });
    pushLocalToShared(store);
    const edit = (change: (s: SharedState) => Partial<SharedState>) =>
      changedBy(doc, () => {
        const before = store.getState();
        store.setState(change(before));
        pushLocalToShared(store, withBase ? before : undefined);
      });
    const rename = (root: MindMapNode, id: string, text: string): MindMapNode =>
      root.id === id ? { ...root, text } : { ...root, children: root.children.map((c) => rename(c, id, text)) };

    expect(edit(() => ({}))).toEqual([]);
    expect(edit((s) => ({ root: rename(s.root, 'a1', 'Wool socks') }))).toEqual(['a1.text']);
    expect(edit(() => ({ projectName: 'Holiday' }))).toEqual(['projectName']);
    expect(edit((s) => ({ relationships: [{ ...s.relationships![0], label: 'y' }] }))).toEqual(['[]']);
    expect(edit(() => ({ manualPositions: { b: { x: 1, y: 3 } } }))).toEqual(['b']);
    // Deleting a subtree removes all its node maps and keeps the positions the store keeps.
    expect(edit((s) => ({ root: { ...s.root, children: s.root.children.slice(1) } }))).toEqual(
      ['a', 'a1', 'childrenIds.[]']);
    expect(Object.keys(doc.getMap('nodes').toJSON()).sort()).toEqual(['b', 'root']);
    expect(doc.getMap('manualPositions').toJSON()).toEqual({ b: { x: 1, y: 3 } });
  });

  it('leaves a child list, markers or style of the wrong kind as they are', () => {
    const { store, doc } = client(twoLevel());
    pushLocalToShared(store);
    const a = doc.getMap('nodes').get('a') as Y.Map<unknown>;
    a.set('markers', 'not a list');
    a.set('style', 7);
    store.setState({ root: { ...store.getState().root, text: 'Trip 2' } });
    expect(() => pushLocalToShared(store)).not.toThrow();
    expect(a.get('markers')).toBe('not a list');
    expect(buildTreeFromShared(doc.getMap('nodes'), 'root')!.children[0]).toMatchObject({ markers: [], style: {} });
  });
});

describe('between participants', () => {
  it('a node with formulas, variables, actions and progress arrives unchanged', () => {
    const rich = createNode('Budget', {
      id: 'root', formulas: { text: '=sum(children.vars.cost)' }, vars: { cost: 3, tags: ['a'] },
      actions: [{ id: 'x', name: 'Go', enabled: true, trigger: { type: 'onClick' }, script: [{ op: 'set', v: { n: 1 } }] }],
      progress: 40, progressLabel: true, size: { width: 120, height: 40 }, markers: ['star'],
      style: { backgroundColor: '#111', textColor: null, borderColor: null, shape: 'ellipse', fontSize: 18 },
      children: [createNode('Leaf', { id: 'leaf' })],
    });
    const a = client(rich);
    const b = client(createNode('other', { id: 'root' }));
    relay([a, b]);
    pushLocalToShared(a.store);
    expect(b.store.getState().root).toEqual(a.store.getState().root);
    // Removing the progress removes it on the other side too.
    const { progress: _p, progressLabel: _l, ...rest } = a.store.getState().root;
    a.store.setState({ root: rest as MindMapNode });
    pushLocalToShared(a.store);
    expect(b.store.getState().root).not.toHaveProperty('progress');
    expect(b.store.getState().root).toEqual(a.store.getState().root);
  });

  it('a remote change rebuilds only the changed nodes and their ancestors, the same as a full rebuild', () => {
    const a = client(twoLevel(), { manualPositions: { b: { x: 1, y: 1 } } });
    const b = client(twoLevel());
    relay([a, b], false);
    pushLocalToShared(a.store);
    applySharedToLocal(b.store);
    const changes = trackSharedChanges(b.doc);
    const steps: ((root: MindMapNode) => MindMapNode)[] = [
      (r) => ({ ...r, children: [{ ...r.children[0], children: [{ ...r.children[0].children[0], text: 'Wool' }] }, r.children[1]] }),
      // "a1" moves under "b", then "a" is deleted.
      (r) => ({ ...r, children: [{ ...r.children[0], children: [] }, { ...r.children[1], children: [r.children[0].children[0]] }] }),
      (r) => ({ ...r, children: [r.children[1]] }),
    ];
    for (const step of steps) {
      const before = b.store.getState();
      a.store.setState({ root: step(a.store.getState().root) });
      pushLocalToShared(a.store);
      applySharedToLocal(b.store, undefined, changes.take());
      const after = b.store.getState();
      expect(after.root).toEqual(buildTreeFromShared(b.doc.getMap('nodes'), 'root'));
      expect(after.root).toEqual(a.store.getState().root);
      expect(after.manualPositions).toBe(before.manualPositions);
    }
    // Renaming the root leaves "b" and its subtree as they were: the same objects.
    a.store.setState({ root: { ...a.store.getState().root, text: 'Renamed' } });
    const untouched = b.store.getState().root.children[0];
    pushLocalToShared(a.store);
    applySharedToLocal(b.store, undefined, changes.take());
    expect(b.store.getState().root.children[0]).toBe(untouched);
  });

  it('a cleared position stays cleared after later remote updates', () => {
    const a = client(twoLevel(), { manualPositions: { a: { x: 5, y: 5 }, b: { x: 9, y: 9 } } });
    const b = client(twoLevel());
    relay([a, b]);
    pushLocalToShared(a.store);
    expect(b.store.getState().manualPositions).toEqual({ a: { x: 5, y: 5 }, b: { x: 9, y: 9 } });
    b.store.setState({ manualPositions: { b: { x: 9, y: 9 } } });
    pushLocalToShared(b.store);
    a.store.setState({ projectName: 'Renamed' });
    pushLocalToShared(a.store);
    expect(a.store.getState().manualPositions).toEqual({ b: { x: 9, y: 9 } });
    expect(b.store.getState()).toMatchObject({ manualPositions: { b: { x: 9, y: 9 } }, projectName: 'Renamed' });
  });
});

describe('a push that was pending when a remote change arrived', () => {
  it('writes only what the store changed since it last agreed, keeping the collaborator\'s changes', () => {
    const a = client(twoLevel());
    const b = client(twoLevel());
    relay([a, b], false);
    pushLocalToShared(a.store);
    applySharedToLocal(b.store);
    const base = a.store.getState();
    const edit = (root: MindMapNode, id: string, change: Partial<MindMapNode>): MindMapNode =>
      root.id === id ? { ...root, ...change } : { ...root, children: root.children.map((c) => edit(c, id, change)) };

    // Ann renames "a" locally; before her push runs, Bob's changes arrive.
    a.store.setState({ root: edit(base.root, 'a', { text: 'Ann\'s name' }) });
    const bRoot = edit(edit(b.store.getState().root, 'a', { style: { ...b.store.getState().root.children[0].style, backgroundColor: '#123' } }),
      'b', { text: 'Bob\'s name' });
    b.store.setState({ root: { ...bRoot, children: [...bRoot.children, createNode('New', { id: 'c' })] }, projectName: 'Bob' });
    pushLocalToShared(b.store);

    pushLocalToShared(a.store, base);
    applySharedToLocal(a.store);
    applySharedToLocal(b.store);
    const root = a.store.getState().root;
    expect(root.children.map((c) => [c.id, c.text, c.style.backgroundColor])).toEqual(
      [['a', 'Ann\'s name', '#123'], ['b', 'Bob\'s name', null], ['c', 'New', null]]);
    expect(a.store.getState().projectName).toBe('Bob');
    expect(b.store.getState().root).toEqual(root);
  });
});

describe('reading peer data', () => {
  const record = (id: string, childrenIds: string[]) => ({
    id, text: id, type: 'text', imageUrl: '', size: null, parentId: null, collapsed: false, notes: '',
    childrenIds, markers: [], style: {},
  });
  const docWith = (records: [string, string[]][], meta: Record<string, string> = { rootId: 'root' }) => {
    const doc = new Y.Doc();
    const nodes = doc.getMap<unknown>('nodes');
    for (const [id, kids] of records) createSharedNode(nodes, id, record(id, kids));
    for (const [k, v] of Object.entries(meta)) doc.getMap('meta').set(k, v);
    return doc;
  };
  const ids = (n: MindMapNode): unknown => [n.id, n.children.map(ids)];

  it.each([
    ['a cycle places each node once', [['root', ['a']], ['a', ['b']], ['b', ['a', 'root']]], ['root', [['a', [['b', []]]]]]],
    ['a node under two parents is placed at its first place', [['root', ['a', 'b']], ['a', ['c']], ['b', ['c']], ['c', []]],
      ['root', [['a', [['c', []]]], ['b', []]]]],
    ['a child without a node map is dropped', [['root', ['ghost', 'a']], ['a', []]], ['root', [['a', []]]]],
  ] as [string, [string, string[]][], unknown][])('%s', (_name, records, tree) => {
    expect(ids(buildTreeFromShared(docWith(records).getMap('nodes'), 'root')!)).toEqual(tree);
  });

  it.each([
    ['no projectName', { rootId: 'top' }, 'top', 'Untitled Mind Map'],
    ['no rootId', { projectName: 'P' }, 'root', 'P'],
    ['empty values', { rootId: '', projectName: '' }, 'root', 'Untitled Mind Map'],
  ])('meta with %s', (_name, meta, rootId, projectName) => {
    const doc = docWith([[rootId, []]], meta);
    const store = makeStore(createNode('old', { id: 'old' }));
    attachSharedDoc(store, doc);
    applySharedToLocal(store);
    expect(store.getState()).toMatchObject({ root: { id: rootId }, projectName });
  });

  it('a node map without the further fields reads back with empty ones and no progress', () => {
    const node = buildTreeFromShared(docWith([['root', []]]).getMap('nodes'), 'root')!;
    expect(node).toMatchObject({ formulas: {}, vars: {}, actions: [], text: 'root', style: { shape: 'rounded-rect' } });
    expect(node).not.toHaveProperty('progress');
    expect(node).not.toHaveProperty('progressLabel');
  });

  it.each([
    ['empty nodes', [], { rootId: 'root' }],
    ['a root that nodes lacks', [['a', []]], { rootId: 'missing' }],
  ] as [string, [string, string[]][], Record<string, string>][])('%s leaves the store untouched', (_n, records, meta) => {
    const store = makeStore(twoLevel());
    const before = store.getState();
    attachSharedDoc(store, docWith(records, meta));
    applySharedToLocal(store);
    expect(store.getState()).toBe(before);
  });

  it('flattenTree defaults what a node lacks', () => {
    const bare = { id: 'root', children: [{ id: 'k', children: [] }] } as unknown as MindMapNode;
    expect(flattenTree(bare).get('k')).toEqual({
      id: 'k', text: '', type: 'text', imageUrl: '', size: null, parentId: 'root', collapsed: false, notes: '',
      childrenIds: [], markers: [], style: {},
    });
  });
});

describe('joining a live project', () => {
  it('seeds the service copy only when it is empty, else takes it and never overwrites newer work', () => {
    const service = { doc: new Y.Doc() };
    const first = client(twoLevel(), {
      relationships: [{ id: 'r1', fromId: 'a', toId: 'b', label: '', style: { color: '#fff', dashed: false } }],
    });
    relay([service, first]);
    joinSharedDoc(first.store, null);
    expect(Object.keys(service.doc.getMap('nodes').toJSON()).sort()).toEqual(['a', 'a1', 'b', 'root']);

    // A collaborator renames a node while a stale replica (an offline copy) waits to join.
    first.store.setState({ root: { ...first.store.getState().root, text: 'Newer' } });
    pushLocalToShared(first.store);
    const stale = client(twoLevel(), { relationships: first.store.getState().relationships, projectName: 'Stale' });
    Y.applyUpdate(stale.doc, Y.encodeStateAsUpdate(service.doc));
    relay([service, stale], false);
    joinSharedDoc(stale.store, null);

    expect(stale.store.getState()).toMatchObject({ root: { text: 'Newer' }, projectName: 'Trip' });
    expect(service.doc.getMap('meta').get('projectName')).toBe('Trip');
    expect((service.doc.getMap('nodes').get('root') as Y.Map<unknown>).get('text')).toBe('Newer');
    expect(service.doc.getArray('relationships').length).toBe(1);
    expect(stale.store.getState().relationships).toHaveLength(1);
  });
});

describe('concurrent rewrites of the shared lists', () => {
  const rel = (label: string): Relationship => ({ id: 'r1', fromId: 'a', toId: 'b', label, style: { color: '#555', dashed: true } });
  /** Sends each doc what the other lacks, as a reconnecting provider does. */
  const exchange = (x: Y.Doc, y: Y.Doc) => {
    const toY = Y.encodeStateAsUpdate(x, Y.encodeStateVector(y));
    const toX = Y.encodeStateAsUpdate(y, Y.encodeStateVector(x));
    Y.applyUpdate(y, toY, 'relay');
    Y.applyUpdate(x, toX, 'relay');
  };

  it('leave each relationship id and each boundary once, the same on both sides; the next push writes the list once', () => {
    const a = client(twoLevel(), {
      relationships: [rel(''), { ...rel(''), id: 'r2', label: 'two' }], boundaries: [{ nodeIds: ['a'], label: 'Box' }],
    });
    const b = client(twoLevel());
    pushLocalToShared(a.store);
    exchange(a.doc, b.doc);
    applySharedToLocal(b.store);
    const baseA = a.store.getState();
    const baseB = b.store.getState();

    // Both relabel r1 and change the boundary before they exchange updates.
    a.store.setState({ relationships: [rel('from Ann'), baseA.relationships![1]], boundaries: [{ nodeIds: ['a'], label: 'Ann' }] });
    b.store.setState({ relationships: [rel('from Bob'), baseB.relationships![1]], boundaries: [{ nodeIds: ['a', 'b'], label: 'Box' }] });
    pushLocalToShared(a.store, baseA);
    pushLocalToShared(b.store, baseB);
    exchange(a.doc, b.doc);
    applySharedToLocal(a.store);
    applySharedToLocal(b.store);
    exchange(a.doc, b.doc);
    applySharedToLocal(a.store);
    applySharedToLocal(b.store);

    const lists = (doc: Y.Doc) => ({
      relationships: doc.getArray('relationships').toJSON(), boundaries: doc.getArray('boundaries').toJSON(),
    });
    expect(lists(a.doc).relationships.map((r: Relationship) => r.id)).toEqual(['r1', 'r2']);
    expect(lists(a.doc).boundaries).toHaveLength(1);
    expect(['from Ann', 'from Bob']).toContain(lists(a.doc).relationships[0].label);
    expect(lists(b.doc)).toEqual(lists(a.doc));
    expect(a.store.getState().relationships).toEqual(lists(a.doc).relationships);
    expect(b.store.getState().relationships).toEqual(lists(a.doc).relationships);
    expect(b.store.getState().boundaries).toEqual(lists(a.doc).boundaries);

    // The next edit writes the list once.
    const agreed = a.store.getState();
    a.store.setState({ relationships: [rel('again'), agreed.relationships![1]] });
    pushLocalToShared(a.store, agreed);
    exchange(a.doc, b.doc);
    applySharedToLocal(b.store);
    expect(b.doc.getArray('relationships').toJSON().map((r: Relationship) => r.label)).toEqual(['again', 'two']);
    expect(b.store.getState().relationships).toHaveLength(2);
  });
});
