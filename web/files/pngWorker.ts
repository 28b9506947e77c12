// Encodes exported pictures as PNG away from the page's main thread, where encoding a picture of twice the
// canvas's size would stop the page drawing for a few hundred milliseconds. The page sends a picture's rows
// in bands as it reads them from its canvas; this worker puts them on a canvas of its own and, at the end,
// answers the PNG's bytes (or the error that stopped it).
import type { PngRequest, PngAnswer } from './pngEncoding';

interface WorkerScope {
  onmessage: ((event: MessageEvent<PngRequest>) => void) | null;
  postMessage(message: PngAnswer, transfer?: Transferable[]): void;
}
const scope = self as unknown as WorkerScope;

// Kept from one picture to the next: a canvas of this size costs a large allocation at its first drawing.
let canvas: OffscreenCanvas | null = null;
let context: OffscreenCanvasRenderingContext2D | null = null;
let failure: string | null = null;

async function encode(): Promise<void> {
  if (failure || !canvas) throw new Error(failure ?? 'no picture was begun');
  const blob = await canvas.convertToBlob({ type: 'image/png' });
  const png = await blob.arrayBuffer();
  scope.postMessage({ png }, [png]);
}

scope.onmessage = ({ data }) => {
  if (data.kind === 'end') {
    encode().catch((e: unknown) => scope.postMessage({ error: String(e) }));
    return;
  }
  if (data.kind === 'begin') failure = null;
  else if (failure) return; // a failed band fails the picture: its end answers the error
  try {
    if (data.kind === 'begin') {
      if (!canvas || canvas.width !== data.width || canvas.height !== data.height) {
        canvas = new OffscreenCanvas(data.width, data.height);
        context = canvas.getContext('2d');
      }
      if (!context) throw new Error('no drawing context');
    } else {
      context!.putImageData(new ImageData(new Uint8ClampedArray(data.pixels), data.width, data.rows), 0, data.y);
    }
  } catch (e) {
    failure = String(e);
  }
};
