// Export in the real program: Ctrl+E asks the native export dialog (answered through the shell's dialog
// test hook) and the file lands on disk, an SVG holding the nodes' text, a PNG of twice the canvas's size.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { copyFileSync, mkdtempSync, readFileSync, writeFileSync, appendFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { readPng } from './png';

const shots = join(process.cwd(), 'test-results');
const pressCtrlE = (app: Desktop) =>
  app.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'e', ctrlKey: true, bubbles: true, cancelable: true }))`);
// The toast that reports how an export ended (after "Exporting...", which a slow one shows first).
const toastText = (app: Desktop) => waitFor(() => app.run<string | null>(
  'const t = document.querySelector(".toast"); return t && t.textContent !== "Exporting..." ? t.textContent : null'), 30_000);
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

  it('writes an SVG with the text of the nodes in view on its own background and a PNG of twice the canvas size', async () => {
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
  });
});
