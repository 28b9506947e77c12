// A project holding values that cannot be drawn as they are (records where a colour or a number
// belongs) is restored at start: the window keeps its toolbar, the canvas names what it could not draw,
// New still starts a blank project and Open opens the file again.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { appendFileSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';

const lastProjectFile = join('.config', 'com.tarnwick.mindmapapp', '.last_project');
const shots = join(process.cwd(), 'test-results');

// A record whose own "toString" is not a function: converting it the engine's way throws.
const odd = { toString: 0 };
const project = {
  projectName: 'Odd values',
  root: {
    id: 'root', text: 'Centre', children: [
      { id: 'child-a', text: 'A', children: [], markers: [], style: { borderColor: odd, fontSize: odd } },
      { id: 'child-b', text: 'B', children: [], markers: [], style: {} },
    ],
    markers: [], style: { backgroundColor: odd, textColor: { nested: odd } },
    formulas: {}, vars: {}, actions: [],
  },
  relationships: [{ id: 'rel-1', fromId: 'child-a', toId: 'child-b', label: 'link', style: { color: odd, dashed: true } }],
  version: 1,
};

describe('restoring a project with values that cannot be drawn', () => {
  let app: Desktop;
  const folder = mkdtempSync(join(tmpdir(), 'tw-odd-values-'));
  const path = join(folder, 'Odd values.twkm');
  const answers = join(folder, 'dialog-answers.txt');

  beforeAll(async () => {
    writeFileSync(path, JSON.stringify(project));
    writeFileSync(answers, '');
    app = await startDesktop({
      files: { [lastProjectFile]: JSON.stringify({ type: 'local', path }) },
      env: { TW_TEST_DIALOG_ANSWERS: answers },
    });
  });
  afterAll(async () => {
    await app?.stop();
  });

  it('keeps the toolbar and draws the map; New and Open work', async () => {
    await waitFor(async () => (await app.run<string | null>('const i = document.querySelector(".toolbar .project-name-input"); return i && i.value')) === 'Odd values');
    await new Promise((r) => setTimeout(r, 1000)); // fonts and first layout
    await app.screenshot(join(shots, 'desktop-odd-values-restored.png'));
    const drawn = await app.run<string[]>('return [...document.querySelectorAll(".mind-map-node")].map((n) => n.getAttribute("data-node-id"))');
    expect(drawn.sort()).toEqual(['child-a', 'child-b', 'root']);

    await app.run('document.querySelector(\'.toolbar button[title="New (Ctrl+N)"]\').click()');
    await app.run('[...document.querySelectorAll(".new-menu-item")].find((b) => b.textContent === "Blank Project").click()');
    await waitFor(async () => (await app.run<string>('return document.querySelector(".project-name-input").value')) === 'Untitled Mind Map');
    expect(await app.run<number>('return document.querySelectorAll(".mind-map-node").length')).toBe(1);

    appendFileSync(answers, path + '\n');
    await app.run('document.querySelector(\'.toolbar button[title="Open (Ctrl+O)"]\').click()');
    await waitFor(async () => (await app.run<string>('return document.querySelector(".project-name-input").value')) === 'Odd values');
    await waitFor(async () => (await app.run<number>('return document.querySelectorAll(".mind-map-node").length')) === 3);
  });
});
