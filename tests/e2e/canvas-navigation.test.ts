// Search overlay and minimap over the canvas, in Chromium, on the canvas test page.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath } from './harness';
import { buildFixturePage, minimapCoverage, openFixturePage, type FixtureSite } from './canvasFixturePage';

let site: FixtureSite;
beforeAll(async () => { site = await buildFixturePage(); }, 120_000);
afterAll(async () => { await site?.close(); });

/** The screen centre of a node's shape, relative to the canvas container. */
async function nodeCentre(page: Page, id: string) {
  const area = (await page.locator('.canvas-container').boundingBox())!;
  const b = (await page.locator(`[data-node-id="${id}"] .node-shape`).boundingBox())!;
  return { x: b.x + b.width / 2 - area.x, y: b.y + b.height / 2 - area.y, w: area.width, h: area.height };
}

/** Opens the search box with its key, as a person does. */
async function openSearch(page: Page) {
  await page.locator('.canvas-svg').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('Control+f');
  return page.locator('.search-input');
}

test('search finds visible nodes by text, centres each match and wraps around', async () => {
  const s = await openFixturePage(site, '?fixture=showcase');
  try {
    const page = s.page;
    const input = await openSearch(page);
    await expect.poll(() => input.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await input.getAttribute('placeholder')).toBe('Search nodes...');

    await input.fill('PROGRESS');
    expect(await page.locator('.search-count').textContent()).toBe('1/2');
    await expect.poll(() => page.locator('.mind-map-node.node-selected').getAttribute('data-node-id')).toBe('mk-progress');
    await page.waitForTimeout(450); // nodes glide to their new place
    let c = await nodeCentre(page, 'mk-progress');
    expect(Math.abs(c.x - c.w / 2)).toBeLessThan(2);
    expect(Math.abs(c.y - c.h / 2)).toBeLessThan(2);
    await page.screenshot({ path: shotPath('canvas-search') });

    await input.press('Enter');
    expect(await page.locator('.search-count').textContent()).toBe('2/2');
    await expect.poll(() => page.locator('.mind-map-node.node-selected').getAttribute('data-node-id')).toBe('progress');
    await input.press('Enter');
    expect(await page.locator('.search-count').textContent()).toBe('1/2');
    await input.press('Shift+Enter');
    expect(await page.locator('.search-count').textContent()).toBe('2/2');
    await input.press('ArrowUp');
    expect(await page.locator('.search-count').textContent()).toBe('1/2');
    await page.locator('.search-nav-btn[title="Next"]').click();
    expect(await page.locator('.search-count').textContent()).toBe('2/2');
    await page.waitForTimeout(450);
    c = await nodeCentre(page, 'progress');
    expect(Math.abs(c.x - c.w / 2)).toBeLessThan(2);

    // nodes under the collapsed branch are not found; a blank query shows "No results"
    await input.fill('Hidden');
    expect(await page.locator('.search-count').textContent()).toBe('No results');
    await input.fill('   ');
    expect(await page.locator('.search-count').textContent()).toBe('No results');
    await input.fill('');
    expect(await page.locator('.search-count').count()).toBe(0);

    await input.press('Escape');
    expect(await page.locator('.search-overlay').count()).toBe(0);
  } finally {
    await s.close();
  }
});


test('another project opening leaves nothing of the earlier tree: search matches, context menu, relationship pick', async () => {
  const s = await openFixturePage(site, '?fixture=showcase');
  try {
    const page = s.page;
    const input = await openSearch(page);
    await input.fill('PROGRESS');
    expect(await page.locator('.search-count').textContent()).toBe('1/2');
    const shape = page.locator('[data-node-id="shapes"] .node-shape');
    await shape.click({ button: 'right' });
    await page.locator('.context-menu').waitFor();
    await page.evaluate(() => window.__viewStore!.getState().startRelationshipMode('shapes'));

    // A file whose root is not "root", holding nodes with the ids of the earlier matches.
    await page.evaluate(() => window.__documentStore!.getState().loadFromData({
      projectName: 'Other',
      root: { id: 'top', text: 'Other map', children: [{ id: 'mk-progress', text: 'Kept id' }, { id: 'progress', text: 'Also kept' }] },
    }, null));
    await page.locator('[data-node-id="top"]').waitFor();
    expect(await page.locator('.context-menu').count()).toBe(0);
    const state = () => page.evaluate(() => ({
      selected: window.__documentStore!.getState().selectedNodeId,
      relationship: window.__viewStore!.getState().relationshipMode,
    }));
    expect(await state()).toEqual({ selected: 'top', relationship: null });
    await expect.poll(() => page.locator('.mind-map-node.node-selected').getAttribute('data-node-id')).toBe('top');
    // The box is emptied: stepping on finds nothing of the earlier tree.
    expect(await input.inputValue()).toBe('');
    await input.press('Enter');
    expect(await page.locator('.search-count').count()).toBe(0);
    expect((await state()).selected).toBe('top');
    // A click on a node of the new tree selects it and links nothing.
    await page.locator('[data-node-id="mk-progress"] .node-shape').click();
    expect(await page.evaluate(() => window.__documentStore!.getState().relationships)).toEqual([]);
    await page.screenshot({ path: shotPath('canvas-after-another-project') });
  } finally {
    await s.close();
  }
});
test('the minimap shows every box and the view, and a click centres the point under it', async () => {
  const s = await openFixturePage(site, '?fixture=showcase');
  try {
    const page = s.page;
    const minimap = page.locator('.minimap');
    expect(await minimap.getAttribute('role')).toBe('navigation');
    expect(await minimap.getAttribute('aria-label')).toBe('Mind map overview');
    // every laid-out box is painted, and the space around the map is not
    expect(await minimapCoverage(page)).toEqual({ nodes: 25, unpainted: [], cornerBlank: true });
    const viewport = page.locator('.minimap-viewport');
    const before = (await viewport.boundingBox())!;
    await minimap.screenshot({ path: shotPath('canvas-minimap') });

    // a click in the middle of the minimap puts the middle of the map's bounds at the canvas centre
    await page.locator('.minimap svg').click({ position: { x: 100, y: 70 } });
    const pan = await page.evaluate(() => {
      const boxes = Array.from(document.querySelectorAll('.mind-map-node .node-shape')).map((el) => el.getBoundingClientRect());
      const area = document.querySelector('.canvas-container')!.getBoundingClientRect();
      const minX = Math.min(...boxes.map((b) => b.left)), maxX = Math.max(...boxes.map((b) => b.right));
      const minY = Math.min(...boxes.map((b) => b.top)), maxY = Math.max(...boxes.map((b) => b.bottom));
      return { dx: (minX + maxX) / 2 - (area.left + area.width / 2), dy: (minY + maxY) / 2 - (area.top + area.height / 2) };
    });
    // (the measured shapes include their 1-unit strokes and the root's selection outline: a unit or two)
    expect(Math.abs(pan.dx)).toBeLessThan(3);
    expect(Math.abs(pan.dy)).toBeLessThan(3);

    // zooming in halves the viewport rectangle
    await page.evaluate(() => document.querySelector('.canvas-container')!.dispatchEvent(
      new WheelEvent('wheel', { deltaY: -100, clientX: 640, clientY: 400, bubbles: true, cancelable: true })));
    const after = (await viewport.boundingBox())!;
    expect(after.width).toBeLessThan(before.width);
  } finally {
    await s.close();
  }
});
