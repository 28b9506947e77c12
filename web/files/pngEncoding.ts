// The PNG of an exported picture: the decoded SVG image drawn on one canvas kept for the page, read back
// in bands of rows, each in a task of its own, and encoded by a worker (pngWorker.ts), so that neither the
// copying nor the encoding stops the page drawing for long.

export type PngRequest =
  | { kind: 'begin'; width: number; height: number }
  | { kind: 'band'; y: number; width: number; rows: number; pixels: ArrayBuffer }
  | { kind: 'end' };
export type PngAnswer = { png: ArrayBuffer } | { error: string };

/** Rows read from the canvas in one task: a few milliseconds of copying. */
const bandRows = 128;

/** Resolves in a task of its own, so the page can draw a frame between two steps of work. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

let worker: Worker | null = null;
let waiting: { resolve(png: ArrayBuffer): void; reject(e: Error): void } | null = null;

function pngWorker(): Worker {
  if (!worker) {
    worker = new Worker(new URL('./pngWorker.ts', import.meta.url), { type: 'module' });
    worker.onmessage = ({ data }: MessageEvent<PngAnswer>) => {
      const w = waiting;
      waiting = null;
      if ('png' in data) w?.resolve(data.png);
      else w?.reject(new Error(data.error));
    };
    worker.onerror = (event) => {
      // A worker that did not load or broke is started again for the next picture.
      event.preventDefault();
      worker = null;
      waiting?.reject(new Error(event.message || 'the encoder stopped'));
      waiting = null;
    };
  }
  return worker;
}

/** Loads the worker ahead of the first picture, while the picture is being drawn. */
export function startPngEncoder(): void {
  pngWorker();
}

// The kept canvas: a fresh one of this size costs a large allocation at its first drawing. Read back
// often, so it stays in memory the page reads without a copy from a graphics card.
let raster: HTMLCanvasElement | null = null;
// One picture at a time: the two canvases are shared.
let queue: Promise<unknown> = Promise.resolve();

async function encode(image: HTMLImageElement, width: number, height: number, background: string,
  signal: AbortSignal): Promise<ArrayBuffer> {
  signal.throwIfAborted();
  raster ??= document.createElement('canvas');
  if (raster.width !== width) raster.width = width;
  if (raster.height !== height) raster.height = height;
  const context = raster.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no drawing context');
  context.fillStyle = background;
  context.fillRect(0, 0, width, height);
  context.drawImage(image, 0, 0, width, height);
  const encoder = pngWorker();
  const png = new Promise<ArrayBuffer>((resolve, reject) => { waiting = { resolve, reject }; });
  encoder.postMessage({ kind: 'begin', width, height } satisfies PngRequest);
  for (let y = 0; y < height; y += bandRows) {
    await nextTask();
    signal.throwIfAborted();
    const rows = Math.min(bandRows, height - y);
    const pixels = context.getImageData(0, y, width, rows).data.buffer;
    encoder.postMessage({ kind: 'band', y, width, rows, pixels } satisfies PngRequest, [pixels]);
  }
  encoder.postMessage({ kind: 'end' } satisfies PngRequest);
  return png;
}

/**
 * The PNG bytes of a decoded image drawn at width × height device pixels over `background`. An abort stops
 * the reading of the picture (the PNG then rejects with the abort's reason).
 */
export function pngOf(image: HTMLImageElement, width: number, height: number, background: string,
  signal: AbortSignal): Promise<ArrayBuffer> {
  const png = queue.then(() => encode(image, width, height, background, signal));
  queue = png.catch(() => undefined);
  return png;
}
