// Node measurement and the two-sided tree layout. Sizes come from arithmetic on the raw Markdown
// source, never from the browser, so every window and build lays a map out alike. The arithmetic
// is done in the order written here: floating-point rounding decides line wraps at the margins.
import type { ManualPositions, MindMapNode, NodeBox, NodePositions } from '../document/records';
import { findNode } from '../document/tree';
import { drawnFontSize, drawnText } from './drawnValues';

export type { NodeBox, NodePositions };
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

// Not kept by text: the sizes are kept per node record (below), and a map's texts are mostly distinct, so a
// table by text held one more string and size for each node (about 4 MiB of WebKit's heap at 10,000 nodes).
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

/** Boxes placed by the rules as written: a later box of a repeated id replaces the earlier one. */
type PlacedBoxes = Map<string, NodeBox>;

interface Literal { positions: PlacedBoxes; manual: ManualPositions; rootX: number; formulaResults: FormulaResults | undefined; previous: NodePositions | null }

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
  ctx.positions.set(node.id, boxOf(ctx.previous, node.id, x, y, w, h));
  const children = childrenOf(node);
  if (node.collapsed || children.length === 0) return;
  const edge = side === 'right' ? x + w / 2 + levelGap : x - w / 2 - levelGap;
  placeChildren(children, edge, y, side, depth + 1, ctx, visited);
}

/** Places a node and its visible descendants into positions. */
export function layoutSubtree(
  node: MindMapNode, x: number, y: number, side: Side, depth: number,
  positions: PlacedBoxes, manualPositions: ManualPositions, rootX: number,
  formulaResults?: FormulaResults,
): void {
  layoutBranch(node, x, y, side, depth, { positions, manual: manualPositions ?? {}, rootX, formulaResults, previous: null }, new Set());
}

/** The whole map by the rules as written, every box placed at once. */
export function computeLayoutAsWritten(
  root: MindMapNode, manualPositions: ManualPositions = {}, formulaResults: FormulaResults = {},
  previous: NodePositions | null = null,
): PlacedBoxes {
  const overlay = hasKeys(formulaResults) ? formulaResults : undefined;
  const manualMap = manualPositions ?? {};
  const { w: rw, h: rh } = measureNode(root, 0, overlay);
  const manual = manualOf(manualMap, root.id);
  const rx = manual ? manual.x : 0;
  const ry = manual ? manual.y : 0;
  const ctx: Literal = { positions: new Map(), manual: manualMap, rootX: rx, formulaResults: overlay, previous };
  ctx.positions.set(root.id, boxOf(previous, root.id, rx, ry, rw, rh));
  const children = childrenOf(root);
  if (root.collapsed || children.length === 0) return ctx.positions;
  // Each child of the root starts a branch of its own (a fresh set of visited ids).
  placeChildren(children.filter((_, i) => i % 2 === 0), rx + rw / 2 + rootGap, ry, 'right', 1, ctx, null);
  placeChildren(children.filter((_, i) => i % 2 === 1), rx - rw / 2 - rootGap, ry, 'left', 1, ctx, null);
  return ctx.positions;
}

/** The previous layout's box for the id when it is the same, else a new one; a lazy layout gives only what it placed. */
function boxOf(previous: NodePositions | null, id: string, x: number, y: number, w: number, h: number): NodeBox {
  const old = previous ? (previous instanceof TreeLayout ? previous.placed(id) : previous.get(id)) : undefined;
  return old && old.x === x && old.y === y && old.w === w && old.h === h ? old : { x, y, w, h };
}

// ---- The same rules, placed when asked for. For a tree whose visible ids are all distinct, a node's ----
// ---- reserve depends on its record alone, and its box on the boxes of the path down to it.          ----

/** A visible id of a laid-out tree: the ids of its parents there (null for the root), one per time it occurs. */
interface IdEntry { readonly parents: readonly (string | null)[] }

/**
 * The visible ids of the latest tree of a line of layouts, each computed from the one before. Kept up to
 * date by comparing each new tree with the one before it: records are replaced on every change, so only
 * the changed paths are compared. An older layout of the line reads the entries as they were in its tree
 * through the entries each later layout replaced (`replaced`).
 */
interface IdIndex { entries: Map<string, IdEntry>; repeated: number }

function visibleChildren(node: MindMapNode): MindMapNode[] {
  return node.collapsed ? [] : childrenOf(node);
}

/** A rectangle in canvas units. */
export interface Extent { minX: number; minY: number; maxX: number; maxY: number }

