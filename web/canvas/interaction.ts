// Mouse input on the canvas: selection, node drag, edge-end drag, panning, wheel zoom, the
// relationship target pick, double click to edit and links opened outside the page (touch: touch.ts).
// The gesture state lives here while the canvas is mounted; it is never stored in a document or store.
import type { MindMapNode } from '../document/records';
import { findNode } from '../document/tree';
import type { NodeBox } from './layout';
import { CanvasTouch, type NodeTouchHandlers } from './touch';
import type { ClientOrigin, InteractionDocState, InteractionViewState, PointerGestures, Readable } from './gestureTypes';
import { coarsePointer, hasClickAction, isEmptyDrawing, isInside } from './pointerTargets';

export interface ViewTransform { zoom: number; panX: number; panY: number }

/** The part of a mouse event the rules read. */
export interface PointerPress {
  button: number;
  clientX: number;
  clientY: number;
  target: EventTarget | null;
  preventDefault(): void;
  stopPropagation(): void;
}

/** One draggable edge end at the selected node. */
export interface DraggedAnchor {
  edgeKey: string;
  side: 'from' | 'to';
  nodeId: string;
}

export interface NodeDrag {
  nodeId: string;
  offset: { x: number; y: number };
}

export type GestureMode = 'panning' | 'dragging-node' | 'dragging-anchor' | null;

/** Client position to canvas units; (0, 0) without a container. */
export function toCanvasPoint(
  clientX: number, clientY: number, origin: ClientOrigin | null, view: ViewTransform,
): { x: number; y: number } {
  if (!origin) return { x: 0, y: 0 };
  return {
    x: (clientX - origin.left - view.panX) / view.zoom,
    y: (clientY - origin.top - view.panY) / view.zoom,
  };
}

/**
 * Zoom factor of one wheel step: 0.9 scrolling down, 1.1 scrolling up. A purely sideways swipe
 * (no vertical delta) does not zoom at all.
 */
export function wheelFactor(deltaY: number): number | null {
  if (deltaY === 0) return null;
  return deltaY > 0 ? 0.9 : 1.1;
}

/** The target of a link that should open outside the page, or null. */
export function externalLinkHref(target: EventTarget | null): string | null {
  const el = target as Element | null;
  if (!el || typeof el.closest !== 'function') return null;
  const a = el.closest('a[href]');
  const href = a?.getAttribute('href') ?? '';
  if (!href || href.startsWith('#')) return null;
  return href;
}

/** Opens a link in the default browser (desktop) or a new browsing context without the opener. */
export function openLinkOutside(href: string): void {
  const bridge = (window as { electronAPI?: { openExternal?: (url: string) => unknown } }).electronAPI;
  if (bridge && typeof bridge.openExternal === 'function') {
    bridge.openExternal(href);
  } else {
    window.open(href, '_blank', 'noopener');
  }
}

/** Capture-phase document click rule: links in node text leave the page. */
export function handleLinkClick(e: MouseEvent): void {
  const href = externalLinkHref(e.target);
  if (href === null) return;
  e.preventDefault();
  e.stopPropagation();
  openLinkOutside(href);
}

/** The hint shows while nothing is selected and at most the root is visible. */
export function showsEmptyHint(selectedNodeId: string | null, visibleCount: number): boolean {
  return !selectedNodeId && visibleCount <= 1;
}

export function containerClassName(mode: GestureMode, relationshipMode: boolean): string {
  let name = 'canvas-container';
  if (mode) name += ' ' + mode;
  if (relationshipMode) name += ' relationship-mode';
  return name;
}

/** React-style mouse handlers for one node's group. */
export interface NodePointerHandlers {
  onMouseDown(e: PointerPress): void;
  onClick(e: PointerPress): void;
  onDoubleClick(e: PointerPress): void;
  onContextMenu(e: PointerPress): void;
}

/**
 * The canvas's gesture state and the rules that turn presses, moves, releases and wheel steps into
 * store operations. `origin` reads the container's client rectangle (null without a container);
 * `onMode` hears every change of the gesture, for the container's class, the active handle and the
 * node drawn above the others.
 */
