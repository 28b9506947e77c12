// What a person does with the mouse on the canvas: select, drag nodes and edge ends, pan, zoom,
// pick a relationship's target, open links.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { shotPath } from './harness';
import { expectNear, nodeCentre, nodeIds, openEditor, savedProject, selectedId, viewOf, type EditorPage } from './interactionPage';
import { node, openProject } from './sidebarPage';

let ed: EditorPage;
beforeAll(async () => { ed = await openEditor(); });
afterAll(async () => { await ed.close(); });

/** A fresh blank project with the given children of the root (typed through Tab and the editor). */
async function freshMap(...texts: string[]): Promise<string[]> {
  const { page } = ed;
  await page.mouse.move(5, 700); // off any node
  await page.keyboard.press('Control+n');
  await page.waitForFunction(() => document.querySelectorAll('.mind-map-node').length === 1);
  const ids: string[] = [];
  for (const text of texts) {
    await page.keyboard.press('Escape'); // nothing selected: Tab adds to the root
    await page.keyboard.press('Tab');
    await page.waitForSelector('.node-text-editing:focus');
    await page.keyboard.type(text);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.node-text-editing', { state: 'detached' });
    const all = await nodeIds(page);
    ids.push(all.find((id) => id !== 'root' && !ids.includes(id))!);
  }
  await page.keyboard.press('Escape');
  return ids;
}

async function drag(from: { x: number; y: number }, to: { x: number; y: number }, button: 'left' | 'middle' = 'left') {
  const { page } = ed;
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up({ button });
}

describe('selection and panning', () => {
  beforeEach(async () => { await freshMap('Alpha'); });

  test('a click selects a node; a press on the grid clears the selection and shows the hint', async () => {
    const { page } = ed;
    const [alpha] = await nodeIds(page).then((ids) => ids.filter((i) => i !== 'root'));
    await page.mouse.click((await nodeCentre(page, alpha)).x, (await nodeCentre(page, alpha)).y);
    expect(await selectedId(page)).toBe(alpha);
    await page.mouse.click(100, 650);
    expect(await selectedId(page)).toBeNull();
    // Two nodes visible: no hint. Deleting back to the root alone brings it.
    expect(await page.locator('.empty-state').count()).toBe(0);
    await page.mouse.click((await nodeCentre(page, alpha)).x, (await nodeCentre(page, alpha)).y);
    await page.keyboard.press('Delete');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.empty-state').textContent()).toBe(
      'Tab add child \u00a0\u00a0Enter add sibling \u00a0\u00a0F2 edit \u00a0\u00a0Del delete');
    await page.screenshot({ path: shotPath('interaction-empty-hint') });
    const root = await nodeCentre(page, 'root');
    await page.mouse.click(root.x, root.y);
    expect(await page.locator('.empty-state').count()).toBe(0);
  });

  test('dragging the background pans the view and deselects', async () => {
    const { page } = ed;
    const root = await nodeCentre(page, 'root');
    await page.mouse.click(root.x, root.y);
    const before = await viewOf(page);
    await drag({ x: 200, y: 600 }, { x: 320, y: 540 });
    const after = await viewOf(page);
    expect(after.panX - before.panX).toBeCloseTo(120);
    expect(after.panY - before.panY).toBeCloseTo(-60);
    expect(after.zoom).toBe(before.zoom);
    expect(await selectedId(page)).toBeNull();
    const moved = await nodeCentre(page, 'root');
    expectNear(moved.x - root.x, 120);
  });

  test('a middle-button drag on a node pans and keeps its selection', async () => {
    const { page } = ed;
    const root = await nodeCentre(page, 'root');
    await page.mouse.click(root.x, root.y);
    const before = await viewOf(page);
    await drag(root, { x: root.x - 80, y: root.y + 30 }, 'middle');
    const after = await viewOf(page);
    expect(after.panX - before.panX).toBeCloseTo(-80);
    expect(after.panY - before.panY).toBeCloseTo(30);
    expect(await selectedId(page)).toBe('root');
    expect((await savedProject(ed)).manualPositions).toEqual({});
  });
});

