// Compresses the rows of exported pictures away from the page's main thread, where compressing a picture
// of twice the canvas's size would stop the page drawing for a good part of a second. The page hands over
// a picture's bands in order as it reads them from its canvas and is answered, after the last, with the
// picture's image data (or the error that stopped it); it says `stop` to drop a picture half-way.
import { ImageDataStream } from './pngImageData';
import type { BandRequest, PictureAnswer } from './pngEncoding';

interface WorkerScope {
  onmessage: ((event: MessageEvent<BandRequest | 'stop'>) => void) | null;
  postMessage(message: PictureAnswer, transfer?: Transferable[]): void;
}
const scope = self as unknown as WorkerScope;

let picture: ImageDataStream | null = null;
// Why the picture under way failed: it is answered after its last band, as a picture that did not fail.
let failure: string | null = null;

scope.onmessage = ({ data }) => {
  if (data === 'stop') {
    picture?.stop();
    picture = null;
    failure = null;
    return;
  }
  try {
    if (failure === null) {
      picture ??= new ImageDataStream();
      picture.add(new Uint8Array(data.pixels), data.width, data.rows);
    }
  } catch (e) {
    picture?.stop();
    picture = null;
    failure = String(e);
  }
  if (!data.last) return;
  const done = picture;
  const error = failure;
  picture = null;
  failure = null;
  if (!done) {
    scope.postMessage({ error: error ?? 'no rows' });
    return;
  }
  done.finish().then(
    (imageData) => scope.postMessage({ imageData }, [imageData.buffer]),
    (e) => scope.postMessage({ error: String(e) }));
};
