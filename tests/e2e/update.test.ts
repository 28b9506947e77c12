// The update notice of the desktop build, for each way the updater's check and download end.
import { describe, expect, test } from 'vitest';
import { openPage, shotPath, type Session } from './harness';
import { desktopInit, type FakeDesktop } from './frame-shell-double';

async function desktop(fake: FakeDesktop): Promise<Session> {
  const s = await openPage({ init: desktopInit(fake) });
  await s.page.waitForSelector('.toolbar');
  return s;
}

const calls = (s: Session, cmd: string) =>
  s.page.evaluate((c) => (window as unknown as { __tw: { calls: { cmd: string; args: unknown }[] } }).__tw.calls
    .filter((x) => x.cmd === c), cmd);

const box = '.update-notification';

describe('update notice', () => {
  test.each([
    ['nothing offered', { update: null }],
    ['the feed cannot be reached', { updateCheckError: 'download failed: Could not resolve host' }],
  ] as [string, FakeDesktop][])('%s: no box at any time, and one check per page', async (_name, fake) => {
    const s = await desktop(fake);
    try {
      await s.page.waitForTimeout(500);
      expect(await s.page.locator(box).count()).toBe(0);
      expect(await calls(s, 'plugin:updater|check')).toHaveLength(1);
    } finally {
      await s.close();
    }
  });

  test('an offered update shows its download, then "ready"; installing waits for "Restart to update"', async () => {
    const s = await desktop({ update: { version: '1.4.0' }, hold: ['plugin:updater|download_and_install'] });
    const { page } = s;
    try {
      await page.waitForSelector(`${box}:has-text("Downloading v1.4.0...")`);
      expect(await page.locator(`${box} button`).count()).toBe(0);
      expect(await page.locator(`${box} .update-icon`).count()).toBe(1);
      await page.locator(box).screenshot({ path: shotPath('update-downloading') });

      await page.evaluate(() => (window as unknown as { __tw: { release(c: string): boolean } }).__tw.release('plugin:updater|download_and_install'));
      await page.waitForSelector(`${box}:has-text("v1.4.0 ready")`);
      expect(await page.locator(`${box} .update-ready-icon`).count()).toBe(1);
      await page.waitForTimeout(400); // the entrance animation has ended
      await page.locator(box).screenshot({ path: shotPath('update-ready') });
      expect(await calls(s, 'plugin:updater|install')).toHaveLength(0);

      await page.click('.update-install-btn:has-text("Restart to update")');
      await expect.poll(() => calls(s, 'plugin:updater|install')).toEqual([{ cmd: 'plugin:updater|install', args: { relaunch: true } }]);
      expect(await calls(s, 'plugin:updater|check')).toHaveLength(1);
    } finally {
      await s.close();
    }
  });

  test('"Later" hides a ready update for the rest of the page', async () => {
    const s = await desktop({ update: { version: '1.4.0' } });
    try {
      await s.page.click(`${box} .update-dismiss-btn:has-text("Later")`);
      expect(await s.page.locator(box).count()).toBe(0);
      await s.page.waitForTimeout(300);
      expect(await s.page.locator(box).count()).toBe(0);
      expect(await calls(s, 'plugin:updater|install')).toHaveLength(0);
    } finally {
      await s.close();
    }
  });

  test('a download that does not verify ends in "Update failed" with "Dismiss"', async () => {
    const s = await desktop({ update: { version: '1.4.0', downloadError: 'no valid update public key is configured' } });
    const { page } = s;
    try {
      await page.waitForSelector(`${box}:has-text("Update failed")`);
      expect(await page.locator(box).textContent()).not.toContain('public key');
      expect(await page.locator(`${box} .update-error-icon`).count()).toBe(1);
      await page.waitForTimeout(400);
      await page.locator(box).screenshot({ path: shotPath('update-failed') });
      await page.screenshot({ path: shotPath('update-failed-window') });
      await page.click(`${box} .update-dismiss-btn:has-text("Dismiss")`);
      expect(await page.locator(box).count()).toBe(0);
    } finally {
      await s.close();
    }
  });
});
