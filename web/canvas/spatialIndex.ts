// Which parts of the map meet a rectangle of the canvas: the boxes of the layout in a grid of square
// buckets, so a query costs what it finds, not the size of the map. The canvas draws from it and the
// view's rectangle decides when it asks again.
import type { NodeBox } from './layout';

/** An axis-aligned rectangle in canvas units. */
export interface Rect { minX: number; minY: number; maxX: number; maxY: number }

/** Side of one bucket in canvas units: a few nodes wide, so most boxes sit in one or two buckets. */
export const bucketSize = 512;

/** An item spanning more buckets than this is kept in a short list of its own, tested at every query. */
const largeItemCells = 16;

/**
 * Items, numbered by the caller, in the buckets of a grid; an item lies in every bucket its rectangle
 * meets. The canvas numbers its items in drawing order, so a query answers in drawing order. Rectangles
 * live in one flat array, so building the index for a large map allocates little.
 */
export class GridIndex {
  private buckets = new Map<number, number[]>();
  private large: number[] = [];
  private coords: Float64Array;

  /** `capacity`: one more than the highest item number that will be added. */
  constructor(capacity: number, private readonly cell = bucketSize) {
    this.coords = new Float64Array(Math.max(0, capacity) * 4).fill(NaN);
  }

  /** Adds an item (each number once, below the capacity); a rectangle with NaN or inverted sides is never found. */
  add(item: number, minX: number, minY: number, maxX: number, maxY: number): void {
    if (!(minX <= maxX && minY <= maxY) || !(item >= 0 && item * 4 < this.coords.length)) return;
    const c = this.coords;
    c[item * 4] = minX;
    c[item * 4 + 1] = minY;
    c[item * 4 + 2] = maxX;
    c[item * 4 + 3] = maxY;
    const x0 = this.col(minX), x1 = this.col(maxX), y0 = this.col(minY), y1 = this.col(maxY);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > largeItemCells) {
      this.large.push(item);
      return;
    }
    for (let cx = x0; cx <= x1; cx++) {
      for (let cy = y0; cy <= y1; cy++) {
        const k = cellKey(cx, cy);
        const list = this.buckets.get(k);
        if (list) list.push(item);
        else this.buckets.set(k, [item]);
      }
    }
  }

  /** The items whose rectangles meet r, each once, in increasing order. */
  query(r: Rect): number[] {
    const c = this.coords;
    const found: number[] = [];
    const seen = new Set<number>();
    const take = (item: number) => {
      if (seen.has(item)) return;
      seen.add(item);
      const i = item * 4;
      if (c[i] <= r.maxX && c[i + 2] >= r.minX && c[i + 1] <= r.maxY && c[i + 3] >= r.minY) found.push(item);
    };
    for (const item of this.large) take(item);
    const x0 = this.col(r.minX), x1 = this.col(r.maxX), y0 = this.col(r.minY), y1 = this.col(r.maxY);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > this.buckets.size) {
      // A rectangle wider than the map: walking the buckets that exist is cheaper.
      for (const list of this.buckets.values()) for (const item of list) take(item);
    } else {
      for (let cx = x0; cx <= x1; cx++) {
        for (let cy = y0; cy <= y1; cy++) {
          const list = this.buckets.get(cellKey(cx, cy));
          if (list) for (const item of list) take(item);
        }
      }
    }
    return found.sort((a, b) => a - b);
  }

  private col(v: number): number {
    return Math.floor(v / this.cell);
  }
}

// Bucket coordinates are clamped to 2^14 either side (8 million canvas units at the bucket size), so a
// key stays a small integer, which maps hash fastest; boxes beyond share the border buckets.
const span = 2 ** 14;
function cellKey(cx: number, cy: number): number {
  return (Math.max(-span, Math.min(span - 1, cx)) + span) * (2 * span) + Math.max(-span, Math.min(span - 1, cy)) + span;
}

export function meets(a: Rect, b: Rect): boolean {
  return a.minX <= b.maxX && a.maxX >= b.minX && a.minY <= b.maxY && a.maxY >= b.minY;
}

export function boxRect(b: NodeBox): Rect {
  return { minX: b.x - b.w / 2, minY: b.y - b.h / 2, maxX: b.x + b.w / 2, maxY: b.y + b.h / 2 };
}

export function unionRect(a: Rect, b: Rect): Rect {
  return { minX: Math.min(a.minX, b.minX), minY: Math.min(a.minY, b.minY), maxX: Math.max(a.maxX, b.maxX), maxY: Math.max(a.maxY, b.maxY) };
}

/** The part of the canvas a W × H view shows at this pan and zoom, in canvas units. */
export function viewRect(zoom: number, panX: number, panY: number, W: number, H: number): Rect {
  return { minX: -panX / zoom, minY: -panY / zoom, maxX: (W - panX) / zoom, maxY: (H - panY) / zoom };
}

/** The rectangle with dx added on the left and right and dy on the top and bottom. */
export function grow(r: Rect, dx: number, dy: number): Rect {
  return { minX: r.minX - dx, minY: r.minY - dy, maxX: r.maxX + dx, maxY: r.maxY + dy };
}

function contains(outer: Rect, inner: Rect): boolean {
  return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY && inner.maxY <= outer.maxY;
}

/**
 * The rectangle to draw for a view: the view with one view's size of margin on every side. The one
 * drawn before is kept (the same object) while the view plus half that margin still lies inside it
 * and it is not more than twice the size a fresh one would be, so small pans and zooms change nothing.
 * A jump to a view outside what was drawn, and the first drawing of a newly opened map or of a scene
 * (`fresh`: what was drawn before shows another map, or nothing was drawn yet), get only the view and
 * `reach` around it (what reaches into the view from boxes just outside it): the part that can be seen
 * is drawn first, and the next call for the same view gives the whole margin (see `lacksMargin`).
 */
export function drawRect(view: Rect, previous: Rect | null, fresh = false, reach = 0): Rect {
  const w = view.maxX - view.minX;
  const h = view.maxY - view.minY;
  if (fresh) return grow(view, reach, reach);
  if (previous && contains(previous, grow(view, w / 2, h / 2))
    && previous.maxX - previous.minX <= 6 * w && previous.maxY - previous.minY <= 6 * h) {
    return previous;
  }
  if (previous && !meets(previous, view)) return grow(view, reach, reach);
  return grow(view, w, h);
}

/** Whether a rectangle drawn for this view is the narrow one of a jump, which the next call widens. */
export function lacksMargin(drawn: Rect, view: Rect): boolean {
  return !contains(drawn, grow(view, (view.maxX - view.minX) / 2, (view.maxY - view.minY) / 2));
}
