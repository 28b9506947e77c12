// The PNG of an exported picture: the decoded SVG image drawn band by band of rows on one small canvas
// kept for the page, each band in a task of its own, and read back and handed to a worker
// (pngWorker.ts) that compresses each as it comes, while the page draws the next. Neither
// the drawing nor the copying nor the compressing stops the page drawing for long, and no canvas of the
// whole picture is ever made.
import { pngFile } from './pngFile';

/** A band of RGBA rows, from the top of the picture; `last`: the picture's last band. */
export interface BandRequest { width: number; rows: number; last: boolean; pixels: ArrayBuffer }
/** A picture's image data, or why it could not be made. */
export type PictureAnswer = { imageData: Uint8Array } | { error: string };

/**
 * Rows drawn and read in one task: a few milliseconds of drawing and copying, and of compressing in the
 * worker. A whole number of CSS pixels at the export's pixel ratios, so that each band is drawn at the
 * same whole-pixel offsets as a drawing of the whole picture.
 */
const bandRows = 128;

/** Resolves in a task of its own, so the page can draw a frame between two steps of work. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

/** A picture given to the worker and not yet answered. */
interface Waiting { resolve(imageData: Uint8Array): void; reject(e: Error): void }

/** The worker that compresses pictures, answering them in the order they were given; started again after it broke. */
class PictureEncoder {
  private worker: Worker | null = null;
  private waiting: Waiting[] = [];

  start(): Worker {
    if (!this.worker) {
      const worker = new Worker(new URL('./pngWorker.ts', import.meta.url), { type: 'module' });
      worker.onmessage = ({ data }: MessageEvent<PictureAnswer>) => {
        const w = this.waiting.shift();
        if ('imageData' in data) w?.resolve(data.imageData);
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

  /** Begins a picture: its bands go to `add`, and its image data is answered after the last of them. */
  begin(): { add(band: BandRequest): void; stop(): void; imageData: Promise<Uint8Array> } {
    const worker = this.start();
    let entry!: Waiting;
    const imageData = new Promise<Uint8Array>((resolve, reject) => { entry = { resolve, reject }; });
    this.waiting.push(entry);
    return {
      imageData,
      add: (band) => worker.postMessage(band, [band.pixels]),
      stop: () => {
        // A picture dropped half-way is not answered.
        worker.postMessage('stop');
        const i = this.waiting.indexOf(entry);
        if (i >= 0) this.waiting.splice(i, 1);
        entry.reject(new Error('stopped'));
      },
    };
  }
}

const encoder = new PictureEncoder();

// The kept canvas, a band high: a fresh one costs an allocation at its first drawing. Read back often,
// so it stays in memory the page reads without a copy from a graphics card.
let raster: HTMLCanvasElement | null = null;
// One picture at a time: the canvas and the worker are shared.
let queue: Promise<unknown> = Promise.resolve();

/** The kept canvas for bands of this width. */
function rasterOf(width: number): CanvasRenderingContext2D {
  raster ??= document.createElement('canvas');
  if (raster.width !== width) raster.width = width;
  if (raster.height !== bandRows) raster.height = bandRows;
  const context = raster.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no drawing context');
  return context;
}

/**
 * Loads the worker and makes the canvas ready for a picture `width` device pixels wide, in a task of its
 * own, while the picture is being drawn and its fonts fetched.
 */
export function startPngEncoder(width: number): void {
  encoder.start();
  const ready = queue.then(async () => {
    await nextTask();
    rasterOf(width).fillRect(0, 0, 1, 1);
  });
  queue = ready.catch(() => undefined);
}

async function encode(image: HTMLImageElement, width: number, height: number, background: string,
  signal: AbortSignal): Promise<ArrayBuffer> {
  const context = rasterOf(width);
  // Image pixels per picture pixel.
  const scaleX = image.naturalWidth / width;
  const scaleY = image.naturalHeight / height;
  const picture = encoder.begin();
  picture.imageData.catch(() => undefined); // a picture stopped half-way is not read
  try {
    for (let y = 0; y < height; y += bandRows) {
      await nextTask();
      signal.throwIfAborted();
      const rows = Math.min(bandRows, height - y);
      context.fillStyle = background;
      context.fillRect(0, 0, width, rows);
      context.drawImage(image, 0, y * scaleY, width * scaleX, rows * scaleY, 0, 0, width, rows);
      const pixels = context.getImageData(0, 0, width, rows).data.buffer;
      picture.add({ width, rows, last: y + rows >= height, pixels });
    }
  } catch (e) {
    picture.stop();
    throw e;
  }
  return pngFile(width, height, await picture.imageData).buffer as ArrayBuffer;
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
