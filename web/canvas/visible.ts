// What the canvas draws from: the nodes and parent-child pairs not hidden under a collapsed node,
// and the draggable edge ends at the selected node.
import type { AnchorOverrides, MindMapNode, Relationship } from '../document/records';
import type { NodePositions, TreeLayout } from './layout';
import { angleTowards } from './edges';
import type { Rect } from './spatialIndex';

export interface VisibleNode { node: MindMapNode; depth: number }
export interface VisibleEdge { parent: MindMapNode; child: MindMapNode }

function kids(node: MindMapNode): MindMapNode[] {
  return Array.isArray(node.children) ? node.children : [];
}

/** The node, then (unless it is collapsed) its children's lists in order: pre-order. */
export function visibleNodes(root: MindMapNode, depth = 0): VisibleNode[] {
  const out: VisibleNode[] = [];
  const walk = (node: MindMapNode, d: number) => {
    out.push({ node, depth: d });
    if (node.collapsed) return;
    for (const child of kids(node)) walk(child, d + 1);
  };
  walk(root, depth);
  return out;
}

/** For each child of a node that is not collapsed: the pair, then the child's own pairs. */
export function visibleEdges(root: MindMapNode): VisibleEdge[] {
  const out: VisibleEdge[] = [];
  const walk = (node: MindMapNode) => {
    if (node.collapsed) return;
    for (const child of kids(node)) {
      out.push({ parent: node, child });
      walk(child);
    }
  };
  walk(root);
  return out;
}

/** A visible node with the key the canvas draws it under: its id, with "#n" on a repeat of that id. */
export interface KeyedNode extends VisibleNode { key: string }

export interface VisibleParts {
  /** `visibleNodes` with keys. */
  nodes: KeyedNode[];
  /** `visibleEdges`. */
  edges: VisibleEdge[];
  /** Where each id first appears in `nodes`. */
  indexOf: Map<string, number>;
}

/** The visible nodes and edges in one walk, in the orders of `visibleNodes` and `visibleEdges`. */
export function visibleParts(root: MindMapNode): VisibleParts {
  const nodes: KeyedNode[] = [];
  const edges: VisibleEdge[] = [];
  const indexOf = new Map<string, number>();
  const repeats = new Map<string, number>();
  // Without recursion, so a very deep tree cannot exhaust the stack; children are pushed last first.
  const stack: { node: MindMapNode; depth: number; parent: MindMapNode | null }[] = [{ node: root, depth: 0, parent: null }];
  while (stack.length > 0) {
    const { node, depth, parent } = stack.pop()!;
    if (parent) edges.push({ parent, child: node });
    let key = node.id;
    if (indexOf.has(node.id)) {
      const n = (repeats.get(node.id) ?? 0) + 1;
      repeats.set(node.id, n);
      key = `${node.id}#${n}`;
    } else {
      indexOf.set(node.id, nodes.length);
    }
    nodes.push({ node, depth, key });
    if (node.collapsed) continue;
    const children = kids(node);
    for (let i = children.length - 1; i >= 0; i--) stack.push({ node: children[i], depth: depth + 1, parent: node });
  }
  return { nodes, edges, indexOf };
}

export interface PartsMeeting {
  /** The visible nodes whose boxes meet the area, and the pinned ones wherever they are, in pre-order. */
  nodes: KeyedNode[];
  /** The visible edges whose span (the rectangle around both boxes) meets the area, in `visibleEdges` order. */
  edges: VisibleEdge[];
  /** The visible edges at the node `own` names (to its parent, then to its children), wherever they are. */
  ownEdges: VisibleEdge[];
}

/**
 * What of a laid-out tree meets an area, found by walking down only the subtrees whose extent meets it
 * or holds the centre of a pinned node's box: the cost is what is found, not the size of the map. The
 * same lists `visibleParts` and a test of every box would give. Keys are ids: the layout's tree has no
 * repeated id.
 */
