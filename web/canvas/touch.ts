// Touch input on the canvas: one finger on the empty drawing pans, two fingers pinch-zoom about
// their midpoint, and on a node a tap selects (and runs its click actions), a double tap edits, a
// long press opens the context menu and a drag past the slop moves the node. A touch the platform
// cancels ends what it began like a lifted finger. The pan, node-drag and anchor-drag state is the
// mouse rules' own (CanvasGestures); the pinch and the per-node press records live here while the
// canvas is mounted.
import { findNode } from '../document/tree';
import type { ClientOrigin, InteractionDocState, InteractionViewState, PointerGestures, Readable } from './gestureTypes';
import { hasClickAction, isEmptyDrawing, isInside } from './pointerTargets';

export const longPressMs = 500;
export const tapMaxMs = 300;
export const tapSlop = 10;
export const doubleTapMs = 400;

export interface TouchPoint { clientX: number; clientY: number }

/** The part of a touch event the rules read. */
export interface TouchInput {
  touches: ArrayLike<TouchPoint>;
  changedTouches: ArrayLike<TouchPoint>;
  target: EventTarget | null;
  cancelable?: boolean;
  preventDefault(): void;
  stopPropagation(): void;
}

export interface PinchGesture {
  type: 'pinch';
  /** Distance between the two fingers when the pinch began, client pixels. */
  startDist: number;
  startZoom: number;
}

/** Touch handlers for one node's group. */
export interface NodeTouchHandlers {
  onTouchStart(e: TouchInput): void;
  onTouchMove(e: TouchInput): void;
  onTouchEnd(e: TouchInput): void;
  onTouchCancel(e: TouchInput): void;
}

interface NodePress {
  longPressTimer: ReturnType<typeof setTimeout> | null;
  startTime: number;
  start: TouchPoint | null;
  moved: boolean;
  lastTapTime: number;
}

const distance = (a: TouchPoint, b: TouchPoint) => Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);

// Parts of a node that act on a click of their own (collapse button, upload placeholder, links):
// a tap there is left to the platform's click, which those parts handle.
const ownClickParts = '.node-collapse-btn, .node-image-placeholder, a[href]';

export class CanvasTouch {
  pinch: PinchGesture | null = null;
  private presses = new Map<string, NodePress>();

  constructor(
    private gestures: PointerGestures,
    private doc: Readable<InteractionDocState>,
    private view: Readable<InteractionViewState>,
    private origin: () => ClientOrigin | null,
  ) {}

  /** A touch start that reached the container (node touches stop at their node). */
  containerStart(e: TouchInput): void {
    if (e.touches.length === 2) {
      this.pinch = { type: 'pinch', startDist: distance(e.touches[0], e.touches[1]), startZoom: this.view.getState().zoom };
      this.gestures.stopPan();
    } else if (e.touches.length === 1 && isEmptyDrawing(e.target)) {
      this.gestures.beginPan(e.touches[0].clientX, e.touches[0].clientY);
      this.view.getState().closeContextMenu();
      this.doc.getState().selectNode(null);
    }
  }

  containerMove(e: TouchInput): void {
    if (e.touches.length === 2 && this.pinch) {
      const [a, b] = [e.touches[0], e.touches[1]];
      const origin = this.origin() ?? { left: 0, top: 0 };
      const midX = (a.clientX + b.clientX) / 2 - origin.left;
      const midY = (a.clientY + b.clientY) / 2 - origin.top;
      // Zoom about the midpoint only: fingers that move together without spreading do not pan.
      this.view.getState().setZoom(this.pinch.startZoom * (distance(a, b) / this.pinch.startDist), midX, midY);
    } else if (e.touches.length === 1) {
      this.gestures.move(e.touches[0]);
    }
  }

  containerEnd(e: TouchInput): void {
    if (e.touches.length === 0) {
      this.pinch = null;
      this.gestures.end();
    } else if (e.touches.length === 1 && this.pinch) {
      // The finger left on the glass carries on as a pan from where it is.
      this.pinch = null;
      this.gestures.beginPan(e.touches[0].clientX, e.touches[0].clientY);
    }
  }

  /** A touch the platform cancelled ends what it began like a lifted finger. */
  containerCancel(e: TouchInput): void {
    this.containerEnd(e);
  }

