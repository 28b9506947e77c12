// Touch on the canvas in Chromium with a touch screen: taps, double taps, long presses, one-finger
// pans and drags, and pinches, on the canvas test page (real document store and canvas).
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath } from './harness';
import { buildFixturePage, openFixturePage, type FixtureSession, type FixtureSite } from './canvasFixturePage';
import { dispatchTouch, touchDriver, type Finger } from './touchDriver';

let site: FixtureSite;
beforeAll(async () => { site = await buildFixturePage(); }, 120_000);
afterAll(async () => { await site?.close(); });

const openTouch = () => openFixturePage(site, '?fixture=showcase', undefined, { hasTouch: true });

async function withPage(run: (page: Page) => Promise<void>) {
  const s: FixtureSession = await openTouch();
  try {
    await run(s.page);
  } finally {
    await s.close();
  }
}

const centreOf = async (page: Page, id: string): Promise<Finger> => {
  const box = (await page.locator(`[data-node-id="${id}"] .node-shape`).boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

// A point of the empty drawing, away from every node.
const emptyPoint = (page: Page): Promise<Finger> => page.evaluate(() => {
  for (let y = 60; y < 760; y += 20) {
    for (let x = 560; x < 1200; x += 20) {
      const el = document.elementFromPoint(x, y);
      if (el && el.closest('.canvas-svg') && !el.closest('.mind-map-node') && !el.closest('path')) return { x, y };
    }
  }
  throw new Error('no empty point');
});

const docState = (page: Page) => page.evaluate(() => {
  const s = window.__documentStore!.getState();
  return { selected: s.selectedNodeId, editing: s.editingNodeId, manual: s.manualPositions };
});
const viewState = (page: Page) => page.evaluate(() => {
  const v = window.__viewStore!.getState();
  return { zoom: v.zoom, panX: v.panX, panY: v.panY, menu: v.contextMenu };
});

test('the page sees a coarse pointer: the context-menu event alone opens no menu', async () => {
  await withPage(async (page) => {
    expect(await page.evaluate(() => matchMedia('(pointer: coarse)').matches)).toBe(true);
    const at = await centreOf(page, 'shapes');
    await page.locator('[data-node-id="shapes"] .node-shape').dispatchEvent('contextmenu', { clientX: at.x, clientY: at.y, button: 2 });
    expect((await viewState(page)).menu).toBeNull();
  });
});

test('a tap selects, a double tap edits, a long press opens the menu at the finger', async () => {
  await withPage(async (page) => {
    const touch = await touchDriver(page);
    const at = await centreOf(page, 'shapes');
    await touch.tap(at);
    expect((await docState(page)).selected).toBe('shapes');
    expect((await docState(page)).editing).toBeNull();

    const other = await centreOf(page, 'markers');
    await touch.tap(other);
    await touch.tap(other);
    expect((await docState(page)).editing).toBe('markers');
    await page.waitForSelector('.node-text-editing');
    await page.keyboard.press('Escape');
    await page.waitForTimeout(450);

    const leaf = await centreOf(page, 'sh-rect');
    await touch.down(leaf);
    await page.waitForSelector('.context-menu');
    await touch.up();
    const menu = (await viewState(page)).menu;
    expect(menu).toMatchObject({ nodeId: 'sh-rect' });
    expect([Math.round(menu!.x), Math.round(menu!.y)]).toEqual([Math.round(leaf.x), Math.round(leaf.y)]);
    // lifting the finger after the menu opened is no tap: no editing starts
    expect((await docState(page)).editing).toBeNull();
    await page.screenshot({ path: shotPath('touch-long-press-menu') });

    // The collapse button takes a tap as the click of its own.
    await page.evaluate(() => window.__viewStore!.getState().closeContextMenu());
    const button = (await page.locator('[data-node-id="shapes"] .node-collapse-btn circle').boundingBox())!;
    await touch.tap({ x: button.x + button.width / 2, y: button.y + button.height / 2 });
    await expect.poll(() => page.evaluate(() => window.__documentStore!.getState().findNode('shapes')!.collapsed)).toBe(true);
  });
});

test('a tap on a node with a click action runs it once, and completes a relationship once', async () => {
  await withPage(async (page) => {
    const touch = await touchDriver(page);
    await page.evaluate(() => window.__documentStore!.getState().loadShowcase('scripting'));
    await page.waitForSelector('[data-node-id="light"]');
    const light = () => page.evaluate(() => {
      const s = window.__documentStore!.getState();
      return { text: s.findNode('light')!.text, steps: s.history.length };
    });
    // STOP -> CAUTION: a second run would show GO
    await touch.tap(await centreOf(page, 'light'));
    await expect.poll(light).toEqual({ text: 'CAUTION', steps: 1 });
    await page.waitForTimeout(200);
    expect(await light()).toEqual({ text: 'CAUTION', steps: 1 });

    // In relationship mode the tap picks the target and runs nothing.
    await page.evaluate(() => window.__viewStore!.getState().startRelationshipMode('hero'));
    await touch.tap(await centreOf(page, 'fib'));
    await page.waitForTimeout(200);
    const after = await page.evaluate(() => {
      const s = window.__documentStore!.getState();
      return { rels: s.relationships.map((r) => [r.fromId, r.toId]), fibChildren: s.findNode('fib')!.children.length };
    });
    expect(after).toEqual({ rels: [['hero', 'fib']], fibChildren: 0 });
    expect(await page.evaluate(() => window.__viewStore!.getState().relationshipMode)).toBeNull();
  });
});

test('one finger on the empty drawing pans and clears the selection; past 10 px on a node it drags the node', async () => {
  await withPage(async (page) => {
    const touch = await touchDriver(page);
    await touch.tap(await centreOf(page, 'shapes'));
    const before = await viewState(page);
    const from = await emptyPoint(page);
    await touch.drag(from, { x: from.x - 30, y: from.y + 20 }, { x: from.x - 60, y: from.y + 40 });
    const after = await viewState(page);
    expect([after.panX - before.panX, after.panY - before.panY]).toEqual([-60, 40]);
    expect((await docState(page)).selected).toBeNull();

    // The drag takes hold where the finger has passed 10 px (20 px to the right), so the node follows
    // the rest of the way. (The platform itself holds back moves within a few pixels of the press.)
    const node = await centreOf(page, 'sh-rect');
    await touch.drag(node, { x: node.x + 20, y: node.y }, { x: node.x + 35, y: node.y + 15 }, { x: node.x + 50, y: node.y + 30 });
    await expect.poll(async () => {
      const moved = await centreOf(page, 'sh-rect');
      return [Math.round(moved.x - node.x), Math.round(moved.y - node.y)];
    }).toEqual([30, 30]);
    expect((await docState(page)).manual['sh-rect']).toBeDefined();
    // the drag ended with the finger: a pan now moves only the view
    const pinned = (await docState(page)).manual['sh-rect'];
    const start = await emptyPoint(page);
    await touch.drag(start, { x: start.x + 20, y: start.y }, { x: start.x + 40, y: start.y });
    expect((await docState(page)).manual['sh-rect']).toEqual(pinned);
  });
});

test('a cancelled touch ends its pan, its node drag and its long press like a lifted finger', async () => {
  await withPage(async (page) => {
    const touch = await touchDriver(page);
    // A pan the platform cancels: the mouse moving afterwards does not move the view.
    const from = await emptyPoint(page);
    await touch.down(from);
    await touch.move({ x: from.x - 30, y: from.y + 20 });
    await touch.cancel();
    const panned = await viewState(page);
    await page.mouse.move(from.x - 200, from.y + 100);
    await page.mouse.move(from.x - 220, from.y + 120);
    expect(await viewState(page)).toEqual(panned);

    // A node drag the platform cancels: a pan afterwards moves only the view.
    const node = await centreOf(page, 'sh-rect');
    await touch.down(node);
    await touch.move({ x: node.x + 20, y: node.y });
    await touch.move({ x: node.x + 40, y: node.y + 10 });
    await touch.cancel();
    await expect.poll(async () => (await docState(page)).manual['sh-rect']).toBeDefined();
    const pinned = (await docState(page)).manual['sh-rect'];
    const start = await emptyPoint(page);
    await touch.drag(start, { x: start.x + 20, y: start.y }, { x: start.x + 40, y: start.y });
    expect((await docState(page)).manual['sh-rect']).toEqual(pinned);

    // A long press the platform cancels opens no menu.
    await touch.down(await centreOf(page, 'shapes'));
    await page.waitForTimeout(100);
    await touch.cancel();
    await page.waitForTimeout(700);
    expect((await viewState(page)).menu).toBeNull();
    await page.screenshot({ path: shotPath('touch-cancelled') });
  });
});

test('a pinch zooms about its midpoint within the limits, and the finger left then pans', async () => {
  await withPage(async (page) => {
    const touch = await touchDriver(page);
    const mid = await emptyPoint(page);
    const origin = await page.locator('.canvas-container').boundingBox();
    const under = (v: { zoom: number; panX: number; panY: number }) =>
      [(mid.x - origin!.x - v.panX) / v.zoom, (mid.y - origin!.y - v.panY) / v.zoom];
    const before = await viewState(page);
    const apart = (d: number): Finger[] => [{ x: mid.x - d / 2, y: mid.y }, { x: mid.x + d / 2, y: mid.y }];
    await touch.down(...apart(100));
    await touch.move(...apart(150));
    const zoomed = await viewState(page);
    expect(zoomed.zoom).toBeCloseTo(before.zoom * 1.5);
    under(zoomed).forEach((v, i) => expect(v).toBeCloseTo(under(before)[i], 3));
    await touch.move(...apart(2000));
    const largest = await viewState(page);
    expect(largest.zoom).toBe(3);
    under(largest).forEach((v, i) => expect(v).toBeCloseTo(under(before)[i], 3));
    await touch.move(...apart(4));
    const smallest = await viewState(page);
    expect(smallest.zoom).toBeCloseTo(0.1);
    under(smallest).forEach((v, i) => expect(v).toBeCloseTo(under(before)[i], 3));
    await page.screenshot({ path: shotPath('touch-pinched-in') });

    await touch.up();

    // Two fingers, then the second lifts: the first carries on as a pan from where it is.
    const [a, b] = apart(200);
    await dispatchTouch(page, 'touchstart', [a, b]);
    await dispatchTouch(page, 'touchend', [a], [b]);
    const handed = await viewState(page);
    await dispatchTouch(page, 'touchmove', [{ x: a.x + 25, y: a.y - 15 }]);
    const panned = await viewState(page);
    expect([panned.panX - handed.panX, panned.panY - handed.panY, panned.zoom]).toEqual([25, -15, handed.zoom]);
    await dispatchTouch(page, 'touchend', [], [{ x: a.x + 25, y: a.y - 15 }]);
  });
});
