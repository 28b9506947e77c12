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

// A node made by a script with entries in its action list that are not actions, a node read from a file
// with such entries, and a font size the canvas cannot draw: clicking the nodes and showing them in the
// sidebar keeps the page whole, and the sidebar shows the size the canvas draws.
const oddActions = [null, 7, 'x'];
const scripted = {
  projectName: 'Odd actions',
  root: {
    id: 'root', text: 'Centre', markers: [], style: {}, formulas: {}, vars: {},
    actions: [{ id: 'mk', name: 'Make', enabled: true, trigger: { type: 'onClick' },
      script: [{ create: 'child', text: 'Made', actions: oddActions }] }],
    children: [
      { id: 'filed', text: 'Filed', children: [], markers: [], style: {},
        actions: [...oddActions, { id: 'n1', name: 'Note', enabled: true, trigger: { type: 'onClick' }, script: [{ set: 'notes', value: 'ran' }] }] },
      { id: 'big', text: 'Big', children: [], markers: [], style: { fontSize: 'big' } },
    ],
  },
  version: 1,
};

describe('nodes with malformed actions and a font size the canvas cannot draw', () => {
  let app: Desktop;
  const folder = mkdtempSync(join(tmpdir(), 'tw-odd-actions-'));
  const path = join(folder, 'Odd actions.twkm');

  beforeAll(async () => {
    writeFileSync(path, JSON.stringify(scripted));
    app = await startDesktop({ files: { [lastProjectFile]: JSON.stringify({ type: 'local', path }) } });
    await waitFor(() => app.run<boolean>('return document.querySelectorAll(".mind-map-node").length === 3'));
  });
  afterAll(async () => {
    await app?.stop();
  });

  /** A click near the node's top edge, as a person selects it (the middle may hold an edge end). */
  const clickNode = (text: string) => app.run(`
    const node = [...document.querySelectorAll('.mind-map-node')].find((n) => n.textContent.includes(${JSON.stringify(text)}));
    const shape = node.querySelector('.node-shape');
    const r = shape.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, button: 0, clientX: r.x + r.width / 4, clientY: r.y + 3 };
    for (const type of ['mousedown', 'mouseup', 'click']) shape.dispatchEvent(new MouseEvent(type, at));`);
  const selected = () => app.run<string>('const n = document.querySelector(".mind-map-node.node-selected"); return n ? n.textContent : ""');
  const pageWhole = async () => {
    expect(await app.run<boolean>('return !!document.querySelector(".app > .toolbar .toolbar-btn[title=\\"Properties\\"]")')).toBe(true);
    expect(await app.run<number>('return document.querySelectorAll(".panel-fault, .canvas-draw-error").length')).toBe(0);
  };

  it('shows the drawn font size of a node whose size is a word, and steps from it', async () => {
    await clickNode('Big');
    await waitFor(async () => (await selected()).includes('Big'));
    await app.run('document.querySelector(\'.toolbar-btn[title="Properties"]\').click()');
    const shown = () => app.run<string>('return document.querySelector(".sidebar .font-size-value").textContent');
    await waitFor(async () => (await shown()) === '14px');
    await app.run('document.querySelectorAll(".sidebar .font-size-btn")[1].click()');
    await waitFor(async () => (await shown()) === '16px');
    await pageWhole();
    await app.screenshot(join(shots, 'desktop-font-size-word.png'));
  });

  it('keeps the toolbar and the map when the made node is clicked and shown in the sidebar', async () => {
    await clickNode('Centre');
    await waitFor(async () => (await app.run<number>('return document.querySelectorAll(".mind-map-node").length')) === 4);
    await clickNode('Made');
    await waitFor(async () => (await selected()).includes('Made'));
    await waitFor(() => app.run<boolean>('return !!document.querySelector(".sidebar .action-editor")'));
    await pageWhole();
    expect(await app.run<number>('return document.querySelectorAll(".sidebar .action-entry").length')).toBe(0);

    // The node read from the file: its one action runs on a click and is listed alone.
    await clickNode('Filed');
    await waitFor(async () => (await app.run<string>('return document.querySelector(".sidebar textarea.prop-textarea")?.value ?? ""')) === 'ran');
    expect(await app.run<string[]>('return [...document.querySelectorAll(".sidebar .action-entry-name")].map((e) => e.textContent)')).toEqual(['Note']);
    await pageWhole();
    expect(await app.run<number>('return document.querySelectorAll(".mind-map-node").length')).toBe(4);
    await waitFor(() => app.run<boolean>('return document.querySelector(".sidebar").getAnimations().every((a) => a.playState === "finished")'));
    await app.screenshot(join(shots, 'desktop-odd-actions-sidebar.png'));
  });
});
