// Google sign-in of the real program against the service stand-in: a build of its own whose service
// endpoint is the stand-in, and a fake default browser that follows the consent page's redirect to the
// loopback listener. The token lands sealed in `.auth_token`, and a restart signs in silently. Another
// process reaching the listener first does not end the sign-in, and the page's assets load while it waits.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdtemp, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { connect } from 'node:net';
import { cpus, tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDesktop, waitFor, type Desktop } from './driver';
import { buildForStandIn, root, settings } from './standInBuild';
import { startStandIn, type StandIn } from '../service/standIn';

let service: StandIn;
let home: string;
let program: string;

beforeAll(async () => {
  service = await startStandIn();
  program = await buildForStandIn(service.url, { googleClientId: 'desktop-test' });
  home = await mkdtemp(join(tmpdir(), 'tw-sign-in-'));
}, 900_000);

afterAll(async () => {
  await service?.close();
  if (home) await rm(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
});

/** Starts the program in `folder` (the shared home unless told) with the fake browser as the default one;
 * with `browserMayGo`, the browser waits until that file exists. */
function start(folder = home, browserMayGo = ''): Promise<Desktop> {
  const browser = `${process.execPath} ${join(root, 'tests/service/fakeBrowser.mjs')} ${service.url} ${browserMayGo} %u`;
  return startDesktop({
    program,
    home: folder,
    // No session bus, so no Secret Service: the key file keeps the key (as on CI).
    env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(folder, 'no-bus')}` },
    files: {
      '.local/share/applications/tw-fake-browser.desktop':
        `[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=${browser}\nNoDisplay=true\n` +
        'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
      '.config/mimeapps.list':
        '[Default Applications]\nx-scheme-handler/https=tw-fake-browser.desktop\nx-scheme-handler/http=tw-fake-browser.desktop\n',
    },
  });
}

/** The machine has no network beyond loopback, so the web view reports itself offline: say it is online. */
async function goOnline(d: Desktop) {
  await present(d, '.toolbar');
  await d.run(`Object.defineProperty(navigator, 'onLine', { get: () => true }); window.dispatchEvent(new Event('online'));`);
}

const present = (d: Desktop, selector: string) =>
  waitFor(() => d.run<boolean>('return !!document.querySelector(arguments[0])', selector), 30_000);

test('Google sign-in through the loopback listener, the token sealed, a silent sign-in after restart', async () => {
  service.switches.googleUser = { email: 'dora@example.com', name: 'Dora Desktop' };
  let d = await start();
  try {
    await goOnline(d);
    await present(d, '.account-signin-btn');
    await d.run('document.querySelector(".account-signin-btn").click()');
    await present(d, '.auth-google-btn');
    await d.run('document.querySelector(".auth-google-btn").click()');
    await present(d, '.account-avatar-btn');
    expect(await d.run('return document.querySelector(".auth-modal")')).toBeNull();
    expect(service.count('POST', '/api/auth/google')).toBe(1);
    // Let the window paint the signed-in toolbar before it is captured.
    await d.runAsync('await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))); await new Promise((ok) => setTimeout(ok, 1000));');
    await d.screenshot(join(root, 'test-results', 'desktop-signed-in.png'));

    const tokenFile = join(home, '.config', settings.identifier, '.auth_token');
    const sealed = await readFile(tokenFile);
    expect(sealed[0]).toBe(0xff);
    expect((await stat(tokenFile)).mode & 0o777).toBe(0o600);
    for (const token of service.issuedRefreshTokens()) expect(sealed.includes(token)).toBe(false);
  } finally {
    await d.stop();
  }

  d = await start();
  try {
    await present(d, '.account-avatar-btn');
    expect(service.count('POST', '/api/auth/refresh')).toBe(1);
    expect(await d.run('return document.querySelector(".account-avatar-btn").title')).toBe('Dora Desktop');
  } finally {
    await d.stop();
  }
});

test('signed in, the first edit uploads the project, and the next start reopens it from the service', async () => {
  let d = await start();
  let id: string;
  let uploaded = 0;
  try {
    await goOnline(d);
    await present(d, '.account-avatar-btn');
    const before = service.projects.size;
    await d.run(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }))`);
    await waitFor(async () => service.projects.size === before + 1, 10_000);
    id = [...service.projects.keys()].pop()!;
    uploaded = service.projects.size;
    const lastFile = join(home, '.config', settings.identifier, '.last_project');
    await waitFor(async () => (await readFile(lastFile, 'utf8').catch(() => '')).includes(id), 10_000);
    expect(JSON.parse(await readFile(lastFile, 'utf8'))).toEqual({ id, type: 'cloud' });
  } finally {
    await d.stop();
  }

  d = await start();
  try {
    await goOnline(d);
    await present(d, '.account-avatar-btn');
    // Reopened from the service: the comments button stands for the open cloud project.
    await present(d, '.toolbar-comments-btn');
    expect(service.count('GET', `/api/projects/${id}`)).toBeGreaterThanOrEqual(1);
    expect(service.projects.size).toBe(uploaded);
    expect(await d.run('return document.querySelectorAll(".mind-map-node").length')).toBe(2);
  } finally {
    await d.stop();
  }
});