describe('re-centring', () => {
  test('opening another project puts the root back in the middle; editing never moves the view', async () => {
    const { page } = ed;
    await freshMap('Alpha');
    const centre = await viewOf(page);
    await drag({ x: 200, y: 600 }, { x: 260, y: 500 });
    const panned = await viewOf(page);
    expect(panned.panX).not.toBe(centre.panX);
    // An edit of the open project keeps the view where it was dragged.
    await page.keyboard.press('Tab');
    await page.waitForSelector('.node-text-editing:focus');
    await page.keyboard.press('Enter');
    expect(await viewOf(page)).toEqual(panned);
    // A new project: the canvas origin (the root) is at the canvas centre again.
    await page.keyboard.press('Control+n');
    await expect.poll(() => viewOf(page)).toEqual(centre);
    const canvas = (await page.locator('.canvas-container').boundingBox())!;
    const root = await nodeCentre(page, 'root');
    expectNear(root.x, canvas.x + canvas.width / 2);
    expectNear(root.y, canvas.y + canvas.height / 2);
  });
});

describe('wheel zoom', () => {
  beforeEach(async () => { await freshMap('Alpha'); });

  test('zooms about the pointer: the canvas point under it stays put', async () => {
    const { page } = ed;
    const [alpha] = (await nodeIds(page)).filter((i) => i !== 'root');
    const target = await nodeCentre(page, alpha);
    await page.mouse.move(target.x + 20, target.y + 5);
    const before = await viewOf(page);
    await page.mouse.wheel(0, -100);
    await expect.poll(async () => (await viewOf(page)).zoom).toBeCloseTo(before.zoom * 1.1);
    const afterUp = await nodeCentre(page, alpha);
    // The node centre was 20 px left of the pointer; at 1.1x it is 22 px left.
    expectNear(target.x + 20 - afterUp.x, 22);
    await page.mouse.wheel(0, 100);
    await expect.poll(async () => (await viewOf(page)).zoom).toBeCloseTo(before.zoom * 1.1 * 0.9);
    await page.screenshot({ path: shotPath('interaction-zoomed') });
  });

  test('a sideways swipe (vertical delta 0) does not zoom', async () => {
    const { page } = ed;
    await page.mouse.move(600, 400);
    const before = await viewOf(page);
    await page.mouse.wheel(120, 0);
    await page.mouse.wheel(0, -100); // a real step afterwards proves the events arrive
    await expect.poll(async () => (await viewOf(page)).zoom).toBeCloseTo(before.zoom * 1.1);
    // Only the one vertical step counted: the sideways swipe did nothing, the page did not scroll.
    expect(await page.evaluate(() => [window.scrollX, window.scrollY])).toEqual([0, 0]);
  });

  test('stops at zoom 3 without moving the view', async () => {
    const { page } = ed;
    await page.mouse.move(700, 300);
    for (let i = 0; i < 14; i++) await page.mouse.wheel(0, -100);
    await expect.poll(async () => (await viewOf(page)).zoom).toBe(3);
    const atMax = await viewOf(page);
    await page.mouse.wheel(0, -100);
    await page.waitForTimeout(100);
    expect(await viewOf(page)).toEqual(atMax);
  });
});

