// Comments and sharing between two signed-in users of the service stand-in.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath, type Session } from './harness';
import { addChild, cloudNames, openSignedIn } from './cloudPage';
import { startRoutedStandIn } from '../service/routing';
import type { StandIn } from '../service/standIn';

let service: StandIn;
const sessions: Session[] = [];
beforeEach(async () => { service = await startRoutedStandIn(); });
afterEach(async () => {
  for (const s of sessions.splice(0)) await s.close();
  await service.close();
});
async function open(email: string): Promise<Page> {
  const s = await openSignedIn(service, email);
  sessions.push(s);
  return s.page;
}

const node = (page: Page, text: string) => page.locator('.mind-map-node', { hasText: text });
const badgeOf = (page: Page, text: string) => node(page, text).locator('.comment-badge');

/** A cloud project of Ann's with two topics, shared with Bob as an editor. */
async function sharedProject(ann: Page) {
  await ann.locator('.project-name-input').fill('Launch');
  await addChild(ann, 'Budget');
  await addChild(ann, 'Timeline');
  await ann.keyboard.press('Control+s');
  await ann.locator('.toast:has-text("Saved to cloud")').waitFor();
  return [...service.projects.values()].find((p) => p.name === 'Launch')!.id;
}

async function openFromBrowser(page: Page, name: string) {
  await page.click('.toolbar-project-btn');
  await page.locator('.project-item-name', { hasText: name }).click();
  await expect.poll(() => page.inputValue('.project-name-input')).toBe(name);
  await page.click('.sidebar-close-btn');
  await page.click('.toolbar-btn[title="Fit to Screen"]');
}

async function comment(page: Page, text: string) {
  await page.fill('.comment-input', text);
  await page.click('.comment-send-btn');
  await page.locator('.comment-text', { hasText: text }).waitFor();
}

describe('comments', () => {
  test('two users comment, resolve and delete; badges and the toolbar count follow; a failed send keeps its text', async () => {
    const ann = await open('ann@example.com');
    await sharedProject(ann);
    await ann.click('.share-btn');
    await ann.fill('.share-email-input', 'bob@example.com');
    // Bob has an account: the invitation makes him a member at once.
    service.addUser('bob@example.com', 'password1', 'Bob');
    await ann.click('.share-invite-btn');
    await ann.locator('.share-member[data-email="bob@example.com"]').waitFor();
    await ann.click('.share-btn');

    await node(ann, 'Budget').click();
    await ann.click('.toolbar-comments-btn');
    expect(await ann.textContent('.comments-empty-node')).toBe('No comments on this node yet.');
    // A whitespace-only comment cannot be sent.
    await ann.fill('.comment-input', '   ');
    expect(await ann.isDisabled('.comment-send-btn')).toBe(true);
    await comment(ann, 'Is this enough?');
    await comment(ann, 'Check with finance');
    await expect.poll(() => badgeOf(ann, 'Budget').textContent()).toBe('2');
    expect(await ann.textContent('.toolbar-comments-btn .toolbar-badge')).toBe('2');

    // A refused send keeps the typed text and says why.
    service.switches.failures.push({ status: 500, method: 'POST', path: `/api/projects/${[...service.projects.values()].find((p) => p.name === 'Launch')!.id}/comments` });
    await ann.fill('.comment-input', 'Not lost');
    await ann.click('.comment-send-btn');
    await ann.locator('.comment-send-error').waitFor();
    expect(await ann.inputValue('.comment-input')).toBe('Not lost');
    expect(await ann.textContent('.comment-send-error')).toBe('Internal server error');

    const bob = await open('bob@example.com');
    await openFromBrowser(bob, 'Launch');
    await node(bob, 'Timeline').click();
    await bob.click('.toolbar-comments-btn');
    await expect.poll(() => badgeOf(bob, 'Budget').textContent()).toBe('2');
    await comment(bob, 'Two weeks late');
    // Another user's comment offers no Delete.
    const annsItem = bob.locator('.comment-item', { hasText: 'Is this enough?' });
    expect(await annsItem.locator('.comment-delete-btn').count()).toBe(0);
    await annsItem.locator('.comment-resolve-btn').click();
    await expect.poll(() => badgeOf(bob, 'Budget').textContent()).toBe('1');
    expect(await bob.locator('.comments-group-header').allTextContents()).toEqual(['Budget']);
    await bob.screenshot({ path: shotPath('comments-panel') });

    // Ann's panel polls: Bob's comment and the resolution arrive within one period.
    await expect.poll(() => badgeOf(ann, 'Timeline').textContent(), { timeout: 20_000, interval: 1000 }).toBe('1');
    await expect.poll(() => badgeOf(ann, 'Budget').textContent()).toBe('1');
    expect(await ann.locator('.comment-item.comment-resolved').count()).toBe(1);
    await ann.locator('.comment-item', { hasText: 'Check with finance' }).locator('.comment-delete-btn').click();
    await expect.poll(() => badgeOf(ann, 'Budget').count()).toBe(0);
    expect(await ann.textContent('.toolbar-comments-btn .toolbar-badge')).toBe('1');
  }, 90_000);
});

