// The whole laid-out map in a 200 × 140 overview with the part the canvas shows; a click centres the
// view on the point under it. The nodes are painted into one canvas element, so a large map costs one
// element and one drawing per layout, whatever its size; the viewport frame is drawn over it in SVG.
// The map's frame is recomputed from the current layout on a click.
import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent } from 'react';
import { useStore } from 'zustand';
import { documentStore } from '../document/store';
import type { NodePositions } from './layout';
import { computeBounds } from './layout';
import { viewStore } from './viewStore';
import {
  minimapDrawing, minimapFrame, minimapHeight, minimapNodeRadius, minimapPoint, minimapRect, minimapViewport,
  minimapWidth, panToCentre, type MinimapDrawing,
} from './navigation';
import './navigation.css';

function canvasElement(): HTMLElement | null {
  return document.querySelector<HTMLElement>('.canvas-container');
}

interface Size { width: number; height: number }

/**
 * The canvas container's client size, followed through a resize observer instead of read while
 * rendering (a read there would lay the page out in the middle of every edit). Looked for again after
 * a layout when the container it follows has left the page.
 */
function useCanvasSize(layout: NodePositions): Size | null {
  const [size, setSize] = useState<Size | null>(null);
  const followed = useRef<{ el: HTMLElement; stop: () => void } | null>(null);
  useLayoutEffect(() => {
    const current = followed.current;
    if (current && current.el.isConnected) return;
    current?.stop();
    followed.current = null;
    const el = canvasElement();
    if (!el) { setSize(null); return; }
    const read = () => setSize((old) => (old && old.width === el.clientWidth && old.height === el.clientHeight
      ? old : { width: el.clientWidth, height: el.clientHeight }));
    if (typeof ResizeObserver === 'undefined') {
      read();
      followed.current = { el, stop: () => {} };
      return;
    }
    // Its first observation comes with the page's next layout, before the paint: a read here, while the
    // page's first render runs, would lay the whole page out there and then.
    const observer = new ResizeObserver(read);
    observer.observe(el);
    followed.current = { el, stop: () => observer.disconnect() };
  }, [layout]);
  useLayoutEffect(() => () => followed.current?.stop(), []);
  return size;
}

/** Paints every box as a rectangle with corner radius 2 in the canvas's text colour (`--text-muted`). */
function paintNodes(canvas: HTMLCanvasElement, { geometry: g, boxes }: MinimapDrawing): void {
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  const ratio = canvas.width / minimapWidth;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, minimapWidth, minimapHeight);
  ctx.fillStyle = getComputedStyle(canvas).color;
  ctx.beginPath();
  const rounded = typeof ctx.roundRect === 'function';
  for (let i = 0; i < g.count * 4; i += 4) {
    const r = minimapRect({ x: boxes[i], y: boxes[i + 1], w: boxes[i + 2], h: boxes[i + 3] }, g);
    // A box of a few pixels shows no corner: a plain rectangle of the one path.
    if (!rounded || (r.width <= 3 && r.height <= 3)) ctx.rect(r.x, r.y, r.width, r.height);
    else ctx.roundRect(r.x, r.y, r.width, r.height, minimapNodeRadius);
  }
  ctx.fill();
}

/** How long the overview waits for edits to pause before it paints them, in ms. */
const overviewPauseMs = 120;

export function Minimap() {
  const positions = useStore(documentStore, (s) => s.nodePositions);
  const zoom = useStore(viewStore, (s) => s.zoom);
  const panX = useStore(viewStore, (s) => s.panX);
  const panY = useStore(viewStore, (s) => s.panY);
  const size = useCanvasSize(positions);
  const nodes = useRef<HTMLCanvasElement>(null);
  const [ratio] = useState(() => Math.max(1, Math.ceil(globalThis.devicePixelRatio || 1)));

  // The overview paints every box: it follows a newly opened map in the task after the frame that shows
  // it, and an edit once edits pause, so the edit's frame comes first and a run of edits on a large map
  // repaints the overview once.
  // The drawing of the layout last followed (null: nothing to show), or undefined before the first.
  const [drawing, setDrawing] = useState<MinimapDrawing | null | undefined>(undefined);
  const drawn = drawing !== undefined;
  useEffect(() => {
    let frame = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setDrawing(minimapDrawing(positions)), drawn ? overviewPauseMs : 0);
    });
    return () => { cancelAnimationFrame(frame); clearTimeout(timer); };
  }, [positions]);

  const geometry = drawing?.geometry ?? null;
  useLayoutEffect(() => {
    const canvas = nodes.current;
    if (!canvas || !drawing) return;
    paintNodes(canvas, drawing);
    // A theme change sets new colours on the page's root elements; the painting follows them.
    if (typeof MutationObserver === 'undefined') return;
    const observer = new MutationObserver(() => paintNodes(canvas, drawing));
    for (const el of [document.documentElement, document.body]) observer.observe(el, { attributes: true });
    return () => observer.disconnect();
  }, [drawing]);

  if (!geometry) return null;
  const viewport = size ? minimapViewport(geometry, zoom, panX, panY, size.width, size.height) : null;

  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const canvas = canvasElement();
    if (!canvas) return;
    const rect = e.currentTarget.getBoundingClientRect();
    const frame = minimapFrame(computeBounds(documentStore.getState().nodePositions));
    // Measured from the drawing's corner, inside the element's border.
    const box = e.currentTarget;
    const c = minimapPoint(frame, e.clientX - rect.left - box.clientLeft, e.clientY - rect.top - box.clientTop);
    const view = viewStore.getState();
    const p = panToCentre(c.x, c.y, view.zoom, canvas.clientWidth, canvas.clientHeight);
    view.setPan(p.x, p.y);
  };

  return (
    <div className="minimap" role="navigation" aria-label="Mind map overview" onClick={onClick}>
      <canvas ref={nodes} className="minimap-nodes" width={minimapWidth * ratio} height={minimapHeight * ratio}
        aria-hidden="true" />
      <svg width={minimapWidth} height={minimapHeight} aria-hidden="true">
        {viewport && (
          <rect className="minimap-viewport" x={viewport.x} y={viewport.y} width={viewport.width} height={viewport.height} />
        )}
      </svg>
    </div>
  );
}

export default Minimap;
