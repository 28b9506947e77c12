// Live collaboration between two people in two browser contexts against the service stand-in.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath, type Session } from './harness';
import {
  ann, bob, centreOf, memberId, nodeText, openAs, projectData, startSharedProject, stripAvatar, waitSynced,
} from './collabPage';
import type { SocketSwitch } from '../service/routing';
import type { StandIn } from '../service/standIn';

let service: StandIn;
let projectId: string;
let sessions: (Session & { sockets: SocketSwitch })[] = [];
const data = projectData(3);

beforeEach(async () => {
  ({ service, projectId } = await startSharedProject(data));
});
afterEach(async () => {
  for (const s of sessions) await s.close();
  sessions = [];
  await service.close();
});

async function both(): Promise<[Page, Page]> {
  const a = await openAs(service, ann, projectId, data);
  const b = await openAs(service, bob, projectId, data);
  sessions.push(a, b);
  return [a.page, b.page];
}

async function rename(page: Page, id: string, text: string) {
  const c = await centreOf(page, id);
  await page.mouse.dblclick(c.x, c.y);
  await page.waitForSelector('.node-text-editing:focus');
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

describe('live collaboration', () => {
  test('an edit appears in the other page within a second; presence, selection frames and a lock', async () => {
    const [a, b] = await both();
    await rename(a, 'n1', 'Ann was here');
    const started = Date.now();
    await expect.poll(() => nodeText(b, 'n1'), { timeout: 1000, interval: 20 }).toBe('Ann was here');
    expect(Date.now() - started).toBeLessThan(1000);

    // Each page shows the other person's avatar in its strip.
    await a.waitForSelector('.collaborator-strip .avatar-placeholder[title="Bob Baker"]');
    await b.waitForSelector('.collaborator-strip .avatar-placeholder[title="Ann Archer"]');

    // Bob selects a node: Ann's canvas frames it with Bob's name.
    const n2 = await centreOf(b, 'n2');
    await b.mouse.click(n2.x, n2.y);
    await a.waitForSelector('.remote-selection');
    expect(await a.locator('.remote-selection-label').textContent()).toBe('Bob Baker');

    // Ann edits n3: Bob sees the lock and cannot open the editor on it.
    const n3 = await centreOf(a, 'n3');
    await a.mouse.dblclick(n3.x, n3.y);
    await a.waitForSelector('.node-text-editing:focus');
    await b.waitForSelector('.mind-map-node[data-node-id="n3"] .lock-indicator');
    expect(await b.locator('.mind-map-node[data-node-id="n3"] .lock-indicator title').textContent()).toBe('Ann Archer is editing');
    const bn3 = await centreOf(b, 'n3');
    await b.mouse.dblclick(bn3.x, bn3.y);
    await b.waitForTimeout(200);
    expect(await b.locator('.node-text-editing').count()).toBe(0);

    const shots = await Promise.all([a.screenshot({ path: shotPath('collab-ann') }), b.screenshot({ path: shotPath('collab-bob') })]);
    // The two windows side by side in one picture.
    const viewer = await sessions[0].context.newPage();
    await viewer.setViewportSize({ width: 2170, height: 540 });
    await viewer.setContent(`<body style="margin:0;display:flex;gap:10px;background:#888">${shots
      .map((p) => `<img style="width:1080px" src="data:image/png;base64,${p.toString('base64')}">`).join('')}</body>`);
    await viewer.screenshot({ path: shotPath('collab-side-by-side') });
    await viewer.close();

    // Ending the edit lifts the lock.
    await a.keyboard.press('Escape');
    await b.waitForSelector('.lock-indicator', { state: 'detached' });
  });

  test('a dropped socket reconnects after a token refresh and keeps what was typed meanwhile', async () => {
    const [a, b] = await both();
    // Access tokens expire, then every socket is cut: the pages refresh and reconnect.
    service.expireAccessTokens();
    service.collab.drop(projectId);
    await rename(a, 'n1', 'typed while cut');
    await waitSynced(a);
    await waitSynced(b);
    await expect.poll(() => nodeText(b, 'n1'), { timeout: 3000 }).toBe('typed while cut');
    expect(service.count('POST', '/api/auth/refresh')).toBeGreaterThanOrEqual(2);
  });

  test('offline and back: edits made while the socket is down arrive when it returns', async () => {
    const [a, b] = await both();
    const context = sessions[0].context;
    await context.setOffline(true);
    service.collab.drop(projectId);
    await a.waitForSelector('.offline-indicator');
    await rename(a, 'n2', 'written offline');
    await context.setOffline(false);
    await expect.poll(() => nodeText(b, 'n2'), { timeout: 8000 }).toBe('written offline');
  });

  test('a page that edited while its socket was dead, reloaded and connected again, shows the edit on the other page', async () => {
    const [a, b] = await both();
    // Ann's network dies: her sockets open but reach nothing.
    sessions[0].sockets.hold();
    service.collab.drop(projectId, memberId(service, ann));
    await b.waitForSelector(stripAvatar(ann), { state: 'detached' });
    await rename(a, 'n2', 'written offline');
    await a.waitForFunction(() => (localStorage.getItem('tw_autosave') ?? '').includes('written offline'), null, { timeout: 5000 });
    await a.waitForTimeout(200);
    await a.reload();
    await expect.poll(() => nodeText(a, 'n2').catch(() => ''), { timeout: 10_000 }).toBe('written offline');
    expect(await nodeText(b, 'n2')).toBe('Leaf 2');

    sessions[0].sockets.release();
    await expect.poll(() => nodeText(b, 'n2'), { timeout: 8000 }).toBe('written offline');
    await waitSynced(a);
    expect(await nodeText(a, 'n2')).toBe('written offline');
    await b.waitForSelector(stripAvatar(ann));
  });

  test('after the socket is cut and comes back, the other page shows the avatar and the lock badge again within a second', async () => {
    const [a, b] = await both();
    for (const id of ['n1', 'n2', 'n3', 'n1', 'n2', 'n3', 'n1', 'n2', 'n3', 'n1']) {
      const c = await centreOf(a, id);
      await a.mouse.click(c.x, c.y);
    }
    const n3 = await centreOf(a, 'n3');
    await a.mouse.dblclick(n3.x, n3.y);
    await a.waitForSelector('.node-text-editing:focus');
    const lock = '.mind-map-node[data-node-id="n3"] .lock-indicator';
    await b.waitForSelector(lock);

    const cutAt = Date.now();
    service.collab.drop(projectId, memberId(service, ann));
    await b.waitForSelector(stripAvatar(ann), { state: 'detached' });
    await b.waitForSelector(lock, { state: 'detached' });
    await b.waitForSelector(stripAvatar(ann), { timeout: 5000 });
    await b.waitForSelector(lock, { timeout: 5000 });
    const seenAt = Date.now();
    const openedAt = service.collab.openedAt(projectId, memberId(service, ann));
    expect(openedAt).toBeGreaterThan(cutAt);
    expect(seenAt - openedAt).toBeLessThan(1000);
    expect(await b.locator(`${lock} title`).textContent()).toBe('Ann Archer is editing');
    await b.screenshot({ path: shotPath('collab-after-reconnect') });
  });

  test('a click on a collaborator\'s name label reaches what lies beneath it', async () => {
    const [a, b] = await both();
    const n1 = await centreOf(b, 'n1');
    await b.mouse.click(n1.x, n1.y);
    const label = a.locator('.remote-selection-label');
    await label.waitFor();
    const box = (await label.boundingBox())!;
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    // The label gives the pointer to the node under it, or to the canvas.
    const hit = await a.evaluate(({ x, y }) => {
      const el = document.elementFromPoint(x, y);
      return { label: !!el?.closest('.remote-selection-label'), node: el?.closest('.mind-map-node')?.getAttribute('data-node-id') ?? null };
    }, at);
    expect(hit.label).toBe(false);
    // In this map the label under "Leaf 1" lies over the top edge of "Leaf 3".
    expect(hit.node).toBe('n3');
    await a.mouse.click(at.x, at.y);
    await a.waitForSelector('.mind-map-node[data-node-id="n3"].node-selected');
    await a.screenshot({ path: shotPath('collab-remote-label') });
  });

  test('signing out keeps the connection and its presence', async () => {
    const [a, b] = await both();
    await b.click('.account-avatar-btn');
    await b.click('.account-dropdown-item:has-text("Sign Out")');
    await b.waitForSelector('.auth-modal');
    // Bob's page stays connected: Ann still sees him and gets his page's edits.
    await b.waitForTimeout(300);
    expect(service.collab.connections(projectId)).toHaveLength(2);
    await a.waitForSelector('.collaborator-strip .avatar-placeholder[title="Bob Baker"]');
  });

  test('a page of a non-member shows "Access denied" and stays refused', async () => {
    service.addUser('eve@example.com', 'password1', 'Eve');
    const eve = await openAs(service, { email: 'eve@example.com', password: 'password1', name: 'Eve' }, projectId, data,
      { synced: false });
    sessions.push(eve);
    await eve.page.waitForSelector('.cloud-indicator[title="Sync error: Access denied"]', { timeout: 10_000 });
    await eve.page.waitForTimeout(500);
    expect(await eve.page.getAttribute('.cloud-indicator', 'title')).toBe('Sync error: Access denied');
    expect(service.collab.connections(projectId)).toHaveLength(0);
  });
});
