// A map much larger than the screen in Chromium: the canvas holds only the part near the view, and
// panning, search, the arrow keys and the minimap still reach every node.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath } from './harness';
import { buildFixturePage, minimapCoverage, openFixturePage, type FixtureSite } from './canvasFixturePage';
import type { NodeBox } from '../../web/canvas/layout';
import { treeEdgePath } from '../../web/canvas/edges';
import { boxRect, meets, unionRect, viewRect, type Rect } from '../../web/canvas/spatialIndex';

let site: FixtureSite;
beforeAll(async () => { site = await buildFixturePage(); }, 120_000);
afterAll(async () => { await site?.close(); });

const mapSize = 600;
const open = () => openFixturePage(site, `?fixture=generated&n=${mapSize}`);

const drawn = (page: Page) => page.locator('.mind-map-node').evaluateAll((els) => els.map((el) => el.getAttribute('data-node-id')!));

/** The laid-out node whose centre is farthest from the screen's centre (in canvas units at zoom 1). */
function farthest(page: Page) {
  return page.evaluate(() => {
    const s = window.__documentStore!.getState();
    let best = { id: '', x: 0, y: 0, d: -1, text: '' };
    s.nodePositions.forEach((b, id) => {
      const d = Math.hypot(b.x, b.y);
      if (d > best.d) best = { id, x: b.x, y: b.y, d, text: '' };
    });
    const find = (n: { id: string; text: string; children: unknown[] }): string | null =>
      n.id === best.id ? n.text : (n.children as typeof n[]).map(find).find((t) => t !== null) ?? null;
    best.text = find(s.root as never) ?? '';
    return best;
  });
}

/** Where a node's shape is on the screen, relative to the canvas, or null when it is not drawn. */
async function onScreen(page: Page, id: string) {
  const shape = page.locator(`[data-node-id="${id}"] .node-shape`);
  if ((await shape.count()) === 0) return null;
  const area = (await page.locator('.canvas-container').boundingBox())!;
  const b = (await shape.boundingBox())!;
  return { x: b.x + b.width / 2 - area.x, y: b.y + b.height / 2 - area.y, w: area.width, h: area.height };
}

const stroke = 250;

/** A point of the canvas not on a node, at least a stroke from its sides, where a press starts a pan. */
function emptyPoint(page: Page) {
  return page.evaluate((margin) => {
    const r = document.querySelector('.canvas-container')!.getBoundingClientRect();
    for (let y = r.top + margin; y < r.bottom - margin; y += 17) {
      for (let x = r.left + margin; x < r.right - margin; x += 23) {
        const el = document.elementFromPoint(x, y);
        if (el?.closest('.canvas-svg') && !el.closest('.mind-map-node')) return { x, y };
      }
    }
    throw new Error('no empty point');
  }, stroke + 10);
}

async function panBy(page: Page, dx: number, dy: number) {
  while (Math.abs(dx) > 0.5 || Math.abs(dy) > 0.5) {
    const sx = Math.max(-stroke, Math.min(stroke, dx));
    const sy = Math.max(-stroke, Math.min(stroke, dy));
    const p = await emptyPoint(page);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.mouse.move(p.x + sx, p.y + sy, { steps: 5 });
    await page.mouse.up();
    dx -= sx;
    dy -= sy;
  }
}

/** How far, in pixels, the canvas reaches out of the scene's SVG box, which clips the drawing. */
function viewOutsideScene(page: Page) {
  return page.evaluate(() => {
    const box = document.querySelector('.canvas-scene-svg')!.getBoundingClientRect();
    const view = document.querySelector('.canvas-container')!.getBoundingClientRect();
    return Math.max(0, box.left - view.left, box.top - view.top, view.right - box.right, view.bottom - box.bottom);
  });
}

