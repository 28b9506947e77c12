import { test, expect } from 'vitest';
import { openPage, shotPath } from './harness';

test('the built page renders the application root', async () => {
  const s = await openPage();
  try {
    await s.page.waitForSelector('#root > *', { timeout: 15_000 });
    expect(await s.page.title()).toBe('Tarnwick — Mind Map');
    expect(await s.page.locator('#root').count()).toBe(1);
    await s.page.screenshot({ path: shotPath('app-root') });
  } finally {
    await s.close();
  }
});