describe('dragging nodes and edge ends', () => {
  test('dragging a child to the other side of the root moves it there with its subtree', async () => {
    const { page } = ed;
    const [alpha] = await freshMap('Alpha');
    // Give Alpha a child of its own.
    const a = await nodeCentre(page, alpha);
    await page.mouse.click(a.x, a.y);
    await page.keyboard.press('Tab');
    await page.waitForSelector('.node-text-editing:focus');
    await page.keyboard.type('Leaf');
    await page.keyboard.press('Enter');
    const leaf = (await nodeIds(page)).find((i) => i !== 'root' && i !== alpha)!;
    const root = await nodeCentre(page, 'root');
    expect((await nodeCentre(page, leaf)).x).toBeGreaterThan(a.x);

    await drag(a, { x: root.x - 300, y: root.y + 40 });
    await page.waitForTimeout(500); // the subtree glides to its new side
    await page.screenshot({ path: shotPath('interaction-node-dragged-left') });
    const moved = await nodeCentre(page, alpha);
    expectNear(moved.x, root.x - 300);
    expectNear(moved.y, root.y + 40);
    // The leaf is laid out on the left side now: further left than its parent.
    expect((await nodeCentre(page, leaf)).x).toBeLessThan(moved.x);
    const saved = await savedProject(ed);
    expectNear(saved.manualPositions[alpha].x, -300);
    expectNear(saved.manualPositions[alpha].y, 40);
    // The drag is no undo step of its own: one undo goes straight past it to the leaf's text.
    await page.mouse.click(100, 650);
    await page.keyboard.press('Control+z');
    await expect.poll(() => page.locator(`.mind-map-node[data-node-id="${leaf}"]`).textContent().then((t) => t?.trim())).toBe('Topic');
  });

  test('a node being dragged, and one just dropped, is drawn above the others; its release is still a click', async () => {
    // Budget comes first in the tree, so it is drawn before Office; each click on it adds a "!" to it.
    const clicked = [{ id: 'act', name: 'Mark', enabled: true, trigger: { type: 'onClick' }, script: [{ set: 'text', value: "=CONCAT(SELF.text, '!')" }] }];
    const s = await openProject(node('root', 'Plan', {}, [node('a', 'Budget', { actions: clicked }), node('b', 'Office')]));
    try {
      const { page } = s;
      const topAt = (p: { x: number; y: number }) => page.evaluate(({ x, y }) =>
        document.elementFromPoint(x, y)?.closest('.mind-map-node')?.getAttribute('data-node-id') ?? null, p);
      const from = await nodeCentre(page, 'a');
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + 10, from.y + 10, { steps: 2 });
      const target = await nodeCentre(page, 'b');
      expect(await topAt(target)).toBe('b');
      await page.mouse.move(target.x + 6, target.y + 4, { steps: 4 });
      const over = await nodeCentre(page, 'b');
      expect(await topAt(over), 'while dragged').toBe('a');
      await page.screenshot({ path: shotPath('interaction-node-dragged-over') });
      await page.mouse.up();
      expect(await topAt(over), 'once dropped').toBe('a');
      await expect.poll(() => page.locator('.mind-map-node[data-node-id="a"] .node-text-content').innerText()).toBe('Budget!');
      await page.screenshot({ path: shotPath('interaction-node-dropped-over') });
    } finally {
      await s.close();
    }
  });

  test('dragging an edge end slides it around the node and records one undo step', async () => {
    const { page } = ed;
    const [alpha] = await freshMap('Alpha');
    const a = await nodeCentre(page, alpha);
    await page.mouse.click(a.x, a.y);
    const handle = page.locator('.anchor-handle-group');
    await expect.poll(() => handle.count()).toBe(1);
    const hb = (await handle.locator('.anchor-handle').boundingBox())!;
    const start = { x: hb.x + hb.width / 2, y: hb.y + hb.height / 2 };
    // The child's end of the edge sits on its left side, facing the root.
    expect(start.x).toBeLessThan(a.x);
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(a.x, a.y + 60, { steps: 5 });
    await expect.poll(() => page.locator('.canvas-container.dragging-anchor .anchor-handle.anchor-active').count()).toBe(1);
    await page.screenshot({ path: shotPath('interaction-anchor-drag') });
    await page.mouse.up();
    const hb2 = (await handle.locator('.anchor-handle').boundingBox())!;
    // Straight below the centre: the handle now sits on the bottom side.
    expectNear(hb2.x + hb2.width / 2, a.x);
    expect(hb2.y + hb2.height / 2).toBeGreaterThan(a.y);
    const saved = await savedProject(ed);
    expect(saved.anchorOverrides[`e:root:${alpha}`].to).toBeCloseTo(Math.PI / 2, 1);
    // One undo takes the whole drag back.
    await page.mouse.click(100, 650);
    await page.keyboard.press('Control+z');
    expect((await savedProject(ed)).anchorOverrides).toEqual({});
    expect(await nodeIds(page)).toEqual(['root', alpha]);
  });
});