test('only the part near the view is drawn; a pan brings far nodes in and takes the ones left behind out', async () => {
  const s = await open();
  try {
    const { page } = s;
    const first = await drawn(page);
    expect(first.length).toBeGreaterThan(10);
    expect(first.length).toBeLessThan(mapSize / 2);
    const far = await farthest(page);
    expect(first).not.toContain(far.id);
    expect(await viewOutsideScene(page)).toBe(0);

    // drag the empty canvas in strokes a person might make until the far node is at the middle of the screen
    await panBy(page, -far.x, -far.y);
    const c = await onScreen(page, far.id);
    expect(c).not.toBeNull();
    expect(Math.abs(c!.x - c!.w / 2)).toBeLessThan(2);
    expect(Math.abs(c!.y - c!.h / 2)).toBeLessThan(2);
    // the root, drawn at first, is now screens away and no longer in the drawing
    expect(first).toContain('root');
    expect(await drawn(page)).not.toContain('root');
    // the edges drawn are the ones between drawn parts of the map, and the minimap still shows every node
    expect(await page.locator('.tree-edge').count()).toBeLessThan(mapSize / 2);
    expect(await minimapCoverage(page)).toEqual({ nodes: mapSize, unpainted: [], cornerBlank: true });
    expect(await viewOutsideScene(page)).toBe(0);
    await page.screenshot({ path: shotPath('canvas-culling-panned') });
  } finally {
    await s.close();
  }
});

test('search centres a node that was not drawn; the arrow keys select nodes out of view and keep them drawn', async () => {
  const s = await open();
  try {
    const { page } = s;
    const far = await farthest(page);
    expect(await drawn(page)).not.toContain(far.id);
    await page.locator('.canvas-svg').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Control+f');
    await page.locator('.search-input').fill(far.text);
    expect(await page.locator('.search-count').textContent()).toBe('1/1');
    await expect.poll(() => onScreen(page, far.id)).not.toBeNull();
    const c = (await onScreen(page, far.id))!;
    expect(Math.abs(c.x - c.w / 2)).toBeLessThan(2);
    expect(Math.abs(c.y - c.h / 2)).toBeLessThan(2);
    await page.screenshot({ path: shotPath('canvas-culling-search') });
    // A jump draws the view first and the margin around it next: then every node within half a view
    // of the screen is drawn.
    await settled(page);
    const wanted = await page.evaluate(() => {
      const v = window.__viewStore!.getState();
      const r = document.querySelector('.canvas-container')!.getBoundingClientRect();
      const [w, h] = [r.width / v.zoom, r.height / v.zoom];
      const x0 = -v.panX / v.zoom - w / 2;
      const y0 = -v.panY / v.zoom - h / 2;
      const inside: string[] = [];
      window.__documentStore!.getState().nodePositions.forEach((b, id) => {
        if (b.x >= x0 && b.x <= x0 + 2 * w && b.y >= y0 && b.y <= y0 + 2 * h) inside.push(id);
      });
      return inside;
    });
    expect(wanted.length).toBeGreaterThan(5);
    expect(await drawn(page)).toEqual(expect.arrayContaining(wanted));
    await page.locator('.search-input').press('Escape');

    // back to the root by search, then the arrow keys: the root's first child lies screens above
    await page.keyboard.press('Control+f');
    await page.locator('.search-input').fill('Central Topic');
    await expect.poll(() => onScreen(page, 'root')).not.toBeNull();
    await page.locator('.search-input').press('Escape');
    for (const steps of [1, 2]) {
      const before = await drawn(page);
      await page.keyboard.press('ArrowRight');
      const selected = await page.evaluate(() => window.__documentStore!.getState().selectedNodeId!);
      expect(selected).not.toBe('root');
      expect(before, `step ${steps}`).not.toContain(selected);
      await expect.poll(() => page.locator('.mind-map-node.node-selected').getAttribute('data-node-id')).toBe(selected);
      const box = (await onScreen(page, selected))!;
      expect(box.y < 0 || box.y > box.h, `step ${steps}`).toBe(true);
    }
  } finally {
    await s.close();
  }
});

