import { describe, expect, test } from 'vitest';
import { hasFormulaLinks, placeMenu } from './contextMenuLogic';
import { testNode } from '../../tests/support/testNodes';

describe('placeMenu', () => {
  test.each([
    ['room enough', 100, 100, 200, 300, { left: 100, top: 100 }],
    ['20 px from the right and bottom edges', 1260, 780, 200, 300, { left: 1280 - 200 - 8, top: 800 - 300 - 8 }],
    ['larger than the window', 50, 50, 2000, 1000, { left: 8, top: 8 }],
    ['near the top-left corner', 2, 3, 200, 300, { left: 8, top: 8 }],
  ])('%s', (_n, x, y, w, h, place) => {
    expect(placeMenu(x, y, w, h, 1280, 800)).toEqual(place);
  });
});

describe('hasFormulaLinks', () => {
  test('a braced name anywhere counts, inside a collapsed branch too', () => {
    const deep = testNode('x', { formulas: { progress: '=AVG({Design Phase}.progress)' } });
    const branch = testNode('b', { collapsed: true, children: [testNode('c', { children: [deep] })] });
    expect(hasFormulaLinks(testNode('root', { children: [testNode('a'), branch] }))).toBe(true);
  });
  test.each([
    ['no formulas', {}],
    ['no braces', { text: '=1+2' }],
    ['empty braces', { text: '="{}"' }],
    ['not a text', { text: 5 as unknown as string }],
  ])('%s gives false', (_n, formulas) => {
    expect(hasFormulaLinks(testNode('root', { children: [testNode('a', { formulas })] }))).toBe(false);
  });
});
