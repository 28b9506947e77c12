// What a person does with the keyboard and the inline editor: every row of the canvas key table,
// typing, formatting, committing, and the guards that keep keys where the focus is.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath } from './harness';
import { expectNear, nodeCentre, nodeIds, openEditor, savedProject, selectedId, type EditorPage, type TreeNode } from './interactionPage';

let ed: EditorPage;
let page: Page;
beforeAll(async () => { ed = await openEditor(); page = ed.page; });
afterAll(async () => { await ed.close(); });

async function fresh() {
  await page.mouse.click(5, 700); // the focus back on the page, off any control
  await page.keyboard.press('Control+n');
  await page.waitForFunction(() => document.querySelectorAll('.mind-map-node').length === 1);
  await page.keyboard.press('Escape');
}

const editor = () => page.locator('.node-text-editing');
const editorOpen = () => page.waitForSelector('.node-text-editing:focus');
const editorClosed = () => page.waitForSelector('.node-text-editing', { state: 'detached' });

async function typeAndCommit(text: string, key = 'Enter') {
  await editorOpen();
  await page.keyboard.type(text);
  await page.keyboard.press(key);
}

function flatten(node: TreeNode, out: TreeNode[] = []): TreeNode[] {
  out.push(node);
  for (const c of node.children) flatten(c, out);
  return out;
}

async function storedText(id: string): Promise<string> {
  const saved = await savedProject(ed);
  return flatten(saved.root).find((n) => n.id === id)!.text;
}

/** The tree's texts as nested lists, e.g. ["Central Topic", [["A", []]]]. */
async function outline(): Promise<unknown> {
  const shape = (n: TreeNode): unknown => [n.text, n.children.map(shape)];
  return shape((await savedProject(ed)).root);
}

async function press(key: string) {
  await page.keyboard.press(key);
}

