// Google sign-in of the real program against the service stand-in: a build of its own whose service
// endpoint is the stand-in, and a fake default browser that follows the consent page's redirect to the
// loopback listener. The token lands sealed in `.auth_token`, and a restart signs in silently.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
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

function start(): Promise<Desktop> {
  const browser = `${process.execPath} ${join(root, 'tests/service/fakeBrowser.mjs')} ${service.url} %u`;
  return startDesktop({
    program,
    home,
    // No session bus, so no Secret Service: the key file keeps the key (as on CI).
    env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(home, 'no-bus')}` },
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
