import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { StripWriter } from './pngStrip';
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

/**
 * The file as the page and its workers write it: bands of rows, each but the first with the row above it,
 * cut into `strips` runs of whole bands, each run compressed on its own.
 */
function encode(px: Uint8Array, width: number, height: number, bandRows: number, strips = 1): Uint8Array {
  const bands = Math.ceil(height / bandRows);
  const k = Math.min(strips, bands);
  const writers = Array.from({ length: k }, (_, i) => new StripWriter(width, i === k - 1));
  for (let b = 0; b < bands; b++) {
    const y = b * bandRows;
    const rows = Math.min(bandRows, height - y);
    const from = y > 0 ? y - 1 : 0;
    writers[Math.floor((b * k) / bands)].addRows(px.slice(from * width * 4, (y + rows) * width * 4), rows, y > 0);
  }
  return pngFile(width, height, writers.map((w) => w.finish()));
}

describe('PNG written in strips of bands', () => {
  it.each([
    [1, 1, 1, 1], [37, 23, 23, 1], [37, 23, 5, 1], [37, 23, 5, 4], [37, 23, 1, 4], [300, 97, 32, 3], [5, 3, 2, 4],
  ])('a %i x %i picture in bands of %i rows and %i strips reads back, checksums and all, pixel for pixel', (width, height, bandRows, strips) => {
    const px = picture(width, height);
    // An independent reader, which checks every chunk's CRC and the stream's checksum.
    const read = execFileSync('convert', ['png:-', '-depth', '8', 'rgba:-'], { input: encode(px, width, height, bandRows, strips) });
    expect(Buffer.compare(read, Buffer.from(px))).toBe(0);
  });

  it('compresses a picture of background to a small file', () => {
    const width = 1600;
    const height = 1000;
    const px = new Uint8Array(width * height * 4);
    for (let i = 0; i < px.length; i += 4) px.set([10, 10, 10, 255], i);
    expect(encode(px, width, height, 128, 4).length).toBeLessThan(20_000);
  });
});
