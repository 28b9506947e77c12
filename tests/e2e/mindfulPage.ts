// Opens the whole editor as the desktop build sees it (the shell's test double), built from the
// Mindful test page that hands its stores to the test, with the service's thought-capture routes
// answered by Playwright's request routing and, when asked, a fake speech recognition.
import type { Browser, BrowserContext, Page, Route } from 'playwright-core';
import { checkPageReports, launchChromium, policyViolations } from './harness';
import { shellDouble } from './interactionPage';
import { buildFixturePage, type FixtureSite } from './canvasFixturePage';

export const buildMindfulPage = (): Promise<FixtureSite> => buildFixturePage('tests/e2e/pages/mindful');

export interface ServiceCall { method: string; path: string; query: string; body: unknown; auth: string | null }
export interface ServiceAnswer { status?: number; body?: unknown; delayMs?: number }
/** Answers one call; undefined takes the default answer of its route. */
export type ServiceHandler = (call: ServiceCall) => ServiceAnswer | Promise<ServiceAnswer> | undefined;

const defaults: Record<string, unknown> = {
  '/api/classify': { topic: 'Uncategorized', confidence: 0, emotion: 'neutral' },
  '/api/brainstorm': {},
  '/api/lexicon': { unchanged: true },
  '/api/emotions': { unchanged: true },
};

const cors = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': 'authorization, content-type',
  'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE',
};

// A recognition whose results the test speaks with __speech.say; a result that arrives after
// stop() goes to the handler it had when it started, as a late browser result would.
const fakeSpeech = `
(() => {
  const speech = { instances: [], active: null, results: [] };
  class FakeRecognition {
    constructor() { speech.instances.push(this); this.stopped = false; }
    start() { this.started = this.onresult; speech.active = this; }
    stop() { this.stopped = true; setTimeout(() => this.onend && this.onend(), 0); }
  }
  speech.say = (text) => {
    const r = speech.active;
    if (!r || !r.started) return false;
    const result = [{ transcript: text }];
    result.isFinal = true;
    speech.results.push(result);
    r.started({ resultIndex: speech.results.length - 1, results: speech.results });
    return true;
  };
  window.__speech = speech;
  window.SpeechRecognition = FakeRecognition;
  window.webkitSpeechRecognition = FakeRecognition;
})();
`;

export interface MindfulSession {
  page: Page;
  browser: Browser;
  context: BrowserContext;
  /** The service calls the page made, in order (no preflights). */
  calls: ServiceCall[];
  callsTo(path: string): ServiceCall[];
  close(): Promise<void>;
}

export async function openMindful(
  site: FixtureSite,
  options: { service?: ServiceHandler; speech?: boolean; signedIn?: boolean } = {},
): Promise<MindfulSession> {
  const browser = await launchChromium();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const violations = policyViolations(context);
  await context.addInitScript(shellDouble);
  if (options.speech) await context.addInitScript(fakeSpeech);
  const calls: ServiceCall[] = [];
  await context.route((url) => url.pathname.startsWith('/api/'), async (route: Route) => {
    const request = route.request();
    if (request.method() === 'OPTIONS') {
      await route.fulfill({ status: 204, headers: cors });
      return;
    }
    const url = new URL(request.url());
    const raw = request.postData();
    const call: ServiceCall = {
      method: request.method(), path: url.pathname, query: url.search, body: raw ? JSON.parse(raw) : null,
      auth: (await request.allHeaders()).authorization ?? null,
    };
    calls.push(call);
    const answer = (await options.service?.(call)) ?? {};
    if (answer.delayMs) await new Promise((ok) => setTimeout(ok, answer.delayMs));
    const body = 'body' in answer ? answer.body : (defaults[url.pathname] ?? { ok: true });
    await route.fulfill({ status: answer.status ?? 200, headers: { ...cors, 'content-type': 'application/json' }, body: JSON.stringify(body) })
      .catch(() => {}); // the page may have gone meanwhile
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(site.url + 'index.html');
  await page.waitForSelector('.mind-map-node[data-node-id="root"]', { timeout: 30_000 });
  if (options.signedIn) {
    // Signed in over the settled start-up state, which would otherwise overwrite it.
    await page.waitForFunction(() => window.__mindful!.authStore.getState().isLoading === false);
    await page.evaluate(() => window.__mindful!.authStore.setState({
      isAuthenticated: true, accessToken: 'test-token',
      user: { id: 'u1', name: 'Test User', email: 'test@example.com' },
    }));
  }
  await page.evaluate(() => document.fonts.ready);
  return {
    page, browser, context, calls,
    callsTo: (path) => calls.filter((c) => c.path === path),
    async close() {
      await browser.close();
      checkPageReports(errors, violations);
    },
  };
}

/** Switches the mode as a person does, with the mode switcher. */
export async function chooseMode(page: Page, label: 'Mind Map' | 'Mindful' | 'Brainstorm'): Promise<void> {
  await page.locator('.mode-switcher .mode-btn', { hasText: label }).click();
}

/** The map below the root as text: each root child with its children's texts. */
export function mapOutline(page: Page): Promise<[string, string[]][]> {
  return page.evaluate(() => window.__mindful!.documentStore.getState().root.children
    .map((c) => [c.text, c.children.map((k) => k.text)] as [string, string[]]));
}

declare global {
  interface Window { __speech?: { instances: { stopped: boolean }[]; say(text: string): boolean } }
}
