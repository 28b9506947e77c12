// A node dragged with the mouse in the real program is drawn above the node it is dropped on, and the
// release over it still counts as one click. The mouse is the X server's, moved with xdotool.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { startDesktop, waitFor, type Desktop } from './driver';

const x = promisify(execFile);
const lastProjectFile = join('.config', 'com.tarnwick.mindmapapp', '.last_project');
// Budget comes first in the tree, so it is drawn before Office; each click on it adds a "!" to it.
const mark = [{ id: 'act', name: 'Mark', enabled: true, trigger: { type: 'onClick' }, script: [{ set: 'text', value: "=CONCAT(SELF.text, '!')" }] }];
const leaf = (id: string, text: string, more: object = {}) => ({ id, text, children: [], markers: [], style: {}, ...more });
const project = {
  projectName: 'Drag', version: 1, relationships: [],
  root: { id: 'root', text: 'Plan', markers: [], formulas: {}, vars: {}, actions: [], children: [leaf('a', 'Budget', { actions: mark }), leaf('b', 'Office')] },
};

let app: Desktop;
beforeAll(async () => {
  const folder = mkdtempSync(join(tmpdir(), 'tw-drag-'));
  const path = join(folder, 'Drag.twkm');
  writeFileSync(path, JSON.stringify(project));
  app = await startDesktop({ files: { [lastProjectFile]: JSON.stringify({ type: 'local', path }) } });
  await waitFor(() => app.run<boolean>('return !!document.querySelector(\'.mind-map-node[data-node-id="b"] .node-shape\')'));
  await app.runAsync('await document.fonts.ready;');
});
afterAll(async () => {
  await app?.stop();
});

const centre = (id: string) => app.run<{ x: number; y: number }>(
  `const r = document.querySelector('.mind-map-node[data-node-id="${id}"] .node-shape').getBoundingClientRect();
   return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`);
const topAt = (p: { x: number; y: number }) => app.run<string | null>(
  `const el = document.elementFromPoint(${p.x}, ${p.y}); const n = el && el.closest('.mind-map-node'); return n && n.getAttribute('data-node-id');`);
const mouse = (...args: (string | number)[]) => x('xdotool', args.map(String));

it('draws the dragged node above the one it is dropped on, and counts the release as one click', async () => {
  const from = await centre('a');
  await mouse('mousemove', from.x, from.y);
  await mouse('mousedown', 1);
  await mouse('mousemove', from.x + 10, from.y + 10);
  const target = await centre('b');
  for (let i = 1; i <= 4; i++) {
    await mouse('mousemove', Math.round(from.x + ((target.x + 6 - from.x) * i) / 4), Math.round(from.y + ((target.y + 4 - from.y) * i) / 4));
  }
  await waitFor(async () => (await topAt(await centre('b'))) === 'a');
  await app.screenshot(join(process.cwd(), 'test-results', 'desktop-node-dragged-over.png'));
  await mouse('mouseup', 1);
  await waitFor(() => app.run<boolean>('return document.querySelector(\'.mind-map-node[data-node-id="a"] .node-text-content\').textContent.trim() === "Budget!"'));
  expect(await topAt(await centre('b')), 'once dropped').toBe('a');
  await new Promise((r) => setTimeout(r, 500)); // no second click follows
  expect(await app.run('return document.querySelector(\'.mind-map-node[data-node-id="a"] .node-text-content\').textContent.trim()')).toBe('Budget!');
  await app.screenshot(join(process.cwd(), 'test-results', 'desktop-node-dropped-over.png'));
});
