// Export of the canvas (desktop: SVG or PNG through the export dialog and write_file; web: a PNG download)
// and the downscaling of pictures chosen for image nodes.
import { describe, expect, test } from 'vitest';
import { readFile, writeFile } from 'node:fs/promises';
import type { Page } from 'playwright-core';
import { openPage, shotPath } from './harness';
import { desktopInit } from './frame-shell-double';
import { node, openProject, openSidebarOn, storedTree, find } from './sidebarPage';

// A map wider than the window: "Far away" is placed well outside the view, so the canvas does not draw it.
const map = node('root', 'Plan', {}, [node('a', 'Alpha'), node('b', 'Beta'), node('far', 'Far away')]);
const farOff = { manualPositions: { far: { x: 6000, y: 3000 } } };

const tw = (page: Page) => page.evaluate(() => (window as any).__tw as { calls: { cmd: string; args: any }[]; files: Record<string, any> });
const setFake = (page: Page, patch: object) => page.evaluate((p) => Object.assign((window as any).__tw, p), patch);
const toastText = async (page: Page) => {
  const t = page.locator('.toast');
  await t.waitFor({ timeout: 15_000 });
  const text = await t.innerText();
  await t.waitFor({ state: 'detached', timeout: 5000 });
  return text;
};

/** Width, height and the top-left pixel of a PNG given as base64, decoded by the browser. */
function pngFacts(page: Page, base64: string) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const ctx = c.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const [r, g, b] = ctx.getImageData(2, 2, 1, 1).data;
    // The root sits in the middle, white with dark text: some dark pixel inside its box.
    const middle = ctx.getImageData(c.width / 2 - 100, c.height / 2 - 20, 200, 40).data;
    let rootText = false;
    for (let i = 0; i < middle.length; i += 4) if (middle[i] < 100) rootText = true;
    return { width: img.naturalWidth, height: img.naturalHeight, corner: [r, g, b], rootText };
  }, base64);
}

const canvasSize = (page: Page) => page.locator('.canvas-svg').first().evaluate((e) => [e.clientWidth, e.clientHeight]);

describe('export', () => {
  test('desktop: SVG text for a ".svg" path in any case, PNG bytes of twice the canvas size otherwise', async () => {
    const s = await openProject(map, farOff);
    try {
      const { page } = s;
      expect(await page.locator('.mind-map-node[data-node-id="far"]').count()).toBe(0);
      expect(await page.locator('[title="Export (Ctrl+E)"]').isDisabled()).toBe(false);
      const [w, h] = await canvasSize(page);
      const cases: [string, 'svg' | 'png'][] = [['/x/map.svg', 'svg'], ['/x/map.SVG', 'svg'], ['/x/map.png', 'png'], ['/x/map', 'png']];
      for (const [path, kind] of cases) {
        await setFake(page, { saveAnswer: path });
        await page.keyboard.press('Control+e');
        expect(await toastText(page), path).toBe('Exported');
        const written = (await tw(page)).files[path];
        if (kind === 'svg') {
          expect(written.encoding).toBeNull();
          expect(written.data.startsWith('<svg')).toBe(true);
          // Every node's text, the one outside the view included.
          for (const text of ['Plan', 'Alpha', 'Beta', 'Far away']) expect(written.data, text).toContain(text);
          await writeFile(shotPath('export-desktop-svg').replace(/png$/, 'svg'), written.data);
        } else {
          expect(written.encoding).toBe('base64');
          expect(await pngFacts(page, written.data)).toEqual({ width: 2 * w, height: 2 * h, corner: [10, 10, 10], rootText: true });
          await writeFile(shotPath('export-desktop-png'), Buffer.from(written.data, 'base64'));
        }
      }
      const dialog = (await tw(page)).calls.find((c) => c.cmd === 'plugin:dialog|save')!;
      expect(dialog.args.options).toMatchObject({
        title: 'Export Mind Map', defaultPath: 'Side.png',
        filters: [{ name: 'PNG Image', extensions: ['png'] }, { name: 'SVG Image', extensions: ['svg'] }],
      });
      // The drawing made for the export is gone again.
      expect(await page.locator('.canvas-svg').count()).toBe(1);

      // Cancelled: nothing written, nothing shown. A refused write: "Export failed".
      const writes = async () => (await tw(page)).calls.filter((c) => c.cmd === 'write_file').length;
      const before = await writes();
      await setFake(page, { saveAnswer: null });
      await page.click('[title="Export (Ctrl+E)"]');
      await page.waitForTimeout(500);
      expect(await page.locator('.toast').count()).toBe(0);
      expect(await writes()).toBe(before);
      await setFake(page, { saveAnswer: '/x/fail.png', failWrite: 'No space left on device (os error 28)' });
      await page.click('[title="Export (Ctrl+E)"]');
      expect(await toastText(page)).toBe('Export failed');

      // The overflow menu of a narrow window exports too.
      await setFake(page, { saveAnswer: '/x/narrow.svg', failWrite: null });
      await page.setViewportSize({ width: 700, height: 900 });
      await page.click('.mobile-menu-btn');
      await page.locator('.mobile-menu-item', { hasText: 'Export' }).click();
      expect(await toastText(page)).toBe('Exported');
      expect((await tw(page)).files['/x/narrow.svg'].data).toContain('Far away');
    } finally {
      await s.close();
    }
  });

  test('web build: a PNG download under the filtered project name; the rasteriser loads with the first PNG', async () => {
    const s = await openPage({ init: desktopInit({ bridgeGoneAfterStart: true }) });
    try {
      const { page } = s;
      await page.waitForSelector('.mind-map-node', { timeout: 15_000 });
      const scripts = () => page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.endsWith('.js')).length);
      const loaded = await scripts();
      const [w, h] = await canvasSize(page);
      const names: [string, string][] = [['Q3: Launch!', 'Q3 Launch.png'], ['', 'mindmap.png']];
      for (const [projectName, file] of names) {
        await page.locator('.project-name-input').fill(projectName);
        const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+e')]);
        expect(download.suggestedFilename()).toBe(file);
        const bytes = await readFile((await download.path())!);
        expect(await pngFacts(page, bytes.toString('base64'))).toEqual({ width: 2 * w, height: 2 * h, corner: [10, 10, 10], rootText: true });
        expect(await toastText(page)).toBe('Exported');
      }
      expect(await scripts()).toBeGreaterThan(loaded);
    } finally {
      await s.close();
    }
  });
});

