// The real program paints every Markdown element of a node's text inside that node: quotes, lists,
// code, tables, headings and rules, in the Simple Showcase and in a map holding one of each. Where the
// page lays an element out, the picture shows its ink; the root's white box shows nothing but its own text.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { readPng, type Picture } from './png';

const lastProjectFile = join('.config', 'com.tarnwick.mindmapapp', '.last_project');
const shots = join(process.cwd(), 'test-results');

const node = (id: string, text: string, width: number, height: number) =>
  ({ id, text, children: [], markers: [], style: {}, size: { width, height } });
const project = {
  projectName: 'Markdown elements',
  root: {
    id: 'root', text: 'Elements', markers: [], formulas: {}, vars: {}, actions: [],
    children: [
      node('quote', '> a quoted line\n> that goes on', 220, 70),
      node('code', '```\nlet a = 1;\nlet b = 2;\n```', 200, 90),
      node('table', '| a | b |\n|-|-|\n| 1 | 2 |', 200, 100),
      node('headings', '# One\n## Two\n### Three', 200, 120),
      node('lists', '- one\n    - nested\n\n1. first\n2. second\n\n- [x] done', 220, 170),
      node('rule', 'above\n\n---\n\nbelow', 160, 90),
    ],
  },
  relationships: [],
  version: 1,
};

interface Box { x: number; y: number; w: number; h: number }
interface Drawn { id: string; box: Box; elements: { tag: string; box: Box }[]; text: Box }

// Every block of each node's text as laid out (not as painted), and each node's box on the screen.
const layoutScript = `
  const rect = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
  return [...document.querySelectorAll('.mind-map-node')].map((n) => {
    const body = n.querySelector('.node-markdown-body');
    return {
      id: n.getAttribute('data-node-id'),
      box: rect(n.querySelector('.node-shape')),
      text: body ? rect(body.firstElementChild ?? body) : { x: 0, y: 0, w: 0, h: 0 },
      elements: body ? [...body.querySelectorAll('blockquote, pre, table, h1, h2, h3, ul, ol, li, hr, code, p')]
        .map((el) => ({ tag: el.tagName.toLowerCase(), box: rect(el) })) : [],
    };
  });`;

function channels(hex: string): number[] {
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

/** How many pixels the box touches differ clearly from the colour (a rule is a box 1 pixel high). */
function inkIn(picture: Picture, box: Box, background: string): number {
  const bg = channels(background);
  let ink = 0;
  for (let y = Math.floor(box.y); y < Math.ceil(box.y + box.h); y++) {
    for (let x = Math.floor(box.x); x < Math.ceil(box.x + box.w); x++) {
      const c = channels(picture.hexAt(x, y));
      if (c.some((v, i) => Math.abs(v - bg[i]) > 12)) ink++;
    }
  }
  return ink;
}

function inset(b: Box, by: number): Box {
  return { x: b.x + by, y: b.y + by, w: b.w - 2 * by, h: b.h - 2 * by };
}

/** The root's white box, apart from its own text and its rounded border, holds no ink. */
function strayOnRoot(picture: Picture, root: Drawn): number {
  const text = inset(root.text, -3);
  const box = inset(root.box, 4);
  let stray = 0;
  for (let y = Math.ceil(box.y); y < Math.floor(box.y + box.h); y++) {
    for (let x = Math.ceil(box.x); x < Math.floor(box.x + box.w); x++) {
      if (x >= text.x && x <= text.x + text.w && y >= text.y && y <= text.y + text.h) continue;
      if (channels(picture.hexAt(x, y)).some((v) => v < 235)) stray++;
    }
  }
  return stray;
}

async function drawnMap(name: string): Promise<{ picture: Picture; nodes: Drawn[] }> {
  // no selection: its handles sit on the root's border
  await app.run('document.querySelector(".canvas-svg").dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));'
    + 'document.querySelector(".canvas-svg").dispatchEvent(new MouseEvent("mouseup", { bubbles: true }));');
  await waitFor(() => app.run<boolean>('return document.querySelectorAll(".anchor-handle").length === 0'));
  await app.runAsync('await document.fonts.ready; await new Promise((r) => setTimeout(r, 600));');
  const path = join(shots, `desktop-markdown-${name}.png`);
  await app.screenshot(path);
  return { picture: readPng(await readFile(path)), nodes: await app.run<Drawn[]>(layoutScript) };
}

function expectPaintedInPlace({ picture, nodes }: { picture: Picture; nodes: Drawn[] }) {
  const root = nodes.find((n) => n.id === 'root')!;
  expect(strayOnRoot(picture, root)).toBe(0);
  const empty: string[] = [];
  for (const n of nodes) {
    if (n.id === 'root') continue;
    for (const e of n.elements) if (inkIn(picture, e.box, '#1a1a1a') < 3) empty.push(`${n.id} ${e.tag}`);
  }
  expect(empty).toEqual([]);
}

let app: Desktop;
const folder = mkdtempSync(join(tmpdir(), 'tw-markdown-'));
const path = join(folder, 'Markdown elements.twkm');
beforeAll(async () => {
  writeFileSync(path, JSON.stringify(project));
  app = await startDesktop({ files: { [lastProjectFile]: JSON.stringify({ type: 'local', path }) } });
  await waitFor(() => app.run<boolean>('return document.querySelectorAll(".mind-map-node").length === 7'));
});
afterAll(async () => {
  await app?.stop();
});

it('paints quotes, lists, code, tables, headings and rules inside their nodes', async () => {
  const drawn = await drawnMap('elements');
  expect(drawn.nodes.flatMap((n) => n.elements.map((e) => e.tag))).toEqual(expect.arrayContaining(
    ['blockquote', 'pre', 'table', 'h1', 'h2', 'h3', 'ul', 'ol', 'li', 'hr']));
  expectPaintedInPlace(drawn);
});

it('paints the quote of the Simple Showcase in its own node, not over the root', async () => {
  await app.run('document.querySelector(\'.toolbar button[title="New (Ctrl+N)"]\').click()');
  await app.run('[...document.querySelectorAll(".new-menu-item")].find((b) => b.textContent === "Simple Showcase").click()');
  await waitFor(() => app.run<boolean>('return !!document.querySelector(\'[data-node-id="example-code"] blockquote\')'));
  expectPaintedInPlace(await drawnMap('showcase'));
});
