import { beforeEach, describe, expect, it } from 'vitest';
import type { MindMapNode, Relationship } from './records';
import { createNode } from './tree';
import { createDocumentStore } from '../app/documentStore';
import { type DocumentState, type DocumentStore } from './store';

const n = (id: string, children: MindMapNode[] = [], extra: Partial<MindMapNode> = {}) =>
  createNode(id, { id, children, ...extra });
const rel = (id: string, fromId: string, toId: string): Relationship =>
  ({ id, fromId, toId, label: '', style: { color: '#555555', dashed: true } });

let store: DocumentStore;
const s = () => store.getState();
const childIds = (id: string) => s().findNode(id)!.children.map((c) => c.id);

// The loaded top node is "top", not "root": the operations must act on the tree's own top.
// top ── b (b2, b1), a (a3, a1, a2 collapsed (x, w)), c
beforeEach(() => {
  store = createDocumentStore();
  const a2 = n('a2', [n('x'), n('w')], { collapsed: true });
  s().loadFromData({ root: n('top', [n('b', [n('b2'), n('b1')]), n('a', [n('a3'), n('a1'), a2]), n('c')]) }, null);
});

type Op = [string, (st: DocumentState) => void];

describe('preconditions tested before the history step', () => {
  const nothing: Op[] = [
    ['sortChildren of a leaf', (st) => st.sortChildren('c', 'alphabetical')],
    ['sortChildren of a missing node', (st) => st.sortChildren('zz', 'alphabetical')],
    ['sortAllDescendants of a missing node', (st) => st.sortAllDescendants('zz', 'alphabetical')],
    ['balanceTree of a node with one child', (st) => st.balanceTree('x')],
    ['balanceTree of a missing node', (st) => st.balanceTree('zz')],
    ['cleanRelationshipLayout without relationships', (st) => st.cleanRelationshipLayout('top')],
    ['cleanFormulaLayout without formula links', (st) => st.cleanFormulaLayout('top')],
  ];
  it.each(nothing)('%s records nothing', (_name, op) => {
    // a formula that names only its own node links nothing
    store.setState({ root: { ...s().root, formulas: { text: '={top}' } } });
    const root = s().root;
    op(s());
    expect(s().history).toEqual([]);
    expect(s().isDirty).toBe(false);
    expect(s().root).toBe(root);
  });

  const stepOnly: Op[] = [
    ['sortChildren with an unknown key', (st) => st.sortChildren('top', 'colour')],
    ['sortAllDescendants with an unknown key', (st) => st.sortAllDescendants('top', 'colour')],
  ];
  it.each(stepOnly)('%s records one step and publishes nothing', (_name, op) => {
    const root = s().root;
    op(s());
    expect(s().history).toHaveLength(1);
    expect(s().isDirty).toBe(true);
    expect(s().root).toBe(root);
  });
});

