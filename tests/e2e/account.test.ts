// Signing in and out in the web build against the service stand-in (reached through request routing).
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, shotPath, type Session } from './harness';
import { desktopInit } from './frame-shell-double';
import { routeToStandIn, startRoutedStandIn } from '../service/routing';
import type { StandIn } from '../service/standIn';

let service: StandIn;
let session: Session | null = null;

beforeEach(async () => {
  service = await startRoutedStandIn();
});
afterEach(async () => {
  await session?.close();
  session = null;
  await service.close();
});

async function open(options: { query?: string; init?: string } = {}): Promise<Page> {
  session = await openPage({ ...options, prepare: (context) => routeToStandIn(context, service) });
  return session.page;
}

const dialog = (page: Page) => page.locator('.auth-modal');

async function signIn(page: Page, email: string, password: string) {
  await page.fill('.auth-modal input[name=email]', email);
  await page.fill('.auth-modal input[name=password]', password);
  await page.click('.auth-submit');
}

/** The sealed token record of IndexedDB, and the legacy entry of local storage. */
function storedToken(page: Page) {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((ok, fail) => {
      const r = indexedDB.open('tarnwick-auth', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('secrets');
      r.onsuccess = () => ok(r.result);
      r.onerror = () => fail(r.error);
    });
    const sealed = await new Promise<{ iv: Uint8Array; data: ArrayBuffer } | undefined>((ok) => {
      const r = db.transaction('secrets').objectStore('secrets').get('refresh-token');
      r.onsuccess = () => ok(r.result);
    });
    db.close();
    // The record's bytes as text, so a test can look for a token in them.
    const bytes = (b: ArrayBuffer | Uint8Array) => new TextDecoder('latin1').decode(b);
    return {
      sealed: sealed != null,
      sealedText: sealed ? JSON.stringify({ iv: bytes(sealed.iv), data: bytes(sealed.data) }) : 'null',
      legacy: localStorage.getItem('tw_refresh_token'),
    };
  });
}

