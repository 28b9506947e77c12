import { describe, expect, test } from 'vitest';
import {
  addMarkerRows, boxCount, computeBounds, computeLayout, computeLayoutAsWritten, layoutSubtree, measureNode, measureNodeText,
  subtreeHeight, everyBox, walkableLayout, type NodeBox, type NodePositions,
} from './layout';
import { testNode as n } from '../../tests/support/testNodes';
import type { ManualPositions, MindMapNode } from '../document/records';

const boxesOf = everyBox;
const keys = (p: NodePositions) => [...boxesOf(p).keys()];
const values = (p: NodePositions) => [...boxesOf(p).values()];
const boxes = (record: Record<string, NodeBox>): NodePositions => new Map(Object.entries(record));

const close = (actual: { w: number; h: number }, w: number, h: number) => {
  expect(actual.w).toBeCloseTo(w, 9);
  expect(actual.h).toBeCloseTo(h, 9);
};

describe('measureNodeText', () => {
  test.each([
    ['empty text at 14 px', '', 14, 0, 160, 42],
    ['"Topic"', 'Topic', 14, 0, 160, 42],
    ['"Central Topic" at 20 px', 'Central Topic', 20, 0, 193.2, 50],
    ['30 characters', 'x'.repeat(30), 14, 0, 292.4, 42],
    // 28 × 8.68 + 32 − 32 divided by 8.68 falls just under 28 in double precision: two lines.
    ['28 characters wrap by rounding', 'x'.repeat(28), 14, 0, 275.04, 62],
    ['60 characters', 'x'.repeat(60), 14, 0, 420, 62],
    ['100 characters', 'x'.repeat(100), 14, 0, 420, 83],
    ['an empty line counts as one', 'abc\n\ndef', 14, 0, 160, 83],
    ['3 markers on 100 characters', 'x'.repeat(100), 14, 3, 420, 109],
    ['14 markers on an empty node', '', 14, 14, 160, 112],
    ['markup characters count', '**bold**', 14, 0, 160, 42],
  ])('%s', (_name, text, font, markers, w, h) => {
    close(measureNodeText(text, font, markers), w, h);
  });

  test('the 28-character line really is two lines, not a rounding of the test', () => {
    expect(measureNodeText('x'.repeat(28)).h).toBe(62);
    expect(measureNodeText('x'.repeat(27)).h).toBe(42);
  });

  test('UTF-16 code units are counted, so an emoji is two characters', () => {
    expect(measureNodeText('😀'.repeat(15)).w).toBeCloseTo(30 * 8.68 + 32, 9);
  });
});

describe('measureNode', () => {
  test.each([
    ['image node', n('Image', { type: 'image' }), 240, 180],
    ['image node with progress', n('Image', { type: 'image', progress: 10 }), 240, 194],
    ['image node with 12 markers (10 a row)', n('Image', { type: 'image', markers: Array(12).fill('star') }), 240, 228],
    ['sized node with progress, whatever its text', n('x'.repeat(300), { size: { width: 300, height: 100 }, progress: 0 }), 300, 114],
    ['null progress shows no bar', n('a', { progress: null }), 160, 42],
    ['progress 0 shows a bar', n('a', { progress: 0 }), 160, 56],
    ['node without markers or style fields', { ...n('abc'), markers: undefined, style: undefined } as never, 160, 42],
  ])('%s', (_name, node, w, h) => {
    close(measureNode(node, 1, {}), w, h);
  });

  test('the root takes 20 px, other depths 14 px', () => {
    const node = n('Central Topic');
    close(measureNode(node, 0), 193.2, 50);
    close(measureNode(node, 1), 160, 42);
  });

  test('formula overlay: text, progress and font size', () => {
    const node = n('short', { style: { backgroundColor: null, textColor: null, borderColor: null, shape: null, fontSize: 28 } });
    // a number result is measured as its text form
    close(measureNode(node, 1, { [node.id]: { text: 12345678901234567890123 } }), 28 * 0.62 * 22 + 32, 62);
    close(measureNode(node, 1, { [node.id]: { progress: 5 } }), 160, 28 * 1.5 + 20 + 14);
    close(measureNode(node, 1, { [node.id]: { 'style.fontSize': '10' } }), 160, 42);
    // null text in the overlay falls back to the stored text
    close(measureNode(node, 1, { [node.id]: { text: null } }), 160, 62);
  });

  test.each([
    ['a text with a unit', '16px'],
    ['zero', 0],
    ['a negative number', -3],
    ['not a number', NaN],
    ['infinity', Infinity],
    ['the empty text', ''],
  ])('a font size that is %s falls through to the next source', (_name, bad) => {
    const node = n('abc', { style: { backgroundColor: null, textColor: null, borderColor: null, shape: null, fontSize: bad as number } });
    close(measureNode(node, 1, { [node.id]: { 'style.fontSize': bad } }), 160, 42);
    close(measureNode(node, 0, { [node.id]: { 'style.fontSize': bad } }), 160, 50);
  });
});

