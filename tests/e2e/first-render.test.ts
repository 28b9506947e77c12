// The desktop page's first render in Chromium: while its script runs it reads no element's size, place or
// computed style (such a read lays the whole page out there and then, fonts and all, before the page has
// sent its first command), and its first frame still shows the map with the root in the middle.
import { expect, test } from 'vitest';
import { openPage, shotPath } from './harness';
import { desktopInit } from './frame-shell-double';

// Records each layout read made before the first frame after the page's script ran began, with the caller's
// place; the page's resize observers report after that frame's layout, so their reads cost nothing and are
// not counted.
const layoutReads = String.raw`(() => {
  const reads = window.__layoutReads = [];
  let framed = false;
  // The page's module script has run when the document's content has loaded.
  const afterScript = (f) => document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(f));
  afterScript(() => { framed = true; });
  const note = (name) => { if (!framed) reads.push(name + ' ' + String(new Error().stack).split('\n')[3]); };
  const getters = {
    Element: ['clientWidth', 'clientHeight', 'clientTop', 'clientLeft', 'scrollWidth', 'scrollHeight', 'scrollTop', 'scrollLeft'],
    HTMLElement: ['offsetWidth', 'offsetHeight', 'offsetTop', 'offsetLeft', 'offsetParent', 'innerText'],
  };
  for (const [type, names] of Object.entries(getters)) {
    for (const name of names) {
      const d = Object.getOwnPropertyDescriptor(window[type].prototype, name);
      Object.defineProperty(window[type].prototype, name, { ...d, get() { note(name); return d.get.call(this); } });
    }
  }
  for (const [owner, name] of [[Element.prototype, 'getBoundingClientRect'], [Element.prototype, 'getClientRects'], [window, 'getComputedStyle']]) {
    const f = owner[name];
    owner[name] = function (...args) { note(name); return f.apply(this, args); };
  }
  // Where the root is once that frame's rendering is done: a task posted from its first callback.
  afterScript(() => setTimeout(() => {
    const shape = document.querySelector('.mind-map-node .node-shape');
    const r = shape && shape.getBoundingClientRect();
    window.__firstFrameRoot = r && { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  }, 0));
})();`;

test('the first render reads no layout, and the first frame shows the root in the middle of the canvas', async () => {
  const s = await openPage({ init: desktopInit() + '\n' + layoutReads });
  try {
    const { page } = s;
    await page.waitForFunction(() => (window as unknown as { __firstFrameRoot?: unknown }).__firstFrameRoot !== undefined);
    expect(await page.evaluate(() => (window as unknown as { __layoutReads: string[] }).__layoutReads)).toEqual([]);
    const root = await page.evaluate(() => (window as unknown as { __firstFrameRoot: { x: number; y: number } | null }).__firstFrameRoot);
    const canvas = (await page.locator('.canvas-container').boundingBox())!;
    expect(root).not.toBeNull();
    expect(root!.x).toBeCloseTo(canvas.x + canvas.width / 2, 0);
    expect(root!.y).toBeCloseTo(canvas.y + canvas.height / 2, 0);
    await page.screenshot({ path: shotPath('first-render') });
  } finally {
    await s.close();
  }
});
