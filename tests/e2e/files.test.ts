// Saving and opening projects in the browser: desktop paths through the shell double, web paths without a bridge.
import { describe, expect, test } from 'vitest';
import { readFile } from 'node:fs/promises';
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { openPage, shotPath, type Session } from './harness';
import { desktopInit, type FakeDesktop } from './frame-shell-double';

interface Call { cmd: string; args: Record<string, any> }

async function desktop(fake: FakeDesktop = {}): Promise<Session> {
  const s = await openPage({ init: desktopInit(fake) });
  // The drawn map means the first render's effects (the global keys among them) are in place.
  await s.page.waitForSelector('.mind-map-node', { timeout: 15_000 });
  return s;
}

const tw = (page: Page) => page.evaluate(() => {
  const t = (window as unknown as { __tw: { calls: Call[]; files: Record<string, unknown>; last: unknown } }).__tw;
  return { calls: t.calls, files: t.files, last: t.last };
});
const cmds = async (page: Page) => (await tw(page)).calls.map((c) => c.cmd).filter((c) => c !== 'plugin:event|listen');
const setFake = (page: Page, patch: FakeDesktop) =>
  page.evaluate((p) => Object.assign((window as unknown as { __tw: object }).__tw, p), patch);
const clearCalls = (page: Page) => page.evaluate(() => { (window as unknown as { __tw: { calls: [] } }).__tw.calls = []; });
const toast = async (page: Page) => {
  const t = page.locator('.toast');
  await t.waitFor({ timeout: 10_000 });
  return { text: await t.innerText(), cls: await t.getAttribute('class') };
};
const name = (page: Page) => page.locator('.project-name-input').inputValue();
// Ctrl+O asks the page's file input to open its chooser. The test counts that request and then hands the file
// to the input itself: Chromium does not always show an automated page its chooser, least of all on a busy
// machine or right after another one closed.
async function openWithCtrlO(page: Page, path: string) {
  await page.evaluate(() => {
    const w = window as unknown as { __chooserAsks: number };
    if (w.__chooserAsks === undefined) {
      const click = HTMLInputElement.prototype.click;
      HTMLInputElement.prototype.click = function (this: HTMLInputElement) {
        if (this.type === 'file') w.__chooserAsks++;
        else click.call(this);
      };
    }
    w.__chooserAsks = 0;
  });
  await page.keyboard.press('Control+o');
  await expect.poll(() => page.evaluate(() => (window as unknown as { __chooserAsks: number }).__chooserAsks)).toBe(1);
  await page.locator('.app > input[type=file]').setInputFiles(path);
}
const dirty = (page: Page) => page.locator('.toolbar-dirty-dot').count();

