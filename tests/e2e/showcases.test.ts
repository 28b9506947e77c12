// The four showcase documents in Chromium: opened from the New menu, fitted to the window, drawn in
// full and photographed. The Automation Showcase's fetched value comes from a routed stand-in.
import { expect, test } from 'vitest';
import { shotPath } from './harness';
import { openEditor } from './interactionPage';

// [entry, project name, nodes drawn once the whole map is fitted]
const table: [string, string, number][] = [
  ['Simple', 'Simple Showcase', 6],
  ['Automation', 'Automation Showcase', 18],
  ['Sorting', 'Sorting Showcase', 50],
  ['Scripting', 'Scripting Showcase', 8],
];

test.each(table)('the %s Showcase opens from the New menu and is drawn in full', async (entry, name, nodes) => {
  const s = await openEditor();
  try {
    const { page, context } = s;
    await context.route('**/api/random', (route) => route.fulfill({ contentType: 'application/json', body: '{"value": 42}' }));
    await page.click('[title="New (Ctrl+N)"]');
    await page.click(`.new-menu-item:has-text("${entry} Showcase")`);
    expect(await page.locator('.project-name-input').inputValue()).toBe(name);
    await page.click('[title="Fit to Screen"]');
    await expect.poll(() => page.locator('.mind-map-node').count()).toBe(nodes);
    expect(await page.locator('.toolbar-dirty-dot').count()).toBe(0);

    if (entry === 'Simple') {
      // The logo is part of the document: it loads without any request.
      const logo = page.locator('[data-node-id="example-image"] img');
      await expect.poll(() => logo.evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBe(512);
    }
    if (entry === 'Automation') {
      const text = (id: string) => page.locator(`[data-node-id="${id}"]`).evaluate((el) => el.textContent ?? '');
      await expect.poll(() => text('auto-fetch')).toContain('42');
      expect(await text('auto-summary')).toContain('Design: 68%');
      expect(await text('auto-counts')).toContain('Done: 1');
    }
    await page.evaluate(() => document.fonts.ready);
    await page.screenshot({ path: shotPath(`showcase-${entry.toLowerCase()}`) });

    if (entry === 'Scripting') {
      // A click on each demo: 13 nodes of the generator, 13 Fibonacci numbers, 8 bars.
      for (const id of ['generator', 'fib', 'histogram', 'light', 'hero']) {
        // the map grows with each demo: fit it again so the next one is on screen
        await page.click('[title="Fit to Screen"]');
        await page.locator(`[data-node-id="${id}"] .node-shape`).click();
      }
      await page.click('[title="Fit to Screen"]');
      await expect.poll(() => page.locator('.mind-map-node').count()).toBe(nodes + 13 + 13 + 8);
      expect(await page.locator('[data-node-id="light"]').evaluate((el) => el.textContent)).toContain('CAUTION');
      await page.waitForTimeout(300);
      await page.screenshot({ path: shotPath('showcase-scripting-played') });
    }
  } finally {
    await s.close();
  }
});
