// A PNG file (8-bit RGBA, not interlaced) from the compressed bands of its rows, in order, as
// pngBand.ts makes them: their deflate data joined is the zlib stream of the one image data chunk.
import type { CompressedBand } from './pngBand';

/** The Adler-32 checksum of two pieces of data joined, from the checksum of each (as zlib combines them). */
export function adler32Combine(first: number, second: number, secondLength: number): number {
  const base = 65521;
  const rem = secondLength % base;
  const a1 = first & 0xffff;
  const a = (a1 + (second & 0xffff) + base - 1) % base;
  const b = ((first >>> 16) + (second >>> 16) + rem * a1 + base - rem) % base;
  return ((b << 16) | a) >>> 0;
}

let crcTable: Uint32Array | null = null;

function crc32(data: Uint8Array, start: number, end: number): number {
  if (!crcTable) {
    crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
  }
  let c = 0xffffffff;
  for (let i = start; i < end; i++) c = crcTable[(c ^ data[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

export function pngFile(width: number, height: number, bands: CompressedBand[]): Uint8Array {
  let adler = 1;
  let deflatedSize = 0;
  for (const s of bands) {
    adler = adler32Combine(adler, s.adler, s.length);
    deflatedSize += s.deflated.length;
  }
  const dataSize = 2 + deflatedSize + 4;
  // Signature, IHDR (13 bytes), IDAT, IEND: each chunk has its length, type and CRC around its body.
  const file = new Uint8Array(8 + (12 + 13) + (12 + dataSize) + 12);
  const view = new DataView(file.buffer);
  file.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let at = 8;
  const chunk = (type: string, size: number, body: (start: number) => void) => {
    view.setUint32(at, size);
    for (let i = 0; i < 4; i++) file[at + 4 + i] = type.charCodeAt(i);
    body(at + 8);
    view.setUint32(at + 8 + size, crc32(file, at + 4, at + 8 + size));
    at += 12 + size;
  };
  chunk('IHDR', 13, (start) => {
    view.setUint32(start, width);
    view.setUint32(start + 4, height);
    file.set([8, 6, 0, 0, 0], start + 8); // 8 bits a channel, RGBA, deflate, standard filters, no interlace
  });
  chunk('IDAT', dataSize, (start) => {
    file.set([0x78, 0x01], start); // zlib header: deflate, 32 KiB window, the fastest level
    let p = start + 2;
    for (const s of bands) {
      file.set(s.deflated, p);
      p += s.deflated.length;
    }
    view.setUint32(p, adler);
  });
  chunk('IEND', 0, () => {});
  return file;
}
