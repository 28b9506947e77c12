// The image data of an exported picture's PNG: its rows, each behind its filter byte, as one zlib stream
// that the engine's own compressor writes while the bands of rows come in, so that the stream is complete
// one band's compressing after the last band has been read.

/**
 * The rows of RGBA `pixels` (width × rows), each with the PNG filter byte "None" (0) in front, in `spare`
 * when it has the size (its filter bytes are never written, so they stay 0). A filter that takes rows
 * apart ("Up", "Paeth") makes the file a few per cent smaller but costs the worker more than compressing
 * does, and a picture is ready only once the worker has caught up with the page.
 */
export function scanlines(pixels: Uint8Array, width: number, rows: number, spare?: Uint8Array<ArrayBuffer>): Uint8Array<ArrayBuffer> {
  const stride = width * 4;
  const out = spare?.length === (stride + 1) * rows ? spare : new Uint8Array((stride + 1) * rows);
  for (let y = 0; y < rows; y++) out.set(pixels.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  return out;
}

/** One picture's image data: bands of rows in, from the top, and the zlib stream of them out. */
export class ImageDataStream {
  private readonly writer: WritableStreamDefaultWriter<BufferSource>;
  private readonly output: Promise<Uint8Array>;
  // Buffers of bands the compressor has taken in, for the next bands: a fresh one each band made the
  // worker's collector run every few bands.
  private readonly spare: Uint8Array<ArrayBuffer>[] = [];

  constructor() {
    const stream = new CompressionStream('deflate');
    this.writer = stream.writable.getWriter();
    this.output = new Response(stream.readable).arrayBuffer().then((data) => new Uint8Array(data));
    this.output.catch(() => undefined); // a stream stopped half-way is not read
  }

  /** Adds the next band of rows, RGBA `pixels` (width × rows). A failed write fails the stream, which `finish` reports. */
  add(pixels: Uint8Array, width: number, rows: number): void {
    const lines = scanlines(pixels, width, rows, this.spare.pop());
    // Written, the rows are compressed and their buffer can take the next band's.
    this.writer.write(lines).then(() => this.spare.push(lines), () => undefined);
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
