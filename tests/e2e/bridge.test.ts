import { describe, expect, it } from 'vitest';
import { openPage } from './harness';
import { shellDoubleScript } from '../../web/bridge/shellDouble';

describe('bridge in Chromium', () => {
  it('is there from the first statement with the double, absent without', async () => {
    const s = await openPage({ init: shellDoubleScript({ answers: { list_projects: { resolve: [] }, get_last_project: { resolve: null } } }) });
    try {
      await s.page.waitForTimeout(1000);
      const r = await s.page.evaluate(async () => {
        const w = window as any;
        const path = await w.electronAPI.saveDialog();
        w.electronAPI.openExternal('HTTPS://x.y');
        await w.electronAPI.openExternal('https://x.y');
        return { type: typeof w.electronAPI, keys: Object.keys(w.electronAPI).length, path, calls: w.__TW_SHELL_CALLS__ };
      });
      expect(r.type).toBe('object');
      expect(r.keys).toBe(26);
      expect(r.path).toBeNull();
    } finally { await s.close(); }
    const web = await openPage();
    try {
      expect(await web.page.evaluate(() => typeof (window as any).electronAPI)).toBe('undefined');
    } finally { await web.close(); }
  });
});