describe('desktop build', () => {
  test('Ctrl+S on a new project asks for a file, writes it, records it and clears the unsaved mark', async () => {
    const s = await desktop({ saveAnswer: '/home/u/Documents/plan.twkm' });
    try {
      const { page } = s;
      await page.locator('.project-name-input').fill('Plan');
      expect(await dirty(page)).toBe(1);
      await clearCalls(page);
      await page.keyboard.press('Control+s');
      expect(await toast(page)).toEqual({ text: 'Saved', cls: 'toast success' });
      await page.screenshot({ path: shotPath('files-saved-toast') });
      const { calls, files, last } = await tw(page);
      expect(calls.map((c) => c.cmd)).toEqual(['plugin:dialog|save', 'save_project', 'save_last_project']);
      expect(calls[0].args.options).toEqual({
        title: 'Save Mind Map',
        filters: [{ name: 'Tarnwick Mind Map', extensions: ['twkm'] }, { name: 'JSON', extensions: ['json'] }],
      });
      const written = files['/home/u/Documents/plan.twkm'] as Record<string, unknown>;
      expect(Object.keys(written)).toEqual(['projectName', 'root', 'relationships', 'boundaries', 'manualPositions',
        'anchorOverrides', 'cloudSync', 'version']);
      expect(written.projectName).toBe('Plan');
      expect(last).toEqual({ type: 'local', path: '/home/u/Documents/plan.twkm' });
      expect(await dirty(page)).toBe(0);

      // The next Save writes the same file without asking; Save As asks again.
      await clearCalls(page);
      await page.locator('.project-name-input').fill('Plan 2');
      await page.click('[title="Save (Ctrl+S)"]');
      await page.waitForFunction(() => (window as any).__tw.calls.some((c: Call) => c.cmd === 'save_project'));
      expect((await tw(page)).calls.find((c) => c.cmd === 'save_project')!.args.args.filePath).toBe('/home/u/Documents/plan.twkm');
      expect(await cmds(page)).not.toContain('plugin:dialog|save');

      await clearCalls(page);
      await setFake(page, { saveAnswer: '/tmp/copy.twkm' });
      await page.keyboard.press('Control+Shift+S');
      await page.waitForFunction(() => (window as any).__tw.calls.some((c: Call) => c.cmd === 'save_last_project'));
      expect(await cmds(page)).toEqual(['plugin:dialog|save', 'save_project', 'save_last_project']);
      expect((await tw(page)).last).toEqual({ type: 'local', path: '/tmp/copy.twkm' });
    } finally {
      await s.close();
    }
  });

  test('a cancelled dialog writes nothing and shows nothing; a failed write shows "Save failed" and keeps the mark', async () => {
    const s = await desktop({ saveAnswer: null });
    try {
      const { page } = s;
      await page.locator('.project-name-input').fill('Plan');
      await clearCalls(page);
      await page.keyboard.press('Control+s');
      await page.waitForTimeout(300);
      expect(await cmds(page)).toEqual(['plugin:dialog|save']);
      expect(await page.locator('.toast').count()).toBe(0);
      expect(await dirty(page)).toBe(1);

      await setFake(page, { saveAnswer: '/missing/dir/plan.twkm', failSave: 'No such file or directory (os error 2)' });
      await page.keyboard.press('Control+s');
      expect(await toast(page)).toEqual({ text: 'Save failed', cls: 'toast' });
      expect(await dirty(page)).toBe(1);
      // The path was not taken: the next Save asks again.
      await setFake(page, { failSave: null, saveAnswer: null });
      await clearCalls(page);
      await page.keyboard.press('Control+s');
      await page.waitForTimeout(200);
      expect(await cmds(page)).toEqual(['plugin:dialog|save']);
    } finally {
      await s.close();
    }
  });

  test('Open loads the chosen file under the canonical path, and the next Save writes there', async () => {
    const doc = { projectName: 'Roadmap', root: { id: 'root', text: 'Roadmap', children: [] } };
    const s = await desktop({ openAnswer: '/p/roadmap.twkm', files: { '/p/roadmap.twkm': doc, '/p/broken.twkm': '{oops' } });
    try {
      const { page } = s;
      await page.keyboard.press('Control+o');
      expect(await toast(page)).toEqual({ text: 'Loaded', cls: 'toast success' });
      expect(await name(page)).toBe('Roadmap');
      expect((await tw(page)).last).toEqual({ type: 'local', path: '/canonical/p/roadmap.twkm' });
      // "Loaded" goes first: its removal would otherwise take "Saved" early while the removal of "Saved"
      // still waits, and that one would take the next toast before it could be read.
      await page.waitForSelector('.toast', { state: 'detached', timeout: 10_000 });
      await clearCalls(page);
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => (window as any).__tw.calls.some((c: Call) => c.cmd === 'save_project'));
      expect((await tw(page)).calls.find((c) => c.cmd === 'save_project')!.args.args.filePath).toBe('/canonical/p/roadmap.twkm');

      // A broken file: "Open failed", the open project stays.
      await page.waitForSelector('.toast', { state: 'detached', timeout: 10_000 });
      await setFake(page, { openAnswer: '/p/broken.twkm' });
      await page.click('[title="Open (Ctrl+O)"]');
      expect(await toast(page)).toEqual({ text: 'Open failed', cls: 'toast' });
      expect(await name(page)).toBe('Roadmap');

      // A cancelled dialog does nothing.
      await page.waitForSelector('.toast', { state: 'detached', timeout: 10_000 });
      await setFake(page, { openAnswer: null });
      await clearCalls(page);
      await page.keyboard.press('Control+o');
      await page.waitForTimeout(300);
      expect(await cmds(page)).toEqual(['plugin:dialog|open']);
      expect(await page.locator('.toast').count()).toBe(0);
    } finally {
      await s.close();
    }
  });

  test('start-up reopens the last project; a record naming a deleted file leaves the blank project', async () => {
    const doc = { projectName: 'Last one', root: { id: 'root', text: 'Last', children: [] } };
    const s = await desktop({ last: { type: 'local', path: '/p/last.twkm' }, files: { '/p/last.twkm': doc } });
    try {
      await s.page.waitForFunction(() => (document.querySelector('.project-name-input') as HTMLInputElement).value === 'Last one');
    } finally {
      await s.close();
    }
    const t = await desktop({ last: { type: 'local', path: '/p/gone.twkm' } });
    try {
      await t.page.waitForFunction(() => (window as any).__tw.calls.some((c: Call) => c.cmd === 'load_project'));
      await t.page.waitForTimeout(200);
      expect(await name(t.page)).toBe('Untitled Mind Map');
      expect((await tw(t.page)).last).toEqual({ type: 'local', path: '/p/gone.twkm' });
    } finally {
      await t.close();
    }
  });

  test('a Save whose dialog was open while the start-up restore opened the last project leaves that project alone', async () => {
    const doc = { projectName: 'Restored', root: { id: 'root', text: 'Restored', children: [] } };
    const s = await desktop({
      last: { type: 'local', path: '/p/last.twkm' }, files: { '/p/last.twkm': doc },
      saveAnswer: '/p/other.twkm', hold: ['get_last_project', 'plugin:dialog|save'],
    });
    try {
      const { page } = s;
      const release = (cmd: string) => page.evaluate((c) => (window as any).__tw.release(c), cmd);
      await page.waitForFunction(() => (window as any).__tw.calls.some((c: Call) => c.cmd === 'get_last_project'));
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => (window as any).__tw.calls.some((c: Call) => c.cmd === 'plugin:dialog|save'));
      expect(await release('get_last_project')).toBe(true);
      await page.waitForFunction(() => (document.querySelector('.project-name-input') as HTMLInputElement).value === 'Restored');
      await page.locator('.project-name-input').fill('Restored, edited');
      expect(await release('plugin:dialog|save')).toBe(true);
      await page.waitForTimeout(300);
      // Nothing of the earlier Save reaches the restored project: not written, not marked saved, not moved.
      expect(await cmds(page)).not.toContain('save_project');
      expect(await dirty(page)).toBe(1);
      expect((await tw(page)).last).toEqual({ type: 'local', path: '/canonical/p/last.twkm' });
      await setFake(page, { hold: [] });
      await clearCalls(page);
      await page.keyboard.press('Control+s');
      expect(await toast(page)).toEqual({ text: 'Saved', cls: 'toast success' });
      expect((await tw(page)).calls.find((c) => c.cmd === 'save_project')!.args.args.filePath).toBe('/canonical/p/last.twkm');
    } finally {
      await s.close();
    }
  });

  test('a cloud project without a file: Save does nothing at all, Save As asks and the file keeps the cloud id', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tw-files-'));
    const path = join(dir, 'cloud.json');
    writeFileSync(path, JSON.stringify({ projectName: 'Shared', cloudProjectId: 'c-42', cloudSync: false }));
    const s = await desktop({ saveAnswer: '/p/shared.twkm' });
    try {
      const { page } = s;
      // Opened through the file input (no path), then the bridge is back.
      await page.evaluate(() => { const w = window as any; w.__api = w.electronAPI; delete w.electronAPI; });
      await openWithCtrlO(page, path);
      await toast(page);
      await page.evaluate(() => { const w = window as any; w.electronAPI = w.__api; });
      await page.locator('.project-name-input').fill('Shared 2');
      await clearCalls(page);
      await page.keyboard.press('Control+s');
      await page.waitForTimeout(300);
      expect(await cmds(page)).toEqual([]);
      expect(await dirty(page)).toBe(1);

      await page.waitForSelector('.toast', { state: 'detached', timeout: 10_000 });
      await page.keyboard.press('Control+Shift+S');
      expect(await toast(page)).toEqual({ text: 'Saved', cls: 'toast success' });
      const { files, last } = await tw(page);
      expect(files['/p/shared.twkm']).toMatchObject({ projectName: 'Shared 2', cloudProjectId: 'c-42', cloudSync: false });
      // The cloud project wins the last-project record.
      expect(last).toEqual({ type: 'cloud', id: 'c-42' });
    } finally {
      await s.close();
    }
  });
});

