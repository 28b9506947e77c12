// The drawing an export is made from: the canvas's size, pan and zoom, but every node, edge and text of
// the map in full, taken from the store and its layout rather than from the culled drawing on screen.
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import type { DocumentStore } from '../document/store';
import type { ViewStore } from './viewStore';
import { Scene } from './Scene';

// The HTML inside the nodes' foreign objects takes its look from the style sheet, which neither an SVG
// file nor the rasteriser (it copies an SVG's markup as it is) carries: its computed values are written
// into each element's own style.
const textProperties = [
  'display', 'flex-direction', 'justify-content', 'align-items', 'box-sizing', 'width', 'height', 'max-width',
  'max-height', 'margin-top', 'margin-right', 'margin-bottom', 'margin-left', 'padding-top', 'padding-right',
  'padding-bottom', 'padding-left', 'overflow', 'text-align', 'line-height', 'white-space', 'overflow-wrap',
  'word-break', 'text-overflow', 'font-family', 'font-size', 'font-weight', 'font-style', 'font-variation-settings',
  'color', 'background-color', 'border-radius', 'border-left', 'border-top', 'text-decoration', 'object-fit',
  'list-style-type', 'opacity',
  // The rasteriser writes the SVG's own computed values on it, this one among them; it is inherited.
  '-webkit-text-fill-color',
];

function inlineTextStyles(svg: SVGSVGElement): void {
  for (const el of svg.querySelectorAll<HTMLElement>('foreignObject *')) {
    const computed = getComputedStyle(el);
    for (const name of textProperties) el.style.setProperty(name, computed.getPropertyValue(name));
  }
}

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
  inlineTextStyles(svg);
  return {
    svg,
    dispose() {
      root.unmount();
      host.remove();
    },
  };
}
