// Drop-down lists in the real program, in every theme: the closed field shows its choice in the
// theme's colours, and the list that opens (the engine's own window, drawn in the desktop's colours)
// can be read. The list is opened with a real mouse click on the X server, where the picture is taken.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { execFile } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startDesktop, waitFor, type Desktop } from './driver';
import { readPng, textContrast, type Area } from './png';

const x = promisify(execFile);
const shots = join(process.cwd(), 'test-results');
const themes = ['tarnwick', 'nord', 'catppuccin', 'rose-pine', 'solarized-light'];
/** Enough for ordinary text (the WCAG figure for body text). */
const readable = 4.5;

let app: Desktop;
beforeAll(async () => {
  app = await startDesktop();
  await waitFor(() => app.run<boolean>('return !!document.querySelector(".mind-map-node .node-shape")'));
  // The window opens larger than the test screen: brought within it, the sidebar's lists can be clicked.
  await x('xdotool', ['search', '--name', '^Tarnwick Mindmap$', 'windowsize', '1400', '900']);
  await waitFor(() => app.run<boolean>('return window.innerWidth <= 1400'));
});
afterAll(async () => {
  await app?.stop();
});

const areaOf = (selector: string) => app.run<Area>(
  `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height };`);

/** The contrast of the closed field's text (its left part, where the choice is written). */
async function fieldContrast(selector: string, name: string): Promise<number> {
  const a = await areaOf(selector);
  const path = join(shots, `desktop-select-${name}.png`);
  await app.screenshot(path);
  return textContrast(readPng(await readFile(path)), { x: a.x + 3, y: a.y + 3, w: a.w * 0.5, h: a.h - 6 });
}

/** The program's windows besides the main one, as X places them. */
async function popups(): Promise<Area[]> {
  const { stdout } = await x('xwininfo', ['-root', '-tree']);
  return stdout.split('\n').filter((l) => /^ {5}0x\w+ "tarnwick-mindmap"/.test(l)).map((l) => {
    const [, w, h, px, py] = /(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/.exec(l)!.map(Number);
    return { x: px, y: py, w, h };
  }).filter((a) => a.w > 40 && a.h > 40);
}

/** Opens the list with a click on the field, photographs the screen and answers the list's contrast. */
async function listContrast(selector: string, name: string): Promise<number> {
  const a = await areaOf(selector);
  await x('xdotool', ['mousemove', String(Math.round(a.x + a.w / 2)), String(Math.round(a.y + a.h / 2)), 'click', '1']);
  const [list] = await waitFor(async () => { const p = await popups(); return p.length > 0 && p; });
  await new Promise((r) => setTimeout(r, 500));
  const { stdout } = await x('import', ['-window', 'root', 'PNG24:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  await writeFile(join(shots, `desktop-select-${name}-open.png`), stdout);
  await x('xdotool', ['key', 'Escape']);
  await waitFor(async () => (await popups()).length === 0);
  return textContrast(readPng(stdout), { x: list.x + 2, y: list.y + 2, w: list.w - 4, h: list.h - 4 });
}

it('the custom theme\'s "Start from" list reads in every theme, closed and open', async () => {
  await app.run('document.querySelector(\'.toolbar button[title="Settings"]\').click()');
  await waitFor(() => app.run<boolean>('return !!document.querySelector(".settings-menu-item:not(.coming-soon)")'));
  await app.run('document.querySelector(".settings-menu-item:not(.coming-soon)").click()');
  await waitFor(() => app.run<boolean>('return !!document.querySelector(".custom-theme-select")'));
  const seen: Record<string, [number, number]> = {};
  for (const theme of themes) {
    await app.run(`document.querySelector('.theme-card[data-theme="${theme}"]').click()`);
    await app.runAsync('await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 400)));');
    seen[theme] = [await fieldContrast('.custom-theme-select', theme), await listContrast('.custom-theme-select', theme)];
  }
  for (const theme of themes) expect({ theme, readable: seen[theme].every((c) => c >= readable) }).toEqual({ theme, readable: true });
});

it('the formula editor\'s property list reads, closed and open', async () => {
  await app.run('document.querySelector(".settings-panel-close").click()');
  await app.run(`
    const shape = document.querySelector('.mind-map-node .node-shape');
    const r = shape.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, button: 0, clientX: r.x + r.width / 4, clientY: r.y + 3 };
    for (const type of ['mousedown', 'mouseup', 'click']) shape.dispatchEvent(new MouseEvent(type, at));
    document.querySelector('.toolbar-btn[title="Properties"]').click();`);
  await waitFor(() => app.run<boolean>('return !!document.querySelector(".formula-editor .prop-action-btn")'));
  await app.run('[...document.querySelectorAll(".formula-editor .prop-action-btn")].find((b) => b.textContent.includes("Add formula")).click()');
  await waitFor(() => app.run<boolean>('return !!document.querySelector(".formula-prop-select")'));
  await waitFor(() => app.run<boolean>('return document.querySelector(".sidebar").getAnimations().every((a) => a.playState === "finished")'));
  await app.run('document.querySelector(".formula-prop-select").scrollIntoView({ block: "center" })');
  expect(await fieldContrast('.formula-prop-select', 'formula')).toBeGreaterThanOrEqual(readable);
  expect(await listContrast('.formula-prop-select', 'formula')).toBeGreaterThanOrEqual(readable);
});
