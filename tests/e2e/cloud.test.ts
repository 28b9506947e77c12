// Cloud projects and the project browser against the service stand-in, signed in.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { shotPath, type Session } from './harness';
import { desktopInit } from './frame-shell-double';
import { addChild, cloudNames, openSignedIn } from './cloudPage';
import { builtServiceEndpoint, startRoutedStandIn } from '../service/routing';
import type { StandIn } from '../service/standIn';

let service: StandIn;
let session: Session | null = null;
beforeEach(async () => { service = await startRoutedStandIn(); });
afterEach(async () => {
  await session?.close();
  session = null;
  await service.close();
});

const newMenu = async (page: Page, entry: string) => {
  await page.click('.new-menu-wrapper > button');
  await page.click(`.new-menu-item:has-text("${entry}")`);
};
/** The row of the project browser whose name is exactly `name`. */
const row = (page: Page, name: string) =>
  page.locator('.project-item').filter({ has: page.locator('.project-item-name', { hasText: new RegExp(`^${name}$`) }) });
const dirty = (page: Page) => page.locator('.toolbar-dirty-dot').count();
const projectData = (service: StandIn, name: string) =>
  [...service.projects.values()].find((p) => p.name === name)?.data as { root: { children: { text: string }[] } } | undefined;

describe('cloud projects in the web build', () => {
  test('uploads at the first edit, keeps an edit made during a slow upload unsaved, and an open during an upload touches neither', async () => {
    session = await openSignedIn(service, 'ann@example.com');
    const { page } = session;
    // The project open before the sign-in uploads at its next history step, not at the sign-in.
    await page.waitForTimeout(300);
    expect(service.count('POST', '/api/projects')).toBe(0);
    await addChild(page, 'First');
    await expect.poll(() => service.count('POST', '/api/projects')).toBe(1);

    // A slow first upload of a new project; an edit while it runs stays unsaved after it lands.
    service.switches.delayMs = 600;
    await newMenu(page, 'Blank Project');
    await addChild(page, 'During the upload');
    await expect.poll(() => service.count('POST', '/api/projects')).toBe(2);
    await page.waitForTimeout(800);
    expect(await dirty(page)).toBe(1);

    // Save uploads the edit to the same project.
    service.switches.delayMs = 0;
    await page.keyboard.press('Control+s');
    await page.locator('.toast:has-text("Saved to cloud")').waitFor();
    expect(service.projects.size).toBe(2);
    expect(await dirty(page)).toBe(0);

    // Opening a showcase while a blank project's upload waits: each stays itself.
    service.switches.delayMs = 500;
    await newMenu(page, 'Blank Project');
    await newMenu(page, 'Simple');
    const showcaseName = await page.inputValue('.project-name-input');
    await expect.poll(() => cloudNames(service).filter((n) => n === showcaseName).length, { timeout: 5000 }).toBe(1);
    expect(cloudNames(service).filter((n) => n === 'Untitled Mind Map')).toHaveLength(3);
    expect(await page.inputValue('.project-name-input')).toBe(showcaseName);
    expect(projectData(service, showcaseName)!.root.children.length).toBeGreaterThan(0);
  });

  test('the project browser lists, opens and deletes cloud projects', async () => {
    session = await openSignedIn(service, 'bo@example.com');
    const { page } = session;
    await page.locator('.project-name-input').fill('Garden plan');
    await addChild(page, 'Tomatoes');
    await page.keyboard.press('Control+s');
    await page.locator('.toast:has-text("Saved to cloud")').waitFor();
    await newMenu(page, 'Blank Project');
    await expect.poll(() => service.projects.size).toBe(2);

    await page.click('.toolbar-project-btn');
    await page.locator('.project-item').first().waitFor();
    expect(await page.locator('.project-item-name').allTextContents()).toEqual(['Untitled Mind Map', 'Garden plan']);
    expect(await page.locator('.project-item-date').first().textContent()).toBe('Just now');
    expect(await page.locator('.project-cloud-status').first().getAttribute('title')).toBe('Synced to cloud — click to disable');
    await page.locator('.project-item').nth(1).hover();
    await page.screenshot({ path: shotPath('project-browser') });

    await page.locator('.toast').waitFor({ state: 'detached' });
    await page.click('.project-item:has-text("Garden plan")');
    await expect.poll(() => page.inputValue('.project-name-input')).toBe('Garden plan');
    await page.locator('.mind-map-node:has-text("Tomatoes")').waitFor();

    // Delete asks for the exact name; case and trailing spaces count.
    await page.locator('.project-item:has-text("Untitled Mind Map")').hover();
    await page.click('.project-item:has-text("Untitled Mind Map") .project-item-delete');
    await page.locator('.delete-confirm-modal').waitFor();
    expect(await page.textContent('.delete-confirm-modal .auth-subtitle')).toContain('All collaborators will lose access.');
    for (const typed of ['untitled mind map', 'Untitled Mind Map ']) {
      await page.fill('.auth-input', typed);
      expect(await page.isDisabled('.delete-danger-btn')).toBe(true);
      await page.keyboard.press('Enter');
      expect(service.requests.filter((r) => r.method === 'DELETE')).toHaveLength(0);
    }
    await page.fill('.auth-input', 'Untitled Mind Map');
    await page.screenshot({ path: shotPath('project-browser-delete') });
    await page.click('.delete-danger-btn');
    await expect.poll(() => page.locator('.project-item').count()).toBe(1);
    expect(cloudNames(service)).toEqual(['Garden plan']);
    expect(await page.locator('.delete-confirm-modal').count()).toBe(0);
  });
});

