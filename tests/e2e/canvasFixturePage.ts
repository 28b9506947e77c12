// Builds the canvas test page (web/canvas/fixture/) with the project's Vite settings into a
// temporary folder, serves it on 127.0.0.1 and opens it in Debian's Chromium.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import type { Browser, Page } from 'playwright-core';
import { launchChromium, serveFolder } from './harness';

export interface FixtureSite { url: string; close(): Promise<void> }

export async function buildFixturePage(): Promise<FixtureSite> {
  const root = process.cwd();
  const out = await mkdtemp(join(tmpdir(), 'tw-canvas-fixture-'));
  await build({
    configFile: join(root, 'vite.config.ts'),
    root: join(root, 'web/canvas/fixture'),
    logLevel: 'warn',
    build: { outDir: out, emptyOutDir: true },
  });
  const { server, url } = await serveFolder(out);
  return {
    url,
    async close() {
      server.close();
      await rm(out, { recursive: true, force: true });
    },
  };
}

export interface FixtureSession { page: Page; browser: Browser; close(): Promise<void> }

/** Opens the test page with a query and waits until the drawing has been painted. */
export async function openFixturePage(
  site: FixtureSite, query: string, viewport = { width: 1280, height: 800 },
): Promise<FixtureSession> {
  const browser = await launchChromium();
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(site.url + 'index.html' + query);
  await page.waitForFunction(() => window.__canvasFixture !== undefined, undefined, { timeout: 60_000 });
  await page.evaluate(() => document.fonts.ready);
  return {
    page, browser,
    async close() {
      await browser.close();
      if (errors.length) throw new Error('page errors: ' + errors.join('\n'));
    },
  };
}

declare global {
  interface Window { __canvasFixture?: { paintMs: number; loadMs: number; nodes: number }; __checkSafe?: () => string[]; __pwned?: unknown }
}