describe('sharing', () => {
  test('invite by e-mail, change a role, and an invite link that a second user opens to join', async () => {
    const ann = await open('ann@example.com');
    // Before the project is on the service, the dialog leads there first.
    await ann.click('.share-btn');
    await ann.locator('.share-primary-btn:has-text("Save to Cloud")').waitFor();
    await ann.screenshot({ path: shotPath('share-dialog-save-first') });
    await ann.click('.share-primary-btn');
    await ann.locator('.share-invite-form').waitFor();
    // The member list loads after the save: "Loading..." until then.
    await expect.poll(() => ann.textContent('.share-note')).toBe('No one else has access yet.');
    await ann.click('.share-btn');
    await ann.locator('.project-name-input').fill('Launch');
    await ann.keyboard.press('Control+s');
    await ann.locator('.toast:has-text("Saved to cloud")').waitFor();
    expect(cloudNames(service)).toEqual(['Launch']);

    await ann.click('.share-btn');
    // Spaces alone send nothing; an unknown address becomes a pending invitation.
    await ann.fill('.share-email-input', '   ');
    await ann.click('.share-invite-btn');
    await ann.fill('.share-email-input', 'new.person@example.com');
    await ann.click('.share-invite-btn');
    await ann.locator('.share-pending').waitFor();
    expect(await ann.inputValue('.share-email-input')).toBe('');
    expect(await ann.textContent('.share-pending .share-member-email')).toBe('Invited · Can edit');
    expect(service.count('POST', `/api/projects/${[...service.projects.keys()][0]}/shares`)).toBe(1);

    service.addUser('cy@example.com', 'password1', 'Cy');
    await ann.fill('.share-email-input', 'cy@example.com');
    await ann.click('.share-invite-btn');
    const cy = ann.locator('.share-member[data-email="cy@example.com"]');
    await cy.locator('.share-member-role').selectOption('view');
    await expect.poll(() => service.requests.filter((r) => r.method === 'PATCH').length).toBe(1);

    // A refused role change shows the service's text in place of the list.
    service.switches.failures.push({ status: 403, method: 'PATCH', body: { error: 'Not allowed' } });
    await cy.locator('.share-member-role').selectOption('comment');
    await ann.locator('.share-list-error:has-text("Not allowed")').waitFor();
    await ann.click('.share-btn');
    await ann.click('.share-btn');
    await ann.locator('.share-member[data-email="cy@example.com"] .share-member-role').waitFor();
    expect(await ann.inputValue('.share-member[data-email="cy@example.com"] .share-member-role')).toBe('view');

    // An invite link: created, copied (the clipboard refused first, then allowed), opened by Bob.
    await ann.locator('.share-link-section .share-role-select').selectOption('comment');
    await ann.click('.share-create-link-btn');
    await ann.locator('.share-copy-btn').waitFor();
    await ann.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: () => Promise.reject(new Error('denied')) } });
    });
    await ann.click('.share-copy-btn');
    await ann.locator('.share-copy-error').waitFor();
    expect(await ann.textContent('.share-copy-btn')).toBe('Copy link');
    const selected = await ann.evaluate(() => String(window.getSelection()) || (document.activeElement as HTMLInputElement).value
      .slice((document.activeElement as HTMLInputElement).selectionStart ?? 0, (document.activeElement as HTMLInputElement).selectionEnd ?? 0));
    const url = await ann.inputValue('.share-link-url');
    expect(selected).toBe(url);
    expect(url).toMatch(new RegExp(`^${service.publicUrl.replace(/[.]/g, '\\.')}/invite/[\\w-]+$`));
    await ann.evaluate(() => {
      (window as any).__copied = [];
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t: string) => { (window as any).__copied.push(t); } } });
    });
    await ann.click('.share-copy-btn');
    expect(await ann.textContent('.share-copy-btn')).toBe('Copied!');
    expect(await ann.evaluate(() => (window as any).__copied)).toEqual([url]);
    await ann.screenshot({ path: shotPath('share-dialog') });

    const bob = await open('bob@example.com');
    await bob.goto(url);
    await bob.fill('input[name=email]', 'bob@example.com');
    await bob.fill('input[name=password]', 'password1');
    await bob.click('button[type=submit]');
    expect(await bob.textContent('.invite-result')).toBe('You have joined Launch');
    await bob.goBack();
    await bob.goBack();
    await bob.locator('.toolbar').waitFor();
    await bob.click('.toolbar-project-btn');
    const shared = bob.locator('.project-item', { hasText: 'Launch' });
    await shared.waitFor();
    expect(await shared.locator('.project-shared-icon').getAttribute('title')).toBe('Shared with you (comment)');

    // Ann reopens the dialog: Bob is a member and the link counts one use.
    await ann.click('.share-btn');
    await ann.click('.share-btn');
    await ann.locator('.share-member[data-email="bob@example.com"]').waitFor();
    expect(await ann.textContent('.share-link-uses')).toBe('1 use');
    await ann.click('.share-revoke-btn');
    await ann.locator('.share-create-link-btn').waitFor();
  }, 60_000);
});

