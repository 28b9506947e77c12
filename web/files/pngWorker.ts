// Compresses bands of exported pictures away from the page's main thread, where compressing a picture of
// twice the canvas's size would stop the page drawing for a few hundred milliseconds. The page hands the
// bands of a picture to its workers in turn as it reads them from its canvas; each is answered with its
// compressed data (or the error that stopped it).
import { compressBand } from './pngBand';
import type { BandRequest, BandAnswer } from './pngEncoding';

interface WorkerScope {
  onmessage: ((event: MessageEvent<BandRequest>) => void) | null;
  postMessage(message: BandAnswer, transfer?: Transferable[]): void;
}
const scope = self as unknown as WorkerScope;

scope.onmessage = ({ data }) => {
  try {
    const band = compressBand(new Uint8Array(data.pixels), data.width, data.rows, data.withAbove, data.last);
    scope.postMessage({ band }, [band.deflated.buffer]);
  } catch (e) {
    scope.postMessage({ error: String(e) });
  }
};
