import { describe, expect, it } from 'vitest';
import type { MindMapNode } from './records';
import { createNode, relationshipLinks } from './tree';
import {
  affinityComponents,
  balanceChildren,
  comparatorFor,
  orderByAffinity,
  orderCost,
  reorderByAffinity,
  siblingAffinity,
  sortChildrenOf,
} from './ordering';

const n = (id: string, children: MindMapNode[] = [], extra: Partial<MindMapNode> = {}) =>
  createNode(id, { id, children, ...extra });
/** A node whose subtree holds `size` nodes, itself included. */
const sized = (id: string, size: number) => n(id, Array.from({ length: size - 1 }, (_, i) => n(`${id}.${i}`)));
const ids = (node: MindMapNode) => node.children.map((c) => c.id);
const links = (...pairs: [string, string][]) =>
  relationshipLinks(pairs.map(([fromId, toId], i) => ({ id: `r${i}`, fromId, toId, label: '', style: { color: '', dashed: true } })));

describe('sort keys', () => {
  // [key, direction, children, expected ids]
  const cases: [string, string | undefined, MindMapNode[], string[]][] = [
    ['alphabetical', 'asc', ['beta', 'Apple', 'apple', 'alpha'].map((t) => n(t)), ['alpha', 'Apple', 'apple', 'beta']],
    // equal under case: the same relative order in both directions, so "desc" is no reverse
    ['alphabetical', 'desc', ['alpha', 'Apple', 'apple', 'beta'].map((t) => n(t)), ['beta', 'Apple', 'apple', 'alpha']],
    ['alphabetical', 'asc', [n('e2', [], { text: 'été' }), n('e1', [], { text: 'Ete' })], ['e2', 'e1']],
    // digits compare as characters
    ['alphabetical', 'asc', [n('9'), n('10')], ['10', '9']],
    ['alphabetical', 'sideways', [n('b'), n('a')], ['a', 'b']],
    ['child-count', 'asc', [sized('three', 3), n('none'), sized('two', 2)], ['none', 'two', 'three']],
    ['subtree-size', 'desc', [n('leaf'), n('deep', [n('d1', [n('d2'), n('d3')])]), sized('wide', 3)], ['deep', 'wide', 'leaf']],
    [
      'priority', 'asc',
      [n('none'), n('bolt', [], { markers: ['bolt'] }), n('star', [], { markers: ['star'] }), n('flag', [], { markers: ['star', 'flag'] })],
      ['flag', 'star', 'bolt', 'none'],
    ],
    [
      'progress', 'desc',
      [n('unset'), n('half', [], { progress: 50 }), n('nulled', [], { progress: null }), n('done', [], { progress: 100 })],
      ['done', 'half', 'unset', 'nulled'],
    ],
    ['type', 'asc', [n('t'), n('i', [], { type: 'image' })], ['i', 't']],
  ];
  it.each(cases)('%s %s', (key, direction, children, expected) => {
    const parent = n('p', children);
    expect(ids(sortChildrenOf(parent, key, comparatorFor(key, direction)!, direction))).toEqual(expected);
  });

  it('an unknown key has no comparison; a list already in order is returned as it was', () => {
    expect(comparatorFor('colour')).toBeNull();
    expect(comparatorFor('constructor')).toBeNull();
    const parent = n('p', [n('a'), n('b')]);
    expect(sortChildrenOf(parent, 'alphabetical', comparatorFor('alphabetical')!)).toBe(parent);
  });
});

describe('balanceChildren', () => {
  it.each([
    [[5, 3, 2, 1]],
    [[1, 2, 3, 5]],
    [[2, 5, 1, 3]],
  ])('branches of %j nodes become 5, 3, 1, 2', (sizes) => {
    const parent = n('p', sizes.map((size) => sized(`s${size}`, size)));
    expect(ids(balanceChildren(parent))).toEqual(['s5', 's3', 's1', 's2']);
  });

  it('equal branches keep their order', () => {
    const parent = n('p', ['a', 'b', 'c', 'd'].map((id) => sized(id, 2)));
    expect(balanceChildren(parent)).toBe(parent);
  });
});

