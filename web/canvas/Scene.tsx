// The drawing of the map inside the canvas SVG: grid, tree edges, relationships, nodes,
// collaborators' selections and the anchor handles of the selected node, in that order.
// Pointer handling is given from outside, so the presentation view can draw without it.
import { memo, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type ReactElement, type RefObject, type MouseEvent as ReactMouseEvent, type TouchEvent as ReactTouchEvent } from 'react';
import { flushSync } from 'react-dom';
import { useStore } from 'zustand';
import type { DocumentStore } from '../document/store';
import type { ViewStore } from './viewStore';
import { presenceStore, type RemoteUser } from '../collab/presenceStore';
import { nodeFontSizeOf, walkableLayout, type NodeBox, type NodePositions } from './layout';
import { textIsLegible } from './textBars';
import { NodeView, type NodeLock, type NodePointerProps, type NodeViewProps } from './NodeView';
import { AnchorHandleView, RelationshipLine, TreeEdge, type TreeEdgeProps } from './Edges';
import { GridIndex, boxRect, drawRect, grow, lacksMargin, meets, unionRect, viewRect, type Rect } from './spatialIndex';
import {
  anchorHandles, handleAngle, partsMeeting, uniqueRelationships, visibleParts, type AnchorHandle, type PartsMeeting,
} from './visible';
import { Glides } from './glides';

export const gridSize = 40;

/** The boxes of a scene drawn before any layout. */
const noBoxes: NodePositions = new Map();

/** Where a node without a box is drawn (the node view's own fallback). */
const unplacedBox = { x: 0, y: 0, w: 160, h: 42 };

export interface ActiveAnchor { edgeKey: string; side: 'from' | 'to' }

export interface SceneProps {
  doc: DocumentStore;
  view: ViewStore;
  /** The boxes to draw with; the store's `nodePositions` when absent. */
  positions?: NodePositions;
  /** Pointer rules for one node; keep the function stable, its results are kept per node. */
  nodePointer?: (nodeId: string) => NodePointerProps;
  onToggleCollapse?: (nodeId: string) => void;
  onImageChosen?: (nodeId: string, dataUrl: string) => void;
  onAnchorMouseDown?: (e: ReactMouseEvent<SVGGElement>, handle: AnchorHandle) => void;
  onAnchorTouchStart?: (e: ReactTouchEvent<SVGGElement>, handle: AnchorHandle) => void;
  activeAnchor?: ActiveAnchor | null;
  /** A node drawn above all the others (one being dragged or just dropped), wherever the tree has it. */
  raisedNodeId?: string | null;
  /** Unresolved comments per node id. */
  commentCounts?: Record<string, number>;
  /**
   * A still picture of the view at this size in CSS pixels (the export's drawing): what meets its rectangle,
   * drawn as the screen draws it but without the selection, its anchor handles or an open editor.
   */
  picture?: { width: number; height: number };
  /** The pan to draw with instead of the view's: the one an edit has just asked for, which the view takes next. */
  pan?: { x: number; y: number } | null;
}

export function CanvasGrid({ zoom, panX, panY }: { zoom: number; panX: number; panY: number }) {
  const cell = gridSize * zoom;
  return (
    <>
      <defs>
        <pattern id="grid" width={gridSize} height={gridSize} patternUnits="userSpaceOnUse"
          patternTransform={`translate(${panX % cell}, ${panY % cell}) scale(${zoom})`}>
          <line className="canvas-grid" x1={gridSize} y1={0} x2={gridSize} y2={gridSize} stroke="#1a1a1a" strokeWidth={0.5} opacity={0.3} />
          <line className="canvas-grid" x1={0} y1={gridSize} x2={gridSize} y2={gridSize} stroke="#1a1a1a" strokeWidth={0.5} opacity={0.3} />
        </pattern>
      </defs>
      <rect width="100%" height="100%" fill="url(#grid)" />
    </>
  );
}