describe('computeLayout', () => {
  const sized = { size: { width: 200, height: 60 } };

  function threeChildren() {
    const a = n('a', { id: 'a' }), b = n('b', { id: 'b' }), c = n('c', { id: 'c' });
    const root = n('root', { id: 'root', ...sized, children: [a, b, c] });
    return { root, a, b, c };
  }

  test('children alternate right and left, stacked and centred', () => {
    const { root } = threeChildren();
    const p = computeLayout(root);
    expect(p.get('root')!).toEqual({ x: 0, y: 0, w: 200, h: 60 });
    expect(p.get('a')!).toEqual({ x: 230, y: -26, w: 160, h: 42 });
    expect(p.get('c')!).toEqual({ x: 230, y: 26, w: 160, h: 42 });
    expect(p.get('b')!).toEqual({ x: -230, y: 0, w: 160, h: 42 });
  });

  test('grandchildren line up at the parent edge and push siblings down', () => {
    const { root, a } = threeChildren();
    a.children = [n('a1', { id: 'a1' }), n('a2', { id: 'a2' })];
    const p = computeLayout(root);
    expect(p.get('a')!).toMatchObject({ x: 230, y: -26 });
    expect(p.get('a1')!).toMatchObject({ x: 426, y: -52 });
    expect(p.get('a2')!).toMatchObject({ x: 426, y: 0 });
    expect(p.get('c')!).toMatchObject({ x: 230, y: 52 });
  });

  test('a dragged node takes its subtree to its new side; siblings keep their places', () => {
    const { root, a } = threeChildren();
    a.children = [n('a1', { id: 'a1' }), n('a2', { id: 'a2' })];
    const p = computeLayout(root, { a: { x: -300, y: 0 } });
    expect(p.get('a')!).toMatchObject({ x: -300, y: 0 });
    expect(p.get('a1')!).toMatchObject({ x: -496, y: -26 });
    expect(p.get('a2')!).toMatchObject({ x: -496, y: 26 });
    expect(p.get('c')!).toMatchObject({ x: 230, y: 52 });
    expect(p.get('b')!).toMatchObject({ x: -230, y: 0 });
  });

  test('a dragged root takes the map along, except other dragged nodes', () => {
    const { root } = threeChildren();
    const p = computeLayout(root, { root: { x: 100, y: 50 }, b: { x: 0, y: 300 } });
    expect(p.get('root')!).toMatchObject({ x: 100, y: 50 });
    expect(p.get('a')!).toMatchObject({ x: 330, y: 24 });
    expect(p.get('b')!).toMatchObject({ x: 0, y: 300 });
  });

  test('a node dragged exactly above the root counts as the right side', () => {
    const { root, b } = threeChildren();
    b.children = [n('b1', { id: 'b1' })];
    const p = computeLayout(root, { b: { x: 0, y: -200 } });
    expect(p.get('b1')!).toMatchObject({ x: 80 + 36 + 80, y: -200 });
  });

  test('collapsing removes descendants and shrinks the reserve', () => {
    const { root, a } = threeChildren();
    a.children = [n('a1', { id: 'a1' }), n('a2', { id: 'a2' })];
    a.collapsed = true;
    const p = computeLayout(root);
    expect(keys(p).sort()).toEqual(['a', 'b', 'c', 'root']);
    expect(p.get('a')!).toMatchObject({ x: 230, y: -26 });
    expect(subtreeHeight(a, 1)).toBe(42);
  });

  test('a collapsed root, or one without children, stands alone', () => {
    const { root } = threeChildren();
    expect(keys(computeLayout({ ...root, collapsed: true }))).toEqual(['root']);
    const alone = computeLayout(n('Central Topic', { id: 'root' }));
    expect(keys(alone)).toEqual(['root']);
    close(alone.get('root')!, 193.2, 50);
  });

  test('a collapsed leaf is laid out like any leaf', () => {
    const leaf = n('leaf', { id: 'leaf', collapsed: true });
    const p = computeLayout(n('r', { id: 'root', ...sized, children: [leaf] }));
    expect(p.get('leaf')!).toEqual({ x: 230, y: 0, w: 160, h: 42 });
  });

  test('a taller parent than its children reserves its own height', () => {
    const big = n('big', { id: 'big', size: { width: 160, height: 200 }, children: [n('x', { id: 'x' })] });
    const after = n('after', { id: 'after' });
    const skip = n('skip', { id: 'skip' });
    const p = computeLayout(n('r', { id: 'root', ...sized, children: [big, skip, after] }));
    expect(subtreeHeight(big, 1)).toBe(200);
    expect(p.get('big')!.y).toBe(-(200 + 10 + 42) / 2 + 100);
    expect(p.get('after')!.y).toBe(-(200 + 10 + 42) / 2 + 200 + 10 + 21);
    expect(p.get('x')!).toMatchObject({ x: 230 + 80 + 36 + 80, y: p.get('big')!.y });
  });

  test('the formula overlay changes boxes', () => {
    const a = n('a', { id: 'a' });
    const root = n('r', { id: 'root', ...sized, children: [a] });
    const p = computeLayout(root, {}, { a: { text: 'x'.repeat(30), progress: 50 } });
    expect(p.get('a')!.w).toBeCloseTo(292.4, 9);
    expect(p.get('a')!.h).toBe(56);
    expect(p.get('a')!.x).toBeCloseTo(100 + 50 + 292.4 / 2, 9);
  });

  test('an id met twice in one branch is placed once and reserves nothing the second time', () => {
    const dup = n('dup', { id: 'dup' });
    const a = n('a', { id: 'a', children: [dup, dup] });
    const root = n('r', { id: 'root', ...sized, children: [a] });
    expect(subtreeHeight(a, 1)).toBe(42 + 10);
    const p = computeLayout(root);
    expect(p.get('dup')!).toMatchObject({ x: 426, y: -26 });
  });

  test('the reserves of a list are summed before the gaps are added', () => {
    // Heights of 3 lines at 21.8 px and 10.2 px: adding the gap first rounds the total differently.
    const font = (fontSize: number) => ({ style: { backgroundColor: null, textColor: null, borderColor: null, shape: null, fontSize } });
    const tall = n('a\nb\nc', { id: 'tall', ...font(21.8) });
    const short = n('a\nb\nc', { id: 'short', ...font(10.2) });
    const r1 = 3 * (21.8 * 1.5) + 20;
    const r2 = 3 * (10.2 * 1.5) + 20;
    const top = 0 - (r1 + r2 + 10) / 2;
    expect(top).not.toBe(0 - (10 + r1 + r2) / 2);
    const p = computeLayout(n('r', { id: 'root', ...sized, children: [tall, n('b', { id: 'b' }), short] }));
    expect(p.get('tall')!.y).toBe(top + r1 / 2);
    expect(p.get('short')!.y).toBe(top + r1 + 10 + r2 / 2);
    const placed = new Map<string, NodeBox>();
    layoutSubtree(n('p', { id: 'p', children: [tall, short] }), 0, 0, 'right', 1, placed, {}, 0);
    expect(placed.get('tall')!.y).toBe(top + r1 / 2);
    expect(placed.get('short')!.y).toBe(top + r1 + 10 + r2 / 2);
  });

  test('ids that name object properties are ordinary ids', () => {
    const kids = ['__proto__', 'constructor', 'toString', 'hasOwnProperty'].map((id) => n(id, { id }));
    const root = n('r', { id: 'root', size: { width: 200, height: 60 }, children: kids });
    const p = computeLayout(root, JSON.parse('{"__proto__": {"x": 500, "y": 5}}'), {});
    expect(keys(p).sort()).toEqual(['__proto__', 'constructor', 'hasOwnProperty', 'root', 'toString']);
    expect(p.get('__proto__')).toEqual({ x: 500, y: 5, w: 160, h: 42 });
    for (const b of values(p)) for (const v of [b.x, b.y, b.w, b.h]) expect(Number.isFinite(v)).toBe(true);
  });

  test('the root id repeated below the root: the later box of the id wins', () => {
    const again = n('again', { id: 'root' });
    const a = n('a', { id: 'a', children: [n('a1', { id: 'a1' }), again] });
    const root = n('r', { id: 'root', size: { width: 200, height: 60 }, children: [a, n('b', { id: 'b' })] });
    const p = computeLayout(root);
    expect(p.get('root')!).toEqual({ x: 426, y: 26, w: 160, h: 42 });
    expect(p.get('a')!).toMatchObject({ x: 230, y: 0 });
    expect(p.get('a1')!).toMatchObject({ x: 426, y: -26 });
  });

  test('given the previous layout, boxes that stayed are the ones it placed and boxes that moved are new', () => {
    const a = n('a', { children: [n('a1')] });
    const b = n('b');
    const root = n('root', { children: [a, b] });
    const first = computeLayout(root);
    // as a drawing reads them
    const drawn = new Map(keys(first).map((id) => [id, first.get(id)!]));
    // a second child of a: a and its subtree move, b on the other side stays
    const a2 = n('a2');
    const second = computeLayout({ ...root, children: [{ ...a, children: [...a.children, a2] }, b] }, {}, {}, first);
    expect(second.get(b.id)).toBe(first.get(b.id));
    expect(second.get(root.id)).toBe(first.get(root.id));
    expect(second.get(a.children[0].id)).not.toBe(first.get(a.children[0].id));
    expect(second.get(a.children[0].id)).not.toEqual(first.get(a.children[0].id));
    expect(second.get(a2.id)).toBeDefined();
    expect(first.get(a2.id)).toBeUndefined();
    expect(boxesOf(first)).toEqual(drawn);
  });

  test('every visible node has a finite box', () => {
    const deep = n('d', { id: 'd' });
    let cur = deep;
    for (let i = 0; i < 50; i++) { const c = n('c' + i); cur.children = [c, n('s' + i)]; cur = c; }
    const p = computeLayout(n('r', { id: 'root', children: [deep] }));
    expect(keys(p)).toHaveLength(102);
    for (const b of values(p)) for (const v of [b.x, b.y, b.w, b.h]) expect(Number.isFinite(v)).toBe(true);
  });
});

