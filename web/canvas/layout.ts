// Node measurement and the two-sided tree layout. Sizes come from arithmetic on the raw Markdown
// source, never from the browser, so every window and build lays a map out alike. The arithmetic
// is done in the order written here: floating-point rounding decides line wraps at the margins.
import type { ManualPositions, MindMapNode } from '../document/records';

export interface NodeBox { x: number; y: number; w: number; h: number }
export type NodePositions = Record<string, NodeBox>;
export interface Size { w: number; h: number }

export interface LayoutBounds {
  minX: number; minY: number; maxX: number; maxY: number;
  width: number; height: number; centerX: number; centerY: number;
}

/** Formula results per node id: property path to computed value. */
export type FormulaResults = Record<string, Record<string, unknown> | undefined>;

export type Side = 'right' | 'left';

export const minNodeWidth = 160;
export const minNodeHeight = 42;
export const maxNodeWidth = 420;
export const textPaddingX = 32;
export const textPaddingY = 20;
export const charWidthRatio = 0.62;
export const lineHeightRatio = 1.5;
export const rootFontSize = 20;
export const nodeFontSize = 14;
export const imageNodeWidth = 240;
export const imageNodeHeight = 180;
export const markerSize = 18;
export const markerGap = 4;
export const markerRowHeight = 22;
export const markerPadding = 10;
export const progressExtraHeight = 14;
export const rootGap = 50;
export const levelGap = 36;
export const siblingGap = 10;

/** Marker cells per row for a node of width w; the node view places its icons with the same count. */
export function markersPerRow(w: number): number {
  return Math.max(1, Math.floor((w - 2 * markerPadding) / (markerSize + markerGap)));
}

/** The length of every line of a text split at line feeds, in UTF-16 code units. */
function lineLengths(text: string): number[] {
  const out: number[] = [];
  let start = 0;
  for (let i = text.indexOf('\n'); i !== -1; i = text.indexOf('\n', start)) {
    out.push(i - start);
    start = i + 1;
  }
  out.push(text.length - start);
  return out;
}

export function measureNodeText(text: string, fontSize = nodeFontSize, markerCount = 0): Size {
  const charW = fontSize * charWidthRatio;
  const lineH = fontSize * lineHeightRatio;
  const lengths = lineLengths(text);
  let longest = 1;
  for (const len of lengths) if (len > longest) longest = len;
  const w = Math.max(minNodeWidth, Math.min(longest * charW + textPaddingX, maxNodeWidth));
  const perLine = Math.max(1, Math.floor((w - textPaddingX) / charW));
  let count = 0;
  for (const len of lengths) count += len === 0 ? 1 : Math.ceil(len / perLine);
  let h = Math.max(minNodeHeight, count * lineH + textPaddingY);
  if (markerCount > 0) {
    h = h + Math.ceil(markerCount / markersPerRow(w)) * markerRowHeight + 4;
  }
  return { w, h };
}

export function addMarkerRows(size: Size, markerCount: number): Size {
  if (!(markerCount > 0)) return size;
  const perRow = Math.max(1, Math.floor((size.w - 20) / 22));
  return { w: size.w, h: size.h + Math.ceil(markerCount / perRow) * 22 + 4 };
}

export function addProgressHeight(size: Size, hasProgress: boolean): Size {
  return hasProgress ? { w: size.w, h: size.h + progressExtraHeight } : size;
}