/** The selection frames of collaborators: users grouped by node, the j-th drawn 2 units further out. */
export function RemoteSelections({ users, positions }: { users: RemoteUser[]; positions: NodePositions }) {
  const perNode = new Map<string, RemoteUser[]>();
  for (const u of users) {
    if (!u.selectedNodeId) continue;
    const list = perNode.get(u.selectedNodeId) ?? [];
    list.push(u);
    perNode.set(u.selectedNodeId, list);
  }
  const frames: JSX.Element[] = [];
  for (const [nodeId, list] of perNode) {
    const b = positions.get(nodeId);
    if (!b) continue;
    list.forEach((u, j) => {
      const x = b.x - b.w / 2 - 4 - 2 * j;
      frames.push(
        <g className="remote-selection" key={`${nodeId}:${u.userId}:${j}`}>
          <rect x={x} y={b.y - b.h / 2 - 4 - 2 * j} width={b.w + 8 + 4 * j} height={b.h + 8 + 4 * j} rx={10}
            fill="none" stroke={u.color} strokeWidth={2} strokeDasharray="6 3" opacity={0.7} />
          <text className="remote-selection-label" x={x} y={b.y + b.h / 2 + 16 + 2 * j} fill={u.color}
            fontSize={10} fontWeight={600} opacity={0.8}>
            {u.userName}
          </text>
        </g>,
      );
    });
  }
  return <>{frames}</>;
}

/** A map's own entry for a node id; ids such as "constructor" must not reach the object's prototype. */
function own<T>(map: Record<string, T> | null | undefined, id: string): T | undefined {
  return map && Object.prototype.hasOwnProperty.call(map, id) ? map[id] : undefined;
}

/**
 * The size of the SVG the scene is drawn in, measured before the first paint: undefined until then (the
 * scene draws nothing it does not know to be seen), null for a drawing without layout (a document without
 * a renderer), which is drawn whole.
 */
function useDrawingSize(frame: RefObject<SVGForeignObjectElement>): { width: number; height: number } | null | undefined {
  const [size, setSize] = useState<{ width: number; height: number } | null | undefined>(undefined);
  useLayoutEffect(() => {
    const svg = frame.current?.ownerSVGElement;
    if (!svg) { setSize(null); return; }
    const measure = () => {
      const { clientWidth: width, clientHeight: height } = svg;
      setSize((old) => (width > 0 && height > 0
        ? (old && old.width === width && old.height === height ? old : { width, height })
        : null));
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(svg);
    return () => observer.disconnect();
  }, [frame]);
  return size;
}

/**
 * The view's pan and zoom move the scene's box and group. What it holds renders again only when the map changes, the
 * view leaves the rectangle last drawn (the view with a margin of one view on every side) or the zoom
 * changes (a node whose text becomes too small to read, or readable again, is drawn anew).
 */
function SceneImpl(props: SceneProps) {
  const { view } = props;
  const zoom = useStore(view, (s) => s.zoom);
  const viewPanX = useStore(view, (s) => s.panX);
  const viewPanY = useStore(view, (s) => s.panY);
  const panX = props.pan?.x ?? viewPanX;
  const panY = props.pan?.y ?? viewPanY;
  // The pan drawn with, which the layers read for what is on the screen: as a prop of theirs (as `pan`
  // would be) it would draw them again at every pan.
  const shownPan = useRef({ x: panX, y: panY });
  shownPan.current = { x: panX, y: panY };
  // A newly opened map, and a scene's first drawing (a canvas that mounts once its container has been laid
  // out, after a project opened at start), are drawn like a jump: the view first, its margin in the task
  // after that frame.
  const generation = useStore(props.doc, (s) => s.projectGeneration);
  const frame = useRef<SVGForeignObjectElement>(null);
  const measured = useDrawingSize(frame);
  const size = props.picture ?? measured;
  const drawn = useRef<{ rect: Rect | null; generation: number; seen: Rect | null; due: boolean }>({ rect: null, generation, seen: null, due: false });
  const seen = size ? viewRect(zoom, panX, panY, size.width, size.height) : null;
  const fresh = drawn.current.rect === null || drawn.current.generation !== generation;
  // A render for the view the last one drew keeps its area: the margin of a jump waits for its own render.
  const before = drawn.current;
  const same = !fresh && !before.due && !!seen && !!before.seen && sameRect(seen, before.seen);
  // A picture holds what meets its rectangle, and what reaches into it from just outside (badges, strokes).
  let area: Rect | null = null;
  if (seen && props.picture) area = grow(seen, seenSlack / zoom, seenSlack / zoom);
  else if (same) area = before.rect;
  else if (seen) area = drawRect(seen, before.rect, fresh, seenSlack / zoom);
  drawn.current = { rect: area, generation, seen, due: false };
  // After a jump the margin is drawn in the task after the frame that shows the view.
  useRenderAfterFrame(!props.picture && seen && area && lacksMargin(area, seen) ? area : null, () => { drawn.current.due = true; });
  const layers = size === undefined ? null : <SceneLayers {...props} pan={null} shownPan={shownPan} area={area} zoom={zoom} size={size} />;
  // A picture is a plain SVG file: its group carries the transform itself.
  if (props.picture) {
    return (
      <>
        <CanvasGrid zoom={zoom} panX={panX} panY={panY} />
        <g className="canvas-scene" transform={`translate(${panX}, ${panY}) scale(${zoom})`}>{layers}</g>
      </>
    );
  }
  // On screen the pan is a CSS translation of an HTML box around the scene's own SVG: when an SVG
  // transform changes, WebKit lays out every element under it again (the nodes' HTML text above all),
  // while a CSS transform on an HTML box moves what was laid out as it is. The zoom stays an SVG
  // transform: SVG text is laid out for the scale it is shown at, and would be drawn a little
  // differently if a CSS transform scaled it.
  // The SVG's box is the drawn area, which holds the view, and clips what reaches beyond it (edges to
  // far nodes, the pinned nodes): WebKit repaints all that an SVG draws outside its own box whenever
  // anything in it changes.
  const box = area && sceneBox(area, zoom);
  return (
    <>
      <CanvasGrid zoom={zoom} panX={panX} panY={panY} />
      <foreignObject ref={frame} className="canvas-scene-frame" width="100%" height="100%">
        <div className="canvas-pan-zoom" style={{ transform: `translate(${panX}px, ${panY}px)` }}>
          <svg className="canvas-scene-svg" xmlns="http://www.w3.org/2000/svg"
            style={box ? { ...box, overflow: 'hidden' } : undefined}>
            <g className="canvas-scene" transform={box ? `translate(${-box.left}, ${-box.top}) scale(${zoom})` : `scale(${zoom})`}>
              {layers}
            </g>
          </svg>
        </div>
      </foreignObject>
    </>
  );
}

/** Whether two rectangles are the same one. */
function sameRect(a: Rect, b: Rect): boolean {
  return a.minX === b.minX && a.minY === b.minY && a.maxX === b.maxX && a.maxY === b.maxY;
}

/** A rectangle of the map as a box of whole pixels on the screen, from the pan's origin, that holds it. */
function sceneBox(area: Rect, zoom: number): { left: number; top: number; width: number; height: number } {
  const left = Math.floor(area.minX * zoom);
  const top = Math.floor(area.minY * zoom);
  return { left, top, width: Math.ceil(area.maxX * zoom) - left, height: Math.ceil(area.maxY * zoom) - top };
}

/**
 * Renders the component again in the task after the next frame, for each new value of `pending` but null.
 * The render is flushed in that task itself: left to React's scheduler it would be a task later still,
 * which a busy page may run only after another frame. `due` is called just before that render.
 */
function useRenderAfterFrame(pending: object | null, due?: () => void): void {
  const [, again] = useReducer((n: number) => n + 1, 0);
  const dueNow = useRef(due);
  dueNow.current = due;
  useEffect(() => {
    if (!pending) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => { dueNow.current?.(); flushSync(again); }, 0);
    });
    return () => { cancelAnimationFrame(frame); clearTimeout(timer); };
  }, [pending]);
}