/**
 * What an extent taken from a node's reserve is widened by: the boxes stacked in the reserve are placed by
 * sums that can differ from the reserve's by a rounding, far less than this. Extents only decide which
 * subtrees are walked; boxes themselves are always placed exactly.
 */
const extentSlack = 1;

/** Reserves by record, valid for any layout without formula results. */
interface RecordCaches { reserve: WeakMap<MindMapNode, number> }
const newCaches = (): RecordCaches => ({ reserve: new WeakMap() });
const sharedCaches = newCaches();

/** The visible children of a record by id. */
const childIndex = new WeakMap<MindMapNode, Map<string, MindMapNode>>();

function childById(node: MindMapNode): Map<string, MindMapNode> {
  let index = childIndex.get(node);
  if (!index) {
    index = new Map();
    for (const child of visibleChildren(node)) index.set(child.id, child);
    childIndex.set(node, index);
  }
  return index;
}

/** Whether a dragged node lies strictly below a record, by manual map. */
const draggedBelow = new WeakMap<ManualPositions, WeakMap<MindMapNode, boolean>>();

function hasDraggedBelow(manual: ManualPositions, node: MindMapNode): boolean {
  let known = draggedBelow.get(manual);
  if (!known) draggedBelow.set(manual, (known = new WeakMap()));
  const cached = known.get(node);
  if (cached !== undefined) return cached;
  let below = false;
  for (const child of visibleChildren(node)) {
    if (manualOf(manual, child.id) || hasDraggedBelow(manual, child)) { below = true; break; }
  }
  known.set(node, below);
  return below;
}

/**
 * One layout: the boxes of a tree, each placed when first asked for (with those it needs: the boxes on
 * the path down to it and their siblings), so that an edit costs what is read of the result, not the size
 * of the map. A tree with a repeated visible id is placed whole by the rules as written.
 */
export class TreeLayout implements NodePositions {
  readonly root: MindMapNode;
  readonly size: number;
  /** False for a tree with a repeated visible id: placed whole, without extents to walk by. */
  readonly walkable: boolean;
  private readonly index: IdIndex;
  /** Entries of the index as they were in this tree, for the ids the next layout of the line changed. */
  private replaced: Map<string, IdEntry | null> | null = null;
  private next: TreeLayout | null = null;
  private readonly manual: ManualPositions | null;
  private readonly rootX: number;
  private readonly overlay: FormulaResults | undefined;
  private readonly caches: RecordCaches;
  /** The layout this one replaces, whose boxes are taken over where they are the same (until the next one). */
  private previous: NodePositions | null;
  private readonly boxes = new Map<string, NodeBox>();
  /** 0 right, 1 left, for the nodes placed. */
  private readonly sides = new Map<string, 0 | 1>();
  /** The nodes whose children are placed. */
  private readonly expanded = new Set<string>();
  private readonly extents = new Map<string, Extent>();
  private bounds: LayoutBounds | null = null;

  constructor(root: MindMapNode, manualPositions: ManualPositions, formulaResults: FormulaResults, previous: NodePositions | null) {
    this.root = root;
    this.overlay = hasKeys(formulaResults) ? formulaResults : undefined;
    this.manual = hasKeys(manualPositions) ? manualPositions : null;
    this.caches = this.overlay ? newCaches() : sharedCaches;
    this.previous = previous;
    const { w, h } = measureNode(root, 0, this.overlay);
    const manual = manualOf(this.manual, root.id);
    this.rootX = manual ? manual.x : 0;
    this.boxes.set(root.id, boxOf(previous, root.id, this.rootX, manual ? manual.y : 0, w, h));
    const before = previous instanceof TreeLayout && previous.next === null && previous.root.id === root.id ? previous : null;
    if (before) {
      before.next = this;
      before.previous = null;
      before.replaced = new Map();
      this.index = before.index;
      compareTrees(before.root, root, this.index, before.replaced);
    } else {
      this.index = { entries: new Map(), repeated: 0 };
      addSubtree(root, null, this.index, null);
    }
    this.walkable = this.index.repeated === 0;
    if (!this.walkable) {
      computeLayoutAsWritten(root, manualPositions, formulaResults, previous).forEach((box, id) => this.boxes.set(id, box));
      this.previous = null;
    }
    this.size = this.walkable ? this.index.entries.size : this.boxes.size;
  }

  get(id: string): NodeBox | undefined {
    const known = this.boxes.get(id);
    if (known !== undefined || !this.walkable) return known;
    const path = this.pathTo(id);
    if (!path) return undefined;
    for (let k = 0; k < path.length - 1; k++) this.placeChildren(path[k]);
    return this.boxes.get(id);
  }