describe('canvas key table', () => {
  beforeEach(fresh);

  test('Tab, Enter, Mod+Enter, F2, Delete and Backspace', async () => {
    // Tab with nothing selected adds a child of the root and opens it; typing + Enter stores the text.
    await press('Tab');
    await editorOpen();
    await page.keyboard.type('First');
    await page.screenshot({ path: shotPath('interaction-typing-new-child') });
    await press('Enter');
    await editorClosed();
    const first = (await nodeIds(page))[1];
    expect(await selectedId(page)).toBe(first);
    // Enter on a selected child adds a sibling, straight into editing.
    await press('Enter');
    await typeAndCommit('Second');
    // Enter on the root adds a child of the root, not a sibling.
    const root = await nodeCentre(page, 'root');
    await page.mouse.click(root.x, root.y);
    await press('Enter');
    await typeAndCommit('Third');
    expect(await outline()).toEqual(['Central Topic', [['First', []], ['Second', []], ['Third', []]]]);

    // Mod+Enter and F2 open the selected node for editing.
    const [, , second, third] = await nodeIds(page);
    await press('Control+Enter');
    await editorOpen();
    expect((await editor().textContent())?.trim()).toBe('Third');
    await press('Escape');
    await editorClosed();
    await press('F2');
    await typeAndCommit('Third, renamed');
    expect(await storedText(third)).toBe('Third, renamed');

    // Delete and Backspace remove the selected node; the root stays whatever is pressed.
    await press('Delete');
    await expect.poll(() => nodeIds(page)).toEqual(['root', first, second]);
    const s = await nodeCentre(page, second);
    await page.mouse.click(s.x, s.y);
    await press('Backspace');
    await expect.poll(() => nodeIds(page)).toEqual(['root', first]);
    await page.mouse.click(root.x, root.y);
    await press('Delete');
    await press('Backspace');
    expect(await nodeIds(page)).toEqual(['root', first]);
    // Without a selection Enter, Delete and F2 do nothing.
    await press('Escape');
    for (const k of ['Enter', 'Delete', 'F2']) await press(k);
    expect(await page.locator('.node-text-editing').count()).toBe(0);
    expect(await nodeIds(page)).toEqual(['root', first]);
  });

  test('arrows move the selection, Escape clears it, undo and redo by Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y', async () => {
    await press('Tab');
    await typeAndCommit('A');
    await press('Enter');
    await typeAndCommit('B');
    const [, a, b] = await nodeIds(page);
    const root = await nodeCentre(page, 'root');
    await page.mouse.click(root.x, root.y);
    await press('ArrowRight');
    expect(await selectedId(page)).toBe(a);
    await press('ArrowDown');
    expect(await selectedId(page)).toBe(b);
    await press('ArrowUp');
    expect(await selectedId(page)).toBe(a);
    await press('ArrowLeft');
    expect(await selectedId(page)).toBe('root');
    await press('Escape');
    expect(await selectedId(page)).toBeNull();
    // The arrows never scroll the page.
    expect(await page.evaluate(() => window.scrollY)).toBe(0);

    // Four steps were recorded: add A, text A, add B, text B.
    await press('Control+z');
    await expect.poll(() => page.locator(`.mind-map-node[data-node-id="${b}"]`).textContent().then((t) => t?.trim())).toBe('Topic');
    await press('Control+z');
    await expect.poll(() => nodeIds(page)).toEqual(['root', a]);
    await press('Control+Shift+Z');
    await expect.poll(() => nodeIds(page)).toEqual(['root', a, b]);
    await press('Control+y');
    await expect.poll(() => page.locator(`.mind-map-node[data-node-id="${b}"]`).textContent().then((t) => t?.trim())).toBe('B');
  });

  test('after a toolbar button is clicked the map keys act', async () => {
    await press('Tab');
    await typeAndCommit('Kept');
    const kept = (await nodeIds(page))[1];
    expect(await selectedId(page)).toBe(kept);
    // A click on a bar button leaves no focus behind: Delete, Ctrl+Z, the arrows, Tab and Enter reach the map.
    await page.locator('.toolbar button[data-action="zoom-in"]').click();
    expect(await page.evaluate(() => document.activeElement === document.body)).toBe(true);
    await press('Delete');
    await expect.poll(() => nodeIds(page)).toEqual(['root']);
    await page.locator('.mode-switcher button', { hasText: 'Mind Map' }).click();
    await press('Control+z');
    await expect.poll(() => nodeIds(page)).toEqual(['root', kept]);
    await page.locator('.toolbar button[data-action="zoom-out"]').click();
    await press('ArrowLeft');
    expect(await selectedId(page)).toBe('root');
    await press('Tab');
    await editorOpen();
    await press('Escape');
    await editorClosed();
    await page.locator('.toolbar button[data-action="zoom-out"]').click();
    await press('Enter');
    await editorOpen();
    await press('Escape');
    await editorClosed();
    expect(await nodeIds(page)).toHaveLength(4);
    await page.screenshot({ path: shotPath('interaction-keys-after-toolbar') });
  });

  test('a button reached with Tab keeps Enter and Space; sliders and text fields keep every key', async () => {
    await press('Tab');
    await typeAndCommit('Kept');
    const kept = (await nodeIds(page))[1];
    // Tab from the name field reaches the next button (Share, while online); Enter and Space press a button.
    await page.locator('.project-name-input').focus();
    await press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('title'))).toBe('Share');
    await page.locator('[data-action="zoom-out"]').focus();
    const zoomText = () => page.locator('.zoom-display').textContent();
    await press('Enter');
    await expect.poll(zoomText).toBe('83%');
    await press(' ');
    await expect.poll(zoomText).toBe('69%');
    expect(await nodeIds(page)).toEqual(['root', kept]);
    expect(await page.locator('.node-text-editing').count()).toBe(0);
    // The map's other keys still act with the focus on that button.
    await press('ArrowLeft');
    expect(await selectedId(page)).toBe('root');
    await press('ArrowRight');
    expect(await selectedId(page)).toBe(kept);

    // A slider with the focus: the arrows move the slider, not the selection.
    await page.evaluate(() => {
      const r = document.createElement('input');
      Object.assign(r, { type: 'range', min: '0', max: '10', value: '5', id: 'probe-slider' });
      document.body.appendChild(r);
      r.focus();
    });
    await press('ArrowRight');
    await press('ArrowRight');
    expect(await page.inputValue('#probe-slider')).toBe('7');
    expect(await selectedId(page)).toBe(kept);
    await page.evaluate(() => document.getElementById('probe-slider')?.remove());
    // The project name field: typing there never triggers canvas keys.
    await page.locator('.project-name-input').focus();
    await press('Backspace');
    await press('Delete');
    await press('Tab');
    expect(await nodeIds(page)).toEqual(['root', kept]);
    expect(await page.inputValue('.project-name-input')).toBe('Untitled Mind Ma');
  });
});

