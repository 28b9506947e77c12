// What a node looks like: markers, shapes and the resolved colours. Node colours are fixed values
// that do not follow the theme, so nodes look the same in every theme.
import type { MindMapNode } from '../document/records';
import { drawnFontSize, drawnNumber, drawnStyleText } from './drawnValues';
import { markersPerRow, markerRowHeight, markerGap, markerSize } from './layout';

export interface MarkerInfo { icon: string; color: string }

/** Marker key to icon and colour, in the order the properties sidebar lists them. */
export const markerTable: Record<string, MarkerInfo> = {
  'priority-1': { icon: '!', color: '#ff4444' },
  'priority-2': { icon: '!!', color: '#ffaa22' },
  'priority-3': { icon: '!!!', color: '#ff6644' },
  'progress-0': { icon: '\u25CB', color: '#666' },
  'progress-25': { icon: '\u25D4', color: '#ffaa22' },
  'progress-50': { icon: '\u25D1', color: '#44aaff' },
  'progress-75': { icon: '\u25D5', color: '#44ddaa' },
  'progress-100': { icon: '\u25CF', color: '#44ff88' },
  star: { icon: '\u2605', color: '#ffcc00' },
  flag: { icon: '\u2691', color: '#ff4444' },
  heart: { icon: '\u2665', color: '#ff4488' },
  check: { icon: '\u2713', color: '#44ff88' },
  cross: { icon: '\u2717', color: '#ff4444' },
  question: { icon: '?', color: '#44aaff' },
  info: { icon: 'i', color: '#44aaff' },
  bolt: { icon: '\u26A1', color: '#ffcc00' },
  joyful: { icon: '\u2600', color: '#fbbf24' },
  calm: { icon: '~', color: '#5eead4' },
  anxious: { icon: '\u25C7', color: '#fb923c' },
  frustrated: { icon: '\u25B2', color: '#ef4444' },
  sad: { icon: '\u25C6', color: '#818cf8' },
  hopeful: { icon: '\u2191', color: '#34d399' },
};

export const unknownMarker: MarkerInfo = { icon: '?', color: '#666' };

/** Whether a stored marker is a key of the table; a marker that is not text never is. */
export function isKnownMarker(key: unknown): boolean {
  return typeof key === 'string' && Object.prototype.hasOwnProperty.call(markerTable, key);
}

export function markerInfo(key: unknown): MarkerInfo {
  return isKnownMarker(key) ? markerTable[key as string] : unknownMarker;
}

export const nodeShapes = ['rounded-rect', 'rect', 'ellipse', 'diamond', 'capsule'] as const;
export type NodeShape = (typeof nodeShapes)[number];

export type ShapeGeometry =
  | { element: 'rect'; x: number; y: number; width: number; height: number; rx: number }
  | { element: 'ellipse'; cx: number; cy: number; rx: number; ry: number }
  | { element: 'polygon'; points: string };

/** The outline of a node centred on (0, 0); any unknown shape is the rounded rectangle. */
export function shapeGeometry(shape: unknown, W: number, H: number): ShapeGeometry {
  const hw = W / 2;
  const hh = H / 2;
  switch (shape) {
    case 'rect': return { element: 'rect', x: -hw, y: -hh, width: W, height: H, rx: 2 };
    case 'ellipse': return { element: 'ellipse', cx: 0, cy: 0, rx: hw, ry: hh };
    case 'diamond': return { element: 'polygon', points: `0,${-hh} ${hw},0 0,${hh} ${-hw},0` };
    case 'capsule': return { element: 'rect', x: -hw, y: -hh, width: W, height: H, rx: hh };
    default: return { element: 'rect', x: -hw, y: -hh, width: W, height: H, rx: 8 };
  }
}

export interface ResolvedStyle {
  background: string;
  textColor: string;
  borderColor: string;
  fontSize: number;
  shape: string;
}

const rootDefaults: ResolvedStyle = { background: '#ffffff', textColor: '#0a0a0a', borderColor: '#ffffff', fontSize: 20, shape: 'rounded-rect' };
const nodeDefaults: ResolvedStyle = { background: '#1a1a1a', textColor: '#e0e0e0', borderColor: '#2a2a2a', fontSize: 14, shape: 'rounded-rect' };

function pick(o: Record<string, unknown> | undefined, style: Record<string, unknown> | undefined, key: string, fallback: string): string {
  return drawnStyleText(o?.[`style.${key}`]) ?? drawnStyleText(style?.[key]) ?? fallback;
}

/** Overlay first, then the stored style, then the defaults of the root or of other nodes. */
export function resolveNodeStyle(node: MindMapNode, depth: number, o?: Record<string, unknown>): ResolvedStyle {
  const d = depth === 0 ? rootDefaults : nodeDefaults;
  const style = node.style as Record<string, unknown> | undefined;
  return {
    background: pick(o, style, 'backgroundColor', d.background),
    textColor: pick(o, style, 'textColor', d.textColor),
    borderColor: pick(o, style, 'borderColor', d.borderColor),
    fontSize: drawnFontSize(o?.['style.fontSize']) ?? drawnFontSize(style?.fontSize) ?? d.fontSize,
    shape: pick(o, style, 'shape', d.shape),
  };
}

export interface MarkerPlace { key: unknown; x: number; y: number }

/** Centres of the marker icons, rows centred at the top of a W × H node, and the block's height M. */
export function markerLayout(markers: unknown[], W: number, H: number): { places: MarkerPlace[]; blockHeight: number } {
  const n = markers.length;
  if (n === 0) return { places: [], blockHeight: 0 };
  const perRow = markersPerRow(W);
  const rows = Math.ceil(n / perRow);
  const places = markers.map((key, i) => {
    const r = Math.floor(i / perRow);
    const c = i % perRow;
    const k = Math.min(perRow, n - r * perRow);
    return {
      key,
      x: -(k * markerSize + (k - 1) * markerGap) / 2 + c * (markerSize + markerGap) + markerSize / 2,
      y: -H / 2 + 11 + r * markerRowHeight + 4,
    };
  });
  return { places, blockHeight: rows * markerRowHeight + 4 };
}

export interface ProgressBar {
  trackX: number; trackY: number; trackWidth: number; fillWidth: number; fillColor: string;
  label: string | null; labelX: number; labelY: number;
}

/** The progress bar of a W × H node for a progress value (not null). */
export function progressBar(progress: unknown, showLabel: boolean, W: number, H: number): ProgressBar {
  const L = showLabel ? 28 : 0;
  const trackWidth = W - 16 - L;
  const n = drawnNumber(progress);
  const p = Number.isFinite(n) ? n : 0;
  return {
    trackX: -W / 2 + 8,
    trackY: H / 2 - 12,
    trackWidth,
    fillWidth: Math.max(0, (trackWidth * p) / 100),
    fillColor: p >= 100 ? '#44ff88' : p >= 50 ? '#44aaff' : '#ffaa22',
    label: showLabel ? `${Math.round(p)}%` : null,
    labelX: W / 2 - 8,
    labelY: H / 2 - 9,
  };
}
