// Export of the canvas (desktop: SVG or PNG through the export dialog and write_file; web: a PNG download)
// and the downscaling of pictures chosen for image nodes.
import { describe, expect, test } from 'vitest';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname } from 'node:path';
import type { Page } from 'playwright-core';
import { openPage, shotPath } from './harness';
import { desktopInit } from './frame-shell-double';
import { node, openProject, openSidebarOn, storedTree, find } from './sidebarPage';

// A map wider than the window: "Far away" is placed well outside the view, so the canvas does not draw it.
const map = node('root', 'Plan', {}, [node('a', 'Alpha'), node('b', 'Beta'), node('far', 'Far away')]);
const farOff = { manualPositions: { far: { x: 6000, y: 3000 } } };

const tw = (page: Page) => page.evaluate(() => (window as any).__tw as { calls: { cmd: string; args: any }[]; files: Record<string, any> });
const setFake = (page: Page, patch: object) => page.evaluate((p) => Object.assign((window as any).__tw, p), patch);
/** The toast that reports how an export ended (after "Exporting...", which a slow one shows first). */
const toastText = async (page: Page) => {
  const t = page.locator('.toast', { hasNotText: 'Exporting...' });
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

interface Box { x: number; y: number; width: number; height: number }

/**
 * Compares two pictures of one size pixel by pixel, the PNG `expected` (base64) against `actual`, a PNG
 * (base64) or an SVG (its text) drawn on a white page at that size: the share of pixels outside `mask`
 * (in pixels of the pictures) where a colour channel differs by more than 64, and the bottom-left pixel
 * of `actual` (the map below leaves it empty).
 */
function comparePictures(page: Page, expected: string, actual: string, mask: Box) {
  return page.evaluate(async ({ expected, actual, mask }) => {
    const load = async (src: string) => {
      const img = new Image();
      img.src = src;
      await img.decode();
      return img;
    };
    const a = await load('data:image/png;base64,' + expected);
    const b = await load(actual.startsWith('<svg') ? 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(actual) : 'data:image/png;base64,' + actual);
    const w = a.naturalWidth;
    const h = a.naturalHeight;
    const pixels = (img: HTMLImageElement) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const ctx = c.getContext('2d')!;
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, w, h);
      ctx.drawImage(img, 0, 0, w, h);
      return ctx.getImageData(0, 0, w, h);
    };
    const pa = pixels(a);
    const pb = pixels(b);
    let bad = 0;
    let counted = 0;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const i = (y * w + x) * 4;
        if (x >= mask.x && x < mask.x + mask.width && y >= mask.y && y < mask.y + mask.height) continue;
        counted++;
        const d = Math.max(Math.abs(pa.data[i] - pb.data[i]), Math.abs(pa.data[i + 1] - pb.data[i + 1]), Math.abs(pa.data[i + 2] - pb.data[i + 2]));
        if (d > 64) bad++;
      }
    }
    return {
      size: [b.naturalWidth || w, b.naturalHeight || h], expectedSize: [w, h], share: bad / counted,
      corner: Array.from(pb.data.slice((h - 1) * w * 4, (h - 1) * w * 4 + 3)),
    };
  }, { expected, actual, mask });
}

// A map wider and taller than the window: eight topics of five ideas, one topic collapsed, one in colour,
// one with styled text, a picture by its address, a labelled relationship, and a node placed far outside
// the view.
const topic = (i: number, extra: object = {}) =>
  node(`t${i}`, `Topic ${i}`, extra, Array.from({ length: 5 }, (_, j) => node(`t${i}-${j}`, `Idea ${i}.${j} with a few words`)));
