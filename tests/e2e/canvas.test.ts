// The canvas drawn in Chromium: a fixture project opened in the real document store and drawn by
// the real canvas on a test page built from tests/e2e/pages/canvas/.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { shotPath } from './harness';
import { openFixturePage, buildFixturePage, type FixtureSite } from './canvasFixturePage';

let site: FixtureSite;

beforeAll(async () => {
  site = await buildFixturePage();
}, 120_000);

afterAll(async () => {
  await site?.close();
});

describe('the showcase fixture', () => {
  test('draws every visible node, its shapes, markers, progress and pictures', async () => {
    const s = await openFixturePage(site, '?fixture=showcase');
    try {
      const page = s.page;
      // 28 nodes in the fixture, 3 of them under the collapsed branch
      expect(await page.locator('.mind-map-node').count()).toBe(25);
      expect(await page.locator('[data-node-id="hidden-1"]').count()).toBe(0);
      expect(await page.locator('.edge-path').count()).toBe(24);
      const shapeOf = (id: string) => page.locator(`[data-node-id="${id}"] .node-shape`).evaluate((el) => el.tagName);
      expect(await shapeOf('sh-ellipse')).toBe('ellipse');
      expect(await shapeOf('sh-diamond')).toBe('polygon');
      expect(await page.locator('[data-node-id="sh-capsule"] .node-shape').getAttribute('rx')).toBe('21');
      // the relationship into the collapsed branch draws nothing; the other two carry labels
      expect(await page.locator('.relationship-line').count()).toBe(2);
      expect(await page.locator('.relationship-label').allTextContents()).toEqual(['depends on', 'see also']);
      expect(await page.locator('.node-progress-bar').count()).toBe(6);
      expect(await page.locator('[data-node-id="pg-50"] .node-progress-bar text').textContent()).toBe('50%');
      expect(await page.locator('[data-node-id="pg-nolabel"] .node-progress-bar text').count()).toBe(0);
      // the picture has loaded, the empty image node offers the upload
      await page.waitForFunction(() => (document.querySelector('img.node-image') as HTMLImageElement)?.naturalWidth > 0);
      expect(await page.locator('[data-node-id="img-empty"]').textContent()).toContain('Tap to upload');
      // the collapsed branch shows "+" and its child count
      expect(await page.locator('[data-node-id="collapsed"] .node-collapse-btn text').allTextContents()).toEqual(['+', '3']);
      // the root is centred in the canvas; the dragged node sits at its manual position
      const rootBox = await page.locator('[data-node-id="root"] .node-shape').boundingBox();
      expect(rootBox!.x + rootBox!.width / 2).toBeCloseTo(640, 0);
      expect(rootBox!.y + rootBox!.height / 2).toBeCloseTo(400, 0);
      const dragged = await page.locator('[data-node-id="dragged"] .node-shape').boundingBox();
      expect(dragged!.y + dragged!.height / 2).toBeCloseTo(400 + 380, 0);
      // node text is set in Inter
      const font = await page.locator('[data-node-id="md"] .node-markdown-body').evaluate((el) => getComputedStyle(el).fontFamily);
      expect(font).toContain('Inter Variable');
      await page.screenshot({ path: shotPath('canvas-showcase') });
      await page.evaluate(() => document.fonts.ready);
      // close-ups of the two sides
      await page.screenshot({ path: shotPath('canvas-showcase-right'), clip: { x: 640, y: 60, width: 640, height: 700 } });
      await page.screenshot({ path: shotPath('canvas-showcase-left'), clip: { x: 0, y: 100, width: 660, height: 700 } });
    } finally {
      await s.close();
    }
  });

  test('the selected node shows its anchor handles, moved ends where the overrides put them', async () => {
    const s = await openFixturePage(site, '?fixture=showcase&select=shapes');
    try {
      const page = s.page;
      const handles = page.locator('.anchor-handle-group');
      // edge from the root, five edges to its children
      expect(await handles.count()).toBe(6);
      const box = (await page.locator('[data-node-id="shapes"] .node-shape').boundingBox())!;
      const diamond = (await page.locator('[data-edge-key="e:shapes:sh-diamond"] .anchor-handle').boundingBox())!;
      // override π/2: the middle of the bottom side
      // (the selected outline's 2.5-wide stroke widens the measured box by 1.25 on each side)
      expect(Math.abs(diamond.x + diamond.width / 2 - (box.x + box.width / 2))).toBeLessThan(0.5);
      expect(Math.abs(diamond.y + diamond.height / 2 - (box.y + box.height - 1.25))).toBeLessThan(0.5);
      await page.screenshot({ path: shotPath('canvas-anchor-handles'), clip: { x: box.x - 60, y: box.y - 200, width: 520, height: 420 } });

      // a relationship end is marked as such
      const rel = await openFixturePage(site, '?fixture=showcase&select=sh-ellipse');
      try {
        expect(await rel.page.locator('.anchor-handle.anchor-rel').count()).toBe(1);
        const b = (await rel.page.locator('[data-node-id="sh-ellipse"] .node-shape').boundingBox())!;
        await rel.page.screenshot({ path: shotPath('canvas-relationship-handles'), clip: { x: b.x - 120, y: b.y - 120, width: 560, height: 420 } });
      } finally {
        await rel.close();
      }
    } finally {
      await s.close();
    }
  });
});

