// The canvas inside the built application page: the desktop start-up restores the last project
// (a test double of the shell answers it), and the canvas draws it in the application frame.
import { expect, test } from 'vitest';
import { openPage, shotPath } from './harness';
import { shellDoubleScript } from '../../web/bridge/shellDouble';
import { showcaseFixture } from './pages/canvas/fixtures';

const path = '/home/user/Documents/Tarnwick MindMaps/Canvas fixture.twkm';

test('the restored project is laid out and drawn in the application frame', async () => {
  const s = await openPage({
    init: shellDoubleScript({
      answers: {
        get_last_project: { resolve: { type: 'local', path } },
        load_project: { resolve: { data: showcaseFixture(), path } },
      },
    }),
  });
  try {
    const page = s.page;
    await page.waitForSelector('[data-node-id="sh-diamond"]', { timeout: 20_000 });
    await page.evaluate(() => document.fonts.ready);
    expect(await page.locator('.canvas-container .canvas-svg').count()).toBe(1);
    expect(await page.locator('.mind-map-node').count()).toBe(25);
    expect(await page.locator('.relationship-label').allTextContents()).toEqual(['depends on', 'see also']);
    // the root sits in the middle of the canvas area, whatever the frame around it
    const area = (await page.locator('.canvas-container').boundingBox())!;
    const root = (await page.locator('[data-node-id="root"] .node-shape').boundingBox())!;
    expect(Math.abs(root.x + root.width / 2 - (area.x + area.width / 2))).toBeLessThan(2);
    expect(Math.abs(root.y + root.height / 2 - (area.y + area.height / 2))).toBeLessThan(2);
    // the grid pattern fills the drawing and moves with the pan
    const grid = await page.locator('pattern#grid').getAttribute('patternTransform');
    expect(grid).toMatch(/^translate\(.+\) scale\(1\)$/);
    await page.screenshot({ path: shotPath('canvas-app') });
  } finally {
    await s.close();
  }
});
