import { describe, expect, test } from 'vitest';
import { GridIndex, bucketSize, drawRect, lacksMargin, viewRect, type Rect } from './spatialIndex';

const rect = (minX: number, minY: number, maxX: number, maxY: number): Rect => ({ minX, minY, maxX, maxY });

describe('grid index', () => {
  // Items across bucket borders, one larger than many buckets, one at negative coordinates.
  const items: Rect[] = [
    rect(-80, -21, 80, 21),
    rect(bucketSize - 10, 0, bucketSize + 10, 40),
    rect(-3 * bucketSize, -5000, -3 * bucketSize + 160, 5000),
    rect(10_000, 10_000, 10_160, 10_042),
    rect(NaN, 0, 10, 10),
    rect(-1e6, 20_000, 1e6, 20_010),
  ];
  const index = new GridIndex(items.length);
  items.forEach((r, i) => index.add(i, r.minX, r.minY, r.maxX, r.maxY));

  test.each([
    ['a box in one bucket', rect(0, 0, 10, 10), [0]],
    ['a box that straddles two buckets, from either side', rect(bucketSize + 5, 20, bucketSize + 6, 21), [1]],
    ['edges that only touch count as meeting', rect(80, 21, 90, 30), [0]],
    ['a tall box met far from its centre', rect(-3 * bucketSize, 4000, -3 * bucketSize + 1, 4001), [2]],
    ['a box across thousands of buckets', rect(-5, 20_005, 5, 20_006), [5]],
    ['nothing in an empty part', rect(3000, 3000, 4000, 4000), []],
    ['a rectangle wider than the map finds all, in order, each once', rect(-1e9, -1e9, 1e9, 1e9), [0, 1, 2, 3, 5]],
  ])('%s', (_, query, found) => {
    expect(index.query(query)).toEqual(found);
  });
});

describe('drawn rectangle', () => {
  const view = viewRect(1, 640, 400, 1280, 800);

  test('the view at pan (640, 400) is centred on the origin; the drawn area adds one view each side', () => {
    expect(view).toEqual(rect(-640, -400, 640, 400));
    expect(drawRect(view, null)).toEqual(rect(-1920, -1200, 1920, 1200));
  });

  test('small pans and zooms keep the drawn rectangle; leaving its inner part or zooming far in replaces it', () => {
    const first = drawRect(view, null);
    expect(drawRect(viewRect(1, 640 - 500, 400 + 300, 1280, 800), first)).toBe(first);
    expect(drawRect(viewRect(1.1, 640, 400, 1280, 800), first)).toBe(first);
    const movedView = viewRect(1, 640 - 700, 400, 1280, 800);
    const moved = drawRect(movedView, first);
    expect(moved).not.toBe(first);
    expect(moved.minX).toBe(700 - 640 - 1280);
    const zoomed = drawRect(viewRect(2.5, 640, 400, 1280, 800), first);
    expect(zoomed).not.toBe(first);
    expect(zoomed.maxX - zoomed.minX).toBeCloseTo(3 * 1280 / 2.5, 9);
    expect(lacksMargin(moved, movedView)).toBe(false);
  });

  test.each([
    ['a jump past what was drawn', 10_000, false],
    ['a newly opened map in the same view', 0, true],
  ])('%s draws the view and what reaches into it first, the whole margin next', (_, dx, fresh) => {
    const first = drawRect(view, null);
    const next = viewRect(1, 640 - dx, 400, 1280, 800);
    const narrow = drawRect(next, first, fresh, 40);
    expect(narrow).toEqual(rect(dx - 640 - 40, -400 - 40, dx + 640 + 40, 400 + 40));
    expect(lacksMargin(narrow, next)).toBe(true);
    const wide = drawRect(next, narrow);
    expect(wide).toEqual(rect(dx - 1920, -1200, dx + 1920, 1200));
    expect(lacksMargin(wide, next)).toBe(false);
  });
});
