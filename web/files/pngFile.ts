// A PNG file (8-bit RGBA, not interlaced) around the zlib stream of its filtered rows (pngImageData.ts),
// in one image data chunk.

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

/** The PNG file of a width × height picture whose image data (its rows filtered, in a zlib stream) is `imageData`. */
export function pngFile(width: number, height: number, imageData: Uint8Array): Uint8Array {
  const dataSize = imageData.length;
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
  chunk('IDAT', dataSize, (start) => file.set(imageData, start));
  chunk('IEND', 0, () => {});
  return file;
}
