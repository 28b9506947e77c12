// Node measurement and the two-sided tree layout. Sizes come from arithmetic on the raw Markdown
// source, never from the browser, so every window and build lays a map out alike. The arithmetic
// is done in the order written here: floating-point rounding decides line wraps at the margins.
import type { ManualPositions, MindMapNode } from '../document/records';
import { drawnFontSize, drawnText } from './drawnValues';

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

// Text sizes by font size, marker count and text: a map measures the same few texts again at every
// layout (and once more for each ancestor's reserve). Dropped whole when it grows past its limit.
const measuredTexts = new Map<string, Size>();
const measuredTextsLimit = 100_000;

export function measureNodeText(text: string, fontSize = nodeFontSize, markerCount = 0): Size {
  const key = `${fontSize}\u0000${markerCount}\u0000${text}`;
  const known = measuredTexts.get(key);
  if (known) return known;
  if (measuredTexts.size >= measuredTextsLimit) measuredTexts.clear();
  const size = Object.freeze(measureTextUncached(text, fontSize, markerCount));
  measuredTexts.set(key, size);
  return size;
}

function measureTextUncached(text: string, fontSize: number, markerCount: number): Size {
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

/**
 * The length in characters of each line a text fills in a node of width w, wrapped as the
 * measurement wraps it (an empty line counts as one line of length 0).
 */
export function wrappedLineLengths(text: string, fontSize: number, w: number): number[] {
  const perLine = Math.max(1, Math.floor((w - textPaddingX) / (fontSize * charWidthRatio)));
  const out: number[] = [];
  for (let len of lineLengths(text)) {
    if (len === 0) out.push(0);
    for (; len > 0; len -= perLine) out.push(Math.min(len, perLine));
  }
  return out;
}

export function addMarkerRows(size: Size, markerCount: number): Size {
  if (!(markerCount > 0)) return size;
  const perRow = Math.max(1, Math.floor((size.w - 20) / 22));
  return { w: size.w, h: size.h + Math.ceil(markerCount / perRow) * 22 + 4 };
}

export function addProgressHeight(size: Size, hasProgress: boolean): Size {
  return hasProgress ? { w: size.w, h: size.h + progressExtraHeight } : size;
}

/** The text form of a formula value, as the formula language prints it. */
export function valueText(value: unknown): string {
  return drawnText(value);
}

export function overlayOf(formulaResults: FormulaResults | undefined, id: string): Record<string, unknown> | undefined {
  return formulaResults ? formulaResults[id] : undefined;
}

/** The font size a node is measured and drawn at: overlay, then stored style, then the default. */
export function nodeFontSizeOf(node: MindMapNode, depth: number, o?: Record<string, unknown>): number {
  return drawnFontSize(o?.['style.fontSize'])
    ?? drawnFontSize(node.style?.fontSize)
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

// The last size of each node record: records are replaced on every change (copy-on-write), so the
// same record with the same overlay and the same depth class (the root's default font differs) measures
// the same. Most of a large map is unchanged from one layout to the next.
const measuredNodes = new WeakMap<MindMapNode, { root: boolean; overlay: unknown; size: Size }>();

export function measureNode(node: MindMapNode, depth: number, formulaResults?: FormulaResults): Size {
  const o = overlayOf(formulaResults, node.id);
  const root = depth === 0;
  const known = measuredNodes.get(node);
  if (known && known.root === root && known.overlay === o) return known.size;
  const size = measureNodeUncached(node, depth, o);
  measuredNodes.set(node, { root, overlay: o, size });
  return size;
}

function measureNodeUncached(node: MindMapNode, depth: number, o: Record<string, unknown> | undefined): Size {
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

function hasKeys(record: object | undefined | null): boolean {
  if (!record) return false;
  for (const _ in record) return true;
  return false;
}

/** A dragged node's centre; only the map's own entries count, whatever the id. */
function manualOf(map: ManualPositions | null, id: string): { x: number; y: number } | undefined {
  if (!map || !Object.prototype.hasOwnProperty.call(map, id)) return undefined;
  const v = map[id];
  return v && typeof v === 'object' ? v : undefined;
}

// ---- The rules as written: reserves recomputed at every level, visited ids tracked per branch. ----

function reserve(node: MindMapNode, depth: number, formulaResults: FormulaResults | undefined, seen: Set<string>): number {
  if (seen.has(node.id)) return 0;
  seen.add(node.id);
  const own = measureNode(node, depth, formulaResults).h;
  const children = childrenOf(node);
  if (node.collapsed || children.length === 0) return own;
  let sum = 0;
  for (const child of children) sum += reserve(child, depth + 1, formulaResults, seen);
  sum += siblingGap * (children.length - 1);
  return Math.max(own, sum);
}

/** The vertical extent reserved for a node's subtree. */
export function subtreeHeight(node: MindMapNode, depth: number, formulaResults?: FormulaResults): number {
  return reserve(node, depth, formulaResults, new Set());
}

interface Literal { positions: NodePositions; manual: ManualPositions; rootX: number; formulaResults: FormulaResults | undefined; previous: NodePositions | null }

/** Places the children of a parent, stacked and centred on y, their near edges on `edge`. */
function placeChildren(children: MindMapNode[], edge: number, y: number, side: Side, depth: number, ctx: Literal, visited: Set<string> | null): void {
  const reserves = children.map((c) => subtreeHeight(c, depth, ctx.formulaResults));
  // The reserves are summed first and the gaps added last; another order can move a box by a rounding.
  let total = 0;
  for (const r of reserves) total += r;
  total += siblingGap * (children.length - 1);
  let top = y - total / 2;
  for (let i = 0; i < children.length; i++) {
    const cy = top + reserves[i] / 2;
    const cw = measureNode(children[i], depth, ctx.formulaResults).w;
    const cx = side === 'right' ? edge + cw / 2 : edge - cw / 2;
    layoutBranch(children[i], cx, cy, side, depth, ctx, visited ?? new Set());
    top = top + reserves[i] + siblingGap;
  }
}

function layoutBranch(node: MindMapNode, x: number, y: number, side: Side, depth: number, ctx: Literal, visited: Set<string>): void {
  if (visited.has(node.id)) return;
  visited.add(node.id);
  const { w, h } = measureNode(node, depth, ctx.formulaResults);
  const manual = manualOf(ctx.manual, node.id);
  if (manual) {
    x = manual.x;
    y = manual.y;
    side = manual.x >= ctx.rootX ? 'right' : 'left';
  }
  ctx.positions[node.id] = boxOf(ctx.previous, node.id, x, y, w, h);
  const children = childrenOf(node);
  if (node.collapsed || children.length === 0) return;
  const edge = side === 'right' ? x + w / 2 + levelGap : x - w / 2 - levelGap;
  placeChildren(children, edge, y, side, depth + 1, ctx, visited);
}

/** Places a node and its visible descendants into positions. */
export function layoutSubtree(
  node: MindMapNode, x: number, y: number, side: Side, depth: number,
  positions: NodePositions, manualPositions: ManualPositions, rootX: number,
  formulaResults?: FormulaResults,
): void {
  layoutBranch(node, x, y, side, depth, { positions, manual: manualPositions ?? {}, rootX, formulaResults, previous: null }, new Set());
}

// ---- The same rules in one measuring pass: for a tree whose visible ids are all distinct a node's ----
// ---- size and reserve do not depend on where they are asked for, so each is computed once.       ----

/** Records, sizes, reserves and visible subtree sizes in pre-order; a node's first child follows it. */
interface Measured { nodes: MindMapNode[]; w: number[]; h: number[]; reserve: number[]; count: number[] }

/**
 * What a layout without formula results keeps for the next one. Records are replaced on every change,
 * so a subtree whose top is the same record is the same subtree: its measuring is copied, and where its
 * top lands where it stood before, on the same side, with the same dragged nodes, its boxes too.
 */
interface Kept {
  m: Measured;
  root: MindMapNode;
  starts: number[];
  /** The side each subtree was placed on: 0 right, 1 left. */
  side: Uint8Array;
  extent: Float64Array;
  manual: ManualPositions | null;
  rootX: number;
  positions: NodePositions;
}

/** The subtrees measured here copied from the previous layout: their numbers here and there. */
type Copied = Map<number, number>;

/**
 * Measures a subtree into m. `was`: the number of the same place's subtree in the previous layout
 * `prev` (the subtree of the same id under the same place), or -1; the same record there is copied,
 * another one measured with its children matched by id.
 */
function measureSubtree(
  node: MindMapNode, depth: number, formulaResults: FormulaResults | undefined, m: Measured,
  prev: Kept | null, was: number, copied: Copied,
): void {
  const i = m.w.length;
  if (prev && was >= 0 && prev.m.nodes[was] === node) {
    const p = prev.m;
    for (let k = was, end = was + p.count[was]; k < end; k++) {
      m.nodes.push(p.nodes[k]);
      m.w.push(p.w[k]);
      m.h.push(p.h[k]);
      m.reserve.push(p.reserve[k]);
      m.count.push(p.count[k]);
    }
    copied.set(i, was);
    return;
  }
  const { w, h } = measureNode(node, depth, formulaResults);
  m.nodes.push(node);
  m.w.push(w);
  m.h.push(h);
  m.reserve.push(h);
  m.count.push(1);
  const children = childrenOf(node);
  if (node.collapsed || children.length === 0) return;
  const before = prev && was >= 0 ? childNumbers(prev, was) : null;
  let sum = 0;
  for (const child of children) {
    const ci = m.w.length;
    measureSubtree(child, depth + 1, formulaResults, m, prev, before?.get(child.id) ?? -1, copied);
    sum += m.reserve[ci];
  }
  sum += siblingGap * (children.length - 1);
  m.reserve[i] = Math.max(h, sum);
  m.count[i] = m.w.length - i;
}

/** The children of subtree `was` of a kept layout, by id, with their numbers there. */
function childNumbers(prev: Kept, was: number): Map<string, number> {
  const out = new Map<string, number>();
  const { nodes, count } = prev.m;
  for (let ci = was + 1, end = was + count[was]; ci < end; ci += count[ci]) out.set(nodes[ci].id, ci);
  return out;
}

interface Fast {
  positions: NodePositions; manual: ManualPositions | null; rootX: number; m: Measured; repeated: boolean; previous: NodePositions | null;
  /** minX, minY, maxX, maxY of each measured subtree's boxes, gathered while placing. */
  extent: Float64Array;
  side: Uint8Array;
  copied: Copied;
  /** The previous layout, when its placing holds for subtrees that stay where they were. */
  prev: Kept | null;
}

function placeMeasured(children: MindMapNode[], first: number[], edge: number, y: number, side: Side, ctx: Fast): void {
  const { m } = ctx;
  let total = 0;
  for (const i of first) total += m.reserve[i];
  total += siblingGap * (children.length - 1);
  let top = y - total / 2;
  for (let k = 0; k < children.length; k++) {
    const i = first[k];
    const cy = top + m.reserve[i] / 2;
    const cw = m.w[i];
    placeNode(children[k], i, side === 'right' ? edge + cw / 2 : edge - cw / 2, cy, side, ctx);
    top = top + m.reserve[i] + siblingGap;
  }
}

function placeNode(node: MindMapNode, i: number, x: number, y: number, side: Side, ctx: Fast): void {
  const { m } = ctx;
  const w = m.w[i];
  const h = m.h[i];
  const manual = manualOf(ctx.manual, node.id);
  if (manual) {
    x = manual.x;
    y = manual.y;
    side = manual.x >= ctx.rootX ? 'right' : 'left';
  }
  const sideCode = side === 'right' ? 0 : 1;
  const was = ctx.prev ? ctx.copied.get(i) : undefined;
  if (was !== undefined && placedAsBefore(ctx.prev!, was, node.id, x, y, sideCode)) {
    copyPlacing(ctx, ctx.prev!, i, was);
    return;
  }
  if (ctx.positions[node.id] !== undefined) ctx.repeated = true;
  ctx.positions[node.id] = boxOf(ctx.previous, node.id, x, y, w, h);
  ctx.side[i] = sideCode;
  const e = ctx.extent;
  const o = i * 4;
  e[o] = x - w / 2;
  e[o + 1] = y - h / 2;
  e[o + 2] = x + w / 2;
  e[o + 3] = y + h / 2;
  if (m.count[i] === 1) return;
  const children = childrenOf(node);
  const first: number[] = [];
  for (let k = 0, ci = i + 1; k < children.length; k++, ci += m.count[ci]) first.push(ci);
  const edge = side === 'right' ? x + w / 2 + levelGap : x - w / 2 - levelGap;
  placeMeasured(children, first, edge, y, side, ctx);
  for (const ci of first) widen(e, o, e, ci * 4);
}

/** Whether the kept layout placed subtree `was` with its top at (x, y) on this side. */
function placedAsBefore(prev: Kept, was: number, id: string, x: number, y: number, sideCode: number): boolean {
  const box = prev.positions[id];
  return box !== undefined && box.x === x && box.y === y && prev.side[was] === sideCode;
}

/** Takes the boxes, sides and extents of subtree i from the kept layout's subtree `was`. */
function copyPlacing(ctx: Fast, prev: Kept, i: number, was: number): void {
  const n = ctx.m.count[i];
  const nodes = ctx.m.nodes;
  for (let k = 0; k < n; k++) {
    const id = nodes[i + k].id;
    if (ctx.positions[id] !== undefined) ctx.repeated = true;
    ctx.positions[id] = prev.positions[id];
  }
  ctx.side.set(prev.side.subarray(was, was + n), i);
  ctx.extent.set(prev.extent.subarray(was * 4, (was + n) * 4), i * 4);
}

/** Widens the extent at offset o of `to` to take in the one at offset c of `from`. */
function widen(to: Float64Array, o: number, from: Float64Array, c: number): void {
  if (from[c] < to[o]) to[o] = from[c];
  if (from[c + 1] < to[o + 1]) to[o + 1] = from[c + 1];
  if (from[c + 2] > to[o + 2]) to[o + 2] = from[c + 2];
  if (from[c + 3] > to[o + 3]) to[o + 3] = from[c + 3];
}

/** The previous layout's box for the id when it is the same, else a new one. */
function boxOf(previous: NodePositions | null, id: string, x: number, y: number, w: number, h: number): NodeBox {
  const old = previous ? previous[id] : undefined;
  return old && old.x === x && old.y === y && old.w === w && old.h === h ? old : { x, y, w, h };
}

function newPositions(): NodePositions {
  // No prototype: node ids such as "__proto__" or "constructor" are ordinary keys here.
  return Object.create(null) as NodePositions;
}

/**
 * `previous`: the layout this one replaces. A box that neither moved nor changed size is that layout's
 * box object, so the views of unchanged nodes see the same box and need not render again.
 */
export function computeLayout(
  root: MindMapNode, manualPositions: ManualPositions = {}, formulaResults: FormulaResults = {},
  previous: NodePositions | null = null,
): NodePositions {
  const overlay = hasKeys(formulaResults) ? formulaResults : undefined;
  const manualMap = manualPositions ?? {};
  const { w: rw, h: rh } = measureNode(root, 0, overlay);
  const manual = manualOf(manualMap, root.id);
  const rx = manual ? manual.x : 0;
  const ry = manual ? manual.y : 0;
  const rootBox = boxOf(previous, root.id, rx, ry, rw, rh);
  const children = childrenOf(root);
  if (root.collapsed || children.length === 0) {
    const alone = newPositions();
    alone[root.id] = rootBox;
    return alone;
  }
  const right = children.filter((_, i) => i % 2 === 0);
  const left = children.filter((_, i) => i % 2 === 1);

  // Measure every branch once, then place; the placing notices a repeated id. Without formula results,
  // what the previous layout measured and placed of unchanged subtrees is taken over.
  const prev = previous && !overlay ? known.get(previous)?.kept ?? null : null;
  const before = new Map<string, number>();
  if (prev) prev.root.children.forEach((child, k) => before.set(child.id, prev.starts[k]));
  const m: Measured = { nodes: [], w: [], h: [], reserve: [], count: [] };
  const copied: Copied = new Map();
  const starts = children.map((child) => {
    const i = m.w.length;
    measureSubtree(child, 1, overlay, m, prev, before.get(child.id) ?? -1, copied);
    return i;
  });
  const manualUsed = hasKeys(manualMap) ? manualMap : null;
  const fast: Fast = {
    positions: newPositions(), manual: manualUsed, rootX: rx, m, repeated: false, previous,
    extent: new Float64Array(m.w.length * 4), side: new Uint8Array(m.w.length), copied,
    prev: prev && prev.manual === manualUsed && prev.rootX === rx ? prev : null,
  };
  fast.positions[root.id] = rootBox;
  placeMeasured(right, starts.filter((_, i) => i % 2 === 0), rx + rw / 2 + rootGap, ry, 'right', fast);
  placeMeasured(left, starts.filter((_, i) => i % 2 === 1), rx - rw / 2 - rootGap, ry, 'left', fast);
  if (!fast.repeated) {
    const all = new Float64Array([rx - rw / 2, ry - rh / 2, rx + rw / 2, ry + rh / 2]);
    for (const i of starts) widen(all, 0, fast.extent, i * 4);
    known.set(fast.positions, {
      bounds: boundsOf(all[0], all[1], all[2], all[3]), count: m.w.length + 1,
      tree: { root, starts, count: m.count, extent: fast.extent },
      kept: overlay ? null : {
        m, root, starts, side: fast.side, extent: fast.extent, manual: manualUsed, rootX: rx, positions: fast.positions,
      },
    });
    return fast.positions;
  }

  // A repeated id: a reserve then depends on where its computation started, so follow the rules as written.
  const ctx: Literal = { positions: newPositions(), manual: manualMap, rootX: rx, formulaResults: overlay, previous };
  ctx.positions[root.id] = rootBox;
  // Each child of the root starts a branch of its own (a fresh set of visited ids).
  placeChildren(right, rx + rw / 2 + rootGap, ry, 'right', 1, ctx, null);
  placeChildren(left, rx - rw / 2 - rootGap, ry, 'left', 1, ctx, null);
  return ctx.positions;
}

// The extent and number of the boxes of each layout computed here, gathered while placing them, so the
// minimap and fit to screen need not walk a large map's boxes again after every edit.
const known = new WeakMap<NodePositions, { bounds: LayoutBounds; count: number; tree: LayoutTree; kept: Kept | null }>();

/**
 * The tree a layout was computed for, with the extent of every visible subtree, so the canvas can find
 * what meets a rectangle by walking down only the subtrees that meet it. Subtrees are numbered in
 * pre-order without the root: the first child of node i is i + 1, its next sibling i + count[i].
 */
export interface LayoutTree {
  root: MindMapNode;
  /** The numbers of the root's children, in the order of its children. */
  starts: number[];
  /** The visible nodes of each subtree, its top included. */
  count: number[];
  /** minX, minY, maxX, maxY of the boxes of each subtree, four numbers per subtree. */
  extent: Float64Array;
}

/** The tree of a layout computed here whose visible ids are all distinct; undefined for other maps of boxes. */
export function layoutTreeOf(nodePositions: NodePositions): LayoutTree | undefined {
  return known.get(nodePositions)?.tree;
}

function boundsOf(minX: number, minY: number, maxX: number, maxY: number): LayoutBounds {
  return {
    minX, minY, maxX, maxY,
    width: maxX - minX, height: maxY - minY,
    centerX: (minX + maxX) / 2, centerY: (minY + maxY) / 2,
  };
}

export function computeBounds(nodePositions: NodePositions): LayoutBounds {
  const cached = known.get(nodePositions);
  if (cached) return cached.bounds;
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
  return boundsOf(minX, minY, maxX, maxY);
}

/** The number of boxes in a layout. */
export function boxCount(nodePositions: NodePositions): number {
  const cached = known.get(nodePositions);
  if (cached) return cached.count;
  let count = 0;
  for (const _ in nodePositions) count++;
  return count;
}