describe('addMarkerRows and computeBounds', () => {
  test('addMarkerRows leaves a size alone without markers', () => {
    expect(addMarkerRows({ w: 160, h: 42 }, 0)).toEqual({ w: 160, h: 42 });
    expect(addMarkerRows({ w: 160, h: 42 }, -1)).toEqual({ w: 160, h: 42 });
    expect(addMarkerRows({ w: 10, h: 42 }, 2)).toEqual({ w: 10, h: 42 + 2 * 22 + 4 });
  });

  test('bounds of an empty map are zero; of one box its rectangle', () => {
    expect(computeBounds(new Map())).toEqual({ minX: 0, minY: 0, maxX: 0, maxY: 0, width: 0, height: 0, centerX: 0, centerY: 0 });
    expect(computeBounds(boxes({ a: { x: 0, y: 0, w: 160, h: 42 } }))).toEqual({
      minX: -80, minY: -21, maxX: 80, maxY: 21, width: 160, height: 42, centerX: 0, centerY: 0,
    });
    expect(computeBounds(boxes({ a: { x: 0, y: 0, w: 100, h: 40 }, b: { x: 300, y: -100, w: 100, h: 40 } }))).toEqual({
      minX: -50, minY: -120, maxX: 350, maxY: 20, width: 400, height: 140, centerX: 150, centerY: -50,
    });
  });

  test('a layout\'s bounds and box count, gathered while placing, are those of its boxes', () => {
    const tree = () => n('root', { id: 'root', children: [
      n('a', { id: 'a', children: [n('a1', { id: 'a1' }), n('a2', { id: 'a2', collapsed: true, children: [n('h')] })] }),
      n('b', { id: 'b', children: [n('x'.repeat(90), { id: 'b1' })] }), n('c', { id: 'c' }),
    ] });
    const repeated = tree();
    repeated.children[2].children = [n('again', { id: 'a1' })];
    for (const [p, expected] of [
      [computeLayout(tree()), 7],
      [computeLayout(tree(), { b1: { x: -5000, y: 3000 }, root: { x: 40, y: -20 } }), 7],
      [computeLayout(repeated), 7],
    ] as const) {
      const copy = boxesOf(p); // a map of boxes the layout did not make
      expect(boxCount(p)).toBe(expected);
      expect(boxCount(copy)).toBe(expected);
      expect(computeBounds(p)).toEqual(computeBounds(copy));
    }
  });
});