  /** The visible node of this tree with this id. */
  nodeOf(id: string): MindMapNode | undefined {
    return this.walkable ? this.pathTo(id)?.at(-1) : undefined;
  }

  /** A box already placed, without placing any. */
  placed(id: string): NodeBox | undefined {
    return this.boxes.get(id);
  }

  forEach(visit: (box: NodeBox, id: string) => void): void {
    if (!this.walkable) {
      this.boxes.forEach(visit);
      return;
    }
    // Pre-order, the root's children on the right first, as the rules place them; placed as they are
    // visited, without keeping what was not placed before.
    const stack: { node: MindMapNode; box: NodeBox; side: 0 | 1 }[] = [];
    const batch: { node: MindMapNode; box: NodeBox; side: 0 | 1 }[] = [];
    const put = (node: MindMapNode, box: NodeBox, side: 0 | 1) => void batch.push({ node, box, side });
    const pushBatch = () => {
      for (let i = batch.length - 1; i >= 0; i--) stack.push(batch[i]);
      batch.length = 0;
    };
    const rootBox = this.boxes.get(this.root.id)!;
    visit(rootBox, this.root.id);
    const children = visibleChildren(this.root);
    this.stack(children.filter((_, i) => i % 2 === 1), rootBox.x - rootBox.w / 2 - rootGap, rootBox.y, 1, this, put);
    pushBatch();
    this.stack(children.filter((_, i) => i % 2 === 0), rootBox.x + rootBox.w / 2 + rootGap, rootBox.y, 0, this, put);
    pushBatch();
    while (stack.length > 0) {
      const { node, box, side } = stack.pop()!;
      visit(box, node.id);
      const kids = visibleChildren(node);
      if (kids.length === 0) continue;
      this.stack(kids, side === 0 ? box.x + box.w / 2 + levelGap : box.x - box.w / 2 - levelGap, box.y, side, this, put);
      pushBatch();
    }
  }

  /** The extent of every box, exact. */
  getBounds(): LayoutBounds {
    if (!this.bounds) this.bounds = boundsOfBoxes(this);
    return this.bounds;
  }

  /** Visits every box as `forEach` does and answers their extent, which `getBounds` answers from then on. */
  forEachWithBounds(visit: (box: NodeBox, id: string) => void): LayoutBounds {
    this.bounds = boundsOfBoxes(this, visit);
    return this.bounds;
  }

  /** Places the visible children of a node of this tree whose own box is placed. */
  placeChildren(node: MindMapNode): void {
    if (this.expanded.has(node.id)) return;
    this.expanded.add(node.id);
    const children = visibleChildren(node);
    if (children.length === 0) return;
    const box = this.boxes.get(node.id)!;
    const put = (child: MindMapNode, placed: NodeBox, side: 0 | 1) => {
      this.boxes.set(child.id, placed);
      this.sides.set(child.id, side);
    };
    if (node === this.root) {
      this.stack(children.filter((_, i) => i % 2 === 0), box.x + box.w / 2 + rootGap, box.y, 0, this.previous, put);
      this.stack(children.filter((_, i) => i % 2 === 1), box.x - box.w / 2 - rootGap, box.y, 1, this.previous, put);
      return;
    }
    const side = this.sides.get(node.id)!;
    this.stack(children, side === 0 ? box.x + box.w / 2 + levelGap : box.x - box.w / 2 - levelGap, box.y, side, this.previous, put);
  }

  /**
   * A rectangle holding every box of the visible subtree at a placed node of this tree (a little wider, never
   * narrower). Without a dragged node below, the subtree lies in the band of its reserve, centred on the node,
   * and on the node's side of its near edge: that is open on the far side, so that finding it never measures
   * the subtree (the reserves are known once the node is placed), and a walk down a band costs what it meets.
   */
  extentOf(node: MindMapNode): Extent {
    const box = this.boxes.get(node.id)!;
    const side = this.sides.get(node.id);
    if (side !== undefined && !(this.manual && hasDraggedBelow(this.manual, node))) {
      const half = this.reserve(node) / 2;
      return {
        minX: side === 0 ? box.x - box.w / 2 - extentSlack : -Infinity, minY: box.y - half - extentSlack,
        maxX: side === 0 ? Infinity : box.x + box.w / 2 + extentSlack, maxY: box.y + half + extentSlack,
      };
    }
    // The root, or a subtree holding a dragged node: its children's extents where they are placed.
    const known = this.extents.get(node.id);
    if (known) return known;
    const e = { minX: box.x - box.w / 2, minY: box.y - box.h / 2, maxX: box.x + box.w / 2, maxY: box.y + box.h / 2 };
    this.placeChildren(node);
    for (const child of visibleChildren(node)) widenExtent(e, this.extentOf(child));
    this.extents.set(node.id, e);
    return e;
  }