const largeMap = node('root', 'Plan', {}, [
  topic(0), node('t1', 'Design the **interface** with `code`', {}, [node('t1-0', 'Sketch', { type: 'image', imageUrl: 'favicon.png' })]),
  topic(2, { style: { backgroundColor: '#1e3a5f', borderColor: '#4a90d9' } }), topic(3, { collapsed: true }),
  topic(4), topic(5), topic(6), topic(7), node('far', 'Far away'),
]);
const largeProject = {
  projectName: 'Large', root: largeMap, manualPositions: { far: { x: 6000, y: 3000 } },
  relationships: [{ id: 'r1', fromId: 't0', toId: 't2', label: 'depends on', style: { color: '#ff8800', dashed: true } }],
};

describe('export', () => {
  test('desktop: SVG text for a ".svg" path in any case, PNG bytes of twice the canvas size otherwise', async () => {
    const s = await openProject(map, farOff);
    try {
      const { page } = s;
      expect(await page.locator('.mind-map-node[data-node-id="far"]').count()).toBe(0);
      expect(await page.locator('[title="Export (Ctrl+E)"]').isDisabled()).toBe(false);
      const [w, h] = await canvasSize(page);
      await mkdir(dirname(shotPath('export-desktop-svg')), { recursive: true });
      const cases: [string, 'svg' | 'png'][] = [['/x/map.svg', 'svg'], ['/x/map.SVG', 'svg'], ['/x/map.png', 'png'], ['/x/map', 'png']];
      for (const [path, kind] of cases) {
        await setFake(page, { saveAnswer: path });
        await page.keyboard.press('Control+e');
        expect(await toastText(page), path).toBe('Exported');
        const written = (await tw(page)).files[path];
        if (kind === 'svg') {
          expect(written.encoding).toBeNull();
          expect(written.data.startsWith('<svg')).toBe(true);
          // The nodes in view, not the one far outside it.
          for (const text of ['Plan', 'Alpha', 'Beta']) expect(written.data, text).toContain(text);
          expect(written.data).not.toContain('Far away');
          // Of the typeface's faces, the one that holds the Latin text, embedded as data.
          const faces = written.data.match(/@font-face[^}]*}/g) ?? [];
          expect(faces.length).toBe(1);
          expect(faces[0]).toMatch(/src: url\("?data:/);
          expect(faces[0]).toMatch(/U\+0+-0*FF\b/i);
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
      expect((await tw(page)).files['/x/narrow.svg'].data).toMatch(/^<svg/);
    } finally {
      await s.close();
    }
  }, 120_000);

  test('a map larger than the window exports what the canvas shows: the PNG and the SVG match a screenshot of it', async () => {
    const s = await openPage({
      init: desktopInit({ files: { '/p/large.twkm': largeProject }, last: { type: 'local', path: '/p/large.twkm' } }),
      viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2,
    });
    try {
      const { page } = s;
      await page.waitForSelector('.mind-map-node[data-node-id="t0"]', { timeout: 15_000 });
      // No selection on the screen either.
      await page.keyboard.press('Escape');
      await page.locator('.node-selected').waitFor({ state: 'detached' });
      await page.evaluate(() => document.fonts.ready);
      await page.waitForTimeout(1000); // the nodes' glide to their first places
      const canvas = (await page.locator('.canvas-svg').boundingBox())!;
      const minimap = (await page.locator('.minimap').boundingBox())!;
      // The minimap lies over the canvas; the export has none.
      const mask = { x: 2 * (minimap.x - canvas.x), y: 2 * (minimap.y - canvas.y), width: 2 * minimap.width, height: 2 * minimap.height };
      const screen = (await page.screenshot({ clip: canvas })).toString('base64');
      await mkdir(dirname(shotPath('export-large-screen')), { recursive: true });
      await writeFile(shotPath('export-large-screen'), Buffer.from(screen, 'base64'));

      await setFake(page, { saveAnswer: '/x/large.png' });
      await page.keyboard.press('Control+e');
      expect(await toastText(page)).toBe('Exported');
      const png = (await tw(page)).files['/x/large.png'].data as string;
      await writeFile(shotPath('export-large-png'), Buffer.from(png, 'base64'));
      const p = await comparePictures(page, screen, png, mask);
      expect(p.size).toEqual([2 * canvas.width, 2 * canvas.height]);
      expect(p.size).toEqual(p.expectedSize);
      expect(p.corner).toEqual([10, 10, 10]);
      expect(p.share).toBeLessThan(1e-4);

      await setFake(page, { saveAnswer: '/x/large.svg' });
      await page.keyboard.press('Control+e');
      expect(await toastText(page)).toBe('Exported');
      const svg = (await tw(page)).files['/x/large.svg'].data as string;
      await writeFile(shotPath('export-large-svg').replace(/png$/, 'svg'), svg);
      // Drawn on a white page, the SVG shows the canvas too, on its own dark background.
      const v = await comparePictures(page, screen, svg, mask);
      expect(v.corner).toEqual([10, 10, 10]);
      expect(v.share).toBeLessThan(1e-4);
      expect(svg).toMatch(/^<svg[^>]*><style>[^]*?<\/style><rect width="100%" height="100%" fill="#0a0a0a"/);
      expect(svg).not.toContain('class="node-collapse-btn"');
      expect(svg).toMatch(/<path class="relationship-line"[^>]*opacity="0.6"/);

      // Every node that meets the view, and none far outside it (the screen draws a margin around the view).
      const exported = [...svg.matchAll(/data-node-id="([^"]+)"/g)].map((m) => m[1]);
      const drawn = await page.evaluate(() => [...document.querySelectorAll('.mind-map-node')].map((el) => {
        const r = el.querySelector('.node-shape')!.getBoundingClientRect();
        return { id: el.getAttribute('data-node-id')!, x: r.x, y: r.y, width: r.width, height: r.height };
      }));
      const meets = (r: Box, slack: number) => r.x <= canvas.x + canvas.width + slack && r.x + r.width >= canvas.x - slack
        && r.y <= canvas.y + canvas.height + slack && r.y + r.height >= canvas.y - slack;
      const inView = drawn.filter((r) => meets(r, 0)).map((r) => r.id);
      expect(inView.length).toBeGreaterThan(10);
      expect(drawn.length).toBeGreaterThan(inView.length);
      expect(exported.filter((id) => inView.includes(id)).sort()).toEqual([...inView].sort());
      for (const id of exported) expect(meets(drawn.find((r) => r.id === id)!, 60), id).toBe(true);
      expect(exported).not.toContain('far');
    } finally {
      await s.close();
    }
  }, 120_000);

  test('an export still running after 300 ms shows "Exporting..." until its result replaces it', async () => {
    const s = await openProject(map, farOff);
    try {
      const { page } = s;
      const toast = page.locator('.toast');
      for (const [failWrite, result] of [[null, 'Exported'], ['No space left on device (os error 28)', 'Export failed']] as const) {
        await setFake(page, { saveAnswer: '/x/held.png', hold: ['write_file'], failWrite });
        await page.keyboard.press('Control+e');
        await expect.poll(() => toast.innerText(), { timeout: 10_000 }).toBe('Exporting...');
        // It stays beyond a toast's usual 2 s.
        await page.waitForTimeout(2500);
        expect(await toast.innerText()).toBe('Exporting...');
        await page.waitForFunction(() => (window as any).__tw.release('write_file'));
        await expect.poll(() => toast.innerText(), { timeout: 10_000 }).toBe(result);
        await toast.waitFor({ state: 'detached', timeout: 5000 });
      }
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
        // The toast shows for 2 s: read it while the picture is checked.
        const toast = toastText(page);
        expect(download.suggestedFilename()).toBe(file);
        const bytes = await readFile((await download.path())!);
        expect(await pngFacts(page, bytes.toString('base64'))).toEqual({ width: 2 * w, height: 2 * h, corner: [10, 10, 10], rootText: true });
        expect(await toast).toBe('Exported');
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
