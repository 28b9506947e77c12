// The arithmetic of the two navigation aids over the canvas: which nodes a search query finds,
// where the view pans to show a node or a point, and the minimap's drawing.
import type { LayoutBounds, NodeBox, NodePositions } from './layout';
import { boxCount, visitBoxes } from './layout';

export const minimapWidth = 200;
export const minimapHeight = 140;
export const minimapPadding = 20;

/** The entries whose stored text, lower-cased, contains the lower-cased query; none for a blank query. */
export function matchNodes<T extends { text?: unknown }>(nodes: T[], query: string): T[] {
  if (query.trim() === '') return [];
  const q = query.toLowerCase();
  return nodes.filter((n) => (typeof n.text === 'string' ? n.text : '').toLowerCase().includes(q));
}

/** The pan that puts the canvas point (x, y) in the middle of a W × H canvas at the given zoom. */
export function panToCentre(x: number, y: number, zoom: number, W: number, H: number): { x: number; y: number } {
  return { x: W / 2 - x * zoom, y: H / 2 - y * zoom };
}

export interface MinimapRect { x: number; y: number; width: number; height: number }

export interface MinimapGeometry {
  bounds: LayoutBounds;
  scale: number;
  ox: number;
  oy: number;
  /** The number of laid-out boxes, each drawn with `minimapRect`. */
  count: number;
}

/** Scale and offsets that fit the bounds into the inner 160 × 100 area, centred, never enlarged. */
export function minimapFrame(bounds: LayoutBounds): { scale: number; ox: number; oy: number } {
  const inner = (size: number) => size - 2 * minimapPadding;
  const scale = Math.min(inner(minimapWidth) / (bounds.width || 1), inner(minimapHeight) / (bounds.height || 1), 1);
  return { scale, ox: minimapWidth / 2 - bounds.centerX * scale, oy: minimapHeight / 2 - bounds.centerY * scale };
}

/** What the minimap paints: its frame, and every box as four numbers (x, y, w, h in map coordinates). */
export interface MinimapDrawing {
  geometry: MinimapGeometry;
  boxes: Float64Array;
}

/**
 * The minimap's drawing of a layout, from one walk of it, or null when it shows nothing (fewer than two
 * boxes, or all-zero bounds).
 */
export function minimapDrawing(positions: NodePositions): MinimapDrawing | null {
  const count = boxCount(positions);
  if (count < 2) return null;
  const boxes = new Float64Array(count * 4);
  let at = 0;
  const bounds = visitBoxes(positions, (b) => {
    boxes[at] = b.x;
    boxes[at + 1] = b.y;
    boxes[at + 2] = b.w;
    boxes[at + 3] = b.h;
    at += 4;
  });
  if (bounds.width === 0 && bounds.height === 0) return null;
  return { geometry: { bounds, ...minimapFrame(bounds), count: at / 4 }, boxes };
}

/** Where the minimap draws one box: scaled and offset, at least 2 × 2. */
export function minimapRect(b: NodeBox, g: { scale: number; ox: number; oy: number }): MinimapRect {
  const s = g.scale;
  return {
    x: b.x * s + g.ox - (b.w * s) / 2,
    y: b.y * s + g.oy - (b.h * s) / 2,
    width: Math.max(b.w * s, 2),
    height: Math.max(b.h * s, 2),
  };
}

/** Corner radius of a node's rectangle in the minimap. */
export const minimapNodeRadius = 2;

/** The part of the map that a W × H canvas shows, in minimap coordinates. */
export function minimapViewport(
  g: { scale: number; ox: number; oy: number }, zoom: number, panX: number, panY: number, W: number, H: number,
): { x: number; y: number; width: number; height: number } {
  const s = g.scale;
  return { x: (-panX / zoom) * s + g.ox, y: (-panY / zoom) * s + g.oy, width: (W / zoom) * s, height: (H / zoom) * s };
}

/** The canvas point under a click at p on the minimap. */
export function minimapPoint(g: { scale: number; ox: number; oy: number }, px: number, py: number): { x: number; y: number } {
  return { x: (px - g.ox) / g.scale, y: (py - g.oy) / g.scale };
}
