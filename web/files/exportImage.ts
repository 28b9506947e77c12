// Export of the canvas: on the desktop an SVG or PNG file through the export dialog and `write_file`, in
// the web build a PNG download. The picture has the canvas's size at the current pan and zoom, drawn
// from the store and the layout. Reports through one toast: "Exported", or "Export failed" with nothing
// written; a missing canvas or a cancelled dialog reports nothing.
import { documentStore } from '../document/store';
import { viewStore } from '../canvas/viewStore';
import { drawForExport } from '../canvas/ExportScene';
import { showToast } from '../theme/toast';
import { downloadName } from './download';

/** html-to-image's options for the PNG. */
export const pngOptions = { backgroundColor: '#0a0a0a', pixelRatio: 2 } as const;

interface ExportBridge {
  exportDialog?: (name: string) => Promise<string | null>;
  writeFile?: (path: string, data: string, encoding?: string | null) => Promise<unknown>;
}

function exportBridge(): ExportBridge | null {
  return (window as unknown as { electronAPI?: ExportBridge | null }).electronAPI ?? null;
}

/** A chosen path gets SVG text when it ends in ".svg", whatever its letter case; any other gets PNG bytes. */
export function isSvgPath(path: string): boolean {
  return path.toLowerCase().endsWith('.svg');
}

// The rasteriser is a script chunk of its own, fetched with the first PNG.
let rasteriser: Promise<typeof import('html-to-image')> | null = null;
function loadRasteriser() {
  rasteriser ??= import('html-to-image').catch((e: unknown) => {
    rasteriser = null;
    throw e;
  });
  return rasteriser;
}

async function withDrawing<T>(source: Element, use: (svg: SVGSVGElement) => Promise<T>): Promise<T> {
  const width = Math.max(1, Math.round(source.clientWidth));
  const height = Math.max(1, Math.round(source.clientHeight));
  const drawing = drawForExport(documentStore, viewStore, width, height);
  try {
    return await use(drawing.svg);
  } finally {
    drawing.dispose();
  }
}

const renderPng = async (svg: SVGSVGElement) => (await loadRasteriser()).toPng(svg as unknown as HTMLElement, pngOptions);

export async function exportImage(): Promise<void> {
  const source = document.querySelector('.canvas-svg');
  if (!source) return;
  const { projectName } = documentStore.getState();
  const bridge = exportBridge();
  try {
    if (bridge) {
      const path = await bridge.exportDialog!(projectName);
      if (!path) return;
      if (isSvgPath(path)) {
        const text = await withDrawing(source, async (svg) => new XMLSerializer().serializeToString(svg));
        await bridge.writeFile!(path, text);
      } else {
        const url = await withDrawing(source, renderPng);
        await bridge.writeFile!(path, url.slice(url.indexOf(',') + 1), 'base64');
      }
    } else {
      const url = await withDrawing(source, renderPng);
      const link = document.createElement('a');
      link.href = url;
      link.download = downloadName(projectName, '.png');
      link.click();
    }
    showToast('Exported', 'success');
  } catch {
    showToast('Export failed');
  }
}
