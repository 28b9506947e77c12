import { describe, expect, test } from 'vitest';
import { treeHasFormulas } from './formulaPresence';
import { n } from '../../tests/support/testTree';

describe('treeHasFormulas', () => {
  test.each([
    ['no formulas anywhere', n('r', 'R', {}, [n('a', 'A'), n('b', 'B')]), false],
    ['only empty formula texts', n('r', 'R', { formulas: { text: '' } }, [n('a', 'A', { formulas: { progress: '' } })]), false],
    ['a formula deep in a branch', n('r', 'R', {}, [n('a', 'A', {}, [n('a1', 'A1', { formulas: { text: '=1' } })])]), true],
    ['a formula on the root', n('r', 'R', { formulas: { progress: '=2' } }), true],
  ])('%s', (_, root, expected) => {
    expect(treeHasFormulas(root)).toBe(expected);
  });

  test('a copy-on-write edit is answered afresh where the tree changed', () => {
    const leaf = n('a1', 'A1');
    const branch = n('a', 'A', {}, [leaf]);
    const root = n('r', 'R', {}, [branch, n('b', 'B')]);
    expect(treeHasFormulas(root)).toBe(false);
    const edited = { ...root, children: [{ ...branch, children: [{ ...leaf, formulas: { text: '=1' } }] }, root.children[1]] };
    expect(treeHasFormulas(edited)).toBe(true);
    expect(treeHasFormulas(root)).toBe(false);
  });

  test('a very deep tree does not exhaust the stack', () => {
    let node = n('d0', 'leaf', { formulas: { text: '=1' } });
    for (let i = 1; i < 100_000; i++) node = n(`d${i}`, '', {}, [node]);
    expect(treeHasFormulas(node)).toBe(true);
  });
});
