// Export of the canvas: on the desktop an SVG or PNG file through the export dialog and `write_file`, in
// the web build a PNG download. The picture has the canvas's size at the current pan and zoom, drawn
// from the store and the layout with the look of the screen. Reports through one toast: "Exported", or
// "Export failed" with nothing written; a missing canvas or a cancelled dialog reports nothing; an export
// still running after `exportNoticeDelayMs` shows "Exporting..." until its result replaces it.
// The work is split into short tasks (drawing, styling, serialising, reading the picture back) and the PNG
// is encoded by a worker, so the page keeps drawing while an export runs.
import { documentStore } from '../document/store';
import { viewStore } from '../canvas/viewStore';
import { drawForExport, exportBackground } from '../canvas/ExportScene';
import { showLastingToast, showToast } from '../theme/toast';
import { downloadName } from './download';
import { styleDrawing } from './exportStyle';
import { nextTask, pngOf, startPngEncoder } from './pngEncoding';

declare global {
  // Both web views the desktop program runs on have it; the TypeScript libraries do not yet.
  interface Uint8Array { toBase64(): string }
}

/** Device pixels of the PNG per CSS pixel of the canvas. */
export const pngPixelRatio = 2;

/** How long an export runs before the toast says it is under way. */
export const exportNoticeDelayMs = 300;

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

interface Picture { text: string; width: number; height: number }

/** Reads a blob as a data URL. */
function dataUrlOf(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/**
 * Puts the pictures of the drawing that are addresses into it as data URLs, so the file shows them on its
 * own (and an SVG drawn as an image loads nothing). A picture that cannot be fetched keeps its address.
 */
async function embedPictures(svg: SVGSVGElement): Promise<void> {
  await Promise.all(Array.from(svg.querySelectorAll('img'), async (img) => {
    const src = img.getAttribute('src') ?? '';
    if (!src || src.startsWith('data:')) return;
    try {
      const response = await fetch(src);
      if (response.ok) img.setAttribute('src', await dataUrlOf(await response.blob()));
    } catch {
      // not reachable: the address stays
    }
  }));
}

/** The SVG text of the canvas as it shows now, at the size of the canvas in CSS pixels. */
async function drawCanvas(width: number, height: number): Promise<Picture> {
  const drawing = drawForExport(documentStore, viewStore, width, height);
  try {
    await nextTask();
    await styleDrawing(drawing.svg);
    await embedPictures(drawing.svg);
    await nextTask();
    return { text: new XMLSerializer().serializeToString(drawing.svg), width, height };
  } finally {
    drawing.dispose();
  }
}

/** The PNG of a picture: the SVG text drawn as an image, at `pngPixelRatio`, on the export's background. */
async function pngOfPicture(picture: Picture, signal: AbortSignal): Promise<ArrayBuffer> {
  const image = new Image();
  image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(picture.text);
  await image.decode();
  await nextTask();
  return pngOf(image, picture.width * pngPixelRatio, picture.height * pngPixelRatio, exportBackground, signal);
}

export async function exportImage(): Promise<void> {
  const source = document.querySelector('.canvas-svg');
  if (!source) return;
  const { projectName } = documentStore.getState();
  const bridge = exportBridge();
  // The picture is the canvas as Ctrl+E found it. It is drawn, and its PNG encoded, while the dialog is
  // open: the file is written as soon as a path is chosen. A PNG not wanted in the end is stopped.
  const width = Math.max(1, Math.round(source.clientWidth));
  const height = Math.max(1, Math.round(source.clientHeight));
  startPngEncoder(width * pngPixelRatio);
  const picture = drawCanvas(width, height);
  const unwanted = new AbortController();
  const png = picture.then((p) => pngOfPicture(p, unwanted.signal));
  png.catch(() => undefined);
  let notice: ReturnType<typeof setTimeout> | undefined;
  try {
    const path = bridge ? await bridge.exportDialog!(projectName) : null;
    if (bridge && (!path || isSvgPath(path))) unwanted.abort();
    if (bridge && !path) return;
    notice = setTimeout(() => showLastingToast('Exporting...'), exportNoticeDelayMs);
    if (bridge && path && isSvgPath(path)) {
      await bridge.writeFile!(path, (await picture).text);
    } else if (bridge && path) {
      await bridge.writeFile!(path, new Uint8Array(await png).toBase64(), 'base64');
    } else {
      const url = URL.createObjectURL(new Blob([await png], { type: 'image/png' }));
      const link = document.createElement('a');
      link.href = url;
      link.download = downloadName(projectName, '.png');
      link.click();
      setTimeout(() => URL.revokeObjectURL(url), 60_000);
    }
    clearTimeout(notice);
    showToast('Exported', 'success');
  } catch {
    clearTimeout(notice);
    showToast('Export failed');
  }
}