describe('service answers with entries of the wrong shape', () => {
  test('the project browser and the comments panel draw the good entries', async () => {
    session = await openSignedIn(service, 'cy@example.com');
    const { page, context } = session;
    await addChild(page, 'Topic');
    await expect.poll(() => service.projects.size).toBe(1);
    const now = new Date().toISOString();
    const answer = (body: unknown) => ({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
    await context.route(`${builtServiceEndpoint}/api/projects`, (route) => (route.request().method() === 'GET'
      ? route.fulfill(answer({ projects: [null, { id: 'p-good', name: 'Good plan', updated_at: now, role: 'owner' }, 7,
        { name: 'No id' }, { id: 'p-odd', name: { text: 'Odd' } }] }))
      : route.fallback()));
    await context.route(new RegExp(`/api/projects/[^/]+/comments$`), (route) => (route.request().method() === 'GET'
      ? route.fulfill(answer([null, { id: 'c1', node_id: 'root', text: 'Good comment', resolved: false, user_id: 'u',
        user_name: 'Cy', user_avatar: null, created_at: now }, 'text', { id: 'c2', text: 'no node' }]))
      : route.fallback()));

    await page.click('.toolbar-project-btn');
    await page.locator('.project-item').first().waitFor();
    expect(await page.locator('.project-item-name').allTextContents()).toEqual(['Good plan']);
    await page.click('.sidebar-close-btn');

    await page.locator('.mind-map-node[data-node-id="root"]').click();
    await page.click('.toolbar-comments-btn');
    await page.locator('.comment-text', { hasText: 'Good comment' }).waitFor();
    expect(await page.locator('.comment-item').count()).toBe(1);
    expect(await page.textContent('.toolbar-comments-btn .toolbar-badge')).toBe('1');
    await page.screenshot({ path: shotPath('bad-entries-comments') });
  });
});

describe('the project browser on the desktop', () => {
  const ws = '/home/u/Documents/Tarnwick MindMaps';
  test('local and cloud rows, the sync switch of the open file, deleting a file with its cloud project, a refused delete', async () => {
    const hourAgo = Date.now() - 3_600_000;
    session = await openSignedIn(service, 'cy@example.com', {
      init: desktopInit({
        files: {
          [`${ws}/Notes.twkm`]: { projectName: 'Notes', root: { id: 'root', text: 'Notes', children: [] }, cloudSync: false },
          [`${ws}/Linked.twkm`]: { projectName: 'Linked', root: { id: 'root', text: 'Linked', children: [] }, cloudProjectId: 'PENDING' },
        },
        modified: { [`${ws}/Notes.twkm`]: hourAgo, [`${ws}/Linked.twkm`]: hourAgo - 60_000 },
      }),
    });
    const { page } = session;
    // The file Linked records the cloud project that the service holds.
    const user = [...service.users.values()].find((u) => u.email === 'cy@example.com')!;
    service.projects.set('p_linked', { id: 'p_linked', name: 'Linked on the service', data: {}, owner: user.id, updated_at: new Date().toISOString() });
    service.projects.set('p_cloud', { id: 'p_cloud', name: 'Only in the cloud', data: {}, owner: user.id, updated_at: new Date(hourAgo - 120_000).toISOString() });
    await page.evaluate((path) => {
      const tw = (window as any).__tw;
      tw.files[path].cloudProjectId = 'p_linked';
    }, `${ws}/Linked.twkm`);

    await page.click('.toolbar-project-btn');
    await page.locator('.project-item').first().waitFor();
    const names = await page.locator('.project-item-name').allTextContents();
    // The start-up blank project was uploaded: it is a cloud row too, newest.
    expect(names.slice(-3)).toEqual(['Notes', 'Linked', 'Only in the cloud']);
    expect(names).not.toContain('Linked on the service');
    expect(await row(page, 'Notes').locator('.project-item-date').textContent()).toBe('1h ago');

    // The badge of a row that is not open changes nothing and opens nothing.
    const notesBadge = row(page, 'Notes').locator('.project-cloud-status');
    expect(await notesBadge.getAttribute('title')).toBe('Cloud sync disabled — click to enable');
    await notesBadge.click();
    await page.waitForTimeout(700);
    expect(await notesBadge.getAttribute('title')).toBe('Cloud sync disabled — click to enable');
    expect(await page.inputValue('.project-name-input')).not.toBe('Notes');

    // Opened, the file's badge switches sync on: the project uploads and the file records its id.
    await row(page, 'Notes').click();
    await expect.poll(() => page.inputValue('.project-name-input')).toBe('Notes');
    await notesBadge.click();
    await expect.poll(() => notesBadge.getAttribute('title'), { timeout: 3000 }).toBe('Synced to cloud — click to disable');
    const notesFile = await page.evaluate((p) => (window as any).__tw.files[p], `${ws}/Notes.twkm`);
    expect(notesFile).toMatchObject({ cloudSync: true, cloudProjectId: expect.stringMatching(/^p_/) });
    expect(cloudNames(service)).toContain('Notes');

    // A refused file delete says so and deletes nothing else.
    await page.evaluate(() => { (window as any).__tw.refuseDelete = 'Access denied'; });
    await row(page, 'Linked').hover();
    await row(page, 'Linked').locator('.project-item-delete').click();
    await page.fill('.auth-input', 'Linked');
    await page.click('.delete-danger-btn');
    await page.locator('.toast:has-text("Delete failed")').waitFor();
    expect(service.projects.has('p_linked')).toBe(true);

    // Allowed, the file and the cloud project it records go together.
    await page.evaluate(() => { (window as any).__tw.refuseDelete = null; });
    await row(page, 'Linked').locator('.project-item-delete').click();
    await page.fill('.auth-input', 'Linked');
    await page.keyboard.press('Enter');
    await expect.poll(() => service.projects.has('p_linked')).toBe(false);
    await expect.poll(() => row(page, 'Linked').count()).toBe(0);
    expect(await page.evaluate((p) => p in (window as any).__tw.files, `${ws}/Linked.twkm`)).toBe(false);
  });
});
