// The desktop page's first render in Chromium: while its script runs it reads no element's size, place or
// computed style (such a read lays the whole page out there and then, fonts and all, before the page has
// sent its first command), and its first frame still shows the map with the root in the middle, drawing
// only what reaches into the view, in the interface face; the margin around the view follows.
import { expect, test } from 'vitest';
import { openPage, shotPath } from './harness';
import { desktopInit, type FakeDesktop } from './frame-shell-double';
import { generatedMap } from './pages/canvas/fixtures';

// Records each layout read made before the first frame after the page's script ran began, with the caller's
// place; the page's resize observers report after that frame's layout, so their reads cost nothing and are
// not counted.
const layoutReads = String.raw`(() => {
  const reads = window.__layoutReads = [];
  let framed = false;
  // The page's module script has run when the document's content has loaded.
  const afterScript = (f) => document.addEventListener('DOMContentLoaded', () => requestAnimationFrame(f));
  afterScript(() => {
    framed = true;
    // the interface face is there for that frame's style: arriving later, it would lay the page out again
    window.__firstFrameFace = document.fonts.check('16px "Inter Variable"', 'Map');
  });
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
  // What that frame drew once its rendering is done (a task posted from its first callback): where the root
  // is, the nodes drawn, and those of them that lie more than the canvas's reach (40 px) outside the view.
  afterScript(() => setTimeout(() => {
    const shape = document.querySelector('.mind-map-node .node-shape');
    const r = shape && shape.getBoundingClientRect();
    window.__firstFrameRoot = r && { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    const view = document.querySelector('.canvas-container').getBoundingClientRect();
    const reach = 41;
    const nodes = Array.from(document.querySelectorAll('.mind-map-node'));
    window.__firstFrameNodes = nodes.map((el) => el.getAttribute('data-node-id'));
    window.__firstFrameFar = nodes.filter((el) => {
      const b = el.querySelector('.node-shape').getBoundingClientRect();
      return b.right < view.left - reach || b.left > view.right + reach || b.bottom < view.top - reach || b.top > view.bottom + reach;
    }).map((el) => el.getAttribute('data-node-id'));
  }, 0));
})();`;

interface FirstFrame {
  __layoutReads: string[];
  __firstFrameRoot?: { x: number; y: number } | null;
  __firstFrameNodes: string[];
  __firstFrameFar: string[];
  __firstFrameFace: boolean;
}

// A map restored at start opens while the page's script runs, before the canvas has been laid out.
const restored: FakeDesktop = { last: { type: 'local', path: '/big.twkm' }, files: { '/big.twkm': generatedMap(600) } };

test.each([
  { name: 'a new map', fake: {}, large: false },
  { name: 'a restored map of 600 nodes', fake: restored, large: true },
])('$name: the first render reads no layout, and the first frame shows the root in the middle of the canvas and only what reaches into the view, in the interface face', async ({ fake, large }) => {
  const s = await openPage({ init: desktopInit(fake) + '\n' + layoutReads });
  try {
    const { page } = s;
    const read = <K extends keyof FirstFrame>(key: K) => page.evaluate((k) => (window as unknown as FirstFrame)[k], key);
    await page.waitForFunction(() => (window as unknown as FirstFrame).__firstFrameRoot !== undefined);
    expect(await read('__layoutReads')).toEqual([]);
    const root = await read('__firstFrameRoot');
    const canvas = (await page.locator('.canvas-container').boundingBox())!;
    expect(root).not.toBeNull();
    expect(root!.x).toBeCloseTo(canvas.x + canvas.width / 2, 0);
    expect(root!.y).toBeCloseTo(canvas.y + canvas.height / 2, 0);
    expect(await read('__firstFrameFar')).toEqual([]);
    expect(await read('__firstFrameFace')).toBe(true);
    if (large) {
      // the restored map is in that frame, beyond its root
      const first = await read('__firstFrameNodes');
      expect(first.length).toBeGreaterThan(1);
      // the margin: nodes off the screen, drawn in a task after that frame
      await expect.poll(() => page.locator('.mind-map-node').count()).toBeGreaterThan(first.length);
    }
    await page.screenshot({ path: shotPath(large ? 'first-render-restored' : 'first-render') });
  } finally {
    await s.close();
  }
});