describe('narrow window', () => {
  test('the overflow menu reaches the comments, with their count, and the sharing dialog', async () => {
    const s = await openSignedIn(service, 'ann@example.com', { viewport: { width: 700, height: 800 } });
    sessions.push(s);
    const ann = s.page;
    const menu = ann.locator('body > .mobile-overflow-menu');
    const item = (label: string) => menu.locator('.mobile-menu-item', { hasText: label });
    const collaboration = () => menu.locator('.mobile-menu-section', { hasText: 'Collaboration' }).locator('.mobile-menu-item').allInnerTexts();
    await addChild(ann, 'Budget');
    await ann.keyboard.press('Control+s');
    await ann.locator('.toast:has-text("Saved to cloud")').waitFor();

    await node(ann, 'Budget').click();
    await ann.click('.mobile-menu-btn');
    expect(await collaboration()).toEqual(['Comments', 'Share']);
    expect(await item('Comments').locator('.toolbar-badge').count()).toBe(0);
    await item('Comments').click();
    expect(await menu.count()).toBe(0);
    await ann.locator('.comments-panel').waitFor();
    // It covers the whole window, sliding in from the right edge.
    const panel = ann.locator('.comments-panel');
    expect(await panel.evaluate((e) => getComputedStyle(e).animationName)).toBe('slideInRightMobile');
    await ann.waitForTimeout(500);
    expect(await panel.boundingBox()).toEqual({ x: 0, y: 0, width: 700, height: 800 });
    await ann.screenshot({ path: shotPath('comments-panel-narrow') });
    await comment(ann, 'Is this enough?');
    await comment(ann, 'Check with finance');
    await ann.click('.comments-panel-close');
    await ann.locator('.comments-panel').waitFor({ state: 'detached' });

    await ann.click('.mobile-menu-btn');
    expect(await item('Comments').locator('.toolbar-badge').innerText()).toBe('2');
    await ann.screenshot({ path: shotPath('comments-overflow-menu') });
    await item('Share').click();
    expect(await menu.count()).toBe(0);
    await ann.locator('body > .share-dropdown .share-email-input').waitFor();
  });
});

describe('touch screen', () => {
  test('the account and share drop-downs are flat: no blur, no entrance animation, the small shadow', async () => {
    const s = await openSignedIn(service, 'ann@example.com');
    sessions.push(s);
    const ann = s.page;
    await addChild(ann, 'Budget');
    await ann.keyboard.press('Control+s');
    await ann.locator('.toast:has-text("Saved to cloud")').waitFor();
    const cdp = await s.context.newCDPSession(ann);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    expect(await ann.evaluate(() => [matchMedia('(hover: none)').matches, matchMedia('(pointer: coarse)').matches]))
      .toEqual([true, true]);
    const look = (selector: string) => ann.locator(selector).evaluate((e) => {
      const c = getComputedStyle(e);
      return { animation: c.animationName, blur: c.backdropFilter, shadow: c.boxShadow };
    });
    const flat = { animation: 'none', blur: 'none', shadow: 'rgba(0, 0, 0, 0.4) 0px 2px 8px 0px' };

    await ann.click('.toolbar-btn.share-btn');
    await ann.locator('body > .share-dropdown .share-email-input').waitFor();
    expect(await look('.share-dropdown')).toEqual(flat);
    await ann.screenshot({ path: shotPath('share-dropdown-touch') });
    await ann.click('.toolbar-btn.share-btn');
    await ann.locator('.share-dropdown').waitFor({ state: 'detached' });

    await ann.click('.account-avatar-btn');
    await ann.locator('.account-dropdown').waitFor();
    expect(await look('.account-dropdown')).toEqual(flat);
    await ann.screenshot({ path: shotPath('account-dropdown-touch') });
  });
});
