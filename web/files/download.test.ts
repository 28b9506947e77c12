import { expect, test } from 'vitest';
import { downloadName } from './download';

test.each([
  ['Plan', 'Plan.json'],
  ['Q3: Launch!', 'Q3 Launch.json'],
  ['my_map-v2 final', 'my_map-v2 final.json'],
  ['', 'mindmap.json'],
  ['Ünïcödé', 'ncd.json'],
  ['日本語', '.json'], // only the empty name falls back, not a name the filter empties
  ['a/b\\c..d', 'abcd.json'],
])('download name of %j is %j', (name, file) => {
  expect(downloadName(name, '.json')).toBe(file);
});