describe('reordering', () => {
  it('sortChildren sorts one level; undo brings the old order back', () => {
    s().sortChildren('top', 'alphabetical');
    expect(childIds('top')).toEqual(['a', 'b', 'c']);
    expect(childIds('a')).toEqual(['a3', 'a1', 'a2']);
    expect(s().history).toHaveLength(1);
    s().undo();
    expect(childIds('top')).toEqual(['b', 'a', 'c']);
  });

  it('sortAllDescendants sorts every level in one step, collapsed branches included', () => {
    s().sortAllDescendants('top', 'alphabetical', 'desc');
    expect(childIds('top')).toEqual(['c', 'b', 'a']);
    expect(childIds('a')).toEqual(['a3', 'a2', 'a1']);
    expect(childIds('a2')).toEqual(['x', 'w']);
    expect(childIds('b')).toEqual(['b2', 'b1']);
    expect(s().history).toHaveLength(1);
    // an untouched branch is the same record as before
    const b = s().findNode('b');
    s().sortAllDescendants('a', 'alphabetical');
    expect(childIds('a')).toEqual(['a1', 'a2', 'a3']);
    expect(childIds('a2')).toEqual(['w', 'x']);
    expect(s().findNode('b')).toBe(b);
  });

  it('balanceTree without an id balances the loaded top node', () => {
    s().balanceTree();
    // sizes: a 6, b 3, c 1 -> first list a, second b then c
    expect(childIds('top')).toEqual(['a', 'b', 'c']);
    expect(s().history).toHaveLength(1);
  });

  it('cleanRelationshipLayout deals the loaded top node\'s sides and empties positions and anchors', () => {
    s().addRelationship('a1', 'c');
    store.setState({ manualPositions: { a: { x: 1, y: 2 } }, anchorOverrides: { 'e:top:a': { from: 1 } } });
    s().cleanRelationshipLayout();
    // a and c take the right side (0 and 2), b the left
    expect(childIds('top')).toEqual(['a', 'b', 'c']);
    expect(childIds('a')).toEqual(['a3', 'a1', 'a2']);
    expect(s().manualPositions).toEqual({});
    expect(s().anchorOverrides).toEqual({});
    expect(s().history).toHaveLength(2);
  });

  it.each([
    ['a link between a node and its own descendant', 'top', ['a2', 'x']],
    ['a node that is not in the tree', 'zz', ['b1', 'c']],
  ])('cleanRelationshipLayout of %s keeps the order and still empties positions and anchors', (_name, id, [from, to]) => {
    store.setState({
      relationships: [rel('r', from, to)],
      manualPositions: { b: { x: 1, y: 2 } },
      anchorOverrides: { 'r:r': { to: 2 } },
    });
    const root = s().root;
    s().cleanRelationshipLayout(id);
    expect(s().root).toBe(root);
    expect(s().manualPositions).toEqual({});
    expect(s().anchorOverrides).toEqual({});
    expect(s().history).toHaveLength(1);
  });

  it('cleanFormulaLayout orders by formula references alone', () => {
    // c refers to a1 by name; the relationship between b and c is not used
    store.setState({
      root: { ...s().root, children: s().root.children.map((ch) => (ch.id === 'c' ? { ...ch, formulas: { text: '={A1}.text' } } : ch)) },
      relationships: [rel('r', 'b', 'c')],
    });
    s().cleanFormulaLayout('top');
    expect(childIds('top')).toEqual(['a', 'b', 'c']);
    expect(s().history).toHaveLength(1);
  });
});

describe('every reorder keeps the same children', () => {
  // Random maps with random relationships and formula references; after each operation every node
  // holds the same children as before, in some order.
  let seed = 12345;
  const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
  const pick = <T,>(list: T[]) => list[Math.floor(random() * list.length)];

  function randomMap(): { root: MindMapNode; relationships: Relationship[] } {
    const all: MindMapNode[] = [];
    let next = 0;
    const grow = (depth: number): MindMapNode => {
      const id = `n${next++}`;
      const kids = depth < 3 ? Math.floor(random() * (depth === 0 ? 12 : 5)) : 0;
      const node = n(id, Array.from({ length: kids }, () => grow(depth + 1)), {
        text: pick(['alpha', 'Beta', 'gamma', 'alpha', '', '10', '9']),
        markers: random() < 0.5 ? [pick(['star', 'flag', 'priority-1', 'bolt'])] : [],
        progress: random() < 0.6 ? Math.floor(random() * 101) : undefined,
      });
      all.push(node);
      return node;
    };
    const root = grow(0);
    for (const node of all) if (random() < 0.15) node.formulas = { text: `={${pick(all).text}}` };
    const relationships = Array.from({ length: Math.floor(random() * 15) }, (_, i) =>
      rel(`r${i}`, pick(all).id, pick(all).id));
    return { root, relationships };
  }

  const childSets = (node: MindMapNode, out = new Map<string, string[]>()) => {
    out.set(node.id, node.children.map((c) => c.id).sort());
    node.children.forEach((c) => childSets(c, out));
    return out;
  };

  const ops: Op[] = [
    ['sortChildren', (st) => st.sortChildren(st.root.id, pick(['alphabetical', 'priority', 'progress', 'type']), pick(['asc', 'desc']))],
    ['sortAllDescendants', (st) => st.sortAllDescendants(st.root.id, pick(['alphabetical', 'child-count', 'subtree-size', 'priority', 'progress']), pick(['asc', 'desc']))],
    ['balanceTree', (st) => st.balanceTree()],
    ['cleanRelationshipLayout', (st) => st.cleanRelationshipLayout()],
    ['cleanFormulaLayout', (st) => st.cleanFormulaLayout()],
  ];
  it.each(ops)('%s', (_name, op) => {
    for (let trial = 0; trial < 30; trial++) {
      s().loadFromData(randomMap(), null);
      const before = childSets(s().root);
      op(s());
      expect(childSets(s().root)).toEqual(before);
    }
  });
});
