// The PNG of an exported picture: the decoded SVG image drawn on one canvas kept for the page and read
// back in bands of rows, each in a task of its own. Each band is compressed on its own, by the next of a
// few workers (pngWorker.ts) as soon as it has been read, so that neither the copying nor the compressing
// stops the page drawing for long, the cores share the compressing, and the file is ready one band's
// compressing after the last band has been read.
import type { CompressedBand } from './pngBand';
import { pngFile } from './pngFile';

/** A band of RGBA rows, beginning with the row above it but for the picture's first; `last`: the picture's last band. */
export interface BandRequest { width: number; rows: number; withAbove: boolean; last: boolean; pixels: ArrayBuffer }
export type BandAnswer = { band: CompressedBand } | { error: string };

/** Rows read from the canvas in one task: a few milliseconds of copying, and of compressing in a worker. */
const bandRows = 128;

/** Resolves in a task of its own, so the page can draw a frame between two steps of work. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

/** A worker that compresses bands, answering them in the order they were given; started again after it broke. */
class BandEncoder {
  private worker: Worker | null = null;
  private waiting: { resolve(band: CompressedBand): void; reject(e: Error): void }[] = [];

  start(): Worker {
    if (!this.worker) {
      const worker = new Worker(new URL('./pngWorker.ts', import.meta.url), { type: 'module' });
      worker.onmessage = ({ data }: MessageEvent<BandAnswer>) => {
        const w = this.waiting.shift();
        if ('band' in data) w?.resolve(data.band);
        else w?.reject(new Error(data.error));
      };
      worker.onerror = (event) => {
        event.preventDefault();
        this.worker = null;
        for (const w of this.waiting.splice(0)) w.reject(new Error(event.message || 'the encoder stopped'));
      };
      this.worker = worker;
    }
    return this.worker;
  }

  compress(request: BandRequest): Promise<CompressedBand> {
    const worker = this.start();
    const band = new Promise<CompressedBand>((resolve, reject) => { this.waiting.push({ resolve, reject }); });
    worker.postMessage(request, [request.pixels]);
    return band;
  }
}

// A worker per core, up to four: with more, the reading of the bands on the page is the longer part.
const encoders = Array.from(
  { length: Math.max(1, Math.min(4, globalThis.navigator?.hardwareConcurrency || 1)) }, () => new BandEncoder());

// The kept canvas: a fresh one of this size costs a large allocation at its first drawing. Read back
// often, so it stays in memory the page reads without a copy from a graphics card.
let raster: HTMLCanvasElement | null = null;
// One picture at a time: the canvas and the workers are shared.
let queue: Promise<unknown> = Promise.resolve();

/** The kept canvas at this size, filled with `background`. */
function rasterOf(width: number, height: number, background: string): CanvasRenderingContext2D {
  raster ??= document.createElement('canvas');
  if (raster.width !== width) raster.width = width;
  if (raster.height !== height) raster.height = height;
  const context = raster.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no drawing context');
  context.fillStyle = background;
  context.fillRect(0, 0, width, height);
  return context;
}

/**
 * Loads the workers and makes the canvas ready for a picture of width × height device pixels, in a task of
 * its own, while the picture is being drawn and its fonts fetched.
 */
export function startPngEncoder(width: number, height: number, background: string): void {
  for (const e of encoders) e.start();
  const ready = queue.then(async () => {
    await nextTask();
    rasterOf(width, height, background);
  });
  queue = ready.catch(() => undefined);
}

async function encode(image: HTMLImageElement, width: number, height: number, background: string,
  signal: AbortSignal): Promise<ArrayBuffer> {
  signal.throwIfAborted();
  const context = rasterOf(width, height, background);
  context.drawImage(image, 0, 0, width, height);
  const bands: Promise<CompressedBand>[] = [];
  for (let b = 0, y = 0; y < height; b++, y += bandRows) {
    await nextTask();
    signal.throwIfAborted();
    const rows = Math.min(bandRows, height - y);
    const withAbove = y > 0;
    const pixels = context.getImageData(0, withAbove ? y - 1 : y, width, rows + (withAbove ? 1 : 0)).data.buffer;
    const band = encoders[b % encoders.length].compress({ width, rows, withAbove, last: y + rows >= height, pixels });
    band.catch(() => undefined); // the bands of a picture stopped half-way are not read
    bands.push(band);
  }
  return pngFile(width, height, await Promise.all(bands)).buffer as ArrayBuffer;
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
