// One strip of an exported picture's rows, filtered and compressed as its bands of rows arrive, as a
// piece of the PNG's image data (pngFile.ts joins the pieces). Each strip is compressed on its own, by a
// worker of its own: its deflate data ends on a byte boundary without closing the stream, but for the
// picture's last strip, which closes it.
import { Deflate } from 'fflate';

/** A strip's compressed rows, with the checksum and the length of its uncompressed data. */
export interface CompressedStrip { deflated: Uint8Array; adler: number; length: number }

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

/** The Adler-32 checksum of `data`, continued from the checksum of the data before it. */
export function adler32(data: Uint8Array, adler = 1): number {
  let a = adler & 0xffff;
  let b = adler >>> 16;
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

export class StripWriter {
  // The fastest level: a map's picture is mostly runs, which every level finds.
  private readonly deflate = new Deflate({ level: 1 });
  private readonly parts: Uint8Array[] = [];
  private size = 0;
  private adler = 1;
  private length = 0;

  /** `last`: the picture's last strip, which closes the stream. */
  constructor(private readonly width: number, private readonly last: boolean) {
    this.deflate.ondata = (chunk) => {
      this.parts.push(chunk);
      this.size += chunk.length;
    };
  }

  /** Adds the strip's next `rows` rows; see `filterRows` for `pixels` and `withAbove`. */
  addRows(pixels: Uint8Array, rows: number, withAbove: boolean): void {
    const filtered = filterRows(pixels, this.width, rows, withAbove);
    this.adler = adler32(filtered, this.adler);
    this.length += filtered.length;
    this.deflate.push(filtered);
  }

  finish(): CompressedStrip {
    if (this.last) this.deflate.push(new Uint8Array(0), true);
    else this.deflate.flush(true);
    const deflated = new Uint8Array(this.size);
    let at = 0;
    for (const p of this.parts) {
      deflated.set(p, at);
      at += p.length;
    }
    return { deflated, adler: this.adler, length: this.length };
  }
}