/** Relationships bow out by `relationshipBow` and carry a label; this much around their ends holds both. */
const relationshipReach = 160;

/** How far outside the view, in screen pixels, a node still counts as seen (its glow and handles reach out). */
const seenSlack = 40;

/**
 * A node that a new layout moves, and that was and stays outside the view, keeps the box it was drawn with
 * for one frame: the edit's frame then costs what the view shows, and the nodes around it (drawn so that a
 * pan shows no gaps) follow in the next. `drawn`: the box each node was drawn with by the last render and
 * the layout of that render.
 */
interface Drawn { positions: NodePositions | null; boxes: Map<string, NodeBox | undefined> }

/** Elements that glide to a new place, per kind of element (their keys may coincide). */
function useGlides(): { nodes: Glides; edges: Glides } {
  const glides = useRef<{ nodes: Glides; edges: Glides } | null>(null);
  if (!glides.current) glides.current = { nodes: new Glides(), edges: new Glides() };
  return glides.current;
}

/**
 * The elements of one kind made by the last render, by key: an element used again is kept for the next
 * render too, one not used is forgotten.
 */
class Kept<P> {
  private last = new Map<string, ReactElement<P>>();
  private next = new Map<string, ReactElement<P>>();

  get(key: string): ReactElement<P> | undefined {
    return this.last.get(key);
  }

  use(key: string, element: ReactElement<P>): ReactElement<P> {
    this.next.set(key, element);
    return element;
  }