/** A usable font size: a finite positive number, or a text that reads as one. */
export function fontSizeValue(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** The text form of a formula value, as the formula language prints it. */
export function valueText(value: unknown): string {
  return typeof value === 'string' ? value : String(value);
}

export function overlayOf(formulaResults: FormulaResults | undefined, id: string): Record<string, unknown> | undefined {
  return formulaResults ? formulaResults[id] : undefined;
}

/** The font size a node is measured and drawn at: overlay, then stored style, then the default. */
export function nodeFontSizeOf(node: MindMapNode, depth: number, o?: Record<string, unknown>): number {
  return fontSizeValue(o?.['style.fontSize'])
    ?? fontSizeValue(node.style?.fontSize)
    ?? (depth === 0 ? rootFontSize : nodeFontSize);
}

/** The text a node shows: the overlay's text unless it is null or absent, else the stored text. */
export function shownText(node: MindMapNode, o?: Record<string, unknown>): string {
  const t = o?.text;
  if (t !== null && t !== undefined) return valueText(t);
  return typeof node.text === 'string' ? node.text : '';
}

/** The progress a node shows, or null for none. */
export function shownProgress(node: MindMapNode, o?: Record<string, unknown>): unknown {
  const p = o?.progress;
  if (p !== null && p !== undefined) return p;
  return node.progress ?? null;
}

export function measureNode(node: MindMapNode, depth: number, formulaResults?: FormulaResults): Size {
  const o = overlayOf(formulaResults, node.id);
  const markerCount = Array.isArray(node.markers) ? node.markers.length : 0;
  const hasProgress = shownProgress(node, o) !== null;
  if (node.size) {
    return addProgressHeight(addMarkerRows({ w: node.size.width, h: node.size.height }, markerCount), hasProgress);
  }
  if (node.type === 'image') {
    return addProgressHeight(addMarkerRows({ w: imageNodeWidth, h: imageNodeHeight }, markerCount), hasProgress);
  }
  return addProgressHeight(measureNodeText(shownText(node, o), nodeFontSizeOf(node, depth, o), markerCount), hasProgress);
}

function childrenOf(node: MindMapNode): MindMapNode[] {
  return Array.isArray(node.children) ? node.children : [];
}

/**
 * What one layout run keeps while it runs (nothing survives it): each node's size, and, when every
 * visible id is unique, each subtree's reserve. With a repeated id a reserve depends on where the
 * computation started and a node can be met twice, so the run then recomputes reserves every time
 * and tracks visited ids, exactly as the rules read. Empty overlays and manual maps are skipped.
 */
interface Run {
  formulaResults: FormulaResults | undefined;
  manual: ManualPositions | null;
  kept: Map<MindMapNode, Kept> | null;
  unique: boolean;
}

interface Kept { size: Size; reserve: number }

function hasKeys(record: object | undefined | null): boolean {
  if (!record) return false;
  for (const _ in record) return true;
  return false;
}

function newRun(formulaResults: FormulaResults | undefined, manual: ManualPositions | undefined, root: MindMapNode | null): Run {
  const unique = root ? idsUnique(root) : false;
  return {
    formulaResults: hasKeys(formulaResults) ? formulaResults : undefined,
    manual: hasKeys(manual) ? manual! : null,
    kept: root ? new Map() : null,
    unique,
  };
}

function keptOf(node: MindMapNode, depth: number, run: Run): Kept | null {
  // Depth only matters for the root's default font size; the root is measured outside the cache.
  if (depth === 0 || !run.kept) return null;
  let k = run.kept.get(node);
  if (!k) {
    k = { size: measureNode(node, depth, run.formulaResults), reserve: -1 };
    run.kept.set(node, k);
  }
  return k;
}

function sizeOf(node: MindMapNode, depth: number, run: Run): Size {
  return keptOf(node, depth, run)?.size ?? measureNode(node, depth, run.formulaResults);
}

function reserve(node: MindMapNode, depth: number, run: Run, seen: Set<string> | null): number {
  const k = keptOf(node, depth, run);
  if (run.unique) {
    if (k && k.reserve >= 0) return k.reserve;
  } else {
    if (seen!.has(node.id)) return 0;
    seen!.add(node.id);
  }
  const own = (k ? k.size : measureNode(node, depth, run.formulaResults)).h;
  const children = childrenOf(node);
  let result = own;
  if (!node.collapsed && children.length > 0) {
    let sum = 0;
    for (const child of children) sum += reserve(child, depth + 1, run, seen);
    sum += siblingGap * (children.length - 1);
    result = Math.max(own, sum);
  }
  if (run.unique && k) k.reserve = result;
  return result;
}

function reserveOf(node: MindMapNode, depth: number, run: Run): number {
  return reserve(node, depth, run, run.unique ? null : new Set());
}

/** The vertical extent reserved for a node's subtree. */
export function subtreeHeight(node: MindMapNode, depth: number, formulaResults?: FormulaResults): number {
  return reserveOf(node, depth, newRun(formulaResults, undefined, null));
}

/** Places the children of a parent, stacked and centred on y, their near edges on `edge`. */
function placeChildren(
  children: MindMapNode[], edge: number, y: number, side: Side, depth: number,
  positions: NodePositions, rootX: number, run: Run, visited: Set<string> | null,
): void {
  const reserves = children.map((c) => reserveOf(c, depth, run));
  let total = siblingGap * (children.length - 1);
  for (const r of reserves) total += r;
  let top = y - total / 2;
  for (let i = 0; i < children.length; i++) {
    const child = children[i];
    const cy = top + reserves[i] / 2;
    const cw = sizeOf(child, depth, run).w;
    const cx = side === 'right' ? edge + cw / 2 : edge - cw / 2;
    layoutBranch(child, cx, cy, side, depth, positions, rootX, run, visited ?? (run.unique ? null : new Set()));
    top = top + reserves[i] + siblingGap;
  }
}

function layoutBranch(
  node: MindMapNode, x: number, y: number, side: Side, depth: number,
  positions: NodePositions, rootX: number, run: Run, visited: Set<string> | null,
): void {
  // With unique ids no node can be met twice, so only a tree with repeats tracks visits.
  if (visited) {
    if (visited.has(node.id)) return;
    visited.add(node.id);
  }
  const { w, h } = sizeOf(node, depth, run);
  const manual = run.manual ? run.manual[node.id] : undefined;
  if (manual) {
    x = manual.x;
    y = manual.y;
    side = manual.x >= rootX ? 'right' : 'left';
  }
  positions[node.id] = { x, y, w, h };
  const children = childrenOf(node);
  if (node.collapsed || children.length === 0) return;
  const edge = side === 'right' ? x + w / 2 + levelGap : x - w / 2 - levelGap;
  placeChildren(children, edge, y, side, depth + 1, positions, rootX, run, visited);
}

/** Places a node and its visible descendants into positions. */
export function layoutSubtree(
  node: MindMapNode, x: number, y: number, side: Side, depth: number,
  positions: NodePositions, manualPositions: ManualPositions, rootX: number,
  formulaResults?: FormulaResults,
): void {
  layoutBranch(node, x, y, side, depth, positions, rootX, newRun(formulaResults, manualPositions, null), new Set());
}

/** Whether every node that the layout can reach has an id of its own. */
function idsUnique(root: MindMapNode): boolean {
  const ids = new Set<string>();
  const stack = [root];
  while (stack.length) {
    const node = stack.pop()!;
    if (ids.has(node.id)) return false;
    ids.add(node.id);
    if (!node.collapsed) for (const child of childrenOf(node)) stack.push(child);
  }
  return true;
}

export function computeLayout(
  root: MindMapNode, manualPositions: ManualPositions = {}, formulaResults: FormulaResults = {},
): NodePositions {
  const positions: NodePositions = {};
  const { w: rw, h: rh } = measureNode(root, 0, formulaResults);
  const manual = manualPositions[root.id];
  const rx = manual ? manual.x : 0;
  const ry = manual ? manual.y : 0;
  positions[root.id] = { x: rx, y: ry, w: rw, h: rh };
  const children = childrenOf(root);
  if (root.collapsed || children.length === 0) return positions;
  const run = newRun(formulaResults, manualPositions, root);
  const right = children.filter((_, i) => i % 2 === 0);
  const left = children.filter((_, i) => i % 2 === 1);
  // Each child of the root starts a branch of its own (a fresh set of visited ids).
  placeChildren(right, rx + rw / 2 + rootGap, ry, 'right', 1, positions, rx, run, null);
  placeChildren(left, rx - rw / 2 - rootGap, ry, 'left', 1, positions, rx, run, null);
  return positions;
}

export function computeBounds(nodePositions: NodePositions): LayoutBounds {
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  let any = false;
  for (const id in nodePositions) {
    const b = nodePositions[id];
    any = true;
    minX = Math.min(minX, b.x - b.w / 2);
    minY = Math.min(minY, b.y - b.h / 2);
    maxX = Math.max(maxX, b.x + b.w / 2);
    maxY = Math.max(maxY, b.y + b.h / 2);
  }
  if (!any) return { minX: 0, minY: 0, maxX: 0, maxY: 0, width: 0, height: 0, centerX: 0, centerY: 0 };
  return {
    minX, minY, maxX, maxY,
    width: maxX - minX, height: maxY - minY,
    centerX: (minX + maxX) / 2, centerY: (minY + maxY) / 2,
  };
}
