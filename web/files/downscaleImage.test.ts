import { describe, expect, it } from 'vitest';
import { maxImageDimension, storedSize } from './downscaleImage';

describe('storedSize', () => {
  it.each([
    [4000, 3000, 1600, 1200],
    [1200, 3000, 640, 1600],
    [1600, 1600, 1600, 1600],
    [500, 500, 500, 500],
    [1601, 1, 1600, 1],
    // 3 × 1600 / 3201 = 1.4995...: below the half, so down; 5 × 1600 / 3200 = 2.5: a half, so up.
    [3, 3201, 1, 1600],
    [5, 3200, 3, 1600],
    // A side that would round to 0 keeps 1 px.
    [4000, 1, 1600, 1],
    [1, 4000, 1, 1600],
    [100000, 3, 1600, 1],
  ])('%i × %i is stored at %i × %i', (w, h, width, height) => {
    expect(storedSize(w, h)).toEqual({ width, height });
    expect(Math.max(width, height)).toBeLessThanOrEqual(maxImageDimension);
  });
});
