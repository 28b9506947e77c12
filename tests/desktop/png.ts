// Reads the pixels of a screenshot: 8-bit RGB or RGBA PNG without interlacing, as WebDriver answers them.
import { inflateSync } from 'node:zlib';

export interface Picture {
  width: number;
  height: number;
  /** "#rrggbb" of the pixel at (x, y). */
  hexAt(x: number, y: number): string;
  /** Red, green and blue of the pixel at (x, y), 0 to 255. */
  rgbAt(x: number, y: number): [number, number, number];
}

export function readPng(png: Buffer): Picture {
  if (png.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let offset = 8;
  let width = 0, height = 0, channels = 0;
  const data: Buffer[] = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      if (depth !== 8 || interlace !== 0 || (colour !== 2 && colour !== 6)) throw new Error('unsupported PNG layout');
      channels = colour === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + i] = (line[i] + predictor) & 255;
    }
  }
  return {
    width, height,
    hexAt(x, y) {
      return '#' + this.rgbAt(x, y).map((c) => c.toString(16).padStart(2, '0')).join('');
    },
    rgbAt(x, y) {
      const at = y * stride + x * channels;
      return [pixels[at], pixels[at + 1], pixels[at + 2]];
    },
  };
}

export interface Area { x: number; y: number; w: number; h: number }

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The contrast ratio (1 to 21) of two "#rrggbb" colours. */
export function contrastRatio(a: string, b: string): number {
  const [la, lb] = [luminance(a), luminance(b)];
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/**
 * How well text reads in an area: the contrast ratio (1 to 21) between its commonest colour, the ground,
 * and the colour in it that differs most from the ground, the core of the text's strokes.
 */
export function textContrast(picture: Picture, area: Area): number {
  const counts = new Map<string, number>();
  for (let y = Math.ceil(area.y); y < Math.floor(area.y + area.h); y++) {
    for (let x = Math.ceil(area.x); x < Math.floor(area.x + area.w); x++) {
      const c = picture.hexAt(x, y);
      counts.set(c, (counts.get(c) ?? 0) + 1);
    }
  }
  const ground = [...counts].sort((a, b) => b[1] - a[1])[0][0];
  return Math.max(...[...counts.keys()].map((c) => contrastRatio(c, ground)));
}
