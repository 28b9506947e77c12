// Which parts of the map meet a rectangle of the canvas: the boxes of the layout in a grid of square
// buckets, so a query costs what it finds, not the size of the map. The canvas draws from it and the
// view's rectangle decides when it asks again.
import type { NodeBox } from './layout';

/** An axis-aligned rectangle in canvas units. */
export interface Rect { minX: number; minY: number; maxX: number; maxY: number }

/** Side of one bucket in canvas units: a few nodes wide, so most boxes sit in one or two buckets. */
export const bucketSize = 512;

/**
 * Items, numbered by the caller, in the buckets of a grid; an item lies in every bucket its rectangle
 * meets. The canvas numbers its items in drawing order, so a query answers in drawing order.
 */
export class GridIndex {
  private buckets = new Map<number, number[]>();
  private rects = new Map<number, Rect>();

  constructor(private readonly cell = bucketSize) {}

  /** Adds an item; an item added again replaces nothing (add each number once). */
  add(item: number, r: Rect): void {
    if (!(r.minX <= r.maxX && r.minY <= r.maxY)) return; // NaN or an inverted rectangle is never found
    this.rects.set(item, r);
    const x0 = this.col(r.minX), x1 = this.col(r.maxX), y0 = this.col(r.minY), y1 = this.col(r.maxY);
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
    const found: number[] = [];
    const seen = new Set<number>();
    const take = (list: number[]) => {
      for (const item of list) {
        if (seen.has(item)) continue;
        seen.add(item);
        if (meets(this.rects.get(item)!, r)) found.push(item);
      }
    };
    const x0 = this.col(r.minX), x1 = this.col(r.maxX), y0 = this.col(r.minY), y1 = this.col(r.maxY);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > this.buckets.size) {
      // A rectangle wider than the map: walking the buckets that exist is cheaper.
      for (const list of this.buckets.values()) take(list);
    } else {
      for (let cx = x0; cx <= x1; cx++) {
        for (let cy = y0; cy <= y1; cy++) {
          const list = this.buckets.get(cellKey(cx, cy));
          if (list) take(list);
        }
      }
    }
    return found.sort((a, b) => a - b);
  }

  private col(v: number): number {
    return Math.floor(v / this.cell);
  }
}

// Bucket coordinates fit in 2^26 either side for any map a person can make (2^35 canvas units).
const span = 2 ** 26;
function cellKey(cx: number, cy: number): number {
  return (Math.max(-span, Math.min(span, cx)) + span) * (2 * span + 1) + Math.max(-span, Math.min(span, cy)) + span;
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

function grow(r: Rect, dx: number, dy: number): Rect {
  return { minX: r.minX - dx, minY: r.minY - dy, maxX: r.maxX + dx, maxY: r.maxY + dy };
}

function contains(outer: Rect, inner: Rect): boolean {
  return inner.minX >= outer.minX && inner.maxX <= outer.maxX && inner.minY >= outer.minY && inner.maxY <= outer.maxY;
}

/**
 * The rectangle to draw for a view: the view with one view's size of margin on every side. The one
 * drawn before is kept (the same object) while the view plus half that margin still lies inside it
 * and it is not more than twice the size a fresh one would be, so small pans and zooms change nothing.
 */
export function drawRect(view: Rect, previous: Rect | null): Rect {
  const w = view.maxX - view.minX;
  const h = view.maxY - view.minY;
  if (previous && contains(previous, grow(view, w / 2, h / 2))
    && previous.maxX - previous.minX <= 6 * w && previous.maxY - previous.minY <= 6 * h) {
    return previous;
  }
  return grow(view, w, h);
}
