import { expect, test } from 'vitest';
import { isColorValue, toHexColor } from './settingsModel';

test.each([
  // value, shown as a colour row, the colour input's value
  ['#abc', true, '#aabbcc'],
  ['#1a2b3c', true, '#1a2b3c'],
  ['#11223344', true, '#112233'],
  ['#12345', true, '#12345'],
  ['rgba(255, 255, 255, 0.08)', true, '#000000'],
  ['rgb(1, 2, 3)', true, '#000000'],
  ['red', false, '#000000'],
  ['', false, '#000000'],
  [undefined, false, '#000000'],
])('%s', (value, isColor, hex) => {
  expect(isColorValue(value)).toBe(isColor);
  expect(toHexColor(value)).toBe(hex);
});
