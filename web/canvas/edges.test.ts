import { describe, expect, test } from 'vitest';
import { boundaryPoint, edgeColor, lineEnds, relationshipColor, relationshipGeometry, treeEdgePath } from './edges';
import { testNode } from '../../tests/support/testNodes';
import type { NodeStyle } from '../document/records';

const parent = { x: 0, y: 0, w: 200, h: 60 };
const child = { x: 230, y: -26, w: 160, h: 42 };

const near = (p: { x: number; y: number }, x: number, y: number) => {
  expect(p.x).toBeCloseTo(x, 3);
  expect(p.y).toBeCloseTo(y, 3);
};

describe('boundaryPoint', () => {
  test.each([
    ['right', 0, 100, 0],
    ['down', Math.PI / 2, 0, 30],
    ['left', Math.PI, -100, 0],
    ['up', -Math.PI / 2, 0, -30],
    ['steep ray meets the top', -1.2, Math.cos(-1.2) * (30 / Math.sin(1.2)), -30],
    ['flat ray meets the side', 0.1, 100, Math.sin(0.1) * (100 / Math.cos(0.1))],
  ])('%s on a 200 × 60 box', (_n, angle, x, y) => {
    near(boundaryPoint(200, 60, angle), x, y);
  });

  test('on a square an angle of π/4 meets the corner', () => {
    near(boundaryPoint(80, 80, Math.PI / 4), 40, 40);
  });
});

describe('tree edges', () => {
  test('default ends follow the line between the centres', () => {
    const { start, end } = lineEnds(parent, child);
    near(start, 100, -11.304);
    near(end, 150, -16.957);
    const path = treeEdgePath(parent, child);
    const nums = path.match(/-?\d+(\.\d+)?(e-?\d+)?/g)!.map(Number);
    // M start C (mx, start.y), (mx, end.y), end
    expect(nums[2]).toBeCloseTo(125, 9);
    expect(nums[4]).toBeCloseTo(125, 9);
    expect(nums[3]).toBeCloseTo(nums[1], 9);
    expect(nums[5]).toBeCloseTo(nums[7], 9);
  });

  test.each([
    ['from 0: middle of the right side', 0, undefined, 'start', 100, 0],
    ['from π/2: middle of the bottom', Math.PI / 2, undefined, 'start', 0, 30],
    ['to π: middle of the child left side', undefined, Math.PI, 'end', 150, -26],
    ['null behaves as absent', null, null, 'start', 100, -11.304],
  ] as const)('%s', (_n, from, to, which, x, y) => {
    const ends = lineEnds(parent, child, from, to);
    near(ends[which], x, y);
  });

  const style = (s: Partial<NodeStyle>): NodeStyle => ({ backgroundColor: null, textColor: null, borderColor: null, shape: null, fontSize: null, ...s });
  test.each([
    ['border colour first', style({ borderColor: '#ff0000', backgroundColor: '#00ff00' }), false, '#ff0000'],
    ['then background', style({ backgroundColor: '#00ff00' }), false, '#00ff00'],
    ['the root default', style({}), true, '#ffffff'],
    ['other nodes default', style({}), false, '#555555'],
    ['no style at all', undefined, false, '#555555'],
  ])('edge colour: %s', (_n, s, isRoot, colour) => {
    expect(edgeColor(testNode('p', { style: s as NodeStyle }), isRoot)).toBe(colour);
  });
});

describe('relationships', () => {
  test('bow upward with the label at the middle of the curve', () => {
    const a = { x: 0, y: 0, w: 100, h: 40 };
    const b = { x: 200, y: 0, w: 100, h: 40 };
    const g = relationshipGeometry(a, b);
    near(g.start, 50, 0);
    near(g.end, 150, 0);
    near(g.control, 100, -40);
    expect([g.labelX, g.labelY]).toEqual([100, -20]);
    const back = relationshipGeometry(b, a);
    near(back.control, 100, -40);
    near(back.start, 150, 0);
  });
});

test('records where a colour belongs give their text form, never a throw', () => {
  const odd = { toString: 0 } as never;
  const node = testNode('p', { style: { backgroundColor: null, textColor: null, borderColor: odd, shape: 'rect', fontSize: null } });
  expect(edgeColor(node, false)).toBe('[object Object]');
  const rel = { id: 'r', fromId: 'a', toId: 'b', label: '', style: { color: odd, dashed: true } };
  expect(relationshipColor(rel)).toBe('[object Object]');
});
