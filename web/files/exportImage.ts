// Export of the canvas: on the desktop an SVG or PNG file through the export dialog and `write_file`, in
// the web build a PNG download. The picture has the canvas's size at the current pan and zoom, drawn
// from the store and the layout with the look of the screen. Reports through one toast: "Exported", or
// "Export failed" with nothing written; a missing canvas or a cancelled dialog reports nothing; an export
// still running after `exportNoticeDelayMs` shows "Exporting..." until its result replaces it.
// The work is split into tasks with a frame between them (drawing, serialising or rasterising, encoding),
// so the page keeps drawing while an export runs.
import { documentStore } from '../document/store';
import { viewStore } from '../canvas/viewStore';
import { drawForExport, exportBackground } from '../canvas/ExportScene';
import { showLastingToast, showToast } from '../theme/toast';
import { downloadName } from './download';
import { styleDrawing } from './exportStyle';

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

/** Resolves after the next frame has been drawn, or after 100 ms in a page that draws none (hidden). */
function afterFrame(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, 100);
    requestAnimationFrame(() => setTimeout(() => {
      clearTimeout(fallback);
      resolve();
    }, 0));
  });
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

/** The SVG text of the canvas as it shows now, with the size of the canvas in CSS pixels. */
async function drawCanvas(source: Element): Promise<Picture> {
  const width = Math.max(1, Math.round(source.clientWidth));
  const height = Math.max(1, Math.round(source.clientHeight));
  const drawing = drawForExport(documentStore, viewStore, width, height);
  try {
    await styleDrawing(drawing.svg);
    await embedPictures(drawing.svg);
    await afterFrame();
    return { text: new XMLSerializer().serializeToString(drawing.svg), width, height };
  } finally {
    drawing.dispose();
  }
}

// One canvas for every PNG: a fresh canvas of this size costs a large allocation at its first drawing.
let raster: HTMLCanvasElement | null = null;

/**
 * The PNG of a picture as a data URL: the SVG text drawn as an image, at `pngPixelRatio`, on the export's
 * background. The browser decodes the image and, where it can, encodes the PNG outside the page's tasks.
 */
async function pngDataUrl(picture: Picture): Promise<string> {
  const image = new Image();
  image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(picture.text);
  await image.decode();
  await afterFrame();
  raster ??= document.createElement('canvas');
  const width = picture.width * pngPixelRatio;
  const height = picture.height * pngPixelRatio;
  if (raster.width !== width) raster.width = width;
  if (raster.height !== height) raster.height = height;
  const context = raster.getContext('2d');
  if (!context) throw new Error('no drawing context');
  context.fillStyle = exportBackground;
  context.fillRect(0, 0, width, height);
  context.drawImage(image, 0, 0, width, height);
  await afterFrame();
  const blob = await new Promise<Blob | null>((resolve) => raster!.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error('the picture could not be encoded');
  return dataUrlOf(blob);
}

export async function exportImage(): Promise<void> {
  const source = document.querySelector('.canvas-svg');
  if (!source) return;
  const { projectName } = documentStore.getState();
  const bridge = exportBridge();
  let notice: ReturnType<typeof setTimeout> | undefined;
  try {
    const path = bridge ? await bridge.exportDialog!(projectName) : null;
    if (bridge && !path) return;
    notice = setTimeout(() => showLastingToast('Exporting...'), exportNoticeDelayMs);
    if (bridge && path && isSvgPath(path)) {
      await bridge.writeFile!(path, (await drawCanvas(source)).text);
    } else {
      const url = await pngDataUrl(await drawCanvas(source));
      if (bridge && path) {
        await bridge.writeFile!(path, url.slice(url.indexOf(',') + 1), 'base64');
      } else {
        const link = document.createElement('a');
        link.href = url;
        link.download = downloadName(projectName, '.png');
        link.click();
      }
    }
    clearTimeout(notice);
    showToast('Exported', 'success');
  } catch {
    clearTimeout(notice);
    showToast('Export failed');
  }
}
