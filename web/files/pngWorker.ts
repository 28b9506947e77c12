// Compresses strips of exported pictures away from the page's main thread, where compressing a picture of
// twice the canvas's size would stop the page drawing for a few hundred milliseconds. The page gives each
// of its workers a strip of the picture's rows, in bands as it reads them from its canvas; each band is
// compressed as it comes, and the strip's end answers its compressed data (or the error that stopped it).
import { StripWriter, type CompressedStrip } from './pngStrip';
import type { StripRequest, StripAnswer } from './pngEncoding';

interface WorkerScope {
  onmessage: ((event: MessageEvent<StripRequest>) => void) | null;
  postMessage(message: StripAnswer, transfer?: Transferable[]): void;
}
const scope = self as unknown as WorkerScope;

let writer: StripWriter | null = null;
let failure: string | null = null;

scope.onmessage = ({ data }) => {
  if (data.kind === 'begin') {
    writer = new StripWriter(data.width, data.last);
    failure = null;
    return;
  }
  try {
    if (failure || !writer) throw new Error(failure ?? 'no strip was begun');
    if (data.kind === 'band') {
      writer.addRows(new Uint8Array(data.pixels), data.rows, data.withAbove);
    } else {
      const strip: CompressedStrip = writer.finish();
      writer = null;
      scope.postMessage({ strip }, [strip.deflated.buffer]);
    }
  } catch (e) {
    // A failed band fails the strip: its end answers the error.
    failure = String(e);
    if (data.kind === 'end') {
      writer = null;
      scope.postMessage({ error: failure });
    }
  }
};
