import { expect, test } from 'vitest';
import { createNode } from '../document/tree';
import type { MindMapNode } from '../document/records';
import { visibleEdges, visibleNodes, visibleParts } from './visible';

const n = (id: string, children: MindMapNode[] = [], collapsed = false) => createNode(id, { id, children, collapsed });

test('visibleParts walks like visibleNodes and visibleEdges, keying a repeated id apart', () => {
  const root = n('r', [n('a', [n('a1'), n('x')]), n('hidden', [n('h1')], true), n('x', [n('x1')]), n('x')]);
  const parts = visibleParts(root);
  expect(parts.nodes.map((v) => [v.node.id, v.depth])).toEqual(visibleNodes(root).map((v) => [v.node.id, v.depth]));
  expect(parts.edges).toEqual(visibleEdges(root));
  expect(parts.nodes.map((v) => v.key)).toEqual(['r', 'a', 'a1', 'x', 'hidden', 'x#1', 'x1', 'x#2']);
  expect([...parts.indexOf]).toEqual([['r', 0], ['a', 1], ['a1', 2], ['x', 3], ['hidden', 4], ['x1', 6]]);
});