describe('inline editor', () => {
  beforeEach(fresh);

  test('bold, a heading, a list and a colour read back as Markdown', async () => {
    await press('Tab');
    await editorOpen();
    const tool = (title: string) => page.locator(`.edit-toolbar-btn[title="${title}"]`).click();
    await page.keyboard.type('Plan');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('buy ');
    await tool('Bold (Ctrl+B)');
    await page.keyboard.type('milk');
    await tool('Bold (Ctrl+B)');
    await page.keyboard.type(' ');
    await tool('Text Color');
    await expect.poll(() => page.locator('.edit-toolbar-color-swatch').count()).toBe(9);
    await page.screenshot({ path: shotPath('interaction-editor-colours') });
    await page.locator('.edit-toolbar-color-swatch').nth(4).click();
    expect(await page.locator('.edit-toolbar-color-swatch').count()).toBe(0);
    await page.keyboard.type('now');
    await tool('Bullet List');
    await page.keyboard.press('Control+Home');
    await tool('Heading 2');
    // The bar's presses never took the focus from the box.
    expect(await page.evaluate(() => document.activeElement?.classList.contains('node-text-editing'))).toBe(true);
    await page.screenshot({ path: shotPath('interaction-editor-formatted') });
    await press('Enter');
    await editorClosed();
    const id = (await nodeIds(page))[1];
    expect(await storedText(id)).toBe('## Plan\n- buy **milk** <span style="color:#44aaff">now</span>');
    await page.screenshot({ path: shotPath('interaction-editor-result') });
    // Drawn as formatted text, and the next edit starts from the same content.
    const node = page.locator(`.mind-map-node[data-node-id="${id}"]`);
    expect(await node.locator('h2').textContent()).toBe('Plan');
    expect(await node.locator('li strong').textContent()).toBe('milk');
    await press('F2');
    await editorOpen();
    await press('Escape');
    await editorClosed();
    // The colour comes back as the browser reports a span's style colour: the same colour.
    expect(await storedText(id)).toBe('## Plan\n- buy **milk** <span style="color:rgb(68, 170, 255)">now</span>');
  });

  test('the bar shows only while a node is edited, and each opened editor starts with the colour panel closed', async () => {
    const bar = page.locator('.edit-toolbar');
    await expect.poll(() => bar.isVisible()).toBe(false);
    await press('Tab');
    await editorOpen();
    expect(await bar.isVisible()).toBe(true);
    await page.locator('.edit-toolbar-btn[title="Text Color"]').click();
    await expect.poll(() => page.locator('.edit-toolbar-color-swatch').count()).toBe(9);
    await press('Escape');
    await editorClosed();
    await expect.poll(() => bar.isVisible()).toBe(false);
    expect(await page.locator('.edit-toolbar-color-swatch').count()).toBe(0);
    // The bar's buttons hide with it in the same frame, not a moment later on their own.
    expect(await page.evaluate(async () => {
      document.querySelector<HTMLElement>('.mind-map-node')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'F2', bubbles: true }));
      let box: Element | null = null;
      for (let i = 0; i < 120 && !(box = document.querySelector('.node-edit-rich')); i++) await new Promise(requestAnimationFrame);
      box!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await new Promise(requestAnimationFrame);
      return Array.from(document.querySelectorAll('.edit-toolbar-btn'), (b) => getComputedStyle(b).visibility);
    })).not.toContain('visible');
    await press('F2');
    await editorOpen();
    expect(await bar.isVisible()).toBe(true);
    expect(await page.locator('.edit-toolbar-color-swatch').count()).toBe(0);
    await press('Escape');
    await editorClosed();
  });

  test('Escape keeps what was typed and leaves the selection alone', async () => {
    await press('Tab');
    await typeAndCommit('Typed then Escape', 'Escape');
    await editorClosed();
    const id = (await nodeIds(page))[1];
    // The canvas's own Escape (deselect) did not run for that key press.
    expect(await selectedId(page)).toBe(id);
    expect(await storedText(id)).toBe('Typed then Escape');
  });

  test('Tab commits, then opens one new child of the node just edited; an emptied box stores "Topic"', async () => {
    await press('Tab');
    await typeAndCommit('Parent', 'Tab');
    await editorOpen();
    const [, parent, child] = await nodeIds(page);
    expect(child).toBeDefined();
    await page.keyboard.press('Backspace');
    await press('Tab');
    await editorOpen();
    await press('Escape');
    await editorClosed();
    expect(await outline()).toEqual(['Central Topic', [['Parent', [['Topic', [['Topic', []]]]]]]]);
    expect(await storedText(parent)).toBe('Parent');
  });

  test('a link inside the box opens outside the page', async () => {
    await press('Tab');
    await typeAndCommit('see [docs](https://example.org/docs)');
    await editorClosed();
    await press('F2');
    await editorOpen();
    const before = (await ed.calls()).length;
    await editor().locator('a').click();
    await expect.poll(async () => (await ed.calls()).slice(before).filter((c) => c.cmd === 'plugin:opener|open_url').map((c) => c.args))
      .toEqual([{ url: 'https://example.org/docs' }]);
    // Still editing, text unchanged.
    expect(await editor().count()).toBe(1);
    await press('Enter');
    await editorClosed();
    expect(await storedText((await nodeIds(page))[1])).toBe('see [docs](https://example.org/docs)');
  });

  test('a press elsewhere commits; a press on the bar does not', async () => {
    await press('Tab');
    await editorOpen();
    await page.keyboard.type('Clicked away');
    await page.keyboard.press('Control+a');
    await page.locator('.edit-toolbar-btn[title="Italic (Ctrl+I)"]').click();
    expect(await editor().count()).toBe(1);
    await page.mouse.click(150, 650);
    await editorClosed();
    expect(await storedText((await nodeIds(page))[1])).toBe('*Clicked away*');
  });

  test('typed text is stored as typed, only a "<" that opens a tag escaped, and survives the next edit', async () => {
    await press('Tab');
    await typeAndCommit('press <Enter> & a <div> tag, 2*3*4');
    await editorClosed();
    const id = (await nodeIds(page))[1];
    expect(await storedText(id)).toBe('press &lt;Enter> & a &lt;div> tag, 2*3*4');
    const drawn = page.locator(`.mind-map-node[data-node-id="${id}"] .node-markdown-body`);
    expect((await drawn.textContent())?.trim()).toBe('press <Enter> & a <div> tag, 234');
    expect(await drawn.locator('em').textContent()).toBe('3');
    await page.screenshot({ path: shotPath('interaction-markup-text') });
    await press('F2');
    await editorOpen();
    expect((await editor().textContent())?.trim()).toBe('press <Enter> & a <div> tag, 234');
    await press('Enter');
    await editorClosed();
    // Re-edited once, the Markdown asterisks are now read from the italic element, so the text is stable.
    expect(await storedText(id)).toBe('press &lt;Enter> & a &lt;div> tag, 2*3*4');

    // An ampersand stays one character, through an edit that changes nothing.
    await press('Enter');
    await typeAndCommit('R&D');
    await editorClosed();
    const rd = (await nodeIds(page))[2];
    expect(await storedText(rd)).toBe('R&D');
    await press('F2');
    await typeAndCommit('');
    await editorClosed();
    expect(await storedText(rd)).toBe('R&D');
    // A typed "> " starts a quote.
    await press('Enter');
    await typeAndCommit('> note');
    await editorClosed();
    const quote = (await nodeIds(page))[3];
    expect(await storedText(quote)).toBe('> note');
    expect((await page.locator(`.mind-map-node[data-node-id="${quote}"] blockquote`).textContent())?.trim()).toBe('note');
  });

  test('typed character references stay as typed: shown, stored, and in the box of the next edit', async () => {
    await press('Tab');
    await typeAndCommit('5 &lt; 7 and 3 &amp; 4, `&lt;b&gt;` in code');
    await editorClosed();
    const id = (await nodeIds(page))[1];
    const stored = '5 \\&lt; 7 and 3 \\&amp; 4, `&lt;b&gt;` in code';
    expect(await storedText(id)).toBe(stored);
    const drawn = page.locator(`.mind-map-node[data-node-id="${id}"] .node-markdown-body`);
    expect((await drawn.textContent())?.trim()).toBe('5 &lt; 7 and 3 &amp; 4, &lt;b&gt; in code');
    await page.screenshot({ path: shotPath('interaction-typed-references') });
    await press('F2');
    await editorOpen();
    expect((await editor().textContent())?.trim()).toBe('5 &lt; 7 and 3 &amp; 4, &lt;b&gt; in code');
    await press('Enter');
    await editorClosed();
    expect(await storedText(id)).toBe(stored);
  });

  test('the box uses the drawing font size: 20 for the root, 14 for a two-line child', async () => {
    const root = await nodeCentre(page, 'root');
    await page.mouse.dblclick(root.x, root.y);
    await editorOpen();
    expect(await editor().evaluate((el) => getComputedStyle(el).fontSize)).toBe('20px');
    await press('Escape');
    await press('Tab');
    await editorOpen();
    await page.keyboard.type('first line');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('second line');
    await press('Enter');
    await editorClosed();
    const id = (await nodeIds(page))[1];
    const shapeBox = async () => (await page.locator(`.mind-map-node[data-node-id="${id}"] .node-shape`).boundingBox())!;
    // The redrawn node settles over its 0.4 s transition: wait until it is two lines high and still.
    await expect.poll(async () => (await shapeBox()).height).toBeGreaterThan(50);
    await page.waitForTimeout(400);
    const shape = await shapeBox();
    await press('F2');
    await editorOpen();
    await page.screenshot({ path: shotPath('interaction-editor-two-lines') });
    expect(await editor().evaluate((el) => getComputedStyle(el).fontSize)).toBe('14px');
    const box = (await editor().boundingBox())!;
    // The drawn outline's stroke (2.5 wide when selected) sits half outside the node's box.
    expectNear(box.x, shape.x, 2);
    expectNear(box.width, shape.width, 3);
    await press('Escape');
  });
});

describe('edit-lock idle timer', () => {
  test('after 60 s without input the typed text is committed, not dropped', async () => {
    await fresh();
    await page.clock.install();
    await press('Tab');
    await typeAndCommit('Idle', 'Enter');
    await editorClosed();
    const id = (await nodeIds(page))[1];
    await press('F2');
    await editorOpen();
    await page.keyboard.type('Still here');
    await page.clock.fastForward(59_000);
    expect(await editor().count()).toBe(1);
    await page.keyboard.type('!'); // input restarts the timer
    await page.clock.fastForward(59_000);
    expect(await editor().count()).toBe(1);
    await page.clock.fastForward(2_000);
    await editorClosed();
    expect(await storedText(id)).toBe('Still here!');
  });
});

describe('search suspends the table', () => {
  test('Ctrl+F opens the search; canvas keys then do nothing', async () => {
    await fresh();
    await press('Tab');
    await typeAndCommit('Stays');
    const kept = (await nodeIds(page))[1];
    await press('Control+f');
    await press('Delete');
    await press('Tab');
    expect(await nodeIds(page)).toEqual(['root', kept]);
  });
});
