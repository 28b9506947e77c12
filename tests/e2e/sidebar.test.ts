// The properties sidebar in the running page: each control is drawn on the canvas at once and undone by
// one Ctrl+Z; shown defaults and limits; the sections of an image node; the actions section.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { drawsOwnGlyphs } from './glyphs';
import { shotPath } from './harness';
import { find, node, openProject, openSidebarOn, savedProject, storedTree } from './sidebarPage';

const drawn = (page: Page, id: string) => page.locator(`.mind-map-node[data-node-id="${id}"]`);

/** WCAG contrast ratio of two computed colours ("rgb(r, g, b)"). */
function contrast(a: string, b: string): number {
  const lum = (c: string) => {
    const [r, g, bl] = c.match(/\d+(\.\d+)?/g)!.slice(0, 3).map((v) => {
      const x = Number(v) / 255;
      return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const undo = async (page: Page) => {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.keyboard.press('Control+z');
};

describe('properties sidebar', () => {
  test('each control draws at once and one Ctrl+Z takes it back', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha')]));
    try {
      const { page } = s;
      await openSidebarOn(page, 'a');
      const sb = page.locator('.sidebar');
      // An ordinary node shows the colours it is drawn with.
      expect(await sb.locator('.color-input-native').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value)))
        .toEqual(['#1a1a1a', '#e0e0e0', '#2a2a2a']);
      expect(await sb.locator('.font-size-value').innerText()).toBe('14px');
      expect(await sb.locator('.prop-label').allInnerTexts()).toEqual(
        ['TEXT', 'TYPE', 'SHAPE', 'COLORS', 'FONT SIZE', 'MARKERS', 'PROGRESS', 'FORMULAS', 'SCRIPTS', 'NOTES', 'ACTIONS']);
      await page.screenshot({ path: shotPath('sidebar-text-node') });

      const shapeTag = () => drawn(page, 'a').locator('.node-shape').evaluate((e) => e.tagName);
      const fill = () => drawn(page, 'a').locator('.node-shape').getAttribute('fill');
      const fontSize = () => drawn(page, 'a').locator('.node-text-content').evaluate((e) => (e as HTMLElement).style.fontSize);
      const markers = () => drawn(page, 'a').locator('.node-marker').allTextContents();
      const bar = () => drawn(page, 'a').locator('.node-progress-bar').count();
      const cases: [string, () => Promise<unknown>, () => Promise<unknown>, unknown, unknown][] = [
        ['shape', () => sb.locator('.shape-btn[title="ellipse"]').click(), shapeTag, 'rect', 'ellipse'],
        ['background', () => sb.locator('.color-input-native').first().fill('#ff0000'), fill, '#1a1a1a', '#ff0000'],
        ['font size', () => sb.locator('.font-size-btn', { hasText: '+' }).click(), fontSize, '14px', '16px'],
        ['marker', () => sb.locator('.marker-btn[title="star"]').click(), markers, [], ['\u2605']],
        ['progress', () => sb.locator('.prop-action-btn', { hasText: 'Add progress bar' }).click(), bar, 0, 1],
      ];
      for (const [name, act, read, before, after] of cases) {
        expect(await read(), name).toEqual(before);
        await act();
        await expect.poll(read, { timeout: 3000 }).toEqual(after);
        await undo(page);
        await expect.poll(read, { timeout: 3000 }).toEqual(before);
      }

      // The progress controls, then the notes (stored when the field is left).
      await sb.locator('.prop-action-btn', { hasText: 'Add progress bar' }).click();
      expect(await sb.locator('.progress-value').innerText()).toBe('0%');
      expect(await sb.locator('.progress-toggle-btn').getAttribute('title')).toBe('Hide label');
      await sb.locator('.progress-slider').fill('60');
      await sb.locator('.progress-toggle-btn').click();
      expect(await sb.locator('.progress-toggle-btn').getAttribute('title')).toBe('Show label');
      await sb.locator('.prop-textarea').fill('Remember the milk');
      await sb.locator('.sidebar-title').click();
      let a = find(await storedTree(page), 'a')!;
      expect([a.progress, a.progressLabel, a.notes]).toEqual([60, false, 'Remember the milk']);
      await undo(page);
      await expect.poll(() => sb.locator('.prop-textarea').inputValue()).toBe('');
      await sb.locator('.progress-remove-btn').click();
      expect(await sb.locator('.prop-action-btn', { hasText: 'Add progress bar' }).count()).toBe(1);
      a = find(await storedTree(page), 'a')!;
      expect(a.progress).toBeNull();
    } finally {
      await s.close();
    }
  });

  test('font size steps by 2 within 10 to 48 from the shown value; the top node shows its own defaults', async () => {
    const s = await openProject(node('root', 'Plan', {}, [
      node('a', 'Big', { style: { fontSize: 51 } }), node('b', 'Small', { style: { fontSize: 9, backgroundColor: 'red' } }),
    ]));
    try {
      const { page } = s;
      const steps: [string, string, number][] = [['a', '+', 48], ['b', '-', 10], ['root', '+', 22], ['root', '-', 20]];
      for (const [id, button, expected] of steps) {
        await openSidebarOn(page, id);
        await page.locator('.font-size-btn', { hasText: button }).click();
        await expect.poll(() => page.locator('.font-size-value').innerText()).toBe(`${expected}px`);
      }
      expect(await page.locator('.color-input-native').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value)))
        .toEqual(['#ffffff', '#0a0a0a', '#ffffff']);
      // A colour a native input cannot show: the input shows black, the swatch the stored colour.
      await openSidebarOn(page, 'b');
      const swatch = page.locator('.sidebar .color-swatch').first();
      expect(await swatch.locator('.color-input-native').inputValue()).toBe('#000000');
      // (The swatch eases from the previous node's colour.)
      await expect.poll(() => swatch.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe('rgb(255, 0, 0)');
      await openSidebarOn(page, 'root');
      // No "Delete node" for the top of the tree.
      expect(await page.locator('.prop-action-btn.danger').count()).toBe(0);
    } finally {
      await s.close();
    }
  });

  test('"Delete node" is offered for every node but the top, whatever the ids; Reset shows after a drag', async () => {
    const s = await openProject(node('top', 'Plan', {}, [node('a', 'Alpha'), node('root', 'Called root')]),
      { manualPositions: { a: { x: 300, y: 200 } } });
    try {
      const { page } = s;
      await openSidebarOn(page, 'top');
      expect(await page.locator('.prop-action-btn.danger').count()).toBe(0);
      await openSidebarOn(page, 'a');
      const actions = page.locator('.sidebar .prop-section').last().locator('.prop-action-btn');
      expect(await actions.allInnerTexts()).toEqual(['Add relationship from this node...', 'Add boundary around children',
        'Reset to auto-layout position', 'Delete node']);
      await page.locator('.prop-action-btn', { hasText: 'Reset to auto-layout position' }).click();
      expect(await page.locator('.prop-action-btn', { hasText: 'Reset to auto-layout position' }).count()).toBe(0);
      await openSidebarOn(page, 'root');
      await page.locator('.prop-action-btn.danger').click();
      await expect.poll(() => page.locator('.mind-map-node[data-node-id="root"]').count()).toBe(0);
      expect(find(await storedTree(page), 'top')!.children.map((c) => c.id)).toEqual(['a']);

    } finally {
      await s.close();
    }
  });

  test('"Add boundary around children" stores one group of the children, undone by one step', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha', {}, [node('a1', 'One'), node('a2', 'Two')])]));
    try {
      const { page } = s;
      await openSidebarOn(page, 'a');
      await page.locator('.prop-action-btn', { hasText: 'Add boundary around children' }).click();
      await storedTree(page);
      const saved = (await savedProject(page)).boundaries;
      expect(saved).toHaveLength(1);
      expect(saved[0].nodeIds).toEqual(['a1', 'a2']);
      await undo(page);
      await storedTree(page);
      expect((await savedProject(page)).boundaries).toEqual([]);
    } finally {
      await s.close();
    }
  });

  test('an image node: size fields keep their minimums, the address field commits on Enter and on leaving', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha'), node('img', 'Pic', { type: 'image', size: { width: 300, height: 200 } })]));
    try {
      const { page } = s;
      await openSidebarOn(page, 'a');
      await page.locator('.node-type-btn[title="Image"]').click();
      expect(await page.locator('.size-input').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['', '']);
      await page.locator('.size-input').first().fill('3');
      expect(find(await storedTree(page), 'a')!.size).toEqual({ width: 120, height: 180 });

      await openSidebarOn(page, 'img');
      await page.locator('.size-input').nth(1).fill('');
      expect(find(await storedTree(page), 'img')!.size).toEqual({ width: 300, height: 80 });
      const field = page.locator('.sidebar input[placeholder="Image URL or path..."]');
      await field.fill('data:image/gif;base64,R0lGODlhAQABAAAAACw=');
      await field.press('Enter');
      expect(find(await storedTree(page), 'img')!.imageUrl).toBe('data:image/gif;base64,R0lGODlhAQABAAAAACw=');
      await page.screenshot({ path: shotPath('sidebar-image-node') });
    } finally {
      await s.close();
    }
  });

  test('a very flat picture is stored at least 1 px high; a canvas that cannot encode keeps the picture as read', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha'), node('img', 'Pic', { type: 'image' })]));
    try {
      const { page } = s;
      // A 4000 × 1 PNG, drawn by the page's own canvas.
      const flat = await page.evaluate(() => {
        const c = document.createElement('canvas');
        c.width = 4000;
        c.height = 1;
        const ctx = c.getContext('2d')!;
        ctx.fillStyle = '#4a9eff';
        ctx.fillRect(0, 0, 4000, 1);
        return c.toDataURL('image/png');
      });
      const file = { name: 'flat.png', mimeType: 'image/png', buffer: Buffer.from(flat.split(',')[1], 'base64') };
      const sizeOf = (url: string) => page.evaluate((src) => new Promise<[number, number]>((ok, fail) => {
        const img = new Image();
        img.onload = () => ok([img.naturalWidth, img.naturalHeight]);
        img.onerror = () => fail(new Error('not a picture: ' + src.slice(0, 20)));
        img.src = src;
      }), url);
      const address = page.locator('.sidebar input[placeholder="Image URL or path..."]');

      await openSidebarOn(page, 'img');
      await page.locator('.sidebar input[type=file]').setInputFiles(file);
      await expect.poll(() => address.inputValue()).toMatch(/^data:image\/webp;base64,/);
      const stored = find(await storedTree(page), 'img')!.imageUrl as string;
      expect(stored).toBe(await address.inputValue());
      expect(await sizeOf(stored)).toEqual([1600, 1]);

      // A drawing canvas whose encoders answer no picture at all ("data:,"): the file is stored as read.
      await page.evaluate(() => { HTMLCanvasElement.prototype.toDataURL = () => 'data:,'; });
      await page.locator('.sidebar input[type=file]').setInputFiles(file);
      await expect.poll(() => address.inputValue()).toMatch(/^data:image\/png;base64,/);
      expect(find(await storedTree(page), 'img')!.imageUrl).toBe(flat);
    } finally {
      await s.close();
    }
  });

  test('with no node selected only the header and the hint show; the context menu opens the sidebar', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha')]));
    try {
      const { page } = s;
      await page.locator('.mind-map-node[data-node-id="a"] .node-shape').click({ button: 'right' });
      await page.locator('.context-menu-item', { hasText: 'Properties' }).click();
      await page.locator('.sidebar').waitFor();
      await page.locator('.canvas-container').click({ position: { x: 30, y: 30 } });
      await expect.poll(() => page.locator('.sidebar-content').innerText()).toBe('Select a node to edit its properties');
      expect(await page.locator('.sidebar .prop-section').count()).toBe(0);
      await page.locator('.sidebar-close-btn').click();
      expect(await page.locator('.sidebar').count()).toBe(0);
    } finally {
      await s.close();
    }
  });

  test('in every theme the active type reads against its fill, and every shape button draws its glyph', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha')]));
    try {
      const { page } = s;
      for (const theme of ['tarnwick', 'nord', 'catppuccin', 'rose-pine', 'solarized-light']) {
        await page.evaluate((t) => localStorage.setItem('tarnwick-theme', JSON.stringify({ activeTheme: t })), theme);
        await page.reload();
        await page.locator('.mind-map-node[data-node-id="a"]').waitFor();
        await openSidebarOn(page, 'a');
        const [color, fill] = await page.locator('.node-type-btn.active').evaluate((e) =>
          [getComputedStyle(e).color, getComputedStyle(e).backgroundColor]);
        expect(contrast(color, fill), `${theme}: ${color} on ${fill}`).toBeGreaterThanOrEqual(3);
        if (theme === 'tarnwick') {
          const shapes = page.locator('.shape-btn');
          expect(await shapes.allTextContents()).toEqual(['\u25A2', '\u25A1', '\u2B2D', '\u25C7', '\u2B2C']);
          expect(await shapes.evaluateAll(drawsOwnGlyphs)).toEqual([true, true, true, true, true]);
          await page.locator('.prop-section', { has: page.locator('.node-type-selector') }).screenshot({ path: shotPath('sidebar-type-buttons') });
          await page.locator('.shape-selector').screenshot({ path: shotPath('sidebar-shape-buttons') });
        }
      }
    } finally {
      await s.close();
    }
  });

  test('the minimap keeps to the bottom right corner of the canvas area beside the open sidebar', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha'), node('b', 'Beta')]));
    try {
      const { page } = s;
      for (const [width, sidebarWidth] of [[1280, 280], [900, 240]]) {
        await page.setViewportSize({ width, height: 800 });
        await page.click('.toolbar-btn[title="Fit to Screen"]');
        await openSidebarOn(page, 'a');
        const [area, sidebar, minimap] = await Promise.all(
          ['.canvas-area', '.sidebar', '.minimap'].map(async (sel) => (await page.locator(sel).boundingBox())!));
        expect(sidebar.width, `${width}`).toBe(sidebarWidth);
        expect([area.x + area.width - (minimap.x + minimap.width), area.y + area.height - (minimap.y + minimap.height)],
          `${width}`).toEqual([16, 16]);
        expect(minimap.x + minimap.width, `${width}`).toBeLessThanOrEqual(sidebar.x);
        await page.screenshot({ path: shotPath(`sidebar-minimap-${width}`) });
      }
    } finally {
      await s.close();
    }
  });
});