  /**
   * Places children stacked and centred on y, their near edges on `edge`, giving each to `put` with its side;
   * a box that `same` placed alike is taken over.
   */
  private stack(
    children: MindMapNode[], edge: number, y: number, side: 0 | 1, same: NodePositions | null,
    put: (child: MindMapNode, box: NodeBox, side: 0 | 1) => void,
  ): void {
    // The reserves are summed first and the gaps added last; another order can move a box by a rounding.
    let total = 0;
    for (const child of children) total += this.reserve(child);
    total += siblingGap * (children.length - 1);
    let top = y - total / 2;
    for (const child of children) {
      const r = this.reserve(child);
      const { w, h } = measureNode(child, 1, this.overlay);
      let x = side === 0 ? edge + w / 2 : edge - w / 2;
      let cy = top + r / 2;
      let s = side;
      const manual = manualOf(this.manual, child.id);
      if (manual) {
        x = manual.x;
        cy = manual.y;
        s = manual.x >= this.rootX ? 0 : 1;
      }
      put(child, boxOf(same, child.id, x, cy, w, h), s);
      top = top + r + siblingGap;
    }
  }

  /** The vertical extent reserved for a node's subtree (never the root's). */
  private reserve(node: MindMapNode): number {
    const known = this.caches.reserve.get(node);
    if (known !== undefined) return known;
    const own = measureNode(node, 1, this.overlay).h;
    const children = visibleChildren(node);
    let r = own;
    if (children.length > 0) {
      let sum = 0;
      for (const child of children) sum += this.reserve(child);
      sum += siblingGap * (children.length - 1);
      r = Math.max(own, sum);
    }
    this.caches.reserve.set(node, r);
    return r;
  }

  /** The records from the root down to the node with this id, or null when this tree shows no such node. */
  private pathTo(id: string): MindMapNode[] | null {
    const ids: string[] = [];
    for (let cur: string | null = id; cur !== null; ) {
      const entry = this.entryOf(cur);
      if (!entry || ids.length > this.size) return null;
      ids.push(cur);
      cur = entry.parents[0];
    }
    let node = this.root;
    if (node.id !== ids[ids.length - 1]) return null;
    const path = [node];
    for (let k = ids.length - 2; k >= 0; k--) {
      const child = childById(node).get(ids[k]);
      if (!child) return null;
      path.push((node = child));
    }
    return path;
  }

  private entryOf(id: string): IdEntry | undefined {
    for (let at: TreeLayout | null = this; at; at = at.next) {
      if (at.replaced?.has(id)) return at.replaced.get(id) ?? undefined;
    }
    return this.index.entries.get(id);
  }
}

/** Widens `to` to take in `from`. */
function widenExtent(to: Extent, from: Extent): void {
  if (from.minX < to.minX) to.minX = from.minX;
  if (from.minY < to.minY) to.minY = from.minY;
  if (from.maxX > to.maxX) to.maxX = from.maxX;
  if (from.maxY > to.maxY) to.maxY = from.maxY;
}

/** Sets the entry of an id, keeping the one it replaces for the layout before when that is the first change. */
function setEntry(index: IdIndex, id: string, entry: IdEntry | null, replaced: Map<string, IdEntry | null> | null): void {
  const old = index.entries.get(id) ?? null;
  if (replaced && !replaced.has(id)) replaced.set(id, old);
  if (old && old.parents.length > 1) index.repeated--;
  if (entry && entry.parents.length > 1) index.repeated++;
  if (entry) index.entries.set(id, entry);
  else index.entries.delete(id);
}

/** Counts the visible ids of a subtree newly under `parent`. */
function addSubtree(node: MindMapNode, parent: string | null, index: IdIndex, replaced: Map<string, IdEntry | null> | null): void {
  const stack: [MindMapNode, string | null][] = [[node, parent]];
  while (stack.length > 0) {
    const [n, p] = stack.pop()!;
    setEntry(index, n.id, { parents: [...(index.entries.get(n.id)?.parents ?? []), p] }, replaced);
    for (const child of visibleChildren(n)) stack.push([child, n.id]);
  }
}

