import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { ImageDataStream } from './pngImageData';
import { pngFile } from './pngFile';

/** A picture with flat runs, repeated rows and noise, as a map's picture has background, boxes and text. */
function picture(width: number, height: number): Uint8Array {
  const px = new Uint8Array(width * height * 4);
  let seed = 7;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      const noisy = y % 5 === 3 || (x > width / 2 && y > height / 2);
      for (let c = 0; c < 3; c++) px[i + c] = noisy ? (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24 : 10 + c;
      px[i + 3] = 255;
    }
  }
  return px;
}

/** The file as the page and its worker write it: bands of rows, from the top. */
async function encode(px: Uint8Array, width: number, height: number, bandRows: number): Promise<Uint8Array> {
  const stream = new ImageDataStream();
  for (let y = 0; y < height; y += bandRows) {
    const rows = Math.min(bandRows, height - y);
    stream.add(px.slice(y * width * 4, (y + rows) * width * 4), width, rows);
  }
  return pngFile(width, height, await stream.finish());
}

describe('PNG written band by band', () => {
  it.each([
    [1, 1, 1], [37, 23, 23], [37, 23, 5], [37, 23, 1], [300, 97, 32], [5, 3, 2],
  ])('a %i x %i picture in bands of %i rows reads back, checksums and all, pixel for pixel', async (width, height, bandRows) => {
    const px = picture(width, height);
    // An independent reader, which checks every chunk's CRC and the stream's checksum.
    const read = execFileSync('convert', ['png:-', '-depth', '8', 'rgba:-'], { input: await encode(px, width, height, bandRows) });
    expect(Buffer.compare(read, Buffer.from(px))).toBe(0);
  });

  it('compresses a picture of background to a small file', async () => {
    const width = 1600;
    const height = 1000;
    const px = new Uint8Array(width * height * 4);
    for (let i = 0; i < px.length; i += 4) px.set([10, 10, 10, 255], i);
    expect((await encode(px, width, height, 128)).length).toBeLessThan(20_000);
  });
});