describe('affinity', () => {
  it('counts links between subtrees, repeats included, and nothing inside one subtree or outside all', () => {
    const children = [n('a', [n('a1')]), n('b'), n('c')];
    const aff = siblingAffinity(children, links(['a1', 'b'], ['b', 'a'], ['b', 'a'], ['a', 'a1'], ['c', 'elsewhere']));
    expect(aff).toEqual([[0, 3, 0], [3, 0, 0], [0, 0, 0]]);
  });

  it('groups linked indices breadth first, each group from its lowest index', () => {
    const aff = [
      [0, 0, 0, 1],
      [0, 0, 0, 0],
      [0, 0, 0, 1],
      [1, 0, 1, 0],
    ];
    expect(affinityComponents(aff)).toEqual([[0, 3, 2], [1]]);
  });

  // Every order of the items, to check the exhaustive search against.
  const permutations = (items: number[]): number[][] =>
    items.length <= 1 ? [items] : items.flatMap((x, i) => permutations(items.filter((_, j) => j !== i)).map((p) => [x, ...p]));

  it('up to eight items get an order of least cost, the given order winning a tie', () => {
    let seed = 7;
    const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    for (let trial = 0; trial < 40; trial++) {
      const size = 3 + (trial % 4);
      const aff = Array.from({ length: size }, () => new Array<number>(size).fill(0));
      for (let i = 0; i < size; i++) {
        for (let j = i + 1; j < size; j++) aff[i][j] = aff[j][i] = random() < 0.4 ? Math.floor(random() * 3) : 0;
      }
      const items = Array.from({ length: size }, (_, i) => i);
      const order = orderByAffinity(items, aff);
      const least = Math.min(...permutations(items).map((p) => orderCost(p, aff)));
      expect(order.slice().sort()).toEqual(items);
      expect(orderCost(order, aff)).toBe(least);
      if (orderCost(items, aff) === least) expect(order).toEqual(items);
    }
  });

  it('a chain given out of order is laid out end to end', () => {
    // 0-2, 2-1, 1-3: the least-cost order walks the chain
    const aff = [
      [0, 0, 1, 0],
      [0, 0, 1, 1],
      [1, 1, 0, 0],
      [0, 1, 0, 0],
    ];
    expect(orderByAffinity([0, 1, 2, 3], aff)).toEqual([0, 2, 1, 3]);
  });

  it('nine siblings below the top: a triangle and a chain, ordered by the greedy walk, each once', () => {
    const c = Array.from({ length: 9 }, (_, i) => n(`c${i}`, [n(`c${i}.x`)]));
    const pairs: [string, string][] = [['c0', 'c1'], ['c1.x', 'c2'], ['c2', 'c0.x']];
    for (let i = 2; i < 8; i++) pairs.push([`c${i}.x`, `c${i + 1}`]);
    const result = reorderByAffinity(n('p', c), links(...pairs), false);
    expect(ids(result)).toEqual(['c2', 'c0', 'c1', 'c3', 'c4', 'c5', 'c6', 'c7', 'c8']);
  });

  it('at the top a linked pair goes whole to the right side', () => {
    const top = n('top', ['A', 'B', 'C', 'D'].map((id) => n(id)));
    expect(ids(reorderByAffinity(top, links(['A', 'B']), true))).toEqual(['A', 'C', 'B', 'D']);
    // below the top the same pair only moves together
    expect(ids(reorderByAffinity(n('p', ['C', 'A', 'D', 'B'].map((id) => n(id))), links(['B', 'A']), false))).toEqual(['A', 'B', 'C', 'D']);
  });

  it('at the top whole groups fill the sides, the right one first while it holds no more children', () => {
    // A-B (weight 4, dealt first) goes right; C-D-E (weight 4) left; F alone back to the smaller right side.
    const top = n('top', ['A', 'B', 'C', 'D', 'E', 'F'].map((id) => n(id)));
    const result = reorderByAffinity(top, links(['A', 'B'], ['A', 'B'], ['C', 'D'], ['D', 'E']), true);
    expect(ids(result)).toEqual(['A', 'C', 'B', 'D', 'F', 'E']);
  });

  it('reorders deeper levels and leaves unlinked subtrees as they were', () => {
    const untouched = n('u', [n('u1'), n('u2')]);
    const top = n('top', [untouched, n('m', [n('x'), n('y'), n('z')])]);
    const result = reorderByAffinity(top, links(['x', 'z']), true);
    expect(ids(result)).toEqual(['u', 'm']);
    expect(ids(result.children[1])).toEqual(['x', 'z', 'y']);
    expect(result.children[0]).toBe(untouched);
    const linkedInsideOne = n('top', [n('a', [n('a1')]), n('b')]);
    expect(reorderByAffinity(linkedInsideOne, links(['a', 'a1']), true)).toBe(linkedInsideOne);
  });
});