describe('collaborators and drawing order', () => {
  test('selection frames sit between the nodes and the handles; a locked node shows its badge', async () => {
    const s = await openFixturePage(site, '?fixture=showcase&select=shapes&remote=1');
    try {
      const page = s.page;
      // the scene's layers, in drawing order
      const order = await page.locator('.canvas-scene > *').evaluateAll((els) => els.map((el) => el.getAttribute('class')));
      const firstOf = (cls: string) => order.indexOf(cls);
      const lastOf = (cls: string) => order.lastIndexOf(cls);
      expect(lastOf('tree-edge')).toBeLessThan(firstOf('relationship'));
      expect(lastOf('relationship')).toBeLessThan(order.findIndex((c) => c?.startsWith('mind-map-node')));
      const lastNode = order.length - 1 - [...order].reverse().findIndex((c) => c?.startsWith('mind-map-node'));
      expect(lastNode).toBeLessThan(firstOf('remote-selection'));
      expect(lastOf('remote-selection')).toBeLessThan(firstOf('anchor-handle-group'));
      // two frames on one node, the second 2 units further out; labels carry the names
      const frames = page.locator('.remote-selection rect');
      expect(await frames.count()).toBe(2);
      const [a, b] = [await frames.nth(0).boundingBox(), await frames.nth(1).boundingBox()];
      expect(Math.round(a!.x - b!.x)).toBe(2);
      expect(await page.locator('.remote-selection-label').allTextContents()).toEqual(['ada', 'bo']);
      expect(await page.locator('[data-node-id="sh-rect"] .lock-indicator text').textContent()).toBe('A');
      expect(await page.locator('[data-node-id="sh-rect"] .lock-indicator title').textContent()).toBe('ada is editing');
      const box = (await page.locator('[data-node-id="shapes"] .node-shape').boundingBox())!;
      await page.screenshot({ path: shotPath('canvas-collaborators'), clip: { x: box.x - 40, y: box.y - 100, width: 520, height: 260 } });
    } finally {
      await s.close();
    }
  });
});

describe('collapse button and image upload', () => {
  test('expanding the collapsed branch shows its nodes and the relationship into it', async () => {
    const s = await openFixturePage(site, '?fixture=showcase');
    try {
      const page = s.page;
      const button = page.locator('[data-node-id="collapsed"] .node-collapse-btn');
      expect(await button.evaluate((el) => getComputedStyle(el).opacity)).toBe('0');
      await page.locator('[data-node-id="collapsed"] .node-shape').hover();
      await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-node-id="collapsed"] .node-collapse-btn')!).opacity === '1');
      await button.click();
      await page.waitForSelector('[data-node-id="hidden-2"]');
      expect(await page.locator('.mind-map-node').count()).toBe(28);
      expect(await page.locator('.relationship-line').count()).toBe(3);
      expect(await button.locator('text').allTextContents()).toEqual(['\u2212']);
      await page.waitForTimeout(500); // let the moved nodes glide into place
      await page.screenshot({ path: shotPath('canvas-expanded') });
      // and back: the three nodes and the relationship disappear again, its data kept
      await button.click();
      await page.waitForFunction(() => document.querySelectorAll('.mind-map-node').length === 25);
      expect(await page.locator('.relationship-line').count()).toBe(2);
    } finally {
      await s.close();
    }
  });

  test('a picture chosen for an empty image node is drawn in it', async () => {
    const s = await openFixturePage(site, '?fixture=showcase');
    try {
      const page = s.page;
      const png = Buffer.from(
        'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==', 'base64');
      await page.locator('[data-node-id="img-empty"] input[type=file]').setInputFiles({ name: 'p.png', mimeType: 'image/png', buffer: png });
      await page.waitForSelector('[data-node-id="img-empty"] img.node-image');
      const src = await page.locator('[data-node-id="img-empty"] img.node-image').getAttribute('src');
      expect(src).toMatch(/^data:image\//);
      expect(await page.locator('[data-node-id="img-empty"]').textContent()).not.toContain('Tap to upload');
    } finally {
      await s.close();
    }
  });
});

describe('hostile node texts in Chromium', () => {
  test('run no script and keep nothing outside the allow-list', async () => {
    const s = await openFixturePage(site, '?fixture=hostile');
    try {
      const page = s.page;
      const count = await page.locator('.mind-map-node').count();
      expect(count).toBeGreaterThan(40);
      // give loads, errors, focus and toggles their chance, and move over every node
      for (const el of await page.locator('.node-markdown-body').all()) await el.hover({ force: true }).catch(() => {});
      await page.waitForTimeout(500);
      expect(await page.evaluate(() => window.__pwned ?? null)).toBeNull();
      expect(await page.evaluate(() => window.__checkSafe!())).toEqual([]);
      // The policy refuses the corpus's inline event handlers as the sanitiser parses them (its parsing
      // document shares the page's policy); those refusals are the only reports, and they are this test's own.
      expect(s.violations.length).toBeGreaterThan(0);
      expect(s.violations.filter((v) => !v.startsWith('Executing inline event handler violates'))).toEqual([]);
      s.violations.length = 0;
      // the link with a script target keeps its text without the target
      const a = page.locator('[data-node-id="h10"] .node-markdown-body a');
      expect(await a.textContent()).toBe('x');
      expect(await a.getAttribute('href')).toBeNull();
      await page.screenshot({ path: shotPath('canvas-hostile') });
    } finally {
      await s.close();
    }
  });
});
