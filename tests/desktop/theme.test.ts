// The real program shows a stored theme from its first picture: from the page's load event on, every
// screenshot that no longer shows the previous page has the stored colours, never the default theme's.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { readPng, type Picture } from './png';

let app: Desktop;
beforeAll(async () => {
  app = await startDesktop();
  await waitFor(() => app.run<boolean>('return document.readyState === "complete"'));
});
afterAll(async () => {
  await app?.stop();
});

/** The commonest colour of a 12 x 12 patch (the faint grid lines cross the canvas). */
function commonest(picture: Picture, x0: number, y0: number): string {
  const counts = new Map<string, number>();
  for (let y = y0; y < y0 + 12; y++) for (let x = x0; x < x0 + 12; x++) {
    const c = picture.hexAt(x, y);
    counts.set(c, (counts.get(c) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1])[0][0];
}

it('a stored theme is on the first picture of the page after its load event', async () => {
  const shot = join(process.cwd(), 'test-results', 'desktop-theme-at-load.png');
  const take = async () => {
    await app.screenshot(shot);
    const picture = readPng(await readFile(shot));
    // The toolbar's left end and the canvas's bottom left corner.
    return { bar: commonest(picture, 2, 18), canvas: commonest(picture, 2, picture.height - 14) };
  };
  // The page before the reload is marked in a colour of no theme, so its last picture is told apart.
  const marker = '#ff00ff';
  await app.run(`localStorage.setItem('tarnwick-theme', JSON.stringify({
    activeTheme: 'solarized-light', overrides: { '--radius-sm': '12px' }, customVars: {} }));
    document.documentElement.style.setProperty('--bg-secondary', '${marker}');`);
  await waitFor(async () => (await take()).bar === marker);

  // Navigating answers once the new page's load event has fired.
  await app.navigate('twapp://localhost/index.html');
  let first = await take();
  const deadline = Date.now() + 10_000;
  while (first.bar === marker && Date.now() < deadline) first = await take();
  expect(first).toEqual({ bar: '#eee8d5', canvas: '#fdf6e3' });
  expect(await app.run('return getComputedStyle(document.querySelector(".toolbar-btn")).borderTopLeftRadius')).toBe('12px');
});
