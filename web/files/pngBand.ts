// One band of an exported picture's rows, filtered and compressed on its own as a piece of the PNG's image
// data (pngFile.ts joins the pieces), so that the bands of a picture can be compressed by several workers
// at once. A piece's deflate data ends on a byte boundary without closing the stream, but for the
// picture's last band, which closes it.
import { Deflate } from 'fflate';

/** A band's compressed rows, with the checksum and the length of its uncompressed data. */
export interface CompressedBand { deflated: Uint8Array; adler: number; length: number }

/**
 * The rows of RGBA `pixels` (width × rows), each with the PNG "Up" filter byte in front: a byte minus the
 * one above it. `pixels` may begin with the row above the band (`withAbove`), which the band's first row is
 * filtered against; without it the first row is the picture's first and is filtered against nothing.
 * Rows that repeat the one above (a map's background) become zeros, which compress to almost nothing.
 */
export function filterRows(pixels: Uint8Array, width: number, rows: number, withAbove: boolean): Uint8Array {
  const stride = width * 4;
  const out = new Uint8Array((stride + 1) * rows);
  const first = withAbove ? stride : 0;
  for (let y = 0; y < rows; y++) {
    const o = y * (stride + 1) + 1;
    const r = first + y * stride;
    out[o - 1] = 2;
    if (r === 0) {
      out.set(pixels.subarray(0, stride), o);
      continue;
    }
    for (let i = 0; i < stride; i++) out[o + i] = pixels[r + i] - pixels[r - stride + i];
  }
  return out;
}

/** The Adler-32 checksum of `data`, as zlib computes it. */
export function adler32(data: Uint8Array): number {
  let a = 1;
  let b = 0;
  // 3,800 bytes keep both sums within 31 bits before they are reduced.
  for (let start = 0; start < data.length; start += 3800) {
    const end = Math.min(start + 3800, data.length);
    for (let i = start; i < end; i++) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return ((b << 16) | a) >>> 0;
}

/** Filters and compresses one band; see `filterRows` for `pixels` and `withAbove`. `last`: the picture's last band. */
export function compressBand(pixels: Uint8Array, width: number, rows: number, withAbove: boolean,
  last: boolean): CompressedBand {
  const filtered = filterRows(pixels, width, rows, withAbove);
  const parts: Uint8Array[] = [];
  let size = 0;
  // The fastest level: a map's picture is mostly runs, which every level finds.
  const deflate = new Deflate({ level: 1 });
  deflate.ondata = (chunk) => {
    parts.push(chunk);
    size += chunk.length;
  };
  deflate.push(filtered, last);
  if (!last) deflate.flush(true);
  const deflated = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    deflated.set(p, at);
    at += p.length;
  }
  return { deflated, adler: adler32(filtered), length: filtered.length };
}
