// Builds the canvas test page (web/canvas/fixture/) with the project's Vite settings into a
// temporary folder, serves it on 127.0.0.1 and opens it in Debian's Chromium.
import { createServer, type Server } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import type { AddressInfo } from 'node:net';
import { build } from 'vite';
import { chromium, type Browser, type Page } from 'playwright-core';

const types: Record<string, string> = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.woff2': 'font/woff2', '.svg': 'image/svg+xml', '.json': 'application/json',
};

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
  const server: Server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    const file = join(out, path === '/' ? 'index.html' : path);
    if (!file.startsWith(out)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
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
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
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
