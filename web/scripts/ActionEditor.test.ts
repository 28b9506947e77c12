import { describe, expect, it } from 'vitest';
import { intervalFromText } from './ActionEditor';

describe('intervalFromText', () => {
  it.each([
    ['250', 250],
    ['250.9', 250],
    ['50', 50],
    ['', 1000],
    ['0', 1000],
    ['abc', 1000],
    ['-300', -300],
  ])('%j reads as %i', (text, ms) => {
    expect(intervalFromText(text)).toBe(ms);
  });
});