test('an edit glides the nodes and edges on the screen to their new places and moves the ones off it at once', async () => {
  const s = await open();
  try {
    const { page } = s;
    // Transitions that last long enough to be seen running whatever the machine's speed.
    await page.addStyleTag({ content: ':root { --transition-smooth: 60s linear; }' });
    const state = () => page.evaluate(() => {
      const v = window.__viewStore!.getState();
      const r = document.querySelector('.canvas-container')!.getBoundingClientRect();
      const doc = window.__documentStore!.getState();
      const edges: [string, string][] = [];
      const walk = (n: { id: string; children: typeof n[] }) => n.children.forEach((c) => { edges.push([n.id, c.id]); walk(c); });
      walk(doc.root as never);
      const running = document.getAnimations() as CSSTransition[];
      const positions: Record<string, NodeBox> = {};
      doc.nodePositions.forEach((b, id) => { positions[id] = b; });
      return {
        positions, edges, view: [v.zoom, v.panX, v.panY, r.width, r.height] as const,
        nodes: Array.from(document.querySelectorAll('.mind-map-node'), (el) => el.getAttribute('data-node-id')!),
        paths: Array.from(document.querySelectorAll('.edge-path'), (el) => el.getAttribute('d')!),
        glidingNodes: running.filter((a) => a.transitionProperty === 'transform')
          .map((a) => (a.effect as KeyframeEffect).target!.getAttribute('data-node-id')!),
        glidingPaths: running.filter((a) => a.transitionProperty === 'd')
          .map((a) => (a.effect as KeyframeEffect).target!.getAttribute('d')!),
      };
    });
    // A child for a node whose children are leaves, with that node in the middle of the screen: its
    // children move on the screen, and the branches below and above it far off it.
    const parent = await page.evaluate(() => {
      type N = { id: string; children: N[] };
      const queue: N[] = [window.__documentStore!.getState().root as never];
      for (let n = queue.shift(); n; n = queue.shift()) {
        if (n.children.length === 5 && n.children.every((c) => c.children.length === 0)) {
          const b = window.__documentStore!.getState().nodePositions.get(n.id)!;
          const r = document.querySelector('.canvas-container')!.getBoundingClientRect();
          window.__viewStore!.getState().setPan(r.width / 2 - b.x, r.height / 2 - b.y);
          return n.id;
        }
        queue.push(...n.children);
      }
      throw new Error('no node with leaves only');
    });
    await page.locator(`.mind-map-node[data-node-id="${parent}"]`).waitFor();
    const before = await state();
    await page.locator(`.mind-map-node[data-node-id="${parent}"] .node-shape`).click();
    await page.keyboard.press('Tab');
    await page.locator('.node-edit-rich').waitFor();
    await settled(page);
    const after = await state();

    // Sort what moved by where it was and is: on the screen now, or well off it before and after.
    const seen = viewRect(...after.view);
    const far = (r: Rect) => !meets({ minX: r.minX - 100, minY: r.minY - 100, maxX: r.maxX + 100, maxY: r.maxY + 100 }, seen);
    const onScreen = (r: Rect) => r.minX >= seen.minX && r.maxX <= seen.maxX && r.minY >= seen.minY && r.maxY <= seen.maxY;
    const sort = (items: { key: string; old: Rect; now: Rect }[], gliding: string[]) => {
      const glides = new Set(gliding);
      return {
        shownGliding: items.filter((m) => onScreen(m.now)).map((m) => glides.has(m.key)),
        farGliding: items.filter((m) => far(m.old) && far(m.now)).map((m) => glides.has(m.key)),
      };
    };
    const changed = (a?: NodeBox, b?: NodeBox) => !!a && !!b && (a.x !== b.x || a.y !== b.y);
    const old = before.positions;
    const now = after.positions;
    const nodes = sort(after.nodes.filter((id) => before.nodes.includes(id) && changed(old[id], now[id]))
      .map((id) => ({ key: id, old: boxRect(old[id]), now: boxRect(now[id]) })), after.glidingNodes);
    const span = (p: Record<string, NodeBox>, [a, b]: [string, string]) => unionRect(boxRect(p[a]), boxRect(p[b]));
    // An edge is known by its course: drawn before and after, along the old and the new boxes.
    const edges = sort(after.edges
      .filter(([a, b]) => (changed(old[a], now[a]) || changed(old[b], now[b]))
        && before.paths.includes(treeEdgePath(old[a], old[b])) && after.paths.includes(treeEdgePath(now[a], now[b])))
      .map((e) => ({ key: treeEdgePath(now[e[0]], now[e[1]]), old: span(old, e), now: span(now, e) })), after.glidingPaths);
    for (const [what, found] of [['nodes', nodes], ['edges', edges]] as const) {
      expect(found.shownGliding.length, `${what} moved on the screen`).toBeGreaterThan(0);
      expect(found.farGliding.length, `${what} moved far off the screen`).toBeGreaterThan(0);
      expect(found.shownGliding.every(Boolean), `${what} on the screen glide`).toBe(true);
      expect(found.farGliding.some(Boolean), `${what} far off the screen move at once`).toBe(false);
    }
  } finally {
    await s.close();
  }
});

