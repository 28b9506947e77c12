// The arithmetic of the two navigation aids over the canvas: which nodes a search query finds,
// where the view pans to show a node or a point, and the minimap's drawing.
import type { NodePositions, LayoutBounds } from './layout';
import { computeBounds } from './layout';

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

export interface MinimapRect { id: string; x: number; y: number; width: number; height: number }

export interface MinimapGeometry {
  bounds: LayoutBounds;
  scale: number;
  ox: number;
  oy: number;
  nodes: MinimapRect[];
}

/** Scale and offsets that fit the bounds into the inner 160 × 100 area, centred, never enlarged. */
export function minimapFrame(bounds: LayoutBounds): { scale: number; ox: number; oy: number } {
  const inner = (size: number) => size - 2 * minimapPadding;
  const scale = Math.min(inner(minimapWidth) / (bounds.width || 1), inner(minimapHeight) / (bounds.height || 1), 1);
  return { scale, ox: minimapWidth / 2 - bounds.centerX * scale, oy: minimapHeight / 2 - bounds.centerY * scale };
}

/** The minimap's drawing, or null when it shows nothing (fewer than two boxes, or all-zero bounds). */
export function minimapGeometry(positions: NodePositions): MinimapGeometry | null {
  const ids = Object.keys(positions);
  if (ids.length < 2) return null;
  const bounds = computeBounds(positions);
  if (bounds.width === 0 && bounds.height === 0) return null;
  const { scale: s, ox, oy } = minimapFrame(bounds);
  const nodes = ids.map((id) => {
    const b = positions[id];
    return {
      id,
      x: b.x * s + ox - (b.w * s) / 2,
      y: b.y * s + oy - (b.h * s) / 2,
      width: Math.max(b.w * s, 2),
      height: Math.max(b.h * s, 2),
    };
  });
  return { bounds, scale: s, ox, oy, nodes };
}

/** Corner radius of a node's rectangle in the minimap. */
export const minimapNodeRadius = 2;

/**
 * Every node's rectangle as one path, drawn like a rectangle element with corner radius 2 (each radius
 * limited to half the side, as a rectangle element limits it), so the overview is a single element.
 */
export function minimapNodePath(nodes: MinimapRect[]): string {
  const parts: string[] = [];
  for (const { x, y, width: w, height: h } of nodes) {
    const rx = Math.min(minimapNodeRadius, w / 2);
    const ry = Math.min(minimapNodeRadius, h / 2);
    const arc = `a${rx} ${ry} 0 0 1 `;
    parts.push(`M${x + rx} ${y}h${w - 2 * rx}${arc}${rx} ${ry}v${h - 2 * ry}${arc}${-rx} ${ry}`
      + `h${-(w - 2 * rx)}${arc}${-rx} ${-ry}v${-(h - 2 * ry)}${arc}${rx} ${-ry}z`);
  }
  return parts.join('');
}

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
