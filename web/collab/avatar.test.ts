import { describe, expect, it } from 'vitest';
import { avatarColors, avatarColor, avatarHash, initialsOf } from './avatar';

describe('avatar', () => {
  it.each([
    ['ab', 3105, 9],
    ['Anonymous', 4386810803, 11],
    ['', 0, 0],
  ])('hash of %j is %d, colour %d', (text, hash, index) => {
    expect(avatarHash(text)).toBe(hash);
    expect(avatarColor(text)).toBe(avatarColors[index]);
  });

  it('stays an exact integer for long names', () => {
    const h = avatarHash('x'.repeat(5000) + 'Ωmega Ünïcode');
    expect(Number.isSafeInteger(h)).toBe(true);
  });

  it.each([
    ['Anonymous', 'A'],
    ['ada  lovelace', 'AL'],
    ['  Jean Paul Sartre ', 'JS'],
    ['   ', '?'],
    ['', '?'],
    ['émile', 'É'],
  ])('initials of %j are %j', (text, initials) => {
    expect(initialsOf(text)).toBe(initials);
  });
});