describe('relationships and links', () => {
  test('Add Relationship, then a click on the target node creates it and ends the mode', async () => {
    const { page } = ed;
    const [alpha, beta] = await freshMap('Alpha', 'Beta');
    const a = await nodeCentre(page, alpha);
    await page.mouse.click(a.x, a.y, { button: 'right' });
    const entry = page.locator('.context-menu-item', { hasText: 'Add Relationship...' });
    await entry.click();
    await expect.poll(() => page.locator('.canvas-container.relationship-mode').count()).toBe(1);
    await expect.poll(() => page.locator('.relationship-banner').textContent()).toContain('Click a target node to create a relationship');
    // Pressing the empty drawing and zooming keep the mode on.
    await page.mouse.click(150, 650);
    await page.mouse.wheel(0, -100);
    expect(await page.locator('.canvas-container.relationship-mode').count()).toBe(1);
    await page.screenshot({ path: shotPath('interaction-relationship-mode') });
    const b = await nodeCentre(page, beta);
    await page.mouse.click(b.x, b.y);
    await expect.poll(() => page.locator('.relationship-line').count()).toBe(1);
    expect(await page.locator('.canvas-container.relationship-mode').count()).toBe(0);
    expect((await savedProject(ed)).relationships.map((r) => [r.fromId, r.toId])).toEqual([[alpha, beta]]);
  });

  test('a link in node text opens outside the page; a "#" link does not', async () => {
    const { page } = ed;
    await freshMap('[site](https://example.org/) and [here](#top)');
    const link = page.locator('.mind-map-node a[href="https://example.org/"]');
    await expect.poll(() => link.count()).toBe(1);
    const before = (await ed.calls()).length;
    await link.click();
    await expect.poll(async () => (await ed.calls()).slice(before).map((c) => c.cmd)).toContain('plugin:opener|open_url');
    const opened = (await ed.calls()).slice(before).find((c) => c.cmd === 'plugin:opener|open_url')!;
    expect(opened.args).toEqual({ url: 'https://example.org/' });
    expect(page.url()).not.toContain('example.org');
    const n = (await ed.calls()).length;
    await page.locator('.mind-map-node a[href="#top"]').click();
    await page.waitForTimeout(100);
    expect((await ed.calls()).slice(n).filter((c) => c.cmd === 'plugin:opener|open_url')).toEqual([]);
  });

  test('a double click opens the editor over the node at the current zoom', async () => {
    const { page } = ed;
    const [alpha] = await freshMap('Alpha');
    await page.mouse.move(640, 400);
    await page.mouse.wheel(0, -100);
    await page.mouse.wheel(0, -100);
    await expect.poll(async () => (await viewOf(page)).zoom).toBeCloseTo(1.21);
    // The renamed node may still be gliding to its place: its box is read once it holds still.
    const shapeBox = async () => (await page.locator(`.mind-map-node[data-node-id="${alpha}"] .node-shape`).boundingBox())!;
    let shape = await shapeBox();
    await expect.poll(async () => {
      const before = shape;
      shape = await shapeBox();
      return shape.x === before.x && shape.y === before.y && shape.width === before.width;
    }, { interval: 100 }).toBe(true);
    await page.mouse.dblclick(shape.x + shape.width / 2, shape.y + shape.height / 2);
    const box = page.locator('.node-text-editing');
    await page.waitForSelector('.node-text-editing:focus');
    const bb = (await box.boundingBox())!;
    expectNear(bb.x, shape.x);
    expectNear(bb.y, shape.y);
    expectNear(bb.width, shape.width);
    expect(parseFloat(await box.evaluate((el) => getComputedStyle(el).fontSize))).toBeCloseTo(14 * 1.21, 1);
    expect((await box.textContent())?.trim()).toBe('Alpha');
    await page.screenshot({ path: shotPath('interaction-dblclick-edit') });
    await page.keyboard.press('Escape');
  });
});
