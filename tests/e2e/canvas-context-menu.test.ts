// The node context menu in Chromium, on the canvas test page (real document store and canvas).
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath } from './harness';
import { buildFixturePage, openFixturePage, type FixtureSite } from './canvasFixturePage';

let site: FixtureSite;
beforeAll(async () => { site = await buildFixturePage(); }, 120_000);
afterAll(async () => { await site?.close(); });

const labels = (page: Page) => page.locator('.context-menu > .context-menu-item').evaluateAll(
  (els) => els.map((el) => el.querySelector('span:nth-child(2)')?.textContent ?? ''));

async function openOn(page: Page, id: string) {
  await page.locator(`[data-node-id="${id}"] .node-shape`).click({ button: 'right' });
  await page.waitForSelector('.context-menu');
  await expect.poll(() => page.locator('.context-menu').evaluate((el) => getComputedStyle(el).visibility)).toBe('visible');
}

test('entries follow the target: root, parent and leaf', async () => {
  const s = await openFixturePage(site, '?fixture=showcase');
  try {
    const page = s.page;
    await openOn(page, 'root');
    expect(await labels(page)).toEqual(['Add Child', 'Add Image Node', 'Edit Text', 'Add Relationship...', 'Collapse',
      'Sort Children', 'Properties', 'Reset Position', 'Reset Anchors']);
    await page.screenshot({ path: shotPath('canvas-context-menu-root') });
    // a press outside closes it
    await page.mouse.click(20, 780);
    expect(await page.locator('.context-menu').count()).toBe(0);

    await openOn(page, 'collapsed');
    expect(await labels(page)).toContain('Expand');
    expect(await labels(page)).toContain('Delete');
    await page.keyboard.press('Escape');
    await page.mouse.click(20, 780);

    await openOn(page, 'sh-rect');
    const leaf = await labels(page);
    // two levels below the root, a node offers the thought corrections in every mode
    expect(leaf).toEqual(['Add Child', 'Add Image Node', 'Add Sibling', 'Edit Text', 'Add Relationship...',
      'Correct Emotion', 'Correct Topic', 'Properties', 'Reset Position', 'Reset Anchors', 'Delete']);
    expect(await page.locator('.context-menu-item.danger').count()).toBe(1);
    await page.screenshot({ path: shotPath('canvas-context-menu-leaf') });
  } finally {
    await s.close();
  }
});

test('sort submenu opens on hover, lists the relationship tool when the map has one, and sorts', async () => {
  const s = await openFixturePage(site, '?fixture=showcase');
  try {
    const page = s.page;
    await openOn(page, 'shapes');
    await page.locator('.context-menu-item.has-submenu').hover();
    const sub = page.locator('.context-submenu .context-menu-item span:nth-child(2)');
    expect(await sub.allTextContents()).toEqual(['A\u2192Z Alphabetical', 'Z\u2192A Alphabetical', 'By Priority',
      'By Progress', 'By Branch Size', 'A\u2192Z All Descendants', 'Balance Branches', 'Clean Relationships']);
    await page.screenshot({ path: shotPath('canvas-context-menu-sort') });
    const top = (id: string) => page.locator(`[data-node-id="${id}"] .node-shape`).evaluate((el) => el.getBoundingClientRect().top);
    expect(await top('sh-rounded')).toBeLessThan(await top('sh-capsule'));
    await page.locator('.context-submenu .context-menu-item', { hasText: 'A\u2192Z Alphabetical' }).click();
    expect(await page.locator('.context-menu').count()).toBe(0);
    const order = await page.evaluate(() => {
      const w = window as unknown as { __documentStore: { getState(): { findNode(id: string): { children: { id: string }[] } } } };
      return w.__documentStore.getState().findNode('shapes').children.map((c) => c.id);
    });
    expect(order).toEqual(['sh-capsule', 'sh-diamond', 'sh-ellipse', 'sh-rect', 'sh-rounded']);
    // the drawing follows: the capsule now stands first, above the rounded rectangle
    await expect.poll(async () => (await top('sh-capsule')) < (await top('sh-rounded'))).toBe(true);
  } finally {
    await s.close();
  }
});

test('a menu opened near the corner stays 8 px inside the window', async () => {
  const s = await openFixturePage(site, '?fixture=showcase');
  try {
    const page = s.page;
    // right-click the part of the dragged node nearest the bottom-right corner of the window
    await page.evaluate(() => {
      const el = document.querySelector('[data-node-id="dragged"] .node-shape')!;
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 1260, clientY: 780, button: 2 }));
    });
    await page.waitForSelector('.context-menu');
    await expect.poll(() => page.locator('.context-menu').evaluate((el) => getComputedStyle(el).visibility)).toBe('visible');
    await page.waitForTimeout(200); // entry animation
    const box = (await page.locator('.context-menu').boundingBox())!;
    expect(Math.round(box.x + box.width)).toBe(1280 - 8);
    expect(Math.round(box.y + box.height)).toBe(800 - 8);
  } finally {
    await s.close();
  }
});

test('entries act on their node: add a child, start a relationship and pick its target, delete', async () => {
  const s = await openFixturePage(site, '?fixture=showcase');
  try {
    const page = s.page;
    await openOn(page, 'sh-rect');
    await page.locator('.context-menu-item', { hasText: 'Add Child' }).click();
    expect(await page.locator('.context-menu').count()).toBe(0);
    await page.waitForSelector('.node-text-editing:focus');
    await page.keyboard.type('From the menu');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.mind-map-node:has-text("From the menu")');

    await openOn(page, 'pg-30');
    await page.locator('.context-menu-item', { hasText: 'Add Relationship...' }).click();
    expect(await page.locator('.canvas-container.relationship-mode').count()).toBe(1);
    await page.locator('[data-node-id="sh-capsule"] .node-shape').click();
    await expect.poll(() => page.locator('.relationship-line').count()).toBe(3);

    await openOn(page, 'md-table');
    await page.locator('.context-menu-item.danger').click();
    await expect.poll(() => page.locator('[data-node-id="md-table"]').count()).toBe(0);
  } finally {
    await s.close();
  }
});
