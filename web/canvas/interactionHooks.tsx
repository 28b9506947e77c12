// Wires the mouse and touch rules, the key table and the link rule into a mounted canvas.
// (Layout and the centring on a newly opened project run with the drawing, in MindMapCanvas.)
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type TouchEvent } from 'react';
import { useStore } from 'zustand';
import type { StoreApi } from 'zustand/vanilla';
import type { MindMapNode } from '../document/records';
import {
  CanvasGestures, containerClassName, handleLinkClick, showsEmptyHint,
  type DraggedAnchor, type GestureMode,
} from './interaction';
import type { InteractionDocState, InteractionViewState } from './gestureTypes';
import { createCanvasKeyHandler, type KeyDocumentState, type KeyViewState } from './keyboardShortcuts';
import './interaction.css';

export type CanvasDocState = InteractionDocState & KeyDocumentState;
/** A store read through selectors; what the canvas's stores offer besides writing. */
export type ReadStore<T> = Pick<StoreApi<T>, 'getState' | 'getInitialState' | 'subscribe'>;
export type CanvasViewState = InteractionViewState & KeyViewState;

export interface CanvasInteraction {
  /** Attach to the `canvas-container` element. */
  containerRef: (el: HTMLDivElement | null) => void;
  containerProps: {
    className: string;
    onMouseDown(e: MouseEvent): void;
    onMouseMove(e: MouseEvent): void;
    onMouseUp(e: MouseEvent): void;
    onMouseLeave(e: MouseEvent): void;
    onTouchStart(e: TouchEvent): void;
    onTouchMove(e: TouchEvent): void;
    onTouchEnd(e: TouchEvent): void;
    onTouchCancel(e: TouchEvent): void;
  };
  gestures: CanvasGestures;
  /** The edge end being dragged, for the handle's `anchor-active` class. */
  activeAnchor: DraggedAnchor | null;
  /** The node the scene draws above the others. */
  raisedNodeId: string | null;
}

export function useCanvasInteraction(
  docStore: ReadStore<CanvasDocState>,
  viewStore: ReadStore<CanvasViewState>,
  readOnly = false,
): CanvasInteraction {
  const [container, setContainer] = useState<HTMLDivElement | null>(null);
  const containerEl = useRef<HTMLDivElement | null>(null);
  const [mode, setMode] = useState<GestureMode>(null);
  const [activeAnchor, setActiveAnchor] = useState<DraggedAnchor | null>(null);
  const [raisedNodeId, setRaisedNodeId] = useState<string | null>(null);
  const relationshipMode = useStore(viewStore, (s) => s.relationshipMode !== null);

  const gestures = useMemo(
    () => new CanvasGestures(
      docStore,
      viewStore,
      () => containerEl.current?.getBoundingClientRect() ?? null,
      (m, anchor, raised) => { setMode(m); setActiveAnchor(anchor); setRaisedNodeId(raised); },
    ),
    [docStore, viewStore],
  );

  const containerRef = useCallback((el: HTMLDivElement | null) => {
    containerEl.current = el;
    setContainer(el);
  }, []);

  // The wheel and touch moves are taken on the container itself, not passively, so the page never
  // scrolls or zooms natively.
  useEffect(() => {
    if (!container) return;
    const onWheel = (e: WheelEvent) => gestures.wheel(e);
    const onTouchMove = (e: globalThis.TouchEvent) => gestures.touch.suppressPlatformGesture(e);
    container.addEventListener('wheel', onWheel, { passive: false });
    container.addEventListener('touchmove', onTouchMove, { passive: false });
    return () => {
      container.removeEventListener('wheel', onWheel);
      container.removeEventListener('touchmove', onTouchMove);
    };
  }, [container, gestures]);

  useEffect(() => () => gestures.touch.dispose(), [gestures]);

  useEffect(() => docStore.subscribe((state, previous) => {
    if (state.projectGeneration !== previous.projectGeneration) gestures.projectOpened();
  }), [docStore, gestures]);

  // Links in node text (and in the editor box) open outside the page; seen before any other handler.
  useEffect(() => {
    document.addEventListener('click', handleLinkClick, true);
    return () => document.removeEventListener('click', handleLinkClick, true);
  }, []);

  useEffect(() => {
    if (readOnly) return;
    const onKey = createCanvasKeyHandler(docStore, viewStore);
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [docStore, viewStore, readOnly]);

  const containerProps = useMemo(() => (readOnly ? {
    // Pans with the left or middle button; nothing is selected, dragged or opened.
    onMouseDown: (e: MouseEvent) => {
      if (e.button !== 0 && e.button !== 1) return;
      e.preventDefault();
      gestures.beginPan(e.clientX, e.clientY);
    },
    onMouseMove: (e: MouseEvent) => gestures.move(e),
    onMouseUp: () => gestures.end(),
    onMouseLeave: () => gestures.end(),
    onTouchStart: () => {},
    onTouchMove: () => {},
    onTouchEnd: () => {},
    onTouchCancel: () => {},
  } : {
    onMouseDown: (e: MouseEvent) => gestures.containerDown(e),
    onMouseMove: (e: MouseEvent) => gestures.move(e),
    onMouseUp: (e: MouseEvent) => gestures.release(e),
    onMouseLeave: () => gestures.end(),
    onTouchStart: (e: TouchEvent) => gestures.touch.containerStart(e),
    onTouchMove: (e: TouchEvent) => gestures.touch.containerMove(e),
    onTouchEnd: (e: TouchEvent) => gestures.touch.containerEnd(e),
    onTouchCancel: (e: TouchEvent) => gestures.touch.containerCancel(e),
  }), [gestures, readOnly]);

  return {
    containerRef,
    containerProps: { className: containerClassName(mode, relationshipMode), ...containerProps },
    gestures,
    activeAnchor,
    raisedNodeId,
  };
}

/** 1 when the root is the only visible node, else 2: all the hint asks, without walking a large map. */
function visibleCountUpToTwo(root: MindMapNode): number {
  return root.collapsed || !Array.isArray(root.children) || root.children.length === 0 ? 1 : 2;
}

const keys: [string, string][] = [
  ['Tab', ' add child \u00a0\u00a0'],
  ['Enter', ' add sibling \u00a0\u00a0'],
  ['F2', ' edit \u00a0\u00a0'],
  ['Del', ' delete'],
];

/** The hint shown on an empty map with nothing selected. */
export function EmptyStateHint({ docStore }: { docStore: ReadStore<CanvasDocState> }) {
  const shown = useStore(docStore, (s) => showsEmptyHint(s.selectedNodeId, visibleCountUpToTwo(s.root)));
  if (!shown) return null;
  return (
    <div className="empty-state">
      {keys.map(([cap, text]) => (
        <span key={cap}><kbd>{cap}</kbd>{text}</span>
      ))}
    </div>
  );
}
