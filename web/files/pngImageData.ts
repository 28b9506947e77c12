// The image data of an exported picture's PNG: its rows, filtered, as one zlib stream that the engine's
// own compressor writes while the bands of rows come in, so that the stream is complete one band's
// compressing after the last band has been read.

/**
 * The rows of RGBA `pixels` (width × rows), each with the PNG "Up" filter byte in front: a byte minus the
 * one above it. The first row is filtered against `above`, the row before the band, or against nothing
 * when the band is the picture's first. Rows that repeat the one above (a map's background) become zeros,
 * which compress to almost nothing.
 */
export function filterRows(pixels: Uint8Array, width: number, rows: number, above: Uint8Array | null): Uint8Array<ArrayBuffer> {
  const stride = width * 4;
  const out = new Uint8Array((stride + 1) * rows);
  for (let y = 0; y < rows; y++) {
    const o = y * (stride + 1) + 1;
    const r = y * stride;
    out[o - 1] = 2;
    const prior = y > 0 ? pixels.subarray(r - stride, r) : above;
    if (!prior) {
      out.set(pixels.subarray(0, stride), o);
      continue;
    }
    for (let i = 0; i < stride; i++) out[o + i] = pixels[r + i] - prior[i];
  }
  return out;
}

/** One picture's image data: bands of rows in, from the top, and the zlib stream of them out. */
export class ImageDataStream {
  private readonly writer: WritableStreamDefaultWriter<BufferSource>;
  private readonly output: Promise<Uint8Array>;
  // The last row of the band before, which the next band's first row is filtered against.
  private above: Uint8Array | null = null;

  constructor() {
    const stream = new CompressionStream('deflate');
    this.writer = stream.writable.getWriter();
    this.output = new Response(stream.readable).arrayBuffer().then((data) => new Uint8Array(data));
    this.output.catch(() => undefined); // a stream stopped half-way is not read
  }

  /** Adds the next band of rows, RGBA `pixels` (width × rows). A failed write fails the stream, which `finish` reports. */
  add(pixels: Uint8Array, width: number, rows: number): void {
    const filtered = filterRows(pixels, width, rows, this.above);
    this.above = pixels.slice((rows - 1) * width * 4, rows * width * 4);
    this.writer.write(filtered).catch(() => undefined);
  }

  /** The whole stream, once the last band has been added. */
  async finish(): Promise<Uint8Array> {
    await this.writer.close();
    return this.output;
  }

  /** Drops the picture. */
  stop(): void {
    this.writer.abort().catch(() => undefined);
  }
}
