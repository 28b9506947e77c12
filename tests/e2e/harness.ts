// Serves the built page on 127.0.0.1 and drives Debian's Chromium through playwright-core.
import { createServer, type Server } from 'node:http';
import { readFileSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { join, extname, normalize } from 'node:path';
import type { AddressInfo } from 'node:net';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

const distDir = process.env.DIST_DIR ?? join(process.cwd(), 'dist');

const types: Record<string, string> = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.woff2': 'font/woff2', '.svg': 'image/svg+xml', '.json': 'application/json',
};

/**
 * The program's content security policy (config/content-security-policy.json) for the service endpoint the
 * page was built with; every page served here carries it, as the program's pages do.
 */
export const pagePolicy: string = (() => {
  const read = (file: string) => JSON.parse(readFileSync(join(process.cwd(), file), 'utf8'));
  const service = new URL(read('config/build-settings.json').serviceEndpoint);
  const socket = `${service.protocol === 'https:' ? 'wss:' : 'ws:'}//${service.host}`;
  const directives: string[][] = read('config/content-security-policy.json');
  return directives
    .map((words) => words.map((w) => (w === '{service}' ? service.origin : w === '{service-socket}' ? socket : w)).join(' '))
    .join('; ');
})();

/** Collects the policy's violation reports of every page of the context (Chromium writes each to the console). */
export function policyViolations(context: BrowserContext): string[] {
  const found: string[] = [];
  context.on('console', (m) => {
    if (m.text().includes('Content Security Policy')) found.push(m.text());
  });
  return found;
}

/** Fails a closing session that saw page errors or policy violations. */
export function checkPageReports(errors: string[], violations: string[]): void {
  if (errors.length) throw new Error('page errors: ' + errors.join('\n'));
  if (violations.length) throw new Error('content security policy violations: ' + violations.join('\n'));
}

export interface Session {
  url: string;
  browser: Browser;
  context: BrowserContext;
  page: Page;
  close(): Promise<void>;
}

/** Serves a folder of built files on 127.0.0.1 at a free port. */
export async function serveFolder(dir: string): Promise<{ server: Server; url: string }> {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    const file = join(dir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dir)) { res.writeHead(403).end(); return; }
    try {
      const body = await readFile(file);
      const type = types[extname(file)] ?? 'application/octet-stream';
      res.writeHead(200, { 'content-type': type, ...(type === 'text/html' ? { 'content-security-policy': pagePolicy } : {}) })
        .end(body);
    } catch {
      res.writeHead(404).end('not found');
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const { port } = server.address() as AddressInfo;
  return { server, url: `http://127.0.0.1:${port}/` };
}

/** Debian's Chromium, headless, with its background traffic off; Playwright gives it a fresh profile. */
export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      // Loopback only: any other host name (the configured service, which the lexicon polls call) fails to resolve.
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost'],
  });
}

/** Starts a server and a fresh headless browser; `init` runs in the page before any of its scripts. */
export async function openPage(
  options: {
    query?: string; init?: string; viewport?: { width: number; height: number };
    /** Device pixels per CSS pixel (1 unless given). */
    deviceScaleFactor?: number;
    /** Runs on the fresh context before the page opens (request routing, for example). */
    prepare?: (context: BrowserContext) => Promise<unknown>;
  } = {},
): Promise<Session> {
  const { server, url } = await serveFolder(distDir);
  const browser = await launchChromium();
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 800 }, deviceScaleFactor: options.deviceScaleFactor,
  });
  const violations = policyViolations(context);
  if (options.init) await context.addInitScript(options.init);
  if (options.prepare) await options.prepare(context);
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url + 'index.html' + (options.query ?? ''));
  return {
    url, browser, context, page,
    async close() {
      await browser.close();
      server.close();
      checkPageReports(errors, violations);
    },
  };
}

/** Screenshots land in test-results/ for a person to look at. */
export function shotPath(name: string): string {
  return join(process.cwd(), 'test-results', `${name}.png`);
}