export class CanvasGestures implements PointerGestures {
  panOrigin: { x: number; y: number } | null = null;
  nodeDrag: NodeDrag | null = null;
  anchorDrag: DraggedAnchor | null = null;
  /** The node drawn above the others: the one being dragged, and once dropped, until another is dragged. */
  raisedNodeId: string | null = null;
  /** The node dragged now was raised during this press: the scene moved its element to the end. */
  private raisedThisPress = false;
  /** The touch rules, which share this gesture state. */
  readonly touch: CanvasTouch;
  private nodeHandlers = new Map<string, NodePointerHandlers & NodeTouchHandlers>();

  constructor(
    private doc: Readable<InteractionDocState>,
    private view: Readable<InteractionViewState>,
    private origin: () => ClientOrigin | null,
    private onMode: (mode: GestureMode, anchor: DraggedAnchor | null, raised: string | null) => void = () => {},
  ) {
    this.touch = new CanvasTouch(this, doc, view, origin);
  }

  get mode(): GestureMode {
    if (this.panOrigin) return 'panning';
    if (this.nodeDrag) return 'dragging-node';
    if (this.anchorDrag) return 'dragging-anchor';
    return null;
  }

  private notify() {
    this.onMode(this.mode, this.anchorDrag, this.raisedNodeId);
  }

  private canvasPoint(clientX: number, clientY: number) {
    return toCanvasPoint(clientX, clientY, this.origin(), this.view.getState());
  }

  private startPan(e: PointerPress, onNode: boolean) {
    this.beginPan(e.clientX, e.clientY);
    this.view.getState().closeContextMenu();
    if (!onNode) this.doc.getState().selectNode(null);
  }

  /** Panning from a client point, the menu and the selection left as they are. */
  beginPan(clientX: number, clientY: number): void {
    const view = this.view.getState();
    this.panOrigin = { x: clientX - view.panX, y: clientY - view.panY };
    this.notify();
  }

  stopPan(): void {
    if (!this.panOrigin) return;
    this.panOrigin = null;
    this.notify();
  }

  /** Starts dragging a node that has a box, held at the client point. */
  beginNodeDrag(id: string, clientX: number, clientY: number): void {
    const box = this.doc.getState().nodePositions.get(id);
    if (!box) return;
    const p = this.canvasPoint(clientX, clientY);
    this.nodeDrag = { nodeId: id, offset: { x: p.x - box.x, y: p.y - box.y } };
    this.notify();
  }

  /** A press that reached the container. */
  containerDown(e: PointerPress): void {
    if (e.button === 1) {
      e.preventDefault(); // no auto-scrolling
      this.startPan(e, isInside(e.target, '.mind-map-node'));
    } else if (e.button === 0 && isEmptyDrawing(e.target)) {
      this.startPan(e, false);
    }
  }

  move(e: { clientX: number; clientY: number }): void {
    if (this.panOrigin) {
      this.view.getState().setPan(e.clientX - this.panOrigin.x, e.clientY - this.panOrigin.y);
    }
    if (this.nodeDrag) {
      const p = this.canvasPoint(e.clientX, e.clientY);
      const { nodeId, offset } = this.nodeDrag;
      this.doc.getState().setManualPosition(nodeId, p.x - offset.x, p.y - offset.y);
      // Raised on its first move, not on the press: a press without a move draws nothing anew.
      if (this.raisedNodeId !== nodeId) {
        this.raisedNodeId = nodeId;
        this.raisedThisPress = true;
        this.notify();
      }
    }
    if (this.anchorDrag) {
      const doc = this.doc.getState();
      const box = doc.nodePositions.get(this.anchorDrag.nodeId);
      if (box) {
        const p = this.canvasPoint(e.clientX, e.clientY);
        doc.setAnchorOverride(this.anchorDrag.edgeKey, this.anchorDrag.side, Math.atan2(p.y - box.y, p.x - box.x));
      }
    }
  }