/** Resolves once the frame after the next has been painted: what follows an edit a frame late is drawn. */
function settled(page: Page) {
  return page.evaluate(() => new Promise<void>((done) => {
    const frame = (then: () => void) => requestAnimationFrame(() => setTimeout(then, 0));
    frame(() => frame(() => frame(done)));
  }));
}

test('an edit moves the nodes on the screen in its own frame, and the ones drawn around the view in the next', async () => {
  const s = await open();
  try {
    const { page } = s;
    // A child for a node in the middle of the screen whose children are leaves: they move on the screen,
    // and the branches below and above it move off it.
    const moved = await page.evaluate(async () => {
      const doc = window.__documentStore!;
      type N = { id: string; children: N[] };
      const queue: N[] = [doc.getState().root as never];
      let parent = '';
      for (let n = queue.shift(); n && !parent; n = queue.shift()) {
        if (n.children.length === 5 && n.children.every((c) => c.children.length === 0)) parent = n.id;
        queue.push(...n.children);
      }
      const b0 = doc.getState().nodePositions.get(parent)!;
      const r0 = document.querySelector('.canvas-container')!.getBoundingClientRect();
      window.__viewStore!.getState().setPan(r0.width / 2 - b0.x, r0.height / 2 - b0.y);
      const seenNow = () => {
        const v = window.__viewStore!.getState();
        const r = document.querySelector('.canvas-container')!.getBoundingClientRect();
        return { minX: -v.panX / v.zoom, minY: -v.panY / v.zoom, maxX: (r.width - v.panX) / v.zoom, maxY: (r.height - v.panY) / v.zoom };
      };
      const transforms = () => new Map(Array.from(document.querySelectorAll<SVGGElement>('.mind-map-node'),
        (el) => [el.getAttribute('data-node-id')!, el.style.transform]));
      doc.getState().selectNode(parent);
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
      const old = doc.getState().nodePositions;
      const before = transforms();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }));
      await Promise.resolve();
      const now = doc.getState().nodePositions;
      const during = transforms();
      const seen = seenNow();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
      const later = transforms();
      const out = { onScreen: [] as boolean[], around: [] as boolean[], laterMatches: [] as boolean[] };
      for (const [id, t] of before) {
        const a = old.get(id);
        const b = now.get(id);
        if (!a || !b || (a.x === b.x && a.y === b.y) || !during.has(id)) continue;
        const near = (box: typeof a, slack: number) => box.x + box.w / 2 >= seen.minX - slack && box.x - box.w / 2 <= seen.maxX + slack
          && box.y + box.h / 2 >= seen.minY - slack && box.y - box.h / 2 <= seen.maxY + slack;
        const movedNow = during.get(id) !== t;
        if (near(a, 0) || near(b, 0)) out.onScreen.push(movedNow);
        else if (!near(a, 100) && !near(b, 100)) {
          out.around.push(movedNow);
          if (later.has(id)) out.laterMatches.push(later.get(id) !== t);
        }
      }
      return out;
    });
    expect(moved.onScreen.length, 'moved nodes on the screen').toBeGreaterThan(0);
    expect(moved.onScreen.every(Boolean), 'on the screen they move in the edit\'s frame').toBe(true);
    expect(moved.around.length, 'moved nodes drawn off the screen').toBeGreaterThan(0);
    expect(moved.around.some(Boolean), 'off the screen they wait').toBe(false);
    expect(moved.laterMatches.length).toBeGreaterThan(0);
    expect(moved.laterMatches.every(Boolean), 'and follow a frame later').toBe(true);
  } finally {
    await s.close();
  }
});

