// Mindful mode in the real program: a thought written in the panel lands as a coloured topic branch,
// classified on the page without the service.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';

let app: Desktop;
beforeAll(async () => {
  app = await startDesktop();
  await waitFor(() => app.run<boolean>('return !!document.querySelector(".mind-map-node[data-node-id=\\"root\\"]")'));
});
afterAll(async () => {
  await app?.stop();
});

it('a thought written and sent with Enter becomes a branch of its topic', async () => {
  await app.run(`[...document.querySelectorAll('.mode-switcher .mode-btn')].find((b) => b.textContent.includes('Mindful')).click();`);
  await waitFor(() => app.run<boolean>('return !!document.querySelector(".mindful-textarea")'));
  // Typed as the text box receives it: the value through the element's own setter, then the input event.
  await app.run(`
    const box = document.querySelector('.mindful-textarea');
    box.focus();
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, 'We paid the mortgage and the taxes today');
    box.dispatchEvent(new Event('input', { bubbles: true }));
    box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));`);
  // The drawn text of each node (its group also holds the collapse button).
  const texts = () => app.run<string[]>(`return [...document.querySelectorAll('.mind-map-node .node-fo-content')].map((n) => n.textContent.trim());`);
  await waitFor(async () => (await texts()).includes('Finance'));
  expect(await texts()).toEqual(expect.arrayContaining(['Central Topic', 'Finance', 'We paid the mortgage and the taxes today']));
  const fill = await app.run<string | null>(`
    const branch = [...document.querySelectorAll('.mind-map-node')].find((n) => n.querySelector('.node-fo-content')?.textContent.trim() === 'Finance');
    return branch.querySelector('.node-shape').getAttribute('fill');`);
  expect(fill).toBe('#fbbf24');
  expect(await app.run<string>('return document.querySelector(".mindful-textarea").value')).toBe('');
  await new Promise((r) => setTimeout(r, 2000));
  await app.screenshot(join(process.cwd(), 'test-results', 'desktop-mindful.png'));
});