  /**
   * Release of a button over the canvas. A node raised during its press was moved in the document, and
   * browsers then make no click of the release; a release over that node counts as the click here.
   */
  release(e: PointerPress): void {
    const dragged = this.raisedThisPress ? this.nodeDrag?.nodeId : undefined;
    this.end();
    const over = (e.target as Element | null)?.closest?.('.mind-map-node')?.getAttribute('data-node-id');
    if (dragged !== undefined && over === dragged) this.nodeClick(dragged, e);
  }

  /** Release of any button, or the pointer leaving the container. */
  end(): void {
    this.raisedThisPress = false;
    if (!this.panOrigin && !this.nodeDrag && !this.anchorDrag) return;
    this.panOrigin = null;
    this.nodeDrag = null;
    this.anchorDrag = null;
    this.notify();
  }

  /**
   * Another project opened: no gesture, pending long press, context menu or relationship pick begun on
   * the earlier tree acts on the new one, whose nodes may carry the same ids.
   */
  projectOpened(): void {
    this.touch.dispose();
    this.end();
    const view = this.view.getState();
    view.closeContextMenu();
    view.cancelRelationshipMode();
  }

  /** A press of any button on an edge-end handle. */
  anchorDown(handle: DraggedAnchor, e: PointerPress): void {
    e.stopPropagation();
    e.preventDefault();
    this.doc.getState()._pushHistory();
    this.anchorDrag = { edgeKey: handle.edgeKey, side: handle.side, nodeId: handle.nodeId };
    this.notify();
  }

  wheel(e: { deltaY: number; clientX: number; clientY: number; preventDefault(): void }): void {
    e.preventDefault();
    if (this.panOrigin) return;
    const origin = this.origin();
    if (!origin) return;
    const factor = wheelFactor(e.deltaY);
    if (factor === null) return;
    const view = this.view.getState();
    view.setZoom(view.zoom * factor, e.clientX - origin.left, e.clientY - origin.top);
  }

  nodeDown(id: string, e: PointerPress): void {
    if (e.button !== 0) return; // other buttons reach the container
    e.stopPropagation();
    if (isInside(e.target, '.node-collapse-btn')) return;
    this.doc.getState().selectNode(id);
    this.beginNodeDrag(id, e.clientX, e.clientY);
  }

  nodeClick(id: string, e: PointerPress): void {
    e.stopPropagation();
    const doc = this.doc.getState();
    if (isInside(e.target, '.node-collapse-btn')) {
      doc.toggleCollapse(id);
      return;
    }
    const view = this.view.getState();
    if (view.relationshipMode) {
      doc.addRelationship(view.relationshipMode.fromId, id);
      view.cancelRelationshipMode();
      return;
    }
    doc.selectNode(id);
    const node = findNode(doc.root, id);
    if (hasClickAction(node)) doc.executeNodeActions?.(id, 'onClick');
  }

  nodeDoubleClick(id: string, e: PointerPress): void {
    e.stopPropagation();
    if (isInside(e.target, '.node-collapse-btn')) return;
    this.doc.getState().startEditing(id);
  }

  nodeContextMenu(id: string, e: PointerPress): void {
    e.preventDefault();
    e.stopPropagation();
    if (coarsePointer()) return; // the long press opens the menu there
    this.doc.getState().selectNode(id);
    this.view.getState().openContextMenu(e.clientX, e.clientY, id);
  }

  /** Stable handler objects per node id, so node views can skip re-rendering. */
  handlersFor(id: string): NodePointerHandlers & NodeTouchHandlers {
    let h = this.nodeHandlers.get(id);
    if (!h) {
      h = {
        onMouseDown: (e) => this.nodeDown(id, e),
        onClick: (e) => this.nodeClick(id, e),
        onDoubleClick: (e) => this.nodeDoubleClick(id, e),
        onContextMenu: (e) => this.nodeContextMenu(id, e),
        ...this.touch.nodeHandlers(id),
      };
      this.nodeHandlers.set(id, h);
    }
    return h;
  }
}
