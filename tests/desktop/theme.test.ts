// The real program shows a stored theme from its first picture: a screenshot taken as soon as the page's
// load event has fired already has the stored colours, with no frame of the default theme before them.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { readPng } from './png';

let app: Desktop;
beforeAll(async () => {
  app = await startDesktop();
  await waitFor(() => app.run<boolean>('return document.readyState === "complete"'));
});
afterAll(async () => {
  await app?.stop();
});

it('a stored theme is on the first picture after the load event, also after a restart of the page', async () => {
  const shot = join(process.cwd(), 'test-results', 'desktop-theme-at-load.png');
  await app.run(`localStorage.setItem('tarnwick-theme', JSON.stringify({
    activeTheme: 'solarized-light', overrides: { '--radius-sm': '12px' }, customVars: {} }));`);
  // Navigating answers once the new page's load event has fired.
  await app.navigate('twapp://localhost/index.html');
  await app.screenshot(shot);
  const picture = readPng(await readFile(shot));
  // The commonest colour of a patch at the toolbar's left end and of one at the canvas's bottom left corner
  // (the faint grid lines cross the canvas).
  const commonest = (x0: number, y0: number) => {
    const counts = new Map<string, number>();
    for (let y = y0; y < y0 + 12; y++) for (let x = x0; x < x0 + 12; x++) {
      const c = picture.hexAt(x, y);
      counts.set(c, (counts.get(c) ?? 0) + 1);
    }
    return [...counts].sort((a, b) => b[1] - a[1])[0][0];
  };
  expect(commonest(2, 18)).toBe('#eee8d5');
  expect(commonest(2, picture.height - 14)).toBe('#fdf6e3');
  expect(await app.run('return getComputedStyle(document.querySelector(".toolbar-btn")).borderTopLeftRadius')).toBe('12px');
});
