import { describe, expect, test, vi } from 'vitest';
import { showcaseNode as n } from '../document/showcases';
import { matchNodes, minimapDrawing, minimapFrame, minimapPoint, minimapRect, minimapViewport, panToCentre } from './navigation';
import { computeBounds, computeLayout, everyBox, type NodeBox } from './layout';

const boxes = (record: Record<string, NodeBox>) => new Map(Object.entries(record));
const minimapGeometry = (positions: Map<string, NodeBox>) => minimapDrawing(positions)?.geometry ?? null;

describe('matching', () => {
  const nodes = [
    { id: 'root', text: 'Central Topic' }, { id: 'a', text: 'A **bold** topic' }, { id: 'b', text: 'plain words' },
    { id: 'c', text: 'topical' }, { id: 'd' },
  ];
  test.each([
    ['TOPIC', ['root', 'a', 'c']],
    [' topic', ['root', 'a']],
    ['**', ['a']],
    ['   ', []],
    ['', []],
    ['nothing', []],
  ])('%j finds %j', (q, ids) => {
    expect(matchNodes(nodes, q).map((n) => n.id)).toEqual(ids);
  });
});

describe('minimap', () => {
  test('a single node, or all-zero bounds, shows nothing', () => {
    expect(minimapGeometry(boxes({ a: { x: 0, y: 0, w: 160, h: 42 } }))).toBeNull();
    expect(minimapGeometry(boxes({}))).toBeNull();
    expect(minimapGeometry(boxes({ a: { x: 0, y: 0, w: 0, h: 0 }, b: { x: 0, y: 0, w: 0, h: 0 } }))).toBeNull();
  });

  test('a small map is drawn at scale 1, centred', () => {
    const a = { x: -40, y: 0, w: 40, h: 20 };
    const b = { x: 40, y: 0, w: 40, h: 20 };
    const g = minimapGeometry(boxes({ a, b }))!;
    expect([g.scale, g.ox, g.oy, g.count]).toEqual([1, 100, 70, 2]);
    expect(minimapRect(a, g)).toEqual({ x: 40, y: 60, width: 40, height: 20 });
    expect(minimapRect(b, g)).toEqual({ x: 120, y: 60, width: 40, height: 20 });
  });

  test('one walk of a laid-out tree gives every box in order and the bounds the layout answers after it', () => {
    const tree = () => n('root', { id: 'root', children: [
      n('a', { id: 'a', children: [n('a1', { id: 'a1' }), n('a2', { id: 'a2' })] }), n('b', { id: 'b' }), n('c', { id: 'c' }),
    ] });
    const layout = computeLayout(tree());
    const walks = vi.spyOn(layout, 'forEach');
    const drawing = minimapDrawing(layout)!;
    expect(computeBounds(layout)).toBe(drawing.geometry.bounds);
    expect(walks).toHaveBeenCalledTimes(1);
    expect(drawing.geometry.bounds).toEqual(computeBounds(computeLayout(tree())));
    expect(drawing.geometry.count).toBe(6);
    expect(Array.from(drawing.boxes)).toEqual([...everyBox(computeLayout(tree())).values()].flatMap((b) => [b.x, b.y, b.w, b.h]));
  });

  test('a wide map spans 160; tiny boxes stay at least 2 wide', () => {
    const a = { x: 0, y: 0, w: 10, h: 10 };
    const b = { x: 1995, y: 0, w: 10, h: 10 };
    const g = minimapGeometry(boxes({ a, b }))!;
    expect(g.scale).toBeCloseTo(160 / 2005, 12);
    expect(minimapRect(b, g).x + 10 * g.scale - minimapRect(a, g).x).toBeCloseTo(160, 9);
    expect(minimapRect(a, g).width).toBe(2);
  });

  test('at zoom 2 the viewport is half as wide as at zoom 1', () => {
    const g = minimapFrame(computeBounds(boxes({ a: { x: 0, y: 0, w: 1000, h: 400 }, b: { x: 500, y: 0, w: 10, h: 10 } })));
    const v1 = minimapViewport(g, 1, 640, 400, 1280, 800);
    const v2 = minimapViewport(g, 2, 640, 400, 1280, 800);
    expect(v2.width).toBeCloseTo(v1.width / 2, 12);
    // the viewport's centre is the canvas point at the middle of the screen, (0, 0) here
    expect(v1.x + v1.width / 2).toBeCloseTo(g.ox, 9);
    expect(v1.y + v1.height / 2).toBeCloseTo(g.oy, 9);
  });

  test('clicking the centre of the minimap centres the bounds in the canvas', () => {
    const b = computeBounds(boxes({ a: { x: 100, y: 50, w: 200, h: 100 }, b: { x: 900, y: 450, w: 200, h: 100 } }));
    const g = minimapFrame(b);
    const c = minimapPoint(g, 100, 70);
    expect(c.x).toBeCloseTo(b.centerX, 9);
    expect(c.y).toBeCloseTo(b.centerY, 9);
    expect(panToCentre(c.x, c.y, 2, 1200, 800)).toEqual({ x: 600 - c.x * 2, y: 400 - c.y * 2 });
  });
});
