// Presenting, as a person sees it: the main window's mirror feeding a presentation page of the same origin,
// and the web build's overlay with its keys.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, shotPath } from './harness';
import { desktopInit } from './frame-shell-double';
import { nodeCentre, nodeIds, openEditor, selectedId, viewOf } from './interactionPage';

/** Types a node's text into the inline editor that just opened and commits it. */
async function typeNode(page: Page, text: string) {
  await page.waitForSelector('.node-text-editing:focus');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  await page.waitForSelector('.node-text-editing', { state: 'detached' });
}

const nodeText = (page: Page, id: string) =>
  page.locator(`.mind-map-node[data-node-id="${id}"]`).textContent().then((t) => t?.trim());

describe('presentation window page', () => {
  test('shows the main window state at once, follows edits, takes no editing, and Escape asks its close', async () => {
    const ed = await openEditor();
    const main = ed.page;
    try {
      await main.keyboard.press('Tab'); // a child, in editing
      await typeNode(main, 'Audience');
      await main.keyboard.press('F5');
      await main.waitForSelector('.toolbar-btn.active[data-action="present"]');
      expect((await ed.calls()).map((c) => c.cmd)).toContain('open_presentation_window');
      // The main window keeps its editor while presenting.
      expect(await main.locator('.toolbar').count()).toBe(1);

      // The theme stored for the origin applies there.
      await main.evaluate(() => localStorage.setItem('tarnwick-theme',
        JSON.stringify({ activeTheme: 'tarnwick', overrides: { '--bg-primary': '#102030' }, customVars: {} })));
      // The window's page starts after the mirror's first message, and still shows the map at once.
      const shown = await ed.context.newPage();
      await shown.goto(ed.url + 'index.html?present=true');
      await shown.waitForSelector('.presentation-canvas .mind-map-node');
      expect(await shown.locator('.presentation-overlay').evaluate((el) => getComputedStyle(el).backgroundColor))
        .toBe('rgb(16, 32, 48)');
      const ids = await nodeIds(main);
      await expect.poll(() => nodeIds(shown)).toEqual(ids);
      const child = ids.find((id) => id !== 'root')!;
      expect(await nodeText(shown, child)).toBe('Audience');
      expect(await shown.locator('.presentation-title').textContent()).toBe('');
      expect(await shown.locator('.toolbar').count()).toBe(0);
      // Same offset and scale as in the main window.
      expect(await viewOf(shown)).toEqual(await viewOf(main));

      // An edit in the main window appears there.
      await main.keyboard.press('Enter'); // a sibling, in editing
      await typeNode(main, 'Second');
      await expect.poll(() => nodeIds(shown).then((n) => n.length)).toBe(3);
      const sibling = (await nodeIds(main)).find((id) => !ids.includes(id))!;
      expect(await nodeText(shown, sibling)).toBe('Second');
      await shown.screenshot({ path: shotPath('presentation-page') });

      // Read-only: clicks, double clicks and editing keys change nothing on the presentation page.
      const before = await shown.evaluate(() => document.querySelector('.canvas-scene')!.innerHTML);
      const at = await nodeCentre(shown, child);
      await shown.mouse.click(at.x, at.y);
      await shown.mouse.dblclick(at.x, at.y);
      for (const key of ['Tab', 'Delete', 'F2', 'ArrowRight', 'Control+z']) await shown.keyboard.press(key);
      expect(await shown.locator('.node-text-editing').count()).toBe(0);
      expect(await nodeIds(shown)).toEqual(await nodeIds(main));
      expect(await shown.evaluate(() => document.querySelector('.canvas-scene')!.innerHTML)).toBe(before);

      // No sign-in, no project, no update check: the page has sent nothing to the host so far.
      expect(await shown.evaluate(() => (window as unknown as { __twCalls: unknown[] }).__twCalls)).toEqual([]);
      // Its own page asks for its window to close.
      const closes = () => shown.evaluate(() => (window as unknown as { __twCalls: { cmd: string }[] }).__twCalls
        .filter((c) => c.cmd === 'close_presentation_window').length);
      expect(await closes()).toBe(0);
      await shown.keyboard.press('Escape');
      await expect.poll(closes).toBe(1);
      await shown.close();
    } finally {
      await ed.close();
    }
  });
});

describe('web build presentation overlay', () => {
  test('F5 shows the live canvas alone; F5, Escape or its button leave it with nothing changed', async () => {
    // The bridge is gone after start: the page is past the sign-in gate but has no presentation window.
    const s = await openPage({ init: desktopInit({ bridgeGoneAfterStart: true }) });
    const { page } = s;
    try {
      await page.waitForSelector('.toolbar');
      await page.waitForSelector('.mind-map-node[data-node-id="root"]');
      await page.keyboard.press('Tab');
      await typeNode(page, 'Kept');
      await page.mouse.move(900, 500);
      await page.mouse.wheel(0, -200); // a zoom of its own, kept through the overlay
      const view = await viewOf(page);
      const ids = await nodeIds(page);
      const selected = await selectedId(page);
      expect(selected).not.toBeNull();

      const leaves: [string, () => Promise<void>][] = [
        ['F5', () => page.keyboard.press('F5')],
        ['Escape', () => page.keyboard.press('Escape')],
        ['the exit button', async () => {
          await page.mouse.move(640, 400);
          await page.click('.presentation-toolbar .toolbar-btn[title="Exit Presentation (F5 or Esc)"]');
        }],
      ];
      for (const [name, leave] of leaves) {
        await page.keyboard.press('F5');
        await page.waitForSelector('.presentation-overlay .presentation-canvas .mind-map-node');
        expect(await page.locator('.toolbar, .minimap, .settings-panel').count(), name).toBe(0);
        expect(await nodeIds(page)).toEqual(ids);
        if (name === 'F5') {
          await page.mouse.move(640, 400);
          await page.screenshot({ path: shotPath('presentation-overlay') });
          // The canvas there takes no editing either.
          const at = await nodeCentre(page, ids[1]);
          await page.mouse.dblclick(at.x, at.y);
          await page.keyboard.press('Delete');
          expect(await nodeIds(page)).toEqual(ids);
        }
        await leave();
        await page.waitForSelector('.toolbar');
        expect(await page.locator('.presentation-overlay').count(), name).toBe(0);
        expect(await nodeIds(page), name).toEqual(ids);
        expect(await selectedId(page), name).toBe(selected);
        expect(await viewOf(page), name).toEqual(view);
      }
      // F5 never reloaded the page: the unsaved edit is still there.
      expect(await page.locator('.mind-map-node').count()).toBe(ids.length);
    } finally {
      await s.close();
    }
  });
});
