// The drawing an export is made from: the canvas's size, pan and zoom, but every node, edge and text of
// the map in full, taken from the store and its layout rather than from the culled drawing on screen.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { DocumentStore } from '../document/store';
import type { ViewStore } from './viewStore';
import { Scene } from './Scene';

export interface ExportDrawing {
  svg: SVGSVGElement;
  dispose(): void;
}

/**
 * Draws the map into an SVG of width × height CSS pixels, kept out of sight in the page (the rasteriser
 * needs it in the document to read its computed styles). Call `dispose` when done with it.
 */
export function drawForExport(doc: DocumentStore, view: ViewStore, width: number, height: number): ExportDrawing {
  const host = document.createElement('div');
  host.className = 'export-host';
  host.style.cssText = `position:fixed;left:-${width + 10000}px;top:0;width:${width}px;height:${height}px;pointer-events:none;`;
  document.body.appendChild(host);
  const root = createRoot(host);
  flushSync(() => {
    root.render(
      <svg className="canvas-svg" xmlns="http://www.w3.org/2000/svg" width={width} height={height}
        viewBox={`0 0 ${width} ${height}`}>
        <Scene doc={doc} view={view} drawAll />
      </svg>,
    );
  });
  const svg = host.querySelector('svg') as SVGSVGElement;
  return {
    svg,
    dispose() {
      root.unmount();
      host.remove();
    },
  };
}