  /** The container's own non-passive touch-move listener: the platform neither scrolls nor zooms while a gesture runs. */
  suppressPlatformGesture(e: TouchInput): void {
    if (!e.cancelable) return;
    if (e.touches.length >= 2 || this.gestures.panOrigin || this.gestures.nodeDrag) e.preventDefault();
  }

  private pressOf(id: string): NodePress {
    let p = this.presses.get(id);
    if (!p) {
      p = { longPressTimer: null, startTime: 0, start: null, moved: false, lastTapTime: 0 };
      this.presses.set(id, p);
    }
    return p;
  }

  private cancelLongPress(p: NodePress) {
    if (p.longPressTimer !== null) clearTimeout(p.longPressTimer);
    p.longPressTimer = null;
  }

  nodeStart(id: string, e: TouchInput): void {
    e.stopPropagation();
    const p = this.pressOf(id);
    const finger = e.touches[0];
    this.cancelLongPress(p);
    p.startTime = Date.now();
    p.start = finger ? { clientX: finger.clientX, clientY: finger.clientY } : null;
    p.moved = false;
    this.doc.getState().selectNode(id);
    const at = p.start;
    if (!at) return;
    p.longPressTimer = setTimeout(() => {
      p.longPressTimer = null;
      this.view.getState().openContextMenu(at.clientX, at.clientY, id);
    }, longPressMs);
  }

  /** The event goes on to the container, which moves a node being dragged. */
  nodeMove(id: string, e: TouchInput): void {
    const p = this.pressOf(id);
    this.cancelLongPress(p);
    if (p.moved || !p.start || e.touches.length !== 1) return;
    const finger = e.touches[0];
    if (distance(finger, p.start) > tapSlop) {
      p.moved = true;
      this.gestures.beginNodeDrag(id, finger.clientX, finger.clientY);
    }
  }

  /**
   * What a lifted and a cancelled finger on a node both end (the event does not reach the container):
   * with no finger left every gesture, and the press's long-press timer. Answers the press.
   */
  private release(id: string, e: TouchInput): NodePress {
    e.stopPropagation();
    if (e.touches.length === 0) {
      this.pinch = null;
      this.gestures.end();
    }
    const p = this.pressOf(id);
    this.cancelLongPress(p);
    p.moved = false;
    return p;
  }

  nodeEnd(id: string, e: TouchInput): void {
    const p = this.release(id, e);
    const lifted = e.changedTouches[0];
    const start = p.start;
    p.start = null;
    if (isInside(e.target, ownClickParts)) return;
    // The tap is handled here in full: no compatibility mouse events or click follow, so a tap
    // runs the node's click actions once and completes a relationship once.
    if (e.cancelable !== false) e.preventDefault();
    if (!lifted || !start) return;
    const now = Date.now();
    if (now - p.startTime >= tapMaxMs || distance(start, lifted) >= tapSlop) return;

    const doc = this.doc.getState();
    const view = this.view.getState();
    if (view.relationshipMode) {
      doc.addRelationship(view.relationshipMode.fromId, id);
      view.cancelRelationshipMode();
      return;
    }
    if (now - p.lastTapTime < doubleTapMs) {
      p.lastTapTime = 0;
      doc.startEditing(id);
      return;
    }
    p.lastTapTime = now;
    doc.selectNode(id);
    if (hasClickAction(findNode(doc.root, id))) doc.executeNodeActions?.(id, 'onClick');
  }

  /** A cancelled touch on a node ends like a lifted finger, but is never a tap. */
  nodeCancel(id: string, e: TouchInput): void {
    this.release(id, e).start = null;
  }

  nodeHandlers(id: string): NodeTouchHandlers {
    return {
      onTouchStart: (e) => this.nodeStart(id, e),
      onTouchMove: (e) => this.nodeMove(id, e),
      onTouchEnd: (e) => this.nodeEnd(id, e),
      onTouchCancel: (e) => this.nodeCancel(id, e),
    };
  }

  /** Drops pending long presses when the canvas unmounts. */
  dispose(): void {
    for (const p of this.presses.values()) this.cancelLongPress(p);
    this.presses.clear();
    this.pinch = null;
  }
}
