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
 * The share of the pixels of `box` in the screenshot, outside `mask` (in the box's own coordinates), where
 * a colour channel differs by more than 64 from the export of twice the size, each 2 × 2 block averaged.
 */
function differingShare(screen: Picture, exported: Picture, box: Box, mask: Box): number {
  let bad = 0;
  let counted = 0;
  for (let y = 0; y < box.height; y++) {
    for (let x = 0; x < box.width; x++) {
      if (x >= mask.x && x < mask.x + mask.width && y >= mask.y && y < mask.y + mask.height) continue;
      counted++;
      const s = screen.rgbAt(box.x + x, box.y + y);
      const block = [exported.rgbAt(2 * x, 2 * y), exported.rgbAt(2 * x + 1, 2 * y), exported.rgbAt(2 * x, 2 * y + 1), exported.rgbAt(2 * x + 1, 2 * y + 1)];
      const e = [0, 1, 2].map((c) => block.reduce((sum, b) => sum + b[c], 0) / 4);
      if ([0, 1, 2].some((c) => Math.abs(s[c] - e[c]) > 64)) bad++;
    }
  }
  return bad / counted;
}

/** A project of n nodes, breadth first, five children each: wider and taller than the window. */
function largeProject(n: number) {
  const node = (i: number) => ({
    id: `n${i}`, text: `Node ${i} idea text`, type: 'text', imageUrl: '', size: null, children: [] as object[],
    collapsed: false, notes: '', markers: [], formulas: {}, vars: {}, actions: [],
    style: { backgroundColor: null, textColor: null, borderColor: null, shape: 'rounded-rect', fontSize: null },
  });
  const root = node(0);
  const queue = [root];
  for (let made = 1; made < n;) {
    const parent = queue.shift()!;
    for (let k = 0; k < 5 && made < n; k++, made++) {
      const child = node(made);
      parent.children.push(child);
      queue.push(child);
    }
  }
  return { projectName: 'Large', root, relationships: [], boundaries: [], manualPositions: {}, anchorOverrides: {}, cloudSync: false, version: 1 };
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

describe('export of a map larger than the window', () => {
  const outside = mkdtempSync(join(tmpdir(), 'tw-export-large-'));
  const answers = join(outside, 'dialog-answers.txt');
  let app: Desktop;

  beforeAll(async () => {
    writeFileSync(answers, '');
    const project = join(outside, 'large.twkm');
    writeFileSync(project, JSON.stringify(largeProject(156)));
    app = await startDesktop({
      files: { '.config/com.tarnwick.mindmapapp/.last_project': JSON.stringify({ type: 'local', path: project }) },
      env: { TW_TEST_DIALOG_ANSWERS: answers },
    });
    await waitFor(() => app.run<boolean>('return !!document.querySelector(".mind-map-node[data-node-id=n0]")'), 30_000);
    await app.runAsync('await document.fonts.ready;');
    // The nodes glide to their first places: wait until two looks 300 ms apart find them where they were.
    const places = () => app.run<string>('return [...document.querySelectorAll(".node-shape")].map((n) => JSON.stringify(n.getBoundingClientRect())).join()');
    let before = await places();
    await waitFor(async () => {
      await new Promise((r) => setTimeout(r, 300));
      const now = await places();
      const still = now === before;
      before = now;
      return still;
    }, 30_000);
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('writes a PNG that matches a screenshot of the canvas and an SVG of the nodes that meet the view', async () => {
    // No selection and no pointer over the canvas: the export shows neither.
    await app.run('document.activeElement && document.activeElement.blur(); window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))');
    await waitFor(() => app.run<boolean>('return !document.querySelector(".node-selected")'));
    const screenPath = join(shots, 'desktop-export-large-screen.png');
    await app.screenshot(screenPath);
    // Read after the screenshot: the minimap shows once the overview is drawn, perhaps only now.
    const [canvas, minimap, drawn] = await app.run<[Box, Box | null, (Box & { id: string })[]]>(`
      const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect(); return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) }; };
      return [box(document.querySelector('.canvas-svg')), box(document.querySelector('.minimap')),
        [...document.querySelectorAll('.mind-map-node')].map((n) => ({ id: n.getAttribute('data-node-id'), ...box(n.querySelector('.node-shape')) }))];`);

    const pngPath = join(outside, 'large.png');
    appendFileSync(answers, `${pngPath}\n`);
    await pressCtrlE(app);
    expect(await toastText(app)).toBe('Exported');
    copyFileSync(pngPath, join(shots, 'desktop-export-large.png'));
    const picture = readPng(readFileSync(pngPath));
    expect([picture.width, picture.height]).toEqual([2 * canvas.width, 2 * canvas.height]);
    // The minimap lies over the canvas; the export has none.
    const mask = minimap ? { ...minimap, x: minimap.x - canvas.x, y: minimap.y - canvas.y } : { x: 0, y: 0, width: 0, height: 0 };
    expect(differingShare(readPng(readFileSync(screenPath)), picture, canvas, mask)).toBeLessThan(0.002);
    await toastGone(app);

    const svgPath = join(outside, 'large.svg');
    appendFileSync(answers, `${svgPath}\n`);
    await pressCtrlE(app);
    expect(await toastText(app)).toBe('Exported');
    const exported = [...readFileSync(svgPath, 'utf8').matchAll(/data-node-id="([^"]+)"/g)].map((m) => m[1]);
    // Every node that meets the view, and none beyond the canvas's margin around it.
    const meets = (r: Box, slack: number) => r.x <= canvas.x + canvas.width + slack && r.x + r.width >= canvas.x - slack
      && r.y <= canvas.y + canvas.height + slack && r.y + r.height >= canvas.y - slack;
    const inView = drawn.filter((r) => meets(r, 0)).map((r) => r.id);
    expect(inView.length).toBeGreaterThan(10);
    expect(inView.length).toBeLessThan(156);
    expect(exported.filter((id) => inView.includes(id)).sort()).toEqual([...inView].sort());
    for (const id of exported) expect(meets(drawn.find((r) => r.id === id)!, 60), id).toBe(true);
  });
});
