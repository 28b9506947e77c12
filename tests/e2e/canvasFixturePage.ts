// Builds the canvas test page (tests/e2e/pages/canvas/) with the project's Vite settings into a
// temporary folder, serves it on 127.0.0.1 and opens it in Debian's Chromium.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import type { Browser, Page } from 'playwright-core';
import { checkPageReports, launchChromium, policyViolations, serveFolder } from './harness';
import { computeBounds } from '../../web/canvas/layout';
import { minimapFrame, minimapRect } from '../../web/canvas/navigation';

export interface FixtureSite { url: string; close(): Promise<void> }

/** Builds a test page folder (the canvas one unless told) into a temporary folder and serves it. */
export async function buildFixturePage(folder = 'tests/e2e/pages/canvas'): Promise<FixtureSite> {
  const root = process.cwd();
  const out = await mkdtemp(join(tmpdir(), 'tw-fixture-'));
  await build({
    configFile: join(root, 'vite.config.ts'),
    root: join(root, folder),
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

export interface FixtureSession {
  page: Page;
  browser: Browser;
  /** The policy's violation reports so far; close() fails on any left in the list. */
  violations: string[];
  close(): Promise<void>;
}

/** Opens the test page with a query and waits until the drawing has been painted. */
export async function openFixturePage(
  site: FixtureSite, query: string, viewport = { width: 1280, height: 800 }, device: { hasTouch?: boolean } = {},
): Promise<FixtureSession> {
  const browser = await launchChromium();
  const context = await browser.newContext({ viewport, ...device });
  const violations = policyViolations(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(site.url + 'index.html' + query);
  await page.waitForFunction(() => window.__canvasFixture !== undefined, undefined, { timeout: 60_000 });
  await page.evaluate(() => document.fonts.ready);
  return {
    page, browser, violations,
    async close() {
      await browser.close();
      checkPageReports(errors, violations);
    },
  };
}

declare global {
  interface Window { __canvasFixture?: { paintMs: number; loadMs: number; nodes: number }; __checkSafe?: () => string[]; __pwned?: unknown }
}

/**
 * The laid-out nodes whose minimap rectangle is not painted at its centre (none when the overview
 * shows every node), and whether a corner of the overview far from the map is left blank.
 */
export async function minimapCoverage(page: Page): Promise<{ nodes: number; unpainted: string[]; cornerBlank: boolean }> {
  const boxes = await page.evaluate(() => {
    const all: [string, { x: number; y: number; w: number; h: number }][] = [];
    window.__documentStore!.getState().nodePositions.forEach((box, id) => all.push([id, box]));
    return all;
  });
  const frame = minimapFrame(computeBounds(new Map(boxes)));
  const centres = boxes.map(([id, box]) => {
    const r = minimapRect(box, frame);
    return { id, x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  return page.evaluate((points) => {
    const canvas = document.querySelector<HTMLCanvasElement>('.minimap-nodes')!;
    const ratio = canvas.width / canvas.clientWidth;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    const alpha = (x: number, y: number) => data[(Math.floor(y * ratio) * canvas.width + Math.floor(x * ratio)) * 4 + 3];
    return {
      nodes: points.length,
      unpainted: points.filter((p) => alpha(p.x, p.y) === 0).map((p) => p.id),
      cornerBlank: alpha(1, 1) === 0,
    };
  }, centres);
}