/** Uncounts the visible ids of a subtree that left `parent`. */
function removeSubtree(node: MindMapNode, parent: string, index: IdIndex, replaced: Map<string, IdEntry | null>): void {
  const stack: [MindMapNode, string][] = [[node, parent]];
  while (stack.length > 0) {
    const [n, p] = stack.pop()!;
    const parents = index.entries.get(n.id)?.parents ?? [];
    const at = parents.indexOf(p);
    if (at >= 0) setEntry(index, n.id, parents.length > 1 ? { parents: parents.filter((_, i) => i !== at) } : null, replaced);
    for (const child of visibleChildren(n)) stack.push([child, n.id]);
  }
}

/** Brings the index from tree `a` to tree `b`, records of the same id at the same place. */
function compareTrees(a: MindMapNode, b: MindMapNode, index: IdIndex, replaced: Map<string, IdEntry | null>): void {
  if (a === b) return;
  const before = visibleChildren(a);
  const after = visibleChildren(b);
  if (before === after) return;
  const unmatched = new Map<string, MindMapNode>();
  for (const child of before) unmatched.set(child.id, child);
  if (unmatched.size < before.length) {
    // Siblings of one id: nothing to match them by.
    for (const child of before) removeSubtree(child, a.id, index, replaced);
    for (const child of after) addSubtree(child, b.id, index, replaced);
    return;
  }
  for (const child of after) {
    const old = unmatched.get(child.id);
    if (old) {
      unmatched.delete(child.id);
      compareTrees(old, child, index, replaced);
    } else {
      addSubtree(child, b.id, index, replaced);
    }
  }
  for (const old of unmatched.values()) removeSubtree(old, a.id, index, replaced);
}

/**
 * The layout of a tree. `previous`: the layout this one replaces. A box that neither moved nor changed
 * size is that layout's box object, so the views of unchanged nodes see the same box and need not render
 * again.
 */
export function computeLayout(
  root: MindMapNode, manualPositions: ManualPositions = {}, formulaResults: FormulaResults = {},
  previous: NodePositions | null = null,
): TreeLayout {
  return new TreeLayout(root, manualPositions ?? {}, formulaResults ?? {}, previous);
}

/** The layout to walk down to an area: one computed here whose visible ids are all distinct. */
export function walkableLayout(nodePositions: NodePositions): TreeLayout | undefined {
  return nodePositions instanceof TreeLayout && nodePositions.walkable ? nodePositions : undefined;
}

/** The node of a tree with this id: along the layout's path to it when the layout is of that tree, else searched for. */
export function findLaidOutNode(layout: NodePositions | undefined, root: MindMapNode, id: string): MindMapNode | null {
  const walkable = layout && walkableLayout(layout);
  return (walkable && walkable.root === root ? walkable.nodeOf(id) : undefined) ?? findNode(root, id);
}

function boundsOf(minX: number, minY: number, maxX: number, maxY: number): LayoutBounds {
  return {
    minX, minY, maxX, maxY,
    width: maxX - minX, height: maxY - minY,
    centerX: (minX + maxX) / 2, centerY: (minY + maxY) / 2,
  };
}

function boundsOfBoxes(nodePositions: NodePositions, visit?: (box: NodeBox, id: string) => void): LayoutBounds {
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  let any = false;
  nodePositions.forEach((b, id) => {
    visit?.(b, id);
    any = true;
    minX = Math.min(minX, b.x - b.w / 2);
    minY = Math.min(minY, b.y - b.h / 2);
    maxX = Math.max(maxX, b.x + b.w / 2);
    maxY = Math.max(maxY, b.y + b.h / 2);
  });
  if (!any) return { minX: 0, minY: 0, maxX: 0, maxY: 0, width: 0, height: 0, centerX: 0, centerY: 0 };
  return boundsOf(minX, minY, maxX, maxY);
}

export function computeBounds(nodePositions: NodePositions): LayoutBounds {
  return nodePositions instanceof TreeLayout ? nodePositions.getBounds() : boundsOfBoxes(nodePositions);
}

/**
 * Visits every box of a layout and answers their extent, in one walk: a tree layout places each box it
 * visits anew, so a reader of both would otherwise place them all twice.
 */
export function visitBoxes(nodePositions: NodePositions, visit: (box: NodeBox, id: string) => void): LayoutBounds {
  return nodePositions instanceof TreeLayout ? nodePositions.forEachWithBounds(visit) : boundsOfBoxes(nodePositions, visit);
}

/** Every box of a layout, in a map of its own (which a structured copy can carry). */
export function everyBox(nodePositions: NodePositions): Map<string, NodeBox> {
  const out = new Map<string, NodeBox>();
  nodePositions.forEach((box, id) => out.set(id, box));
  return out;
}

/** The number of boxes in a layout. */
export function boxCount(nodePositions: NodePositions): number {
  return nodePositions.size;
}
