// The real program draws the glyphs of the properties sidebar's shape buttons from its embedded font.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { drawsOwnGlyphs } from '../e2e/glyphs';

let app: Desktop;
beforeAll(async () => {
  app = await startDesktop();
  await waitFor(() => app.run<boolean>('return !!document.querySelector(".mind-map-node .node-shape")'));
});
afterAll(async () => {
  await app?.stop();
});

it('draws every shape button glyph of the properties sidebar', async () => {
  // Select the top node with a press near its top edge, then open the sidebar from the toolbar.
  await app.run(`
    const shape = document.querySelector('.mind-map-node .node-shape');
    const r = shape.getBoundingClientRect();
    const at = { bubbles: true, cancelable: true, button: 0, clientX: r.x + r.width / 4, clientY: r.y + 3 };
    for (const type of ['mousedown', 'mouseup', 'click']) shape.dispatchEvent(new MouseEvent(type, at));
    document.querySelector('.toolbar-btn[title="Properties"]').click();`);
  await waitFor(() => app.run<boolean>('return document.querySelectorAll(".shape-btn").length === 5'));
  expect(await app.runAsync<boolean[]>(`return (${drawsOwnGlyphs})([...document.querySelectorAll('.shape-btn')])`))
    .toEqual([true, true, true, true, true]);
  // The picture after the sidebar's entrance, which grows it from no width.
  await waitFor(() => app.run<boolean>('return document.querySelector(".sidebar").getAnimations().every((a) => a.playState === "finished")'));
  await app.screenshot(join(process.cwd(), 'test-results', 'desktop-sidebar-shapes.png'));
});
