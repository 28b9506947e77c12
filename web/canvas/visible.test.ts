import { describe, expect, test } from 'vitest';
import { createNode } from '../document/tree';
import type { MindMapNode } from '../document/records';
import { partsMeeting, visibleEdges, visibleNodes, visibleParts } from './visible';
import { computeLayout, walkableLayout, type NodeBox, type NodePositions } from './layout';
import { boxRect, meets, unionRect, type Rect } from './spatialIndex';

const n = (id: string, children: MindMapNode[] = [], collapsed = false) => createNode(id, { id, children, collapsed });

test('visibleParts walks like visibleNodes and visibleEdges, keying a repeated id apart', () => {
  const root = n('r', [n('a', [n('a1'), n('x')]), n('hidden', [n('h1')], true), n('x', [n('x1')]), n('x')]);
  const parts = visibleParts(root);
  expect(parts.nodes.map((v) => [v.node.id, v.depth])).toEqual(visibleNodes(root).map((v) => [v.node.id, v.depth]));
  expect(parts.edges).toEqual(visibleEdges(root));
  expect(parts.nodes.map((v) => v.key)).toEqual(['r', 'a', 'a1', 'x', 'hidden', 'x#1', 'x1', 'x#2']);
  expect([...parts.indexOf]).toEqual([['r', 0], ['a', 1], ['a1', 2], ['x', 3], ['hidden', 4], ['x1', 6]]);
});

describe('parts meeting an area, walked down the layout tree', () => {
  // A small generator of seeded numbers, so a failing map can be made again.
  const random = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);

  function randomMap(next: () => number, size: number) {
    const root = n('root');
    const all = [root];
    for (let i = 1; i < size; i++) {
      const parent = all[Math.floor(next() * all.length)];
      const child = n(`n${i}`, [], next() < 0.08);
      child.text = 'x'.repeat(Math.floor(next() * 80));
      parent.children.push(child);
      all.push(child);
    }
    // a few dragged nodes take their subtrees far from their parents
    const manual: Record<string, { x: number; y: number }> = {};
    for (let i = 0; i < 3; i++) manual[all[1 + Math.floor(next() * (size - 1))].id] = { x: (next() - 0.5) * 6000, y: (next() - 0.5) * 6000 };
    return { root, all, manual };
  }

  /** The same lists from every visible node and edge tested one by one. */
  function byTestingAll(root: MindMapNode, positions: NodePositions, area: Rect, pinned: string[], own: string | null) {
    const parts = visibleParts(root);
    const span = (a: NodeBox, b: NodeBox) => unionRect(boxRect(a), boxRect(b));
    return {
      nodes: parts.nodes.filter((v) => pinned.includes(v.node.id) || meets(boxRect(positions.get(v.node.id)!), area)),
      edges: parts.edges.filter((e) => meets(span(positions.get(e.parent.id)!, positions.get(e.child.id)!), area)),
      ownEdges: parts.edges.filter((e) => e.parent.id === own || e.child.id === own),
    };
  }

  test('gives what testing every node and edge gives, on random maps, areas and pinned nodes', () => {
    const next = random(7);
    for (let round = 0; round < 40; round++) {
      const { root, all, manual } = randomMap(next, 2 + Math.floor(next() * 300));
      const positions = computeLayout(root, round % 2 ? manual : {});
      const layout = walkableLayout(positions)!;
      expect(layout.root).toBe(root);
      for (let q = 0; q < 5; q++) {
        const x = (next() - 0.5) * 8000, y = (next() - 0.5) * 8000;
        const area = { minX: x, minY: y, maxX: x + next() * 3000, maxY: y + next() * 2000 };
        const pinned = [all[Math.floor(next() * all.length)].id, 'root', 'not-a-node'];
        expect(partsMeeting(layout, area, pinned, pinned[0]), `round ${round}, area ${q}`)
          .toEqual(byTestingAll(root, positions, area, pinned, pinned[0]));
      }
    }
  });

  test('a layout with a repeated id, or boxes the layout did not place, have no tree to walk', () => {
    expect(walkableLayout(computeLayout(n('r', [n('a', [n('x')]), n('x')])))).toBeUndefined();
    expect(walkableLayout(new Map([['r', { x: 0, y: 0, w: 1, h: 1 }]]))).toBeUndefined();
    expect(walkableLayout(computeLayout(n('r')))).toBeDefined();
  });
});