/** A picture of w × h as a data URL of the given type, made by the browser. */
function picture(page: Page, w: number, h: number, type: string) {
  return page.evaluate(([w, h, type]) => {
    const c = document.createElement('canvas');
    c.width = w as number;
    c.height = h as number;
    const ctx = c.getContext('2d')!;
    ctx.fillStyle = '#3366cc';
    ctx.fillRect(0, 0, w as number, h as number);
    return c.toDataURL(type as string, 0.9);
  }, [w, h, type] as const);
}

const fileOf = (name: string, dataUrl: string) => {
  const [head, body] = dataUrl.split(',');
  return { name, mimeType: head.slice(5, head.indexOf(';')), buffer: Buffer.from(body, 'base64') };
};

const facts = (page: Page, url: string) => page.evaluate(async (u) => {
  const img = new Image();
  img.src = u;
  try { await img.decode(); } catch { return { type: u.slice(0, 20), width: 0, height: 0 }; }
  return { type: u.slice(5, u.indexOf(';')), width: img.naturalWidth, height: img.naturalHeight };
}, url);

describe('picture downscaling', () => {
  test('the sidebar stores a chosen picture at most 1600 px on its longer side, as WebP', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha'), node('img', 'Pic', { type: 'image' })]));
    try {
      const { page } = s;
      await openSidebarOn(page, 'img');
      const input = page.locator('.sidebar input[type=file]');
      const field = page.locator('.sidebar input[placeholder="Image URL or path..."]');
      const smallWebp = await picture(page, 500, 500, 'image/webp');
      const cases: [string, string, { type: string; width: number; height: number } | 'same'][] = [
        ['big.png', await picture(page, 4000, 3000, 'image/png'), { type: 'image/webp', width: 1600, height: 1200 }],
        ['tall.jpg', await picture(page, 1200, 3000, 'image/jpeg'), { type: 'image/webp', width: 640, height: 1600 }],
        ['small.png', await picture(page, 500, 500, 'image/png'), { type: 'image/webp', width: 500, height: 500 }],
        ['small.webp', smallWebp, 'same'],
        ['notes.txt', 'data:text/plain;base64,' + Buffer.from('not a picture').toString('base64'), 'same'],
      ];
      for (const [name, dataUrl, expected] of cases) {
        const before = await field.inputValue();
        await input.setInputFiles(fileOf(name, dataUrl));
        await expect.poll(() => field.inputValue(), { timeout: 10_000 }).not.toBe(before);
        const stored = await field.inputValue();
        if (expected === 'same') expect(stored, name).toBe(dataUrl);
        else expect(await facts(page, stored), name).toEqual(expected);
        // The input is emptied, so the same file can be chosen again.
        expect(await input.inputValue()).toBe('');
      }
      expect(find(await storedTree(page), 'img')!.imageUrl.startsWith('data:text/plain')).toBe(true);

      // A file that cannot be read leaves the node as it was.
      const kept = await field.inputValue();
      await page.evaluate(() => {
        FileReader.prototype.readAsDataURL = function (this: FileReader) {
          setTimeout(() => this.dispatchEvent(new ProgressEvent('error')), 0);
        };
      });
      await input.setInputFiles(fileOf('big.png', await picture(page, 4000, 3000, 'image/png')));
      await page.waitForTimeout(500);
      expect(await field.inputValue()).toBe(kept);
      expect(find(await storedTree(page), 'img')!.imageUrl).toBe(kept);
    } finally {
      await s.close();
    }
  });

  test('the image node on the canvas stores a 4000 × 3000 picture at 1600 × 1200', async () => {
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Alpha'), node('img', 'Pic', { type: 'image' })]));
    try {
      const { page } = s;
      const big = await picture(page, 4000, 3000, 'image/png');
      await page.locator('.mind-map-node[data-node-id="img"] input[type=file]').setInputFiles(fileOf('big.png', big));
      await page.locator('.mind-map-node[data-node-id="img"] .node-image').waitFor({ timeout: 10_000 });
      const url = find(await storedTree(page), 'img')!.imageUrl;
      expect(await facts(page, url)).toEqual({ type: 'image/webp', width: 1600, height: 1200 });
      await openSidebarOn(page, 'img');
      await page.screenshot({ path: shotPath('sidebar-image-node-picture') });
    } finally {
      await s.close();
    }
  });
});