describe('web sign-in', () => {
  test('the mandatory dialog: register, sign out, a wrong password, sign in', async () => {
    const page = await open();
    await dialog(page).waitFor();
    expect(await page.locator('.toolbar').count()).toBe(0);
    expect(await page.locator('.auth-modal-close').count()).toBe(0);
    // Neither Escape nor the backdrop closes it.
    await page.click('.auth-modal input[name=email]');
    await page.keyboard.press('Escape');
    await page.mouse.click(10, 10);
    await expect.poll(() => dialog(page).count()).toBe(1);
    await page.screenshot({ path: shotPath('account-dialog-sign-in') });

    await page.click('.auth-tab:has-text("Register")');
    await page.fill('input[name=name]', 'Ada Lovelace');
    await page.fill('input[name=email]', 'ada@example.com');
    await page.fill('input[name=password]', 'short77');
    await page.click('.auth-submit');
    await page.waitForTimeout(300);
    expect(service.count('POST', '/api/auth/register')).toBe(0);
    await page.screenshot({ path: shotPath('account-dialog-register') });

    await page.fill('input[name=password]', 'long enough');
    expect(await page.textContent('.auth-submit')).toBe('Create Account');
    await page.click('.auth-submit');
    await page.locator('.toolbar').waitFor();
    expect(await dialog(page).count()).toBe(0);
    const stored = await storedToken(page);
    expect(stored.sealed).toBe(true);

    // The account menu: the avatar's initials, the drop-down with the plan.
    await page.click('.account-avatar-btn');
    await page.locator('.account-dropdown').waitFor();
    expect(await page.textContent('.account-avatar-btn')).toBe('AL');
    expect(await page.textContent('.account-dropdown-name')).toBe('Ada Lovelace');
    expect(await page.textContent('.account-dropdown-email')).toBe('ada@example.com');
    expect(await page.textContent('.account-plan-badge')).toBe('free');
    await page.screenshot({ path: shotPath('account-menu') });
    await page.mouse.click(600, 500);
    await page.locator('.account-dropdown').waitFor({ state: 'detached' });

    // An edit uploads the open project; signing out keeps it open, as it is.
    await page.locator('.mind-map-node[data-node-id="root"] .node-shape').click();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Escape');
    await expect.poll(() => service.projects.size).toBe(1);
    expect(await page.locator('.mind-map-node').count()).toBe(2);
    await page.click('.account-avatar-btn');
    await page.click('.account-dropdown-item:has-text("Sign Out")');
    await dialog(page).waitFor();
    expect(service.count('POST', '/api/auth/logout')).toBe(1);
    expect((await storedToken(page)).sealed).toBe(false);

    // The dialog keeps its tab between openings; a refused password shows the service's text.
    await page.click('.auth-tab:has-text("Sign In")');
    await signIn(page, 'ada@example.com', 'wrong');
    await page.locator('.auth-error').waitFor();
    expect(await page.textContent('.auth-error')).toBe('Invalid email or password');
    expect(await page.inputValue('input[name=email]')).toBe('ada@example.com');
    await page.screenshot({ path: shotPath('account-dialog-error') });
    // Switching tabs clears the error, not what was typed.
    await page.click('.auth-tab:has-text("Register")');
    expect(await page.locator('.auth-error').count()).toBe(0);
    expect(await page.inputValue('input[name=email]')).toBe('ada@example.com');
    await page.click('.auth-tab:has-text("Sign In")');

    await page.fill('input[name=password]', 'long enough');
    await page.click('.auth-submit');
    await page.locator('.toolbar').waitFor();
    expect(await page.locator('.mind-map-node').count()).toBe(2);
    expect(service.count('POST', '/api/projects')).toBe(1);
    // No secret reached the address, local storage or the page's text.
    const plain = await page.evaluate(() => location.href + JSON.stringify(localStorage) + document.body.innerText);
    expect(plain).not.toContain('long enough');
  });

  test('silent sign-in at reload, a refresh during a request, a revoked refresh token', async () => {
    service.addUser('bea@example.com', 'password1', 'Bea');
    const page = await open();
    await signIn(page, 'bea@example.com', 'password1');
    await page.locator('.toolbar').waitFor();

    await page.reload();
    await page.locator('.toolbar').waitFor();
    expect(await dialog(page).count()).toBe(0);
    expect(service.count('POST', '/api/auth/refresh')).toBe(1);

    // Opening a project uploads it at once, and then connects it live.
    await expect.poll(() => service.projects.size).toBe(1);
    await page.waitForSelector('.cloud-indicator[title="Synced to cloud"]');
    const newBlank = async () => {
      await page.click('.new-menu-wrapper > button');
      await page.click('.new-menu-item:has-text("Blank Project")');
    };

    // A refresh token the service revoked signs the user out at the next refused request.
    service.expireAccessTokens();
    service.revokeRefreshTokens();
    await newBlank();
    await dialog(page).waitFor();
    expect(service.count('POST', '/api/auth/refresh')).toBe(2);
    expect((await storedToken(page)).sealed).toBe(false);
    await page.reload();
    await dialog(page).waitFor();
    expect(service.count('POST', '/api/auth/refresh')).toBe(2);

    // An access token that expired is renewed on the way: the upload still lands.
    await signIn(page, 'bea@example.com', 'password1');
    await page.locator('.toolbar').waitFor();
    service.expireAccessTokens();
    await newBlank();
    await expect.poll(() => service.projects.size).toBe(2);
    expect(service.count('POST', '/api/auth/refresh')).toBe(3);
    expect(await dialog(page).count()).toBe(0);
  });

  test('a plain token of an earlier version signs in once and is sealed', async () => {
    const user = service.addUser('cy@example.com', 'password1', 'Cy');
    const page = await open();
    await dialog(page).waitFor();
    // A session the service issued, left in the clear by an earlier version.
    const answer = await (await fetch(`${service.url}/api/auth/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: user.email, password: 'password1', platform: 'web', deviceLabel: 'browser' }),
    })).json() as { refreshToken: string };
    await page.evaluate((t) => localStorage.setItem('tw_refresh_token', t), answer.refreshToken);
    await page.reload();
    await page.locator('.toolbar').waitFor();
    const stored = await storedToken(page);
    expect(stored).toMatchObject({ sealed: true, legacy: null });
    expect(JSON.parse(stored.sealedText).data.length).toBeGreaterThan(answer.refreshToken.length);
    expect(stored.sealedText).not.toContain(answer.refreshToken);

    // Each save seals under a fresh initialization vector.
    const ivOf = (text: string) => JSON.stringify((JSON.parse(text) as { iv: unknown }).iv);
    await page.click('.account-avatar-btn');
    await page.click('.account-dropdown-item:has-text("Sign Out")');
    await signIn(page, 'cy@example.com', 'password1');
    await page.locator('.toolbar').waitFor();
    expect(ivOf((await storedToken(page)).sealedText)).not.toBe(ivOf(stored.sealedText));

    // A sealed token whose key is gone can never be opened: it is dropped and the user signed out.
    await page.evaluate(() => new Promise<void>((ok) => {
      const r = indexedDB.open('tarnwick-auth', 1);
      r.onsuccess = () => {
        const tx = r.result.transaction('secrets', 'readwrite');
        tx.objectStore('secrets').delete('token-key');
        tx.oncomplete = () => { r.result.close(); ok(); };
      };
    }));
    await page.reload();
    await dialog(page).waitFor();
    expect((await storedToken(page)).sealed).toBe(false);
  });
});

describe('Google in the web build', () => {
  test('the redirect through Google and the service signs in', async () => {
    service.switches.googleUser = { email: 'gwen@example.com', name: 'Gwen Google' };
    const page = await open();
    await page.click('.auth-google-btn');
    await page.locator('.toolbar').waitFor();
    expect(new URL(page.url()).search).toBe('');
    expect(service.count('POST', '/api/auth/google')).toBe(1);
    expect(await page.locator('.account-avatar-btn').getAttribute('title')).toBe('Gwen Google');
  });

  test('a crafted google_code link is dropped from the address and not exchanged', async () => {
    const page = await open({ query: '?google_code=stolen-code' });
    await dialog(page).waitFor();
    expect(new URL(page.url()).search).toBe('');
    expect(service.count('POST', '/api/auth/google')).toBe(0);
    expect(service.count('GET', '/api/auth/google/config')).toBe(0);
  });
});

describe('desktop build', () => {
  test('the dialog opens from the account menu and closes by button, backdrop and Escape', async () => {
    const page = await open({ init: desktopInit() });
    await page.locator('.account-signin-btn').waitFor();
    for (const closeBy of ['button', 'backdrop', 'escape']) {
      await page.click('.account-signin-btn');
      await dialog(page).waitFor();
      if (closeBy === 'button') await page.click('.auth-modal-close');
      if (closeBy === 'backdrop') await page.mouse.click(5, 400);
      if (closeBy === 'escape') {
        await page.click('.auth-modal input[name=email]');
        await page.keyboard.press('Escape');
      }
      await dialog(page).waitFor({ state: 'detached' });
    }
    // Reopened on the Register tab it was left on, with empty fields.
    await page.click('.account-signin-btn');
    await page.click('.auth-tab:has-text("Register")');
    await page.fill('input[name=email]', 'typed@example.com');
    await page.click('.auth-modal-close');
    await page.click('.account-signin-btn');
    expect(await page.getAttribute('.auth-tab.active', 'aria-selected')).toBe('true');
    expect(await page.textContent('.auth-tab.active')).toBe('Register');
    expect(await page.inputValue('input[name=email]')).toBe('');
    await page.waitForTimeout(400); // the fade-in
    await page.screenshot({ path: shotPath('account-dialog-desktop') });
    await page.click('.auth-modal-close');

    // Signed out and offline, the account menu shows nothing.
    await session!.context.setOffline(true);
    await page.locator('.account-signin-btn').waitFor({ state: 'detached' });
    await session!.context.setOffline(false);
    await page.locator('.account-signin-btn').waitFor();
  });

  test('an avatar picture that fails to load gives way to the initials', async () => {
    service.addUser('pic@example.com', 'password1', 'Pia Picture', { avatarUrl: 'https://127.0.0.1:9/missing.png', plan: '' });
    const page = await open();
    await signIn(page, 'pic@example.com', 'password1');
    await page.locator('.account-avatar-btn .avatar-placeholder').waitFor();
    await expect.poll(() => page.locator('.account-avatar-btn img').count()).toBe(0);
    expect(await page.textContent('.account-avatar-btn')).toBe('PP');
    await page.click('.account-avatar-btn');
    expect(await page.textContent('.account-plan-badge')).toBe('Free');
  });
});
