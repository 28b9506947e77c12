// Formulas in the running page: a restored project's computed values are drawn, and an edit recomputes them.
import { expect, test } from 'vitest';
import { openPage, shotPath } from './harness';
import { desktopInit } from './frame-shell-double';

const node = (id: string, text: string, extra: object = {}, children: object[] = []) => ({ id, text, children, ...extra });

const project = {
  projectName: 'Budget',
  root: node('root', 'Plan', { formulas: { progress: '=AVG_CHILDREN(SELF, "progress")' } }, [
    node('a', 'Design', { formulas: { progress: '=AVG_CHILDREN(SELF, "progress")' } }, [
      node('a1', 'Sketch', { progress: 100 }),
      node('a2', 'Review', { progress: 0 }),
    ]),
    node('b', 'Build', { progress: 20 }),
    node('t', 'Total', { formulas: { text: '="Total: " & ({Design}.progress + {Build}.progress)' } }),
  ]),
};

test('computed progress and text are drawn, and follow an edit', async () => {
  const s = await openPage({
    init: desktopInit({ files: { '/p/budget.twkm': project }, last: { type: 'local', path: '/p/budget.twkm' } }),
  });
  try {
    const { page } = s;
    const total = page.locator('[data-node-id="t"]');
    // Design averages its children (50); the root averages Design, Build and Total (no progress: 0).
    await expect.poll(() => total.textContent(), { timeout: 15_000 }).toContain('Total: 70');
    await expect.poll(() => page.locator('[data-node-id="root"]').textContent()).toContain('23%');
    await page.screenshot({ path: shotPath('formulas-computed') });
    // Deleting Review lifts Design's average to 100.
    await page.locator('[data-node-id="a2"] .node-shape').click();
    await page.keyboard.press('Delete');
    await expect.poll(() => total.textContent()).toContain('Total: 120');
    await expect.poll(() => page.locator('[data-node-id="root"]').textContent()).toContain('40%');
  } finally {
    await s.close();
  }
});