  end(): void {
    this.last = this.next;
    this.next = new Map();
  }
}

function useKept(): { nodes: Kept<NodeViewProps>; edges: Kept<TreeEdgeProps> } {
  const kept = useRef<{ nodes: Kept<NodeViewProps>; edges: Kept<TreeEdgeProps> } | null>(null);
  if (!kept.current) kept.current = { nodes: new Kept(), edges: new Kept() };
  return kept.current;
}

function SceneLayersImpl(props: SceneProps & {
  area: Rect | null; zoom: number; size: { width: number; height: number } | null; shownPan: { current: { x: number; y: number } };
}) {
  const { doc, area, zoom, size } = props;
  const root = useStore(doc, (s) => s.root);
  const relationships = useStore(doc, (s) => s.relationships);
  const storedPositions = useStore(doc, (s) => (props.positions ? null : s.nodePositions));
  const positions = props.positions ?? storedPositions ?? noBoxes;
  const selectedNodeId = useStore(doc, (s) => (props.picture ? null : s.selectedNodeId));
  const editingNodeId = useStore(doc, (s) => (props.picture ? null : s.editingNodeId));
  const anchorOverrides = useStore(doc, (s) => s.anchorOverrides);
  const formulaResults = useStore(doc, (s) => s.formulaResults);
  const formulaAnimations = useStore(doc, (s) => s.formulaAnimations);
  const remoteUsers = useStore(presenceStore, (s) => s.remoteUsers);
  const relationshipFrom = useStore(props.view, (s) => s.relationshipMode?.fromId ?? null);

  const rels = useMemo(() => uniqueRelationships(relationships), [relationships]);

  // What can be seen. A layout computed here for this tree is walked down to the drawn area; other boxes
  // (given by a presentation, or a tree with a repeated id) go through the full lists and a grid index.
  const layout = area ? walkableLayout(positions) : undefined;
  const walked = layout && layout.root === root ? layout : null;
  const walks = walked !== null;
  // React keys by id; an id that a loaded file repeats gets a suffix instead of a clash.
  const full = useMemo(() => (walks ? null : visibleParts(root)), [walks, root]);
  const gridded = !!area && full !== null;
  const nodeIndex = useMemo(() => {
    if (!gridded || !full) return null;
    const { nodes } = full;
    const index = new GridIndex(nodes.length);
    for (let i = 0; i < nodes.length; i++) {
      const b = positions.get(nodes[i].node.id) ?? unplacedBox;
      index.add(i, b.x - b.w / 2, b.y - b.h / 2, b.x + b.w / 2, b.y + b.h / 2);
    }
    return index;
  }, [gridded, full, positions]);
  const edgeIndex = useMemo(() => {
    if (!gridded || !full) return null;
    const { edges } = full;
    const index = new GridIndex(edges.length);
    for (let i = 0; i < edges.length; i++) {
      const a = positions.get(edges[i].parent.id);
      const b = positions.get(edges[i].child.id);
      if (!a || !b) continue;
      index.add(i, Math.min(a.x - a.w / 2, b.x - b.w / 2), Math.min(a.y - a.h / 2, b.y - b.h / 2),
        Math.max(a.x + a.w / 2, b.x + b.w / 2), Math.max(a.y + a.h / 2, b.y + b.h / 2));
    }
    return index;
  }, [gridded, full, positions]);
  // The selected and the edited node and the start of a relationship being drawn are drawn wherever they are.
  const pinnedIds = useMemo(
    () => [...new Set([selectedNodeId, editingNodeId, relationshipFrom])].filter((id): id is string => !!id),
    [selectedNodeId, editingNodeId, relationshipFrom],
  );
  const shown = useMemo((): PartsMeeting => {
    if (walked) return partsMeeting(walked, area!, pinnedIds, selectedNodeId);
    const { nodes, edges, indexOf } = full!;
    if (!area || !nodeIndex || !edgeIndex) return { nodes, edges, ownEdges: edges };
    const found = nodeIndex.query(area);
    const extra = pinnedIds.map((id) => indexOf.get(id)).filter((i): i is number => i !== undefined && !found.includes(i));
    if (extra.length > 0) {
      found.push(...extra);
      found.sort((a, b) => a - b);
    }
    return { nodes: found.map((i) => nodes[i]), edges: edgeIndex.query(area).map((i) => edges[i]), ownEdges: edges };
  }, [walked, full, nodeIndex, edgeIndex, positions, area, pinnedIds, selectedNodeId]);
  const shownNodes = shown.nodes;
  const shownEdges = shown.edges;
  const shownRels = useMemo(() => {
    if (!area) return rels;
    return rels.filter((rel) => {
      const a = positions.get(rel.fromId);
      const b = positions.get(rel.toId);
      if (!a || !b) return false;
      const span = unionRect(boxRect(a), boxRect(b));
      return meets({
        minX: span.minX - relationshipReach, minY: span.minY - relationshipReach,
        maxX: span.maxX + relationshipReach, maxY: span.maxY + relationshipReach,
      }, area);
    });
  }, [rels, positions, area]);

  const handles = useMemo(
    () => anchorHandles(root, relationships, positions, selectedNodeId, editingNodeId, shown.ownEdges),
    [root, relationships, positions, selectedNodeId, editingNodeId, shown],
  );
  const users = useMemo(() => Object.values(remoteUsers ?? {}), [remoteUsers]);
  const locks = useMemo(() => {
    // The first collaborator holding a node's lock is the one shown.
    const m = new Map<string, NodeLock>();
    for (const u of users) if (u.lockedNodeId && !m.has(u.lockedNodeId)) m.set(u.lockedNodeId, { userName: u.userName, color: u.color });
    return m;
  }, [users]);

  // Pointer props per node id, kept while the factory stays the same so unchanged nodes skip rendering.
  const pointerCache = useRef<{ factory?: SceneProps['nodePointer']; map: Map<string, NodePointerProps> }>({ map: new Map() });
  if (pointerCache.current.factory !== props.nodePointer) pointerCache.current = { factory: props.nodePointer, map: new Map() };
  const pointerFor = (id: string): NodePointerProps | undefined => {
    const f = props.nodePointer;
    if (!f) return undefined;
    let p = pointerCache.current.map.get(id);
    if (!p) { p = f(id); pointerCache.current.map.set(id, p); }
    return p;
  };

  const counts = props.commentCounts;
  const active = props.activeAnchor;

  // What is on the screen now, for the choice of what glides; a picture or an unmeasured drawing glides everything.
  const glides = useGlides();
  const pan = props.shownPan.current;
  const seen = size && !props.picture ? viewRect(zoom, pan.x, pan.y, size.width, size.height) : null;
  const now = performance.now();
  glides.nodes.begin(seen, now);
  glides.edges.begin(seen, now);

  // The boxes nodes are drawn with: the layout's, but a frame late for moves outside the view.
  const drawn = useRef<Drawn>({ positions: null, boxes: new Map() });
  const before = drawn.current;
  const near = seen && walks && before.positions !== positions
    ? { minX: seen.minX - seenSlack / zoom, minY: seen.minY - seenSlack / zoom, maxX: seen.maxX + seenSlack / zoom, maxY: seen.maxY + seenSlack / zoom }
    : null;
  const held = new Map<string, NodeBox>();
  const boxes = new Map<string, NodeBox | undefined>();
  for (const { node } of shownNodes) {
    const pos = positions.get(node.id);
    const old = before.boxes.get(node.id);
    if (near && old && pos && old !== pos && node.id !== selectedNodeId && node.id !== editingNodeId
      && !meets(boxRect(old), near) && !meets(boxRect(pos), near)) {
      held.set(node.id, old);
      boxes.set(node.id, old);
    } else {
      boxes.set(node.id, pos);
    }
  }
  drawn.current = { positions, boxes };
  const boxOf = (id: string): NodeBox | undefined => held.get(id) ?? positions.get(id);
  // An edge moves as its nodes do. A node that comes into the drawing or leaves it takes its new place at
  // once; where the screen shows its old or its new place, its edges take their new course at once too.
  const leapsInView = (id: string): boolean => {
    if (boxes.has(id) && before.boxes.has(id)) return false;
    const was = before.boxes.get(id) ?? before.positions?.get(id);
    const is = boxOf(id);
    if (!was || !is || (was.x === is.x && was.y === is.y)) return false;
    return glides.nodes.shows(boxRect(was)) || glides.nodes.shows(boxRect(is));
  };

  // An element whose props would all be the same as last time is last time's element: React passes over it
  // without comparing its props, and the glides keep their answer for it.
  const kept = useKept();
  let heldEdges = 0;
  const edgeViews = shownEdges.map(({ parent, child }) => {
    const key = `e:${parent.id}:${child.id}`;
    const o = anchorOverrides?.[key];
    const a = boxOf(parent.id);
    const b = boxOf(child.id);
    const isRoot = parent === root;
    const last = kept.edges.get(key);
    if (last) {
      const p = last.props;
      if (p.parentPos === a && p.childPos === b && p.parentNode === parent && p.fromAngle === o?.from && p.toAngle === o?.to
        && p.isRoot === isRoot) {
        glides.edges.keep(key);
        return kept.edges.use(key, last);
      }
      // An edge that a new layout moves and that was and stays outside the view keeps its course for one
      // frame, as its nodes do.
      if (near && a && b && p.parentPos && p.childPos
        && !meets(unionRect(boxRect(p.parentPos), boxRect(p.childPos)), near) && !meets(unionRect(boxRect(a), boxRect(b)), near)) {
        heldEdges++;
        glides.edges.keep(key);
        return kept.edges.use(key, last);
      }
    }
    const jump = !!a && !!b && (glides.edges.jumps(key, unionRect(boxRect(a), boxRect(b)), [a, b, parent, o?.from, o?.to])
      || leapsInView(parent.id) || leapsInView(child.id));
    return kept.edges.use(key, (
      <TreeEdge key={key} parentPos={a} childPos={b}
        parentNode={parent} fromAngle={o?.from} toAngle={o?.to} isRoot={isRoot} jump={jump} />
    ));
  });
  const nodeViews = shownNodes.map(({ node, depth, key }) => {
    const pos = boxOf(node.id);
    const overlay = own(formulaResults, node.id);
    const isSelected = selectedNodeId === node.id;
    const isEditing = editingNodeId === node.id;
    const animation = own(formulaAnimations, node.id);
    const lockedBy = locks.get(node.id) ?? null;
    const commentCount = own(counts, node.id) ?? 0;
    const lowDetail = !textIsLegible(nodeFontSizeOf(node, depth, overlay), zoom);
    const pointer = pointerFor(node.id);
    const last = kept.nodes.get(key);
    if (last) {
      const p = last.props;
      if (p.node === node && p.pos === pos && p.depth === depth && p.isSelected === isSelected && p.isEditing === isEditing
        && p.overlay === overlay && p.animation === animation && p.lockedBy === lockedBy && p.commentCount === commentCount
        && p.lowDetail === lowDetail && p.pointer === pointer && p.onToggleCollapse === props.onToggleCollapse
        && p.onImageChosen === props.onImageChosen) {
        glides.nodes.keep(key);
        return kept.nodes.use(key, last);
      }
    }
    return kept.nodes.use(key, (
      <NodeView
        key={key}
        node={node}
        pos={pos}
        jump={glides.nodes.jumps(key, boxRect(pos ?? unplacedBox), [pos])}
        depth={depth}
        isSelected={isSelected}
        isEditing={isEditing}
        overlay={overlay}
        animation={animation}
        lockedBy={lockedBy}
        commentCount={commentCount}
        lowDetail={lowDetail}
        pointer={pointer}
        onToggleCollapse={props.onToggleCollapse}
        onImageChosen={props.onImageChosen}
      />
    ));
  });
  kept.nodes.end();
  kept.edges.end();
  useRenderAfterFrame(held.size > 0 || heldEdges > 0 ? positions : null);
  glides.nodes.end();
  glides.edges.end();
  const raised = props.raisedNodeId ? shownNodes.findIndex(({ node }) => node.id === props.raisedNodeId) : -1;
  if (raised >= 0) nodeViews.push(...nodeViews.splice(raised, 1));

  return (
    <>
        {edgeViews}
        {shownRels.map((rel) => {
          const o = anchorOverrides?.[`r:${rel.id}`];
          return (
            <RelationshipLine key={`r:${rel.id}`} rel={rel} fromPos={boxOf(rel.fromId)} toPos={boxOf(rel.toId)}
              fromAngle={o?.from} toAngle={o?.to} />
          );
        })}
        {nodeViews}
        <RemoteSelections users={users} positions={positions} />
        {handles.map((h) => {
          const box = positions.get(h.nodeId);
          if (!box) return null;
          return (
            <AnchorHandleView key={`${h.edgeKey}:${h.side}`} handle={h} box={box} angle={handleAngle(h, anchorOverrides)}
              active={!!active && active.edgeKey === h.edgeKey && active.side === h.side}
              onMouseDown={props.onAnchorMouseDown} onTouchStart={props.onAnchorTouchStart} />
          );
        })}
    </>
  );
}

const SceneLayers = memo(SceneLayersImpl);
export const Scene = memo(SceneImpl);
