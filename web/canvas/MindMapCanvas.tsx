// The drawing surface of the mind map: lays the tree out whenever the document changes, centres
// the root when another project opens, and draws the scene.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { useStore } from 'zustand';
import { documentStore } from '../document/store';
import { commentsStore, countUnresolved } from '../account/commentsStore';
import { viewStore } from './viewStore';
import { computeLayout, type NodePositions } from './layout';
import { Scene } from './Scene';
import type { AnchorHandle } from './visible';
import { useCanvasInteraction, EmptyStateHint } from './interactionHooks';
import { InlineEditor, panToShowBox } from './InlineEditor';
import { downscaleImage } from '../files/downscaleImage';
import './canvas.css';

/** The project generation each view store was last centred for, so a canvas mounted again keeps the view. */
const centredGeneration = new WeakMap<object, number>();

/**
 * True once the page has been laid out with the element in it: its first resize observation, which comes
 * after the first layout and before the first paint. Its size read then costs nothing, where a read while
 * the page's first render runs would lay out the whole page there and then (its style, the fonts). The
 * scene drawn from that observation is still in the first paint.
 */
function useLaidOut(element: RefObject<HTMLElement | null>): boolean {
  const [laidOut, setLaidOut] = useState(false);
  useLayoutEffect(() => {
    const el = element.current;
    if (!el || typeof ResizeObserver === 'undefined') {
      setLaidOut(true);
      return;
    }
    const observer = new ResizeObserver(() => {
      observer.disconnect();
      flushSync(() => setLaidOut(true));
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [element]);
  return laidOut;
}

/** The element's size from its resize observations, kept without rendering: a read at an edit would lay out the page there and then. */
function useObservedSize(element: RefObject<HTMLElement | null>): RefObject<{ width: number; height: number } | null> {
  const size = useRef<{ width: number; height: number } | null>(null);
  useLayoutEffect(() => {
    const el = element.current;
    if (!el) return;
    const read = () => { size.current = { width: el.clientWidth, height: el.clientHeight }; };
    if (typeof ResizeObserver === 'undefined') return read();
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, [element]);
  return size;
}

/**
 * `readOnly`: a canvas for an audience (the presentation surfaces): it pans and zooms, but its keys, its node
 * pointer rules and its editor are not installed, and a press on it changes no selection.
 */
export function MindMapCanvas({ readOnly = false }: { readOnly?: boolean } = {}) {
  const doc = documentStore;
  const view = viewStore;
  const container = useRef<HTMLDivElement | null>(null);

  const root = useStore(doc, (s) => s.root);
  const manualPositions = useStore(doc, (s) => s.manualPositions);
  const formulaResults = useStore(doc, (s) => s.formulaResults);
  const projectGeneration = useStore(doc, (s) => s.projectGeneration);

  // The layout is computed while rendering and drawn in the same pass, so a changed tree is never
  // drawn with the previous boxes and a large map is not rendered twice; it is published right after.
  const previousLayout = useRef<NodePositions | null>(null);
  const laidOutGeneration = useRef(projectGeneration);
  const positions = useMemo(() => {
    const start = performance.now();
    const laidOut = computeLayout(root, manualPositions ?? {}, formulaResults ?? {}, previousLayout.current);
    // A user-timing measure that the benchmarks read: the first layout of a newly opened map.
    if (laidOutGeneration.current !== projectGeneration) {
      laidOutGeneration.current = projectGeneration;
      performance.measure?.('project-laid-out', { start });
    }
    return laidOut;
  }, [root, manualPositions, formulaResults]);
  previousLayout.current = positions;
  // The scene waits for the first centring, so reading the container's size lays out nothing else.
  const [centred, setCentred] = useState(false);
  const laidOut = useLaidOut(container);
  useLayoutEffect(() => {
    doc.getState().setNodePositions(positions);
  }, [doc, positions]);
  useLayoutEffect(() => {
    if (!laidOut) return;
    if (centredGeneration.get(view) !== projectGeneration) {
      centredGeneration.set(view, projectGeneration);
      const el = container.current;
      if (el) view.getState().setPan(el.clientWidth / 2, el.clientHeight / 2);
    }
    setCentred(true);
  }, [view, projectGeneration, laidOut]);

  // A user-timing mark that the benchmarks read: the frame that draws an opened project has painted.
  // Asked for when the project opens: the next frame draws it, at once where the canvas has been laid out,
  // else at the canvas's first resize observation, which that frame makes after its animation callbacks
  // and before its paint. Asked for before the tasks after that frame (the scene's margin, the overview).
  useLayoutEffect(() => {
    requestAnimationFrame(() => setTimeout(() => performance.mark('project-drawn'), 0));
  }, [projectGeneration]);

  // An edit that opens on a box off the screen pans the view to it, once (the person may pan away while
  // typing). The scene is drawn for that pan in the edit's own render, so the edit costs one drawing, not
  // one beside the old view and another at the new; the view takes the pan right after.
  const editingNodeId = useStore(doc, (s) => (readOnly ? null : s.editingNodeId));
  const canvasSize = useObservedSize(container);
  const [followed, setFollowed] = useState<string | null>(null);
  const editBox = editingNodeId !== followed && editingNodeId !== null ? positions.get(editingNodeId) : undefined;
  const editPan = editBox && canvasSize.current ? panToShowBox(editBox, view.getState(), canvasSize.current) : null;
  useLayoutEffect(() => {
    if (editingNodeId === followed) return;
    if (editPan) view.getState().setPan(editPan.x, editPan.y);
    setFollowed(editingNodeId);
  }, [view, editingNodeId, followed, editPan]);

  const toggleCollapse = useCallback((id: string) => doc.getState().toggleCollapse(id), [doc]);
  const storeImage = useCallback((id: string, dataUrl: string) => {
    void downscaleImage(dataUrl).then((url) => doc.getState().updateNodeImageUrl(id, url));
  }, [doc]);

  // The badges read the held comments whether or not their panel is open.
  const comments = useStore(commentsStore, (s) => s.comments);
  const commentCounts = useMemo(() => countUnresolved(comments), [comments]);

  // Mouse, wheel, keys and links.
  const ia = useCanvasInteraction(doc, view, readOnly);
  const { gestures, containerRef } = ia;
  const setContainer = useCallback((el: HTMLDivElement | null) => {
    container.current = el;
    containerRef(el);
  }, [containerRef]);
  const nodePointer = useCallback((id: string) => gestures.handlersFor(id), [gestures]);
  const anchorDown = useCallback(
    (e: ReactMouseEvent<SVGGElement>, h: AnchorHandle) => gestures.anchorDown(h, e), [gestures]);

  return (
    <div ref={setContainer} {...ia.containerProps}>
      <svg className="canvas-svg" xmlns="http://www.w3.org/2000/svg">
        {centred && (
          <Scene doc={doc} view={view} positions={positions} onToggleCollapse={toggleCollapse} onImageChosen={storeImage}
            nodePointer={readOnly ? undefined : nodePointer} onAnchorMouseDown={readOnly ? undefined : anchorDown}
            activeAnchor={ia.activeAnchor} raisedNodeId={ia.raisedNodeId} commentCounts={commentCounts} pan={editPan} />
        )}
      </svg>
      {!readOnly && <InlineEditor docStore={doc} viewStore={view} layout={positions} />}
      {!readOnly && <EmptyStateHint docStore={doc} />}
    </div>
  );
}

export default MindMapCanvas;