test('Tab on a node out of view pans the view to the new child being edited; the canvas itself never scrolls', async () => {
  const s = await open();
  try {
    const { page } = s;
    const far = await farthest(page);
    await page.evaluate((id) => window.__documentStore!.getState().selectNode(id), far.id);
    const panBefore = await page.evaluate(() => [window.__viewStore!.getState().panX, window.__viewStore!.getState().panY]);
    // What the first frame after the key shows: the editor box inside the view, not the edit beside the old view.
    // The listener is in place before the key is pressed.
    await page.evaluate(() => {
      const w = window as unknown as { __firstFrame?: Promise<boolean | null> };
      w.__firstFrame = new Promise((done) => {
        window.addEventListener('keydown', () => requestAnimationFrame(() => {
          const box = document.querySelector('.node-edit-rich')?.getBoundingClientRect();
          const r = document.querySelector('.canvas-container')!.getBoundingClientRect();
          done(box ? box.top >= r.top && box.bottom <= r.bottom && box.left >= r.left && box.right <= r.right : null);
        }), { once: true, capture: true });
      });
    });
    await page.keyboard.press('Tab');
    const firstFrame = await page.evaluate(() => (window as unknown as { __firstFrame: Promise<boolean | null> }).__firstFrame);
    expect(firstFrame, 'the editor box in view in the first frame').toBe(true);
    const editor = page.locator('.node-edit-rich');
    await expect.poll(() => editor.evaluate((el) => el === document.activeElement).catch(() => false)).toBe(true);
    await settled(page);
    const seen = await page.evaluate(() => {
      const c = document.querySelector('.canvas-container')!;
      const r = c.getBoundingClientRect();
      const e = document.querySelector('.node-edit-rich')!.getBoundingClientRect();
      const v = window.__viewStore!.getState();
      return {
        scroll: [c.scrollLeft, c.scrollTop],
        inside: e.left >= r.left && e.right <= r.right && e.top >= r.top && e.bottom <= r.bottom,
        pan: [v.panX, v.panY],
        editing: window.__documentStore!.getState().editingNodeId,
      };
    });
    expect(seen.scroll).toEqual([0, 0]);
    expect(seen.inside).toBe(true);
    expect(seen.pan).not.toEqual(panBefore);
    // The map around the edited node is drawn: its parent and the new child itself.
    expect(await drawn(page)).toEqual(expect.arrayContaining([far.id, seen.editing]));
    await page.screenshot({ path: shotPath('canvas-culling-tab-far') });
    // The view followed the edit once: a pan while typing stays where it was put.
    const moved = await page.evaluate(async () => {
      const v = window.__viewStore!.getState();
      v.setPan(v.panX + 30, v.panY - 20);
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const w = window.__viewStore!.getState();
      const m = /translate\(([-\d.e]+)px,\s*([-\d.e]+)px\)/.exec(document.querySelector<HTMLElement>('.canvas-pan-zoom')!.style.transform)!;
      return { pan: [w.panX, w.panY], drawn: [Number(m[1]), Number(m[2])] };
    });
    for (const pan of [moved.pan, moved.drawn]) {
      expect(pan[0]).toBeCloseTo(seen.pan[0] + 30, 1);
      expect(pan[1]).toBeCloseTo(seen.pan[1] - 20, 1);
    }
    await page.keyboard.type('Far child');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('.node-edit-rich').count()).toBe(0);
    expect(await page.evaluate(() => [document.querySelector('.canvas-container')!.scrollLeft, document.querySelector('.canvas-container')!.scrollTop])).toEqual([0, 0]);
  } finally {
    await s.close();
  }
});