/** The desktop page with its bridge taken away: every operation now takes its web path. */
async function webPaths(): Promise<Session> {
  const s = await desktop();
  await s.page.evaluate(() => { delete (window as { electronAPI?: unknown }).electronAPI; });
  return s;
}

describe('web paths', () => {
  test('Save downloads the project as indented JSON under the filtered name', async () => {
    const s = await webPaths();
    try {
      const { page } = s;
      await page.evaluate(() => { (window as { showSaveFilePicker?: unknown }).showSaveFilePicker = undefined; });
      await page.locator('.project-name-input').fill('Q3: Launch!');
      const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+s')]);
      expect(download.suggestedFilename()).toBe('Q3 Launch.json');
      const text = await readFile((await download.path())!, 'utf8');
      expect(text.endsWith('\n')).toBe(false);
      const data = JSON.parse(text);
      expect(text).toBe(JSON.stringify(data, null, 2));
      expect(Object.keys(data)).toEqual(['projectName', 'root', 'relationships', 'boundaries', 'manualPositions',
        'anchorOverrides', 'cloudSync', 'version']);
      expect(data.projectName).toBe('Q3: Launch!');
      expect(await toast(page)).toEqual({ text: 'Saved', cls: 'toast success' });

      await page.waitForSelector('.toast', { state: 'detached', timeout: 10_000 });
      await page.locator('.project-name-input').fill('');
      const [second] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+Shift+S')]);
      expect(second.suggestedFilename()).toBe('mindmap.json');
    } finally {
      await s.close();
    }
  });

  test('Save through the file-save picker; a cancelled picker shows nothing, another failure "Save failed"', async () => {
    const s = await webPaths();
    try {
      const { page } = s;
      await page.evaluate(() => {
        const w = window as any;
        w.__picked = [];
        w.__pickerMode = 'ok';
        w.showSaveFilePicker = async (opts: unknown) => {
          if (w.__pickerMode === 'cancel') throw new DOMException('cancelled', 'AbortError');
          if (w.__pickerMode === 'fail') throw new DOMException('no room', 'QuotaExceededError');
          const rec = { opts, text: '', closed: false };
          w.__picked.push(rec);
          return { createWritable: async () => ({ write: async (t: string) => { rec.text += t; }, close: async () => { rec.closed = true; } }) };
        };
      });
      await page.locator('.project-name-input').fill('Plan');
      await page.keyboard.press('Control+s');
      expect(await toast(page)).toEqual({ text: 'Saved', cls: 'toast success' });
      const picked = await page.evaluate(() => (window as any).__picked);
      expect(picked[0].opts).toEqual({
        suggestedName: 'Plan.json',
        types: [{ description: 'Mind Map', accept: { 'application/json': ['.json'] } }],
      });
      expect(picked[0].closed).toBe(true);
      expect(JSON.parse(picked[0].text).projectName).toBe('Plan');

      await page.waitForSelector('.toast', { state: 'detached', timeout: 10_000 });
      await page.evaluate(() => { (window as any).__pickerMode = 'cancel'; });
      await page.keyboard.press('Control+s');
      await page.waitForTimeout(300);
      expect(await page.locator('.toast').count()).toBe(0);

      await page.evaluate(() => { (window as any).__pickerMode = 'fail'; });
      await page.keyboard.press('Control+s');
      expect(await toast(page)).toEqual({ text: 'Save failed', cls: 'toast' });
    } finally {
      await s.close();
    }
  });

  test('Open reads the chosen file: good, broken, not JSON, null, {} and the same file twice', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tw-files-'));
    const file = (n: string, text: string) => { const p = join(dir, n); writeFileSync(p, text); return p; };
    const good = file('good.json', JSON.stringify({ projectName: 'From disk', root: { id: 'root', text: 'Disk', children: [] } }));
    const notJson = file('notes.json', 'this is not json');
    const jsonNull = file('null.json', 'null');
    const empty = file('empty.json', '{}');
    const s = await webPaths();
    try {
      const { page } = s;
      const choose = async (path: string) => {
        await openWithCtrlO(page, path);
        const t = await toast(page);
        await page.waitForSelector('.toast', { state: 'detached', timeout: 10_000 });
        return t.text;
      };
      expect(await choose(good)).toBe('Loaded');
      expect(await name(page)).toBe('From disk');
      expect(await page.locator('input[type=file]').inputValue()).toBe('');

      expect(await choose(notJson)).toBe('Invalid file');
      expect(await choose(jsonNull)).toBe('Invalid file');
      expect(await name(page)).toBe('From disk');

      expect(await choose(empty)).toBe('Loaded');
      expect(await name(page)).toBe('Untitled Mind Map');

      await page.locator('.project-name-input').fill('Changed');
      expect(await choose(good)).toBe('Loaded');
      await page.locator('.project-name-input').fill('Changed again');
      expect(await choose(good)).toBe('Loaded');
      expect(await name(page)).toBe('From disk');
    } finally {
      await s.close();
    }
  });

  test('the local autosave: one write 2 s after a burst of edits, and a reload opens it again', async () => {
    const s = await openPage({ init: desktopInit({ bridgeGoneAfterStart: true }) });
    try {
      const { page } = s;
      await page.waitForSelector('.mind-map-node', { timeout: 15_000 });
      await page.evaluate(() => {
        const w = window as any;
        w.__writes = [];
        const set = Storage.prototype.setItem;
        Storage.prototype.setItem = function (k: string, v: string) {
          if (k === 'tw_autosave') w.__writes.push({ at: performance.now(), v });
          return set.call(this, k, v);
        };
        window.addEventListener('keydown', () => { w.__lastKey = performance.now(); }, true);
      });
      await page.locator('.project-name-input').fill('Autosaved');
      // Four history steps in quick succession: two children added and named.
      for (let i = 0; i < 2; i++) {
        await page.locator('.mind-map-node').first().click();
        await page.keyboard.press('Tab');
        await page.waitForSelector('.node-text-editing:focus');
        await page.keyboard.type(`Idea ${i + 1}`);
        await page.keyboard.press('Enter');
      }
      const lastEdit = await page.evaluate(() => (window as any).__lastKey as number);
      await page.waitForFunction((t) => (window as any).__writes.some((w: { at: number }) => w.at > t), lastEdit, { timeout: 10_000 });
      await page.waitForTimeout(2500);
      const writes = await page.evaluate(() => (window as any).__writes as { at: number; v: string }[]);
      // The autosave waits 2 s from the first unsaved change, however long the burst goes on: writes come
      // at least 2 s apart (a slow machine may split the burst in two).
      for (let i = 1; i < writes.length; i++) expect(writes[i].at - writes[i - 1].at).toBeGreaterThanOrEqual(1990);
      const final = writes[writes.length - 1];
      expect(writes.filter((w) => w.at > lastEdit)).toHaveLength(1);
      const data = JSON.parse(final.v);
      expect(final.v).toBe(JSON.stringify(data));
      expect(Object.keys(data)).toEqual(['projectName', 'root', 'relationships', 'boundaries', 'manualPositions',
        'anchorOverrides', 'cloudSync', 'version']);
      expect(data.projectName).toBe('Autosaved');
      expect(data.root.children.map((c: { text: string }) => c.text).sort()).toEqual(['Idea 1', 'Idea 2']);

      await page.reload();
      await page.waitForFunction(() => (document.querySelector('.project-name-input') as HTMLInputElement | null)?.value === 'Autosaved',
        undefined, { timeout: 15_000 });
      expect(await page.locator('.mind-map-node').count()).toBe(3);
      expect(await page.locator('.toolbar-dirty-dot').count()).toBe(0);
      await page.screenshot({ path: shotPath('files-autosave-restored') });
    } finally {
      await s.close();
    }
  });
});
