import { expect, test } from 'vitest';
import { Glides, glideMs } from './glides';
import type { Rect } from './spatialIndex';

const view: Rect = { minX: 0, minY: 0, maxX: 1000, maxY: 600 };
const at = (x: number, y: number): Rect => ({ minX: x - 80, minY: y - 21, maxX: x + 80, maxY: y + 21 });
const inside = at(500, 300);
const farLeft = at(-2000, 300);
const farBelow = at(500, 3000);
const nearEdge = at(-100, 300); // its badges would show at the left side of the screen

/** The answer for one element drawn at `from`, then at `to` (with new inputs) `later` ms afterwards. */
function moved(from: Rect, to: Rect, later = glideMs, seen: Rect | null = view): boolean {
  const g = new Glides();
  g.begin(seen, 0);
  g.jumps('a', from, [from]);
  g.end();
  g.begin(seen, later);
  const answer = g.jumps('a', to, [to]);
  g.end();
  return answer;
}

test.each([
  ['off the screen before and after', farLeft, farBelow, true],
  ['into the view', farLeft, inside, false],
  ['out of the view', inside, farBelow, false],
  ['within the view', inside, at(520, 310), false],
  ['just off the screen, where its badges still show', farLeft, nearEdge, false],
])('an element moving %s: moves at once = %s', (_, from, to, jumps) => {
  expect(moved(from, to)).toBe(jumps);
});

test('without a view (an export, an unmeasured drawing) everything glides', () => {
  expect(moved(farLeft, farBelow, glideMs, null)).toBe(false);
});

test('an element that glided moments ago keeps gliding, though both its places are off the screen', () => {
  const g = new Glides();
  const step = (now: number, r: Rect) => { g.begin(view, now); const j = g.jumps('a', r, [r]); g.end(); return j; };
  expect(step(0, inside)).toBe(false);
  expect(step(1000, farLeft)).toBe(false); // glides out of the view
  expect(step(1000 + glideMs / 2, farBelow)).toBe(false); // still on its way, maybe across the screen
  expect(step(1000 + glideMs * 3, at(-3000, -3000))).toBe(true);
  expect(step(1000 + glideMs * 3 + 10, at(-3100, -3000))).toBe(true); // it was not gliding: no recent glide to finish
});

test('the answer changes only with the inputs, so an unchanged element is not drawn again; undrawn ones are forgotten', () => {
  const g = new Glides();
  const step = (seen: Rect, inputs: unknown[], r: Rect) => { g.begin(seen, 10_000); const j = g.jumps('a', r, inputs); g.end(); return j; };
  step(view, [{}], farLeft);
  const settled = [{}];
  expect(step(view, settled, farBelow)).toBe(true);
  // a pan now shows where the element is; with the same inputs its answer stays
  const panned = at(500, 3000);
  expect(step(panned, settled, farBelow)).toBe(true);
  expect(step(panned, [{}], at(510, 3000))).toBe(false);
  g.begin(view, 20_000);
  g.end();
  // forgotten: drawn anew, it has no old place to move from
  g.begin(view, 30_000);
  expect(g.jumps('a', farBelow, [{}])).toBe(false);
});