test('an edge moves as its nodes do: a collapse above the view moves a branch off it at once, and its edges with it', async () => {
  const s = await openFixturePage(site, '?fixture=generated&n=2000');
  try {
    const { page } = s;
    // Transitions that last long enough to be caught in their first frame whatever the machine's speed.
    await page.addStyleTag({ content: ':root { --transition-smooth: 60s linear; }' });
    const g5 = await page.evaluate(() => {
      const b = window.__documentStore!.getState().nodePositions.get('g5')!;
      const r = document.querySelector('.canvas-container')!.getBoundingClientRect();
      window.__viewStore!.getState().setPan(r.width / 2 - b.x, r.height / 2 - b.y);
      return b;
    });
    await settled(page);
    const frame = await page.evaluate(() => new Promise<{ moved: number; stray: string[] }>((done) => {
      type N = { id: string; children: N[] };
      const doc = window.__documentStore!;
      const before = doc.getState().nodePositions;
      const g5 = before.get('g5')!;
      // the nearest branch above g5 on its side of the root
      const above = (doc.getState().root as unknown as N).children
        .filter((c) => c.children.length > 0 && Math.sign(before.get(c.id)!.x) === Math.sign(g5.x) && before.get(c.id)!.y < g5.y)
        .sort((a, b) => before.get(b.id)!.y - before.get(a.id)!.y)[0];
      doc.getState().toggleCollapse(above.id);
      requestAnimationFrame(() => {
        const v = window.__viewStore!.getState();
        const r = document.querySelector('.canvas-container')!.getBoundingClientRect();
        const view = { minX: -v.panX / v.zoom, minY: -v.panY / v.zoom, maxX: (r.width - v.panX) / v.zoom, maxY: (r.height - v.panY) / v.zoom };
        const positions = doc.getState().nodePositions;
        // every node where this frame paints it
        const painted = Array.from(document.querySelectorAll<SVGGElement>('.mind-map-node'), (el) => {
          const m = new DOMMatrix(getComputedStyle(el).transform);
          const b = positions.get(el.getAttribute('data-node-id')!)!;
          return { x: m.e, y: m.f, w: b.w, h: b.h };
        });
        const gap = (p: { x: number; y: number }) => Math.min(...painted.map((b) =>
          Math.hypot(Math.max(0, Math.abs(p.x - b.x) - b.w / 2), Math.max(0, Math.abs(p.y - b.y) - b.h / 2))));
        const stray: string[] = [];
        for (const path of document.querySelectorAll<SVGPathElement>('.edge-path')) {
          const n = (getComputedStyle(path).getPropertyValue('d').match(/-?[\d.]+(e-?\d+)?/g) ?? []).map(Number);
          for (const p of [{ x: n[0], y: n[1] }, { x: n[n.length - 2], y: n[n.length - 1] }]) {
            const shown = p.x >= view.minX && p.x <= view.maxX && p.y >= view.minY && p.y <= view.maxY;
            if (shown && gap(p) > 1) stray.push(`(${Math.round(p.x)}, ${Math.round(p.y)}) ${Math.round(gap(p))} from any node`);
          }
        }
        done({ moved: g5.y - positions.get('g5')!.y, stray });
      });
    }));
    expect(frame.moved, 'the branch of g5 moves far up').toBeGreaterThan(2000);
    expect(g5.y).toBeGreaterThan(0);
    expect(frame.stray).toEqual([]);
    await page.screenshot({ path: shotPath('canvas-culling-collapse-above') });
  } finally {
    await s.close();
  }
});
