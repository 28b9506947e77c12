// The real program's page: the style sheet and its fonts come from the embedded assets, and the content
// security policy refuses a connection to an address outside the policy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startDesktop, waitFor, type Desktop } from './driver';

describe('page security policy in the program', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await startDesktop();
    await waitFor(() => app.run<boolean>('return document.readyState === "complete"'));
  });
  afterAll(async () => { await app?.stop(); });

  it('loads the style sheet and the Inter font, and refuses a connection the policy does not name', async () => {
    const out = await app.runAsync<{ rules: number; font: boolean; fetch: string; violations: string[] }>(`
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const sheet = [...document.styleSheets].find((s) => s.href && s.href.startsWith('twapp://localhost/assets/'));
      await document.fonts.load('16px "Inter Variable"');
      const font = [...document.fonts].some((f) => f.family.includes('Inter Variable') && f.status === 'loaded');
      // A loopback port where nothing listens: the policy must refuse before any connection is tried.
      let fetchResult;
      try { await fetch('http://127.0.0.1:9/'); fetchResult = 'allowed'; } catch (e) { fetchResult = 'refused'; }
      // The violation report is an event of its own, after the refusal.
      for (let i = 0; i < 50 && !violations.length; i++) await new Promise((r) => setTimeout(r, 100));
      return { rules: sheet ? sheet.cssRules.length : 0, font, fetch: fetchResult, violations };`);
    expect(out.rules).toBeGreaterThan(0);
    expect(out.font).toBe(true);
    expect(out.fetch).toBe('refused');
    expect(out.violations).toContain('connect-src');
  });
});
