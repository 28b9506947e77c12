// Export in the real program: Ctrl+E asks the native export dialog (answered through the shell's dialog
// test hook) and the file lands on disk, an SVG holding the nodes' text, a PNG of twice the canvas's size.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync, appendFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { readPng, type Picture } from './png';

const shots = join(process.cwd(), 'test-results');
const pressCtrlE = (app: Desktop) =>
  app.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'e', ctrlKey: true, bubbles: true, cancelable: true }))`);
// The toast that reports how an export ended (after "Exporting...", which a slow one shows first).
const toastText = (app: Desktop) => waitFor(() => app.run<string | null>(
  'const t = document.querySelector(".toast"); return t && t.textContent !== "Exporting..." ? t.textContent : null'), 30_000);

interface Box { x: number; y: number; width: number; height: number }

/**
 * The share of the pixels of `box` in the screenshot, outside `mask`, where a colour channel differs by
 * more than 64 from the export (of twice the size, each of its 2 × 2 blocks averaged).
 */
function differingShare(screen: Picture, exported: Picture, box: Box, mask: Box): number {
  let bad = 0;
  let counted = 0;
  for (let y = 0; y < box.height; y++) {
    for (let x = 0; x < box.width; x++) {
      if (x >= mask.x && x < mask.x + mask.width && y >= mask.y && y < mask.y + mask.height) continue;
      counted++;
      const s = screen.rgbAt(box.x + x, box.y + y);
      const blocks = [exported.rgbAt(2 * x, 2 * y), exported.rgbAt(2 * x + 1, 2 * y), exported.rgbAt(2 * x, 2 * y + 1), exported.rgbAt(2 * x + 1, 2 * y + 1)];
      const e = [0, 1, 2].map((c) => blocks.reduce((sum, b) => sum + b[c], 0) / 4);
      if (Math.max(...[0, 1, 2].map((c) => Math.abs(s[c] - e[c]))) > 64) bad++;
    }
  }
  return bad / counted;
}
const toastGone = (app: Desktop) => waitFor(() => app.run<boolean>('return !document.querySelector(".toast")'), 10_000);

describe('export in the desktop program', () => {
  const outside = mkdtempSync(join(tmpdir(), 'tw-export-'));
  const answers = join(outside, 'dialog-answers.txt');
  let app: Desktop;

  beforeAll(async () => {
    writeFileSync(answers, '');
    app = await startDesktop({ env: { TW_TEST_DIALOG_ANSWERS: answers } });
    await waitFor(() => app.run<boolean>('return !!document.querySelector(".mind-map-node")'));
    await new Promise((r) => setTimeout(r, 1000)); // fonts and first layout
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('writes an SVG with the text of the nodes in view and a PNG of twice the canvas size that shows what the canvas shows', async () => {
    const [width, height] = await app.run<[number, number]>(
      'const c = document.querySelector(".canvas-svg"); return [c.clientWidth, c.clientHeight]');
    // The canvas draws a margin around the view; the export holds the nodes that meet the view.
    const texts = await app.run<string[]>(`
      const c = document.querySelector('.canvas-svg').getBoundingClientRect();
      return [...document.querySelectorAll('.mind-map-node')].filter((n) => {
        const r = n.querySelector('.node-shape').getBoundingClientRect();
        return r.right >= c.left && r.left <= c.right && r.bottom >= c.top && r.top <= c.bottom;
      }).map((n) => n.querySelector('.node-text-content').textContent.trim());`);
    expect(texts.length).toBeGreaterThan(0);
    await app.run('document.activeElement && document.activeElement.blur(); window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))');
    const screenPath = join(shots, 'desktop-export-screen.png');
    await app.screenshot(screenPath);

    const svgPath = join(outside, 'map.svg');
    appendFileSync(answers, `${svgPath}\n`);
    await pressCtrlE(app);
    expect(await toastText(app)).toBe('Exported');
    const svg = readFileSync(svgPath, 'utf8');
    expect(svg.startsWith('<svg')).toBe(true);
    for (const t of texts) expect(svg).toContain(t);
    // On its own background, without the controls the screen shows only under the pointer.
    expect(svg).toMatch(/^<svg[^>]*><style>[^]*?<\/style><rect width="100%" height="100%" fill="#0a0a0a"/);
    expect(svg).not.toContain('class="node-collapse-btn"');
    await toastGone(app);

    const pngPath = join(outside, 'map.png');
    appendFileSync(answers, `${pngPath}\n`);
    await pressCtrlE(app);
    expect(await toastText(app)).toBe('Exported');
    expect(existsSync(pngPath)).toBe(true);
    const picture = readPng(readFileSync(pngPath));
    expect([picture.width, picture.height]).toEqual([2 * width, 2 * height]);
    expect(picture.hexAt(2, 2)).toBe('#0a0a0a');
    copyFileSync(pngPath, join(shots, 'desktop-export.png'));
    const [canvas, minimap] = await app.run<[Box, Box]>(`
      const box = (e) => { const r = e.getBoundingClientRect(); return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) }; };
      return [box(document.querySelector('.canvas-svg')), box(document.querySelector('.minimap'))];`);
    const mask = { ...minimap, x: minimap.x - canvas.x, y: minimap.y - canvas.y };
    const share = differingShare(readPng(readFileSync(screenPath)), picture, canvas, mask);
    console.log('desktop share', share);
    expect(share).toBeLessThan(0.002);
  });
});
