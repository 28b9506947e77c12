// The drawing an export is made from: the canvas's size, pan and zoom, and what that rectangle holds,
// found by the same walk of the layout as the canvas's, on the export's background.
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import type { DocumentStore } from '../document/store';
import type { ViewStore } from './viewStore';
import { Scene } from './Scene';

/** The colour behind an exported picture, in the SVG as in the PNG. */
export const exportBackground = '#0a0a0a';

export interface ExportDrawing {
  svg: SVGSVGElement;
  dispose(): void;
}

/** A React root and the element it renders into, outside the document. */
interface KeptRoot { host: HTMLDivElement; root: Root }

/**
 * The roots drawings are made in, each kept for the next drawing once disposed. A new root adds React's
 * event listeners to its element, and WebKit answers a new wheel listener, even on an element outside
 * the document, with 40-50 ms of work on the main thread while a map is on the screen.
 * `prepareExportDrawing` makes the first while the page is still empty.
 */
const spareRoots: KeptRoot[] = [];

function newRoot(): KeptRoot {
  const host = document.createElement('div');
  return { host, root: createRoot(host) };
}

/** Makes the root the first export draws in, at start, while the page holds few elements. */
export function prepareExportDrawing(): void {
  if (spareRoots.length === 0) spareRoots.push(newRoot());
}

/**
 * Draws the view into an SVG of width × height CSS pixels, outside the page's document: the page's style
 * and layout never see it. Call `dispose` when done with it.
 */
export function drawForExport(doc: DocumentStore, view: ViewStore, width: number, height: number): ExportDrawing {
  const kept = spareRoots.pop() ?? newRoot();
  const { host, root } = kept;
  flushSync(() => {
    root.render(
      <svg className="canvas-svg" xmlns="http://www.w3.org/2000/svg" width={width} height={height}
        viewBox={`0 0 ${width} ${height}`}>
        <rect width="100%" height="100%" fill={exportBackground} />
        <Scene doc={doc} view={view} picture={{ width, height }} />
      </svg>,
    );
  });
  const svg = host.querySelector('svg') as SVGSVGElement;
  // The collapse buttons are controls the screen shows only under the pointer: a picture has none.
  for (const button of svg.querySelectorAll('.node-collapse-btn')) button.remove();
  return {
    svg,
    dispose() {
      flushSync(() => root.render(null));
      spareRoots.push(kept);
    },
  };
}