export function partsMeeting(layout: TreeLayout, area: Rect, pinned: readonly string[], own: string | null): PartsMeeting {
  const targets = pinned.map((id) => layout.get(id)).filter((b) => b !== undefined);
  const boxMeets = (minX: number, minY: number, maxX: number, maxY: number) =>
    minX <= area.maxX && maxX >= area.minX && minY <= area.maxY && maxY >= area.minY;
  // Whether the subtree at a placed node can hold something to draw.
  const worthVisiting = (node: MindMapNode) => {
    const e = layout.extentOf(node);
    if (boxMeets(e.minX, e.minY, e.maxX, e.maxY)) return true;
    for (const b of targets) {
      if (b.x >= e.minX && b.x <= e.maxX && b.y >= e.minY && b.y <= e.maxY) return true;
    }
    return false;
  };
  const out: PartsMeeting = { nodes: [], edges: [], ownEdges: [] };
  const visit = (node: MindMapNode, depth: number, parent: MindMapNode | null) => {
    const b = layout.get(node.id);
    if (pinned.includes(node.id) || (b && boxMeets(b.x - b.w / 2, b.y - b.h / 2, b.x + b.w / 2, b.y + b.h / 2))) {
      out.nodes.push({ node, depth, key: node.id });
    }
    if (node.id === own) {
      if (parent) out.ownEdges.push({ parent, child: node });
      if (!node.collapsed) for (const child of kids(node)) out.ownEdges.push({ parent: node, child });
    }
  };
  const { root } = layout;
  visit(root, 0, null);
  // Without recursion, as visibleParts: children are pushed last first.
  const stack: { node: MindMapNode; depth: number; parent: MindMapNode }[] = [];
  const pushChildren = (parent: MindMapNode, depth: number) => {
    layout.placeChildren(parent);
    const children = kids(parent);
    for (let k = children.length - 1; k >= 0; k--) stack.push({ node: children[k], depth, parent });
  };
  if (!root.collapsed) pushChildren(root, 1);
  while (stack.length > 0) {
    const { node, depth, parent } = stack.pop()!;
    const a = layout.get(parent.id);
    const b = layout.get(node.id);
    if (a && b && boxMeets(Math.min(a.x - a.w / 2, b.x - b.w / 2), Math.min(a.y - a.h / 2, b.y - b.h / 2),
      Math.max(a.x + a.w / 2, b.x + b.w / 2), Math.max(a.y + a.h / 2, b.y + b.h / 2))) {
      out.edges.push({ parent, child: node });
    }
    if (!worthVisiting(node)) continue;
    visit(node, depth, parent);
    if (!node.collapsed && kids(node).length > 0) pushChildren(node, depth + 1);
  }
  return out;
}

/** Relationships to draw: a later entry repeating an earlier id is skipped. */
export function uniqueRelationships(relationships: Relationship[] | undefined): Relationship[] {
  const seen = new Set<string>();
  const out: Relationship[] = [];
  for (const rel of relationships ?? []) {
    if (!rel || seen.has(rel.id)) continue;
    seen.add(rel.id);
    out.push(rel);
  }
  return out;
}

export interface AnchorHandle {
  edgeKey: string;
  side: 'from' | 'to';
  nodeId: string;
  defaultAngle: number;
  isRelationship?: boolean;
}

/**
 * The draggable edge ends at the selected node; none without a selection or while editing. `edges`: the
 * visible edges, or only those at the selected node; `visibleEdges(root)` when absent.
 */
export function anchorHandles(
  root: MindMapNode, relationships: Relationship[] | undefined, positions: NodePositions,
  selectedNodeId: string | null, editingNodeId: string | null, edges?: VisibleEdge[],
): AnchorHandle[] {
  const out: AnchorHandle[] = [];
  if (!selectedNodeId || editingNodeId) return out;
  const s = selectedNodeId;
  for (const { parent, child } of edges ?? visibleEdges(root)) {
    if (parent.id !== s && child.id !== s) continue;
    const p = positions.get(parent.id);
    const c = positions.get(child.id);
    if (!p || !c) continue;
    const edgeKey = `e:${parent.id}:${child.id}`;
    if (parent.id === s) out.push({ edgeKey, side: 'from', nodeId: s, defaultAngle: angleTowards(p, c) });
    if (child.id === s) out.push({ edgeKey, side: 'to', nodeId: s, defaultAngle: angleTowards(c, p) });
  }
  for (const rel of relationships ?? []) {
    const a = positions.get(rel.fromId);
    const b = positions.get(rel.toId);
    if (!a || !b) continue;
    const edgeKey = `r:${rel.id}`;
    if (rel.fromId === s) out.push({ edgeKey, side: 'from', nodeId: s, defaultAngle: angleTowards(a, b), isRelationship: true });
    if (rel.toId === s) out.push({ edgeKey, side: 'to', nodeId: s, defaultAngle: angleTowards(b, a), isRelationship: true });
  }
  return out;
}

/** The angle at which a handle sits: its stored override when it is a number, else its default. */
export function handleAngle(handle: AnchorHandle, overrides: AnchorOverrides | undefined): number {
  const stored = overrides?.[handle.edgeKey]?.[handle.side];
  return typeof stored === 'number' ? stored : handle.defaultAngle;
}
