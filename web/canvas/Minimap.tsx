// The whole laid-out map in a 200 × 140 overview with the part the canvas shows; a click centres the
// view on the point under it. All nodes are one path, so a large map is one element to update.
import { useMemo, type MouseEvent } from 'react';
import { useStore } from 'zustand';
import { documentStore } from '../document/store';
import { computeBounds } from './layout';
import { viewStore } from './viewStore';
import {
  minimapFrame, minimapGeometry, minimapHeight, minimapNodePath, minimapPoint, minimapViewport, minimapWidth, panToCentre,
} from './navigation';
import './navigation.css';

function canvasElement(): HTMLElement | null {
  return document.querySelector<HTMLElement>('.canvas-container');
}

export function Minimap() {
  const positions = useStore(documentStore, (s) => s.nodePositions);
  const zoom = useStore(viewStore, (s) => s.zoom);
  const panX = useStore(viewStore, (s) => s.panX);
  const panY = useStore(viewStore, (s) => s.panY);
  const geometry = useMemo(() => minimapGeometry(positions), [positions]);
  const nodePath = useMemo(() => (geometry ? minimapNodePath(geometry.nodes) : ''), [geometry]);
  if (!geometry) return null;
  const el = canvasElement();
  const viewport = el ? minimapViewport(geometry, zoom, panX, panY, el.clientWidth, el.clientHeight) : null;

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
      <svg width={minimapWidth} height={minimapHeight} aria-hidden="true">
        <path className="minimap-node" d={nodePath} />
        {viewport && (
          <rect className="minimap-viewport" x={viewport.x} y={viewport.y} width={viewport.width} height={viewport.height} />
        )}
      </svg>
    </div>
  );
}

export default Minimap;