/** Connects to the sign-in port as soon as it listens and asks for the site icon; answers the status line. */
async function askForSiteIcon(): Promise<string> {
  const deadline = Date.now() + 20_000;
  for (;;) {
    const answer = await new Promise<string | null>((ok) => {
      let got = '';
      const socket = connect(48372, '127.0.0.1', () => socket.end('GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1:48372\r\n\r\n'));
      socket.on('data', (d) => (got += String(d)));
      socket.on('close', () => ok(got));
      socket.on('error', () => ok(null));
    });
    if (answer !== null) return answer.split('\r\n')[0];
    if (Date.now() > deadline) throw new Error('the sign-in port never listened');
    await new Promise((ok) => setTimeout(ok, 50));
  }
}

test('another process asks the sign-in port for the site icon first, and the page loads its assets while the sign-in waits', async () => {
  service.switches.googleUser = { email: 'fay@example.com', name: 'Fay First' };
  const own = await mkdtemp(join(tmpdir(), 'tw-sign-in-icon-'));
  const browserMayGo = join(own, 'browser-may-go');
  const d = await start(own, browserMayGo);
  try {
    await goOnline(d);
    await present(d, '.account-signin-btn');
    await d.run('document.querySelector(".account-signin-btn").click()');
    await present(d, '.auth-google-btn');
    // As many update checks as the machine has cores wait on a feed that is slow to answer, beside the sign-in.
    service.switches.downloadDelayMs = 30_000;
    await d.run(`for (let i = 0; i < arguments[0]; i++) window.__TW_SHELL__.invoke('plugin:updater|check', {}).catch(() => {});`,
      cpus().length);
    await d.run('document.querySelector(".auth-google-btn").click()');

    expect(await askForSiteIcon()).toBe('HTTP/1.1 404 Not Found');
    // The page's style sheet, script, a font and its icon come from the embedded assets at once.
    const loaded = await d.runAsync<{ ms: number; statuses: number[] }>(`
      const started = performance.now();
      const font = performance.getEntriesByType('resource').map((e) => e.name).find((n) => n.endsWith('.woff2'));
      const urls = [document.querySelector('link[rel=stylesheet]').href, document.querySelector('script[src]').src,
        font, document.querySelector('link[rel=icon]').href];
      const statuses = await Promise.all(urls.map((u) => fetch(u, { cache: 'no-store' }).then((r) => r.status)));
      return { ms: performance.now() - started, statuses };`);
    expect(loaded.statuses).toEqual([200, 200, 200, 200]);
    expect(loaded.ms).toBeLessThan(2_000);
    await d.screenshot(join(root, 'test-results', 'desktop-sign-in-waiting.png'));

    // The browser's redirect comes after the icon request and still signs in.
    await writeFile(browserMayGo, '');
    await present(d, '.account-avatar-btn');
    expect(await d.run('return document.querySelector(".account-avatar-btn").title')).toBe('Fay First');
  } finally {
    service.switches.downloadDelayMs = 0;
    await d.stop();
    await rm(own, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
});