describe('a layout given the previous one', () => {
  const random = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);

  /** The tree with the node of this id replaced by what `change` makes of a copy; the path to it copied. */
  function edit(node: MindMapNode, id: string, change: (copy: MindMapNode) => MindMapNode | null): MindMapNode | null {
    if (node.id === id) return change({ ...node });
    let changed = false;
    const children: MindMapNode[] = [];
    for (const c of node.children) {
      const next = edit(c, id, change);
      if (next !== c) changed = true;
      if (next) children.push(next);
    }
    return changed ? { ...node, children } : node;
  }
  const ids = (node: MindMapNode): string[] => [node.id, ...node.children.flatMap(ids)];
  const subtree = (node: MindMapNode, id: string): MindMapNode | null =>
    node.id === id ? node : node.children.map((c) => subtree(c, id)).find(Boolean) ?? null;

  test('equals the layout computed afresh, through random edit sequences', () => {
    const next = random(11);
    const pick = <T,>(list: T[]) => list[Math.floor(next() * list.length)];
    let root = n('root', { id: 'root', children: [] });
    for (let i = 0; i < 120; i++) {
      const parent = pick(ids(root));
      root = edit(root, parent, (c) => ({ ...c, children: [...c.children, n('x'.repeat(Math.floor(next() * 70)))] }))!;
    }
    let manual: ManualPositions = {};
    let formulas = {};
    let previous = computeLayout(root);
    const edits: [string, () => void][] = [
      ['add a child', () => { root = edit(root, pick(ids(root)), (c) => ({ ...c, children: [...c.children, n('new')] }))!; }],
      ['add a first child of the root', () => { root = { ...root, children: [n('first'), ...root.children] }; }],
      ['rename', () => { root = edit(root, pick(ids(root)), (c) => ({ ...c, text: 'y'.repeat(Math.floor(next() * 90)) }))!; }],
      ['delete', () => { const id = pick(ids(root).slice(1)); if (id) root = edit(root, id, () => null)!; }],
      ['collapse or expand', () => { root = edit(root, pick(ids(root).slice(1)), (c) => ({ ...c, collapsed: !c.collapsed }))!; }],
      ['move a subtree', () => {
        const id = pick(ids(root).slice(1));
        const moved = id ? subtree(root, id) : null;
        if (!moved) return;
        const without = edit(root, id, () => null)!;
        root = edit(without, pick(ids(without)), (c) => ({ ...c, children: [...c.children, moved] }))!;
      }],
      // Off the grid of whole and half pixels, a moved subtree must be placed anew.
      ['an odd height', () => { root = edit(root, pick(ids(root)), (c) => ({ ...c, size: { width: 170, height: 40 + next() * 30 } }))!; }],
      ['an odd font size', () => { root = edit(root, pick(ids(root)), (c) => ({ ...c, style: { ...c.style, fontSize: 13.3 } }))!; }],
      // Repeated ids are laid out by the rules as written; a layout given one must notice it.
      ['repeat an id', () => { const id = pick(ids(root)); root = edit(root, pick(ids(root)), (c) => ({ ...c, children: [...c.children, n('again', { id })] }))!; }],
      ['repeat a subtree', () => {
        const again = subtree(root, pick(ids(root).slice(1)));
        if (again) root = edit(root, pick(ids(root)), (c) => ({ ...c, children: [...c.children, again] }))!;
      }],
      ['drop the repeats', () => {
        const seen = new Set<string>();
        const keep = (node: MindMapNode): MindMapNode => {
          seen.add(node.id);
          return { ...node, children: node.children.filter((c) => !seen.has(c.id)).map(keep) };
        };
        root = keep(root);
      }],
      ['drag a node', () => { manual = { ...manual, [pick(ids(root))]: { x: (next() - 0.5) * 3000, y: (next() - 0.5) * 3000 } }; }],
      ['drop the dragged places', () => { manual = {}; }],
      ['formula results come and go', () => { formulas = Object.keys(formulas).length ? {} : { [pick(ids(root))]: { text: 'from a formula' } }; }],
      ['nothing changes', () => {}],
    ];
    // Each layout is read only after the next one was computed from it, one box at a time in a random
    // order: it must still give the boxes of its own tree, though the next tree added, moved and removed ids.
    let expected = computeLayoutAsWritten(root, manual, formulas);
    let asked = [...ids(root), 'missing'];
    for (let step = 0; step < 400; step++) {
      const [what, run] = pick(edits);
      run();
      const again = computeLayout(root, manual, formulas, previous);
      for (const id of asked.sort(() => next() - 0.5)) {
        expect(previous.get(id), `step ${step}: ${what}, ${id}`).toEqual(expected.get(id));
      }
      expect(boxesOf(previous), `step ${step}: ${what}`).toEqual(expected);
      expect(boxCount(previous)).toBe(expected.size);
      expect(computeBounds(previous)).toEqual(computeBounds(expected));
      holdsItsSubtrees(previous);
      expected = computeLayoutAsWritten(root, manual, formulas);
      asked = [...new Set([...asked, ...ids(root)])];
      previous = again;
    }
  });

  /** Every box of a walkable layout lies inside the extent of each subtree above it. */
  function holdsItsSubtrees(layout: ReturnType<typeof computeLayout>) {
    if (!walkableLayout(layout)) return;
    const check = (node: MindMapNode, above: { minX: number; minY: number; maxX: number; maxY: number }[]) => {
      const b = layout.get(node.id)!;
      for (const e of above) {
        expect(b.x - b.w / 2 >= e.minX && b.x + b.w / 2 <= e.maxX && b.y - b.h / 2 >= e.minY && b.y + b.h / 2 <= e.maxY).toBe(true);
      }
      if (node.collapsed) return;
      layout.placeChildren(node);
      const within = node === layout.root ? above : [...above, layout.extentOf(node)];
      for (const child of node.children) check(child, [...within, layout.extentOf(child)]);
    };
    check(layout.root, []);
  }
});
